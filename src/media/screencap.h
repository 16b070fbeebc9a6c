/* screencap.h - the shared screen capture behind capture channels (code 71).
 *
 * The X display named by $DISPLAY is grabbed with FFmpeg's x11grab input on a
 * thread of its own ("screencap") while the output is active, scaled to fit
 * the chosen largest size (never enlarged, even sides) into a back buffer
 * that is exchanged with the front one under the capture mutex. The first
 * capture channel starts it, the last one stops it; each channel copies the
 * front buffer on the main thread when its serial is behind
 * (shaders/media_services.h). No $DISPLAY, no capture.
 */
#ifndef LX_MEDIA_SCREENCAP_H
#define LX_MEDIA_SCREENCAP_H

#include <SDL2/SDL.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/live_inputs.h"
#include "media/media.h"

LX_BEGIN_DECLS

/* Largest side taken from the grabber or given to screencap_alloc_buffers. */
#define SCREENCAP_MAX_SIDE 16384

/* The largest output sizes of the resolution options (their labels and
 * SCREENCAP_RES_COUNT: media.h). */
LX_API extern const int32_t screencap_res_w[SCREENCAP_RES_COUNT];
LX_API extern const int32_t screencap_res_h[SCREENCAP_RES_COUNT];

/* Shared between the main thread and the capture thread. stop, output_active
 * and the output size are read across threads as atomics. Under the mutex:
 * the exchange of front and back with has_frame, frame_serial and
 * frames_captured, the copy out of front, and the replacement of both buffers
 * with the output size. The settings (fps, option, largest size) change only
 * while no thread runs; input, decoder, scaler, packet, frame, back and the
 * source size belong to the thread while it runs. */
typedef struct screencap_state {
    double screencap_fps_f64;  /* rate of the capture time (15 at start) */
    int32_t screencap_fps;     /* rate asked of the grabber (15 at start) */
    int32_t screencap_res_opt; /* option in force (2 at start) */
    int32_t screencap_max_w;   /* that option's largest output size */
    int32_t screencap_max_h;
    int32_t stream_index; /* -1 when closed */
    uint8_t output_active;
    uint8_t has_frame;             /* front holds a captured picture */
    struct AVFormatContext* input; /* NULL when closed */
    int32_t users; /* open capture channels, also while a failed reopen left it closed */
    uint8_t stop;  /* the thread must end; the interrupt callback's result */
    SDL_Thread* thread;
    struct AVPacket* packet;
    struct AVFrame* frame;
    struct SwsContext* scaler;
    struct AVCodecContext* decoder;
    uint8_t* front; /* output_width x output_height RGBA8 */
    uint8_t* back;
    int32_t source_width;
    int32_t source_height;
    int32_t output_width; /* 0 when closed */
    int32_t output_height;
    uint64_t frame_serial; /* + 1 at every exchange */
    int64_t frames_captured;
    SDL_mutex* mutex;
    uint8_t devices_registered;
} screencap_state;

LX_API extern screencap_state g_screencap;

LX_API void screencap_texture_play(screencap_texture* c);
LX_API void screencap_texture_pause(screencap_texture* c);
/* Starts and stops the shared capture; open is 1 when it runs. Close joins
 * the thread before releasing anything; the mutex stays until shutdown. */
LX_API int screencap_open(void);
LX_API void screencap_close(void);
/* Does nothing: frames come from the capture thread. */
LX_API void screencap_poll(void);
/* frames captured / rate (0 when the rate is not positive); the output size,
 * each at least 1. */
LX_API double screencap_time(void);
LX_API int screencap_width(void);
LX_API int screencap_height(void);
LX_API int screencap_get_fps(void);
LX_API int screencap_get_res_opt(void);
/* An option's largest size; its label ("768×432" for 1). Out-of-range
 * options give option 2's. */
LX_API void screencap_res_dims_for_opt(int opt, int* out_w, int* out_h);
LX_API const char* screencap_res_name_for_opt(int opt);
/* The output size for a source size under the option in force: never
 * enlarged, sides even (1 below 2), 1 x 1 for a non-positive size. */
LX_API void screencap_fit_output_size(int src_w, int src_h, int* out_w, int* out_h);
/* Module-internal steps, exported for shader libraries and tests.
 * interrupt_cb: the stop flag (ends a blocked read). alloc_buffers: new
 * zeroed front and back of w x h (sides 1..SCREENCAP_MAX_SIDE), committed
 * together with the output size only when both blocks were allocated; on
 * failure both old ones stay. make_scaler: source size and format to RGBA at
 * the output size. */
LX_API int screencap_interrupt_cb(void* opaque);
LX_API int screencap_alloc_buffers(int w, int h);
LX_API int screencap_make_scaler(int src_format);
LX_API int screencap_thread_func(void* data);

LX_END_DECLS

#endif
