/* webcam.h - the shared camera behind webcam channels (code 70).
 *
 * One camera (the first of the list) is opened by the first webcam channel and
 * closed by the last. webcam_poll, once per main-loop iteration while the
 * output is active, takes the camera's newest picture into one shared RGBA
 * buffer; webcam_texture_update copies it into each channel whose copy is
 * older. Main thread only; the channel calls are in shaders/media_services.h.
 */
#ifndef LX_MEDIA_WEBCAM_H
#define LX_MEDIA_WEBCAM_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/live_inputs.h"
#include "media/media.h"
#include "platform/lx_camera.h"

LX_BEGIN_DECLS

typedef struct webcam_state {
    int32_t webcam_available;  /* -1 not checked yet, 0 none, 1 at least one camera */
    double webcam_fps;         /* 30 at start, then the camera format's rate */
    uint8_t subsystem_started; /* this module initialised the camera subsystem */
    uint64_t last_check;       /* SDL_GetTicks64() in ns at the last cached check */
    uint8_t output_active;     /* polling and copying are wanted */
    int32_t users;             /* open webcam channels */
    lx_camera* camera;         /* NULL when closed */
    uint8_t format_logged;     /* the camera format was logged (at open or first frame) */
    uint8_t has_frame;         /* buffer holds a camera picture */
    uint64_t frame_serial;     /* + 1 for every picture copied into buffer */
    int64_t frames_received;   /* pictures since the camera was opened */
    uint8_t* buffer;           /* width x height RGBA8, zeroed when (re)allocated */
    int32_t width;             /* 0 when there is no buffer */
    int32_t height;
} webcam_state;
LX_STATIC_ASSERT(offsetof(webcam_state, camera) == 40 &&
                     offsetof(webcam_state, frame_serial) == 56 && sizeof(webcam_state) == 88,
                 "webcam_state layout");

LX_API extern webcam_state g_webcam;

LX_API void webcam_texture_play(webcam_texture* w);
LX_API void webcam_texture_pause(webcam_texture* w);
/* webcam_refresh_availability and webcam_device_available: media.h. */
/* Always 0: a lost camera is not detected. */
LX_API int webcam_check_feed_lost(void);
/* frames received / webcam_fps (0 when the rate is not positive); the shared
 * size, each at least 1. */
LX_API double webcam_time(void);
LX_API int webcam_width(void);
LX_API int webcam_height(void);
/* Module-internal steps, exported for shader libraries and tests. The
 * buffer is (re)allocated zeroed only for a new size, sides 1..16384; a
 * failure keeps the old one. */
LX_API void webcam_log_format(const lx_camera_spec* spec, const char* tag);
LX_API void webcam_alloc_frame_buffer(int w, int h);

LX_END_DECLS

#endif
