/* channels.h - binding a slot's four input channels to GL textures, the
 * texture-handle table, and loading the files a library names for the user
 * channel entries.
 *
 * Main thread only, and only while no frame request is outstanding: these
 * calls replace textures the frame thread samples.
 */
#ifndef LX_SHADERS_CHANNELS_H
#define LX_SHADERS_CHANNELS_H

#include <stdint.h>

#include "core/channel_source.h"
#include "core/runtime_records.h"
#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* GL wrap modes by channel wrap (TS_REPEAT, TS_CLAMP, TS_MIRROR) and filters
 * by channel filter (TF_NEAREST, TF_LINEAR). */
LX_API extern const GLenum wrap_mode_gl[TS_COUNT];
LX_API extern const GLenum filter_mode_gl[TF_COUNT];

/* Validates and rebinds the four channels of s, releasing what they held. */
LX_API void set_channel_wrapper(shader_slot* s);
/* The software-GL texture name of channel c of slot s; 0 when it has none. */
LX_API GLuint channel_gl_texture(const shader_slot* s, int c);
/* Puts fresh (a loaded record, left zeroed) in place of the user entry code
 * and makes every channel of every slot that reads the entry again on it, their
 * settings kept; the old record is freed after. 0, said, and fresh freed when
 * code is not a user image, cube map, volume, video or music entry. */
LX_API int replace_user_source(int code, channel_source* fresh);
/* Channel i of s reads "None": source 0 with nearest filtering, repeat and
 * vflip on, mipmap and sRGB off, on a new texture (whatever it held before is
 * the caller's to release); its last word is kept. */
LX_API void channel_set_none(shader_slot* s, int i);
/* Empties the user entry code: every channel of every slot that reads it
 * becomes "None" (nearest, repeat, vflip on; its texture and live object
 * released, its last word kept) before the record is freed. 0, said, when code
 * is not a user entry. */
LX_API int clear_user_source(int code);
/* Loads path into dst (zeroed) with the loader of the user entry code's kind:
 * 1, or 0 (said) when it fails or code is no user entry. */
LX_API int load_user_source(int code, const char* path, channel_source* dst);
/* User entries named by a URL are fetched on a worker and loaded once the file
 * is there. user_fetch_state answers, for the entry code: */
enum {
    USER_FETCH_NONE = 0,    /* no fetch (or forgotten) */
    USER_FETCH_RUNNING = 1, /* on its way, or arrived and not yet loaded */
    USER_FETCH_LOADED = 2,  /* arrived and loaded into the entry */
    USER_FETCH_FAILED = 3   /* failed, cancelled or refused by the loader (said) */
};
/* Starts fetching url for the user entry code, ending the entry's earlier fetch.
 * slot: the slot whose library named the URL, or -1 (the Download Texture
 * dialog). A library's fetch sets that library's channels again once the entry
 * is filled, says which of its entries failed, and is forgotten once served;
 * another slot of the library naming the same URL joins the fetch under way.
 * 0 (said) when no fetch could start. */
LX_API int user_fetch_start(int code, const char* url, int slot);
/* The entry's fetch (USER_FETCH_*); received/total (may be NULL): bytes so far
 * and the announced size, or -1. */
LX_API int user_fetch_state(int code, int64_t* received, int64_t* total);
/* Ends the entry's fetch, if any, and forgets its outcome. */
LX_API void user_fetch_forget(int code);
/* 1 when a fetch has ended and waits for user_fetches_serve. */
LX_API int user_fetches_arrived(void);
/* Loads every file that arrived into its entry (replace_user_source) or says why
 * not; the number loaded. */
LX_API int user_fetches_serve(void);
/* Ends every transfer and waits for their workers (quitting). */
LX_API void user_fetches_cancel_all(void);

/* Which slots the frame thread runs: the displayed one and the buffers its
 * channels read. */
LX_API void collect_run_passes(void);

/* The creators return the new texture handle, or 0 when none was made. */
LX_API int create_new_gl_tex2D(channel_source* src, int filter, int wrap, int vflip, int mipmap,
                               int srgb);
LX_API int create_new_gl_tex_cubemap(channel_source* src, int filter, int vflip, int mipmap,
                                     int srgb);
LX_API int create_new_gl_tex_volume(channel_source* src, int filter, int wrap);
LX_API int create_new_gl_tex_video(video_texture* v, int filter, int wrap, int vflip);
LX_API int create_new_gl_tex_music(music_texture* m, int filter, int wrap);
LX_API int create_new_gl_tex_webcam(webcam_texture* w, int filter, int wrap, int vflip);
LX_API int create_new_gl_tex_screencap(screencap_texture* c, int filter, int wrap, int vflip);
/* Mipmaps (when asked) and the magnifying and minifying filters of a texture. */
LX_API void lx_apply_tex_filters(GLuint texture, GLenum target, int filter, int mipmap);
LX_API void delete_gl_tex(int handle);
/* The first free texture handle 1..31; 0, reported, when all are taken. */
LX_API int find_open_tex_hdl(void);

/* Re-initialises a slot after its library changed; full also re-initialises
 * the slots sharing its library, the pass settings, the passes and the camera. */
LX_API void reinit_shader(int slot, int full);
LX_API int load_2D_image(const char* path, channel_source* dst);
LX_API int load_user_cubemap(const char* path, channel_source* dst);
LX_API int load_user_volume(const char* path, channel_source* dst);
LX_API int load_user_video(const char* path, channel_source* dst);
LX_API int load_user_music(const char* path, channel_source* dst);
/* Face size limits of a panorama by the equirect_max_dim preference (1024 by
 * default). */
#define EQUIRECT_DIM_COUNT 5
#define EQUIRECT_DIM_DEFAULT 3
LX_API extern const int equirect_dims[EQUIRECT_DIM_COUNT];

LX_END_DECLS

#endif
