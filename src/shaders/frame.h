/* frame.h - the frame thread, the displayed slot, and the main thread's side of
 * the frame protocol.
 *
 * One thread renders every frame. The main thread hands it a request code
 * under frame_mutex, finds the finished frame through frame_done_take and its
 * picture through frame_picture_take, and
 * changes slots, libraries, channels, passes and settings only while the
 * thread is idle (frame_is_idle, frame_wait_idle). Only the calls below touch
 * frame_mutex, frame_cond, the request, the done code and the paused time. Inputs that change while
 * a frame renders (mouse, drag, wheel, keys, measured frame rate, channel times) are written into
 * the staged record below; the frame thread copies them into the uniforms when it accepts a
 * request, so every pass of a frame sees the same values.
 */
#ifndef LX_SHADERS_FRAME_H
#define LX_SHADERS_FRAME_H

#include <stdint.h>

#include "core/runtime_records.h"
#include "math/vector.h"

LX_BEGIN_DECLS

/* The work-time graph window used when none is set. */
#define WORK_WINDOW_DEFAULT 128

/* The input uniforms as the main thread keeps them between frames. */
typedef struct frame_inputs {
    vec4 mouse;                              /* -> iMouse */
    vec2 drag;                               /* -> u_drag */
    float scroll;                            /* -> u_scroll */
    float frame_rate;                        /* -> iFrameRate (not during a clip export) */
    float channel_time[CHANNELS_PER_SLOT];   /* -> iChannelTime */
    unsigned char keys[KEY_ROWS][KEY_CODES]; /* -> keyboard_texdata */
} frame_inputs;

/* ---- the frame thread ----------------------------------------------------- */

/* The frame thread's body (an SDL thread function; data is unused). Serves
 * requests until EXIT_THREAD, which it answers with the done code 64. */
LX_API int generate_frame(void* data);
/* Sets the OpenMP runtime schedule of the calling thread from the schedule
 * settings: OMP_SCHEDULE_GUIDED or OMP_SCHEDULE_DYNAMIC with the configured chunk,
 * anything else static. */
LX_API void apply_omp_schedule(void);
/* Copies the twelve floats of iChannelResolution into the GUI's copy, under
 * frame_mutex when it exists (the GUI reads the copy while frames render). */
LX_API void snapshot_gui_channel_resolution(void);

/* The uniforms of the last finished frame, as the GUI shows them while frames
 * render: the frame thread copies them when it finishes a frame (and set-up when
 * the displayed pass changes), under frame_mutex. */
typedef struct shown_uniforms {
    vec3 resolution, main_resolution;
    float time, time_delta, frame_rate, scroll;
    int frame, max_recursion;
    vec4 date, mouse;
    vec2 drag;
    vec3 camera_pos, camera_dir;
    float channel_res[CHANNELS_PER_SLOT][3];
} shown_uniforms;
/* Copies the shown uniforms into out, under frame_mutex when it exists. */
LX_API void frame_shown_uniforms(shown_uniforms* out);

/* The clock and the sleep the frame thread uses, in nanoseconds: lx_get_ticks_ns
 * and lx_delay_ns unless replaced (tests drive time through them). Replace them
 * only while no frame thread runs. */
typedef uint64_t (*frame_clock_fn)(void);
typedef void (*frame_delay_fn)(uint64_t ns);
LX_API extern frame_clock_fn frame_clock_ns;
LX_API extern frame_delay_fn frame_delay_ns;

/* ---- the main thread's side ------------------------------------------------- */

/* Makes s the displayed slot; the caller has stored its index in the
 * displayed-slot field. Sets the channel uniforms, the channels' thumbnails
 * (their sources' previews) and the enabled set, asks for new icons (unless
 * the slot change request is raised) and sizes the passes.
 * Returns 1, or 0 when a pass could not be allocated: then the passes keep
 * their previous sizes, which the frame thread draws at, and the failure has
 * been reported. Only while no frame request is outstanding. */
LX_API int set_shader_tex(shader_slot* s);

/* Creates frame_mutex and frame_cond when missing: the one place they are made.
 * Returns 1, or 0 when SDL could not make them (its error says why). */
LX_API int frame_sync_create(void);
/* Destroys frame_mutex and frame_cond; only when no frame thread runs. */
LX_API void frame_sync_destroy(void);
/* frame_sync_create, then starts the frame thread under the name
 * "generate_frame". Returns 1, or 0 when it could not start. */
LX_API int frame_thread_start(void);
/* Waits until no request is outstanding, sends EXIT_THREAD, waits for the done
 * code 64 and joins the thread. Nothing happens when no thread runs. */
LX_API void frame_thread_stop(void);
/* The timeout of a wait that may last as long as it takes. */
#define FRAME_WAIT_FOREVER UINT64_MAX
/* frame_thread_stop that gives up after timeout_ns (platform clock): 1 when the
 * thread has left (or none ran), 0 when the frame in hand did not finish, or the
 * thread did not answer, in time. The thread is then left as it is, still
 * running code and reading memory of the libraries, passes and slots: nothing
 * of theirs may be freed or unloaded, and frame_thread_stop may be called again
 * later. */
LX_API int frame_thread_stop_within(uint64_t timeout_ns);
/* The slot whose pass (or Cube A faces, or icon) the frame thread is drawing,
 * or -1 between frames; with since_ns (may be NULL) the frame clock at that
 * frame's start, 0 between frames. For naming a frame that does not finish;
 * callable from any thread. */
