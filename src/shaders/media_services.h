/* media_services.h - what the shader runtime uses of the media inputs.
 *
 * Declarations only: the media module (src/media/) implements them, so the
 * runtime can call upward without including anything of a higher layer.
 */
#ifndef LX_SHADERS_MEDIA_SERVICES_H
#define LX_SHADERS_MEDIA_SERVICES_H

#include <stdbool.h>
#include <stdint.h>

#include "core/channel_source.h"
#include "core/live_inputs.h"
#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* File extensions of each kind, with the dot, in the order files are tried. */
#define IMAGE_EXT_COUNT 11
#define VIDEO_EXT_COUNT 6
#define MUSIC_EXT_COUNT 6
#define VOLUME_EXT_COUNT 1
LX_API extern const char* const image_exts[IMAGE_EXT_COUNT];
LX_API extern const char* const video_exts[VIDEO_EXT_COUNT];
LX_API extern const char* const music_exts[MUSIC_EXT_COUNT];
LX_API extern const char* const volume_exts[VOLUME_EXT_COUNT];

/* Releases what a record holds (both pixel buffers, the preview) and zeroes
 * everything, its preview image too. */
LX_API void channel_source_clear(channel_source* src);
/* The same release for a record in use: nothing when src->pixels is NULL;
 * otherwise it waits until no frame renders, then releases and zeroes all but
 * preview_img. */
LX_API void channel_source_free(channel_source* src);
/* The rows-reversed picture of a 2D image record, made from src->pixels into
 * src->alt_pixels the first time it is asked for and kept there until the
 * record is released (a load makes none). A record that has alt_pixels already
 * (cube maps, "None") gets it back as it is. src->pixels comes back, with no
 * copy, for a single row (its own flip), a volume and the records of the kinds
 * from CHANNEL_KIND_BUFFER on, whose pixels belong to a pass or a live input.
 * NULL, with a gui_error, when the copy cannot be allocated. Main thread only. */
uint32_t* channel_source_flipped(channel_source* src);
/* Makes src's static ABGR8888 preview (blending off) and its preview_img from
 * w x h RGBA8 pixels on the application's renderer; "failed to create SDL
 * texture: %s" and 0 on failure. */
LX_API int media_create_preview(channel_source* src, const uint32_t* pixels, int w, int h);
/* A toolkit image of the whole w x h texture. */
LX_API struct nk_image media_preview_image(struct SDL_Texture* tex, int w, int h);
/* The file name of path after its last '/' or '\\', without its extension,
 * cut to 63 bytes without splitting a UTF-8 character; an empty path leaves
 * title as it is. */
LX_API void media_title_from_path(const char* path, char title[64]);
/* media_title_from_path into src->title; nothing when either is NULL. */
LX_API void set_image_title_from_path(channel_source* src, const char* path);

/* 1 when path names an existing regular file. */
LX_API int media_file_exists(const char* path);
/* Fills out with "<dir><base>_<0..5><ext>": 1 when all six exist (the check
 * stops at the first missing face or a path that does not fit). */
LX_API int media_find_face_set(const char* dir, const char* base, const char* ext,
                               char out[CUBE_FACE_COUNT][LX_PATH_SIZE]);

/* The largest texture side the GL takes (GL_MAX_TEXTURE_SIZE). */
#define MEDIA_MAX_IMAGE_SIDE 16384
/* Decodes an image file to RGBA8 (free with stbi_image_free), comp = the file's
 * channel count. Only a regular file is opened. The header is read first: a side
 * over MEDIA_MAX_IMAGE_SIDE, or a picture larger than the file can hold or stand
 * for (gl/image_file.hpp), is refused before anything is allocated. NULL with
 * *why set on failure. */
LX_API uint8_t* media_decode_rgba8(const char* path, int* w, int* h, int* comp, const char** why);

/* 1 when path is a URL the downloader fetches (http:// or https://). */
LX_API int media_path_is_url(const char* path);
/* Copies a local path to out, or downloads a URL and gives its local copy. 1/0. */
LX_API int resolve_media_path(const char* path, char out[LX_PATH_SIZE]);
/* A curl_download_file on a thread of its own, which the caller watches and may
 * cancel: the program's downloads run this way so the GUI can show the bytes
 * and offer Cancel, and quitting ends them within a fraction of a second. */
typedef struct download_job download_job;
enum { DOWNLOAD_RUNNING = 0, DOWNLOAD_DONE = 1, DOWNLOAD_FAILED = 2 };
/* A download job for url into the download cache (made when missing), as
 * resolve_media_path downloads; NULL (said) when it cannot start. */
LX_API download_job* media_fetch_start(const char* url);
/* The job's state now (FAILED for NULL); received/total (may be NULL): body
 * bytes so far and the announced length or -1. When DONE, out (LX_PATH_SIZE,
 * may be NULL) holds the local file's path. Once it is no longer RUNNING the
 * job's temporary file is gone and the state stays as it is. */
LX_API int download_state(download_job* job, int64_t* received, int64_t* total, char* out);
/* Asks the transfer to end and returns at once; it does end within a fraction
 * of a second, even against a silent server, and leaves no temporary file. The
 * state then becomes FAILED, unless the job had already finished. */
LX_API void download_cancel(download_job* job);
/* Cancels the job if it still runs, waits for its thread and frees it. NULL is
 * fine. */
LX_API void download_free(download_job* job);
/* path as logs and messages show it: a URL without its user name and password,
 * cut to the buffer; "" for NULL. */
void media_path_for_log(const char* path, char out[LX_PATH_SIZE]);

/* ---- cube maps and volumes ------------------------------------------------- */

