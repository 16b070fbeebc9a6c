/* media.h - the media module as the layers above the runtime see it: the
 * built-in media groups loaded at start-up, the per-frame update of live
 * channel inputs, playback control and the shut-down of the shared devices.
 *
 * It also brings in shaders/media_services.h, the part of this module that the
 * runtime itself calls, so a caller includes this one header.
 */
#ifndef LX_MEDIA_MEDIA_H
#define LX_MEDIA_MEDIA_H

#include "shaders/media_services.h"

LX_BEGIN_DECLS

/* ---- built-in media, loaded at start-up: 1, or 0 to end the program ------ */

LX_API int load_2D_images(void);
LX_API int load_cubemaps(void);
LX_API int load_volumes(void);
LX_API int load_videos(void);
LX_API int load_music(void);
/* The GUI's own images and the GL names of the buffer textures and Cube A,
 * which the runtime needs whatever media exists. */
LX_API int load_misc_ui_and_buffer_textures(void);

/* ---- live inputs --------------------------------------------------------- */

/* Advances videos, music analysis, webcam and capture channels by dt seconds;
 * the main loop calls it only while playing. */
LX_API void update_channel_inputs(float dt);
/* Silences every video, music channel and sound shader and stops the webcam and
 * capture output, without touching the playing flags. */
LX_API void pause_all_videos_and_music(void);

/* ---- shared devices ------------------------------------------------------ */

/* Takes the new capture frame rate and size, reopening a running capture. */
LX_API void screencap_apply_prefs(int fps, int res_opt);
/* Close the camera and the screen capture at program end. */
LX_API void webcam_shutdown(void);
LX_API void screencap_shutdown(void);

LX_END_DECLS

#endif
