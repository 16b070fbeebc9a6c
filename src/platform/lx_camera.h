/* lx_camera.h - cameras shaped like SDL 3's camera calls, on FFmpeg.
 *
 * The cameras are the /dev/video* nodes whose device capabilities include
 * video capture. An open camera runs a capture thread that reads FFmpeg's
 * video4linux2 input in the camera's own format, decodes, converts to
 * SDL_PIXELFORMAT_ABGR8888 (bytes R, G, B, A in memory) and publishes the
 * newest picture with a serial; lx_acquire_camera_frame hands that picture out
 * without blocking. Permission is always granted on Linux.
 *
 * Tests: with LUMIVEX_TEST_CAMERA=<lavfi graph> in the environment the list is
 * one camera, "Test camera", read from FFmpeg's lavfi input on that graph
 * through the same thread at the graph's own frame rate, and the driver is
 * "lavfi". Only the environment selects it (a graph can open files).
 *
 * Functions returning int give 1 on success and 0 on failure, with the reason
 * where SDL_GetError finds it, unless they say otherwise. The calls are meant
 * for one thread (the main thread); the capture threads are internal.
 *
 * Usage:
 *     lx_camera_init();
 *     int n; lx_camera_id* ids = lx_get_cameras(&n);
 *     lx_camera* cam = n > 0 ? lx_open_camera(ids[0], NULL) : NULL;
 *     SDL_free(ids);
 *     SDL_Surface* f = lx_acquire_camera_frame(cam, NULL);
 *     if (f) { ...f->pixels, f->pitch...; lx_release_camera_frame(cam, f); }
 *     lx_close_camera(cam);
 *     lx_camera_quit();
 */
#ifndef LX_PLATFORM_LX_CAMERA_H
#define LX_PLATFORM_LX_CAMERA_H

#include <SDL2/SDL.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* A camera of the current list; 0 is never a camera. */
typedef uint32_t lx_camera_id;

typedef struct lx_camera lx_camera;

/* What a camera delivers: SDL_PIXELFORMAT_* of the frames (always
 * SDL_PIXELFORMAT_ABGR8888 here), size, frame rate as a fraction (0/0 or n/0
 * when the input does not say). */
typedef struct lx_camera_spec {
    uint32_t format;
    int width;
    int height;
    int framerate_numerator;
    int framerate_denominator;
} lx_camera_spec;

/* lx_get_camera_permission_state results. */
#define LX_CAMERA_PERMISSION_DENIED (-1)
#define LX_CAMERA_PERMISSION_PENDING 0
#define LX_CAMERA_PERMISSION_GRANTED 1

/* The camera subsystem (SDL_InitSubSystem(SDL_INIT_CAMERA)); counted, so each
 * successful init needs one quit. Registers FFmpeg's input devices once. */
LX_API int lx_camera_init(void);
LX_API void lx_camera_quit(void);

/* The cameras now present: an array of *count ids ending in 0, freed with
 * SDL_free. With no camera the array holds only the 0 and *count is 0; NULL
 * (count 0) when the subsystem is not initialised or memory runs out. */
LX_API lx_camera_id* lx_get_cameras(int* count);
/* The camera's name (the device's card name, "Test camera"); NULL for an id
 * not in the last list. Valid until the next lx_get_cameras or the last
 * lx_camera_quit. */
LX_API const char* lx_get_camera_name(lx_camera_id id);
/* "v4l2", or "lavfi" for the test camera; NULL before lx_camera_init. */
LX_API const char* lx_get_current_camera_driver(void);

/* Opens the camera in its own format (spec must be NULL: no format is asked
 * for) and starts its capture thread; NULL with the reason on failure. */
LX_API lx_camera* lx_open_camera(lx_camera_id id, const lx_camera_spec* spec);
/* The delivered format; 1 when it was filled (always, once opened). The frame
 * rate is the stream's average rate, else its base rate (lavfi), else 0/0. */
LX_API int lx_get_camera_format(lx_camera* camera, lx_camera_spec* spec);
/* One of LX_CAMERA_PERMISSION_*. */
LX_API int lx_get_camera_permission_state(lx_camera* camera);
/* The newest picture not handed out before, as an ABGR8888 surface the caller
 * reads until lx_release_camera_frame; NULL when there is none yet, when no
 * newer one came, or while a frame is still held (one at a time). Never
 * blocks. timestamp_ns (may be NULL) receives its SDL_GetTicks64-based time in
 * nanoseconds. */
LX_API SDL_Surface* lx_acquire_camera_frame(lx_camera* camera, uint64_t* timestamp_ns);
LX_API void lx_release_camera_frame(lx_camera* camera, SDL_Surface* frame);
/* Stops the thread (a blocked read is interrupted), joins it and frees the
 * camera and any frame still held. NULL does nothing. */
LX_API void lx_close_camera(lx_camera* camera);

LX_END_DECLS

#endif
