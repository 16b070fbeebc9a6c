/* runtime.h - the shader runtime: slots, render passes and the pass kernels.
 *
 * Slots hold a loaded library's entry points and channels; passes are the
 * pixel memory each slot draws into. Everything here runs on the main thread
 * except the kernels and the ping-pong swap, which the frame thread runs.
 */
#ifndef LX_SHADERS_RUNTIME_H
#define LX_SHADERS_RUNTIME_H

#include <stdint.h>

#include "core/runtime_records.h"
#include "shaders/shader_api.h"

LX_BEGIN_DECLS

LX_API extern shader_slot shader_slots[SHADER_SLOT_COUNT];
LX_API extern uint32_t shader_icons_mem[SHADER_SLOT_COUNT][SHADER_ICON_SIZE * SHADER_ICON_SIZE];
LX_API extern const char* const slot_names[SHADER_SLOT_COUNT];

/* Puts a slot in the state of an empty slot (default shader, no entry
 * points, default channel setter). Its icon pixels stay. */
LX_API void shader_slot_set_default(shader_slot* s);
/* Once the frame thread has drawn new icons (frame_icons_claim), gives every
 * slot without an icon texture a static 64 x 64 ABGR8888 one of its icon pixels
 * on the application's renderer. 1 when there were new icons. Main thread,
 * while no frame is in flight. */
LX_API int shader_icons_make_textures(void);

/* ---- render passes --------------------------------------------------------- */

LX_API int pass_format_for(int slot);
LX_API int pass_ensure(pass* p, int w, int h, int format);
LX_API void pass_free(pass* p);
LX_API void pass_update_pingpong_flags(void);
LX_API void pass_config_set_default(pass_config* c);
LX_API void pass_config_reset_defaults(void);
LX_API void pass_compute_dims(int slot, int main_w, int main_h, int* out_w, int* out_h);
LX_API void pass_sync_buffer_tex(int slot);
LX_API void pass_sync_u_main_tex(void);
LX_API void pass_apply_display_backbuffer(void);
LX_API void pass_update_imain_resolution(void);
LX_API int pass_reset_slot_to_defaults(int slot);
LX_API int pass_ensure_main_and_run(int main_w, int main_h);
LX_API int pass_ensure_all_buffers(int main_w, int main_h);
LX_API int pass_apply_config(set_pass_config_fn fn, int slot);
/* RGBA8 pixels of the displayed pass; *width and *height (when not NULL)
 * receive the size of the picture actually returned. */
LX_API uint32_t* pass_display_rgba8_pixels(void);
LX_API uint32_t* pass_display_rgba8_pixels_sized(int* width, int* height);
/* The displayed pass's size into iResolution, and the GL's colour buffer back
 * on Main (pass_apply_display_backbuffer); the shell's display follows it with
 * its own texture and rectangle. */
LX_API void pass_sync_display_size(void);

/* ---- kernels ------------------------------------------------------------------ */

/* Cube A face sizes, chosen by the cube_a_res preference (0..3; 256 by default). */
#define CUBE_A_SIZE_COUNT 4
#define CUBE_A_SIZE_DEFAULT 1
LX_API extern const int cube_a_sizes[CUBE_A_SIZE_COUNT];

LX_API void draw_pass_mainimage(shader_slot* slot, int pass_index, int w, int h);
LX_API void pass_swap_ping_pong(int pass_index);
LX_API void draw_cube_a(maincubemap_fn f, int n);
LX_API int cube_a_ensure_size(void);

/* ---- library loading -------------------------------------------------------- */

/* Numbers the safe-reload copies "<library>.reload.<n>"; 0 at start. */
LX_API extern int shader_reload_counter;

/* Opens the library at path into slot (handle: the slot's library_handle
 * entry, s: its shader_slots entry). The caller has written the slot's paths
 * and re-initialises the slot after a success. Returns 1 loaded, 0 failed. */
LX_API int load_shader(const char* path, int slot, void** handle, shader_slot* s);
/* Unloads the library in *handle from every slot it serves and leaves s in
 * the default state with fresh channels. */
LX_API void unload_shader_dll(shader_slot* s, void** handle);
/* The names of the slots served by library, joined by " + "; always
 * terminated, "" for NULL or no slot. */
#define SHADER_SLOT_LIST_SIZE 96
LX_API void shader_slot_list(const void* library, char out[SHADER_SLOT_LIST_SIZE]);
/* Zeroes the Cube A faces when no slot renders them. */
LX_API void cube_a_clear_if_unused(void);
/* Deletes the reload copies of library beside it, except the one named keep. */
LX_API void cleanup_reload_copies(const char* library, const char* keep);
/* Shut-down: closes every slot library once and deletes all reload copies. */
LX_API void cleanup_shader_reload_copies(void);

LX_END_DECLS

#endif
