/* shell.h - the application shell: start-up and shut-down, the main loop with
 * its side of the frame protocol, the window layout and the event handler.
 *
 * Everything here runs on the main thread. The loop is one iteration function
 * that SDL_main calls until handle_events asks to quit, so tests can drive the
 * program one iteration at a time.
 */
#ifndef LX_SHELL_SHELL_H
#define LX_SHELL_SHELL_H

#include <SDL2/SDL.h>
#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/app_state.h"

LX_BEGIN_DECLS

/* The window at start; the GUI's frame around the display area is in
 * core/app_state.h. */
#define WINDOW_START_W 1200
#define WINDOW_START_H 565
/* Slots the command line can fill: Main, Buffer A..D. */
#define SHELL_ARG_SLOTS 5

/* Quitting waits at most this long (from the quit on) for the frame in hand to
 * finish. A shader that never returns cannot be stopped: past the bound the
 * configuration is already written, the stuck slot is named, and the process
 * ends without taking down what the frame may still use, with the exit code
 * below. */
#define SHELL_QUIT_FRAME_WAIT_NS 3000000000ULL
#define SHELL_EXIT_FRAME_STUCK 3
/* A frame that has run this long is late: a reload or compile that waits for it
 * is reported once. */
#define SHELL_LATE_FRAME_NS 3000000000LL

/* ---- start-up and shut-down ------------------------------------------------- */

/* Brings every subsystem up; ends the process with exit code 1 on a fatal failure. */
LX_API void setup(int argc, char** argv);
/* Takes everything down again, after the main loop. */
LX_API void cleanup(void);
/* Builds the GUI font (font_path, or the built-in font for NULL) at size pixels
 * with the icon glyphs merged in, and makes it the style font. */
LX_API void setup_fonts(const char* font_path, float size);

/* The command line into the five slot paths (each malloc'ed or NULL): "-" skips
 * a slot, a path that cannot be made absolute is reported and skipped, paths
 * past the fifth slot are reported and ignored. Returns the number stored. */
LX_API int shell_parse_args(int argc, char** argv, char* paths[SHELL_ARG_SLOTS]);
/* Distinct physical cores among the given CPUs, read from the topology files
 * under cpu_root ("<cpu_root>/cpu<N>/topology/{physical_package_id,core_id}");
 * -1 when a file is missing or unreadable. */
LX_API int shell_physical_cores(const char* cpu_root, const int* cpus, int cpu_count);
/* The default shader thread count: the physical core count when it lies in
 * 1 .. logical - 1, else the logical count. */
LX_API int shell_default_threads(int physical, int logical);

/* ---- the main loop ------------------------------------------------------------ */

/* What the loop keeps across iterations. */
typedef struct main_loop_state {
    uint64_t window_start_ns; /* start of the one-second measuring window */
    int32_t loops;            /* iterations in that window */
    int32_t window_frame;     /* iFrame at the window's start */
    float measured_rate;
    int32_t measured; /* a new rate waits for the next finished frame */
    uint64_t last_media_ns;
    /* iTime and iFrame of the last finished frame, copied while the frame thread
     * is idle: it writes both while it renders. */
    float frame_time;
    int32_t frame_count;
    uint64_t last_present_ns;    /* platform clock: the last refresh of the screen */
    int32_t export_frames_shown; /* the export's frames written at that refresh */
    uint64_t present_cost_ns;    /* how long the last present took */
    /* The start (frame clock) of the late frame already reported to be holding
     * up a reload, valid while late_reported is 1. */
    int32_t late_reported;
    int64_t late_since_ns;
} main_loop_state;

/* Process entry; returns the exit code. */
LX_API int SDL_main(int argc, char* argv[]);
/* After setup: the uniforms, the first RESTART request, playback on, the event
 * watch, the status texts; fills the loop's locals. */
LX_API void main_loop_begin(main_loop_state* s);
/* One iteration of the loop (events are handled by the caller first). */
LX_API void main_loop_iterate(main_loop_state* s);
/* After the loop, before cleanup: removes the event watch and finishes a
 * running recording. */
LX_API void main_loop_end(void);
/* Draws one screen and presents it. */
LX_API void present_frame(void);
/* Recomputes the display area and rectangle for a window of w x h pixels. */
LX_API void relayout_display_area(int w, int h);
/* Makes the display texture (streaming ABGR8888 words, no blending) of w x h,
 * replacing the one there: the only place it is created. 1, or 0 with none. */
LX_API int shell_display_texture_make(int w, int h);
/* The display after the displayed pass changed size or slot: the runtime's side
 * (pass_sync_display_size), a texture of the pass's size holding its picture,
 * and the rectangle fitted to it. */
LX_API void shell_sync_display(void);
/* The request to send now: the pending one, else RESUME after a pause, else
 * NEXT_FRAME while playing (not during an audio-only recording); 0 for none. */
LX_API int shell_choose_request(int pending, int64_t paused_ns, int playing, int audio_only);
/* 1 when a relayout stamped at stamp is due at now (the custom marker always is). */
LX_API int shell_resize_due(int64_t stamp, uint64_t now_ns);
/* The shader size a due resize asks for, each side at least 1. */
LX_API void shell_resize_target(int64_t stamp, int* width, int* height);

/* ---- events ---------------------------------------------------------------------- */

/* Drains SDL's queue; 1 when the program is to quit. */
LX_API int handle_events(void);
/* The event watch: a window size change relays the display out at once. */
LX_API int resize_event_watch(void* userdata, SDL_Event* event);
/* A window point (y down) in the displayed pass's pixels (y up); 0 when the
 * point lies outside the display. */
LX_API int shell_map_mouse(float x, float y, float out[2]);

LX_END_DECLS

#endif