LX_API int frame_busy_slot(int64_t* since_ns);

/* Sends a request code (NEXT_FRAME, RESTART, ...) when none is outstanding.
 * Returns 1 sent, 0 refused (a request is outstanding, the code is 0, or the
 * thread has left). */
LX_API int frame_request_send(int code);
/* 1 while a request is outstanding (sent and not yet finished). */
LX_API int frame_request_outstanding(void);
/* 1 when no frame is in flight: no request is outstanding, or the thread has
 * left. The main thread may then change what frames read; as it is the only
 * sender, the thread stays idle until it sends again. */
LX_API int frame_is_idle(void);
/* Sleeps until frame_is_idle holds. The done code of the frame waited for stays
 * for frame_done_take. Returns at once when the protocol has no mutex yet. */
LX_API void frame_wait_idle(void);
/* frame_wait_idle for at most timeout_ns on the platform clock: 1 idle, 0 a
 * frame is still in flight. */
LX_API int frame_wait_idle_within(uint64_t timeout_ns);
/* The done code of a finished frame, cleared by this call; 0 when no frame has
 * finished. EXIT_THREAD stays: the thread has gone. */
LX_API int frame_done_take(void);
/* Sleeps until the outstanding request's frame has finished, then takes its done
 * code as frame_done_take does; returns at once with what frame_done_take would
 * give when no request is outstanding. The main thread's wait for a frame it
 * needs, leaving every core to the frame's OpenMP team. */
LX_API int frame_done_wait(void);
/* Sleeps until a finished frame's done code waits to be taken, at most timeout_ns
 * on the platform clock (the frame thread wakes the sleeper as it finishes); the
 * code stays for frame_done_take. 1 when one waits. With nothing in flight it sleeps
 * out the timeout: the main loop's wait between its turns. */
LX_API int frame_wait_done_within(uint64_t timeout_ns);
/* The displayed pass's picture as a finished frame handed it over: RGBA8 words,
 * top row first (a float pass converted as the display shows it). */
typedef struct frame_picture {
    const uint32_t* pixels;
    int32_t width, height;
    int32_t slot;        /* the displayed slot the frame drew */
    int32_t changed;     /* 0: the same pixels as the picture taken before */
    float time;          /* the frame's iTime */
    int64_t time_set_ns; /* the frame clock when that iTime was set: the picture's clock
                          * read time there (the start of the last frame that advanced) */
} frame_picture;
/* Takes the picture of the last finished frame; 1 with *out filled, 0 when no frame
 * has finished since the last take. The frame thread never writes the pixels taken
 * last (it writes a third block while one waits to be taken), so the display may
 * read them while later frames render: they stay valid until the next take (or
 * frame_sync_destroy). */
LX_API int frame_picture_take(frame_picture* out);
/* Lets the thread run ahead: each frame it finishes from now on (a NEXT_FRAME or
 * RESUME, not an export's, whose iTime is at most until_time) is followed at once
 * by a NEXT_FRAME of its own, as if the main thread had sent it the moment the
 * frame finished. The request stays outstanding meanwhile: pictures come through
 * frame_picture_take, inputs through the staged record and frame_stage_u_audio,
 * and the shown uniforms tell the newest frame's time. frame_run_ahead(0, 0) and
 * every wait for an idle thread end it: the frame in flight finishes, a next one
 * the thread has not started is withdrawn. */
LX_API void frame_run_ahead(int on, float until_time);
/* Copies rgba (AUDIO_TEX_SIZE squared, RGBA8) for the u_audio texture to adopt as
 * the thread starts its next frame that is not an export's; any thread state. 1
 * staged, 0 without memory (or rgba NULL). */
LX_API int frame_stage_u_audio(const uint8_t* rgba);
/* Moves the icon state from "pixels drawn" to "textures made" and returns 1
 * when the frame thread has drawn new icons; the caller then makes the icon
 * textures from the slots' icon pixels. 0 otherwise. */
LX_API int frame_icons_claim(void);
/* Adds time spent paused; the next RESUME frame leaves it out of its step. */
LX_API void frame_add_paused_ns(int64_t ns);
/* A pause from now_ns (frame clock) to the matching frame_pause_end, whose
 * length is then added as frame_add_paused_ns does. A second begin while a
 * pause is open, or an end without one, does nothing. */
LX_API void frame_pause_begin(int64_t now_ns);
LX_API void frame_pause_end(int64_t now_ns);
/* The paused time no RESUME frame has taken yet (an open pause not counted). */
LX_API int64_t frame_paused_ns(void);

/* Locks frame_mutex and returns the staged inputs to read or change; the frame
 * thread takes them at its next request. Pair with frame_inputs_unlock. The
 * pressed-keys row is consumed by the frame that takes it. */
LX_API frame_inputs* frame_inputs_lock(void);
LX_API void frame_inputs_unlock(void);

LX_END_DECLS

#ifdef __cplusplus
/* Holds frame_mutex for a scope; without the mutex (no frame thread yet) it
 * holds nothing. */
class frame_lock {
  public:
    frame_lock();
    ~frame_lock();
    frame_lock(const frame_lock&) = delete;
    frame_lock& operator=(const frame_lock&) = delete;

  private:
    struct SDL_mutex* m_;
};
#endif

#endif
