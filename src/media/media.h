/* media.h - the media module as the layers above the runtime see it: the
 * built-in media groups loaded at start-up, the per-frame update of live
 * channel inputs, playback control and the shut-down of the shared devices.
 *
 * It also brings in shaders/media_services.h, the part of this module that the
 * runtime itself calls, so a caller includes this one header.
 */
#ifndef LX_MEDIA_MEDIA_H
#define LX_MEDIA_MEDIA_H

#include <stdbool.h>
#include <stddef.h>

#include "core/runtime_records.h"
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

/* Names of the built-ins in code order; a group's files are "media/<folder>/
 * <name><ext>", else the numbered fallback (tex01.. from the channel code,
 * 0_0..5, vol00, vid00, mus00 from the index in the group). */
#define BUILTIN_IMAGE_COUNT 22
#define BUILTIN_CUBEMAP_COUNT 6
#define BUILTIN_VOLUME_COUNT 2
#define BUILTIN_VIDEO_COUNT 4
#define BUILTIN_MUSIC_COUNT 7
LX_API extern const char* const builtin_image_names[BUILTIN_IMAGE_COUNT];
LX_API extern const char* const builtin_cubemap_names[BUILTIN_CUBEMAP_COUNT];
LX_API extern const char* const builtin_video_names[BUILTIN_VIDEO_COUNT];
LX_API extern const char* const builtin_music_names[BUILTIN_MUSIC_COUNT];

/* The icon every music entry shows ("media/misc/music.png"), decoded once and
 * kept for the run: 1 when it is loaded, else "Failed loading music icon" and 0. */
LX_API int media_music_icon_ensure(void);
/* Its RGBA8 texels and size; NULL before media_music_icon_ensure succeeded. */
LX_API const uint32_t* media_music_icon(int* w, int* h);

/* ---- pictures from video files ------------------------------------------- */

/* One picture of a video file and what its header says. `pixels` holds width x
 * height RGBA8 texels (first row at the top) and 64 bytes more; the caller frees
 * it with free(). */
typedef struct video_thumbnail {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    double fps;      /* average frame rate; 30 when the stream has none */
    double duration; /* seconds; 0 when the container does not know */
} video_thumbnail;
LX_STATIC_ASSERT(offsetof(video_thumbnail, fps) == 16 && sizeof(video_thumbnail) == 32,
                 "video_thumbnail layout");

/* The first picture at or after `at` seconds, or the first picture of the file
 * when none is (a clip shorter than `at`). false with *out zeroed on failure;
 * an input that cannot be opened also says so on standard error. */
LX_API bool video_extract_thumbnail(const char* path, double at, video_thumbnail* out);
/* The first picture after a seek to the keyframe at or before `at`. */
LX_API bool video_extract_thumbnail_keyframe(const char* path, double at, video_thumbnail* out);

/* ---- live inputs --------------------------------------------------------- */

/* Advances videos, music analysis, webcam and capture channels by dt seconds;
 * the main loop calls it only while playing. */
LX_API void update_channel_inputs(float dt);
/* 1 when an enabled slot has a channel update_channel_inputs refreshes (a video,
 * music, microphone, webcam or screen capture), so frames need it between them. */
LX_API int channel_inputs_live(void);
/* Silences every video, music channel and sound shader and stops the webcam and
 * capture output, without touching the playing flags. */
LX_API void pause_all_videos_and_music(void);
/* Sets playing, brings the sound in line and asks for a zero media step. */
LX_API void play_all_videos_and_music(void);
/* Rewinds every video and music channel and every sound shader. */
LX_API void restart_all_videos_and_music(void);
/* Releases the live object behind channel c of slot, by the code the channel
 * had. Waits for the frame in flight first: it may be sampling that object. */
LX_API void channel_media_free(shader_slot* slot, int c, int code);
/* Turns every webcam channel into an empty one (code 0, a white texel);
 * nonzero when any changed. Waits for the frame in flight first. */
LX_API int reset_webcam_channels_to_default(void);

/* A video channel's own transport; a NULL record does nothing. Pausing also
 * pauses its sound; the sound of play follows at the next sync_active_audio. */
LX_API void video_texture_play(video_texture* v);
LX_API void video_texture_pause(video_texture* v);
LX_API void video_texture_set_mute(video_texture* v, int mute);
/* Rewinds: the shown time to 0 and a request the decoder thread serves. */
LX_API void video_texture_restart(video_texture* v);
/* 1 as soon as a decoded frame waits to be copied, polling up to n rounds of
 * 1 ms (n <= 0: just looks); 0 when none came or the thread is quitting. */
LX_API int video_texture_wait_frame(video_texture* v, int n);

/* ---- downloads ----------------------------------------------------------- */

/* Fetches url into dir under the last segment of its path and writes that
 * file's path to out (size bytes). A name another URL has already (or that
 * names the cache's index) gets "-<8 hex digits of a hash of url>" before its
 * extension; URLs that differ only in user name and password share a file.
 * True when the file is there: cached from before (a regular file, never
 * re-checked) or just downloaded with status 200 and a complete body. Timeouts
 * and a size limit bound the wait; only http and https are spoken, on
 * redirects too. */
LX_API bool curl_download_file(const char* url, const char* dir, char* out, size_t size);
/* "scheme://host[:port]/" of url, the Referer a download sends, never with a
 * user name or password; empty when url has no "://". */
LX_API void download_referer(const char* url, char out[LX_PATH_SIZE]);

/* Starts fetching url into dir as curl_download_file does, on a thread of its
 * own (a download job: the rest of its calls are with the media services the
 * runtime uses). NULL when the thread cannot start. */
LX_API download_job* download_start(const char* url, const char* dir);
/* Cancels every job still running and waits for their threads (program end);
 * jobs stay valid for download_state and download_free. */
LX_API void download_cancel_all(void);

/* ---- shared devices ------------------------------------------------------ */

/* 1 when at least one camera exists (asks the system every time); the cached
 * form asks at most every 400 ms. */
LX_API int webcam_refresh_availability(void);
LX_API int webcam_device_available(void);

/* Screen capture resolution options 0..3: "480p", "768×432", "720p", "1080p"
 * (screencap.h has their largest output sizes). */
#define SCREENCAP_RES_COUNT 4
LX_API extern const char* const screencap_res_labels[SCREENCAP_RES_COUNT];
/* Takes the new capture frame rate and size, reopening a running capture. */
LX_API void screencap_apply_prefs(int fps, int res_opt);
/* Close the camera and the screen capture at program end. */
LX_API void webcam_shutdown(void);
LX_API void screencap_shutdown(void);

/* Keeps of names[0..count), files in the download cache dir, those the
 * downloader wrote: the cache's index, the files it lists and unfinished
 * downloads, in their order; how many were kept. The index is read once. */
int media_cache_keep_own(const char* dir, const char** names, int count);

LX_END_DECLS

#endif