LX_API int load_cubemap(const char paths[CUBE_FACE_COUNT][LX_PATH_SIZE], channel_source* dst);
/* Fills dst->alt_pixels from dst->pixels: each w x h face flipped vertically,
 * faces 2 and 3 exchanged. */
LX_API void cubemap_relayout_faces(channel_source* dst, int w, int h);
/* Body of the panorama-to-cube loop for iteration `row` of 6 x n: it fills row
 * n - 1 - row mod n of face row / n. The direction through each texel centre,
 * turned into longitude atan2(z, x) / 2pi + 0.5 and latitude (north pole at the
 * top), samples the pano_w x pano_h panorama bilinearly, wrapping in longitude. */
LX_API void equirect_fill_face_rows(int row, int n, float inv_n, uint32_t* faces,
                                    const uint32_t* pano, int pano_w, int pano_h);
LX_API int load_volume(const char* path, channel_source* dst);

/* ---- entries of videos and music ---------------------------------------- */

LX_API int load_video(const char* path, channel_source* dst);
LX_API int load_music_entry(const char* path, channel_source* dst);

/* ---- live channel objects ------------------------------------------------ */

LX_API int video_texture_open(video_texture* v, const char* path, int loop);
LX_API void video_texture_free(video_texture* v);
/* 1 when a newly decoded frame was copied into v->upload (rows reversed when
 * flip is set), else 0. */
LX_API int video_texture_update_main(video_texture* v, double dt, uint32_t texture, int flip);
/* The clip export's step: moves the shown time by dt as
 * video_texture_update_main does, then waits up to wait_ms for the decoder
 * thread to publish every picture up to the new time and copies the newest
 * into v->upload as that does. From here on the thread holds each picture
 * back until the shown time reaches it; the next video_texture_update_main
 * ends that. 1 when a picture was copied, 0 when none came since the last
 * copy (or the video stopped at its end), -1 when the wait ran out (the newest
 * picture there was is copied). */
LX_API int video_texture_step_exact(video_texture* v, double dt, int flip, int wait_ms);
LX_API void video_texture_set_speed(void);

/* A video is open while it has its mutex: `front` is its decoder thread's to
 * move and is not read without the lock. */
static inline int video_texture_is_open(const video_texture* v) { return v->mutex != 0; }
/* A music record that plays a file (not the sound shaders' output, the mix or
 * the microphone). */
static inline int music_texture_is_file(const music_texture* m)
{
    return m->audio_key > 0 && !m->is_mainsound && !m->is_postmix && !m->is_mic;
}
/* A music record is in use while it has a source or is one of the live kinds;
 * every music_texture_* call but the opens does nothing on one that is not. */
static inline int music_texture_in_use(const music_texture* m)
{
    return m->audio_key > 0 || m->is_mainsound || m->is_postmix || m->is_mic;
}
LX_API int music_texture_open(music_texture* m, const char* path, int loop);
/* Live views of the sound shaders' output and of the device's mix; 0 when the
 * analysis pixels cannot be allocated (m is then cleared). */
LX_API int music_texture_open_mainsound(music_texture* m);
LX_API int music_texture_open_postmix(music_texture* m);
LX_API int music_texture_open_mic(music_texture* m);
LX_API void music_texture_free(music_texture* m);
LX_API void music_texture_update(music_texture* m);
/* The channel's transport. The live kinds only keep the flags (they decide
 * whether the channel is wanted); a music file also plays, pauses, mutes or
 * rewinds its source. A restarted channel's time is 0, or for the audio mix
 * and the microphone the time of what they captured so far. */
LX_API void music_texture_play(music_texture* m);
LX_API void music_texture_pause(music_texture* m);
LX_API void music_texture_set_mute(music_texture* m, int mute);
LX_API void music_texture_restart(music_texture* m);

/* Webcam channels: the shared camera and each channel's copy. open: 1 when the
 * channel holds a user of the open camera (the first user opens it), pixels
 * of the camera's size, at least 1 x 1. update: 1 when the channel's pixels
 * changed (a new picture, or a new size the caller re-adopts); rows reversed
 * when flip is set. webcam_poll takes the newest camera picture while the
 * output is active. */
LX_API int webcam_texture_open(webcam_texture* w);
LX_API void webcam_texture_free(webcam_texture* w);
LX_API void webcam_poll(void);
LX_API int webcam_texture_update(webcam_texture* w, int flip);
LX_API void webcam_set_output_active(int active);

/* Screen-capture channels, the same shape; the capture runs on a thread of its
 * own while its output is active. screencap_has_frame: 1 once a picture was
 * captured. */
LX_API int screencap_texture_open(screencap_texture* c);
LX_API void screencap_texture_free(screencap_texture* c);
LX_API int screencap_texture_update(screencap_texture* c, int flip);
LX_API void screencap_set_output_active(int active);
LX_API int screencap_has_frame(void);

/* ---- channel texture settings -------------------------------------------- */

/* GL filters of a channel filter (TF_NEAREST, TF_LINEAR): the magnifying one,
 * and the minifying one, trilinear when mipmaps are on. */
LX_API GLenum lx_gl_mag_filter(int filter);
LX_API GLenum lx_gl_min_filter(int filter, int mipmap);
/* Only the 2D images and cube maps (CHANNEL_KIND_IMAGE, CHANNEL_KIND_CUBE) take
 * mipmaps and sRGB. */
LX_API bool channel_tex_supports_mipmap(unsigned code);
LX_API bool channel_tex_supports_srgb(unsigned code);
/* Sets the texture's sRGB decoding to flag != 0. */
LX_API void lx_apply_tex_srgb(GLuint texture, int flag);

LX_END_DECLS

#endif
