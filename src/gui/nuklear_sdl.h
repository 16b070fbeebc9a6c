/* nuklear_sdl.h - the toolkit's SDL renderer backend (nk_sdl_*): owns the
 * process's toolkit context, feeds it the window's SDL events and draws its
 * output with SDL_RenderGeometryRaw.
 *
 * SDL 2 takes byte colours in its geometry call, so the converted vertices are
 * 20 bytes: position (2 floats) at 0, texture coordinate (2 floats) at 8 and
 * colour NK_FORMAT_R8G8B8A8 at 16.
 *
 * Buttons act on being down, so a press and its release inside one input frame
 * (a tap, a fast click) would leave the button up by the time widgets look. Such
 * a release, and every event after it, is held back and fed at the start of the
 * next input frame (nk_sdl_input_begin): each click is seen pressed in one frame
 * and released in a later one, and the events keep their order.
 */
#ifndef LX_GUI_NUKLEAR_SDL_H
#define LX_GUI_NUKLEAR_SDL_H

#include <SDL.h>
#include <stdbool.h>
#include <stdint.h>

#include "gui/nuklear.h"

LX_BEGIN_DECLS

#define NK_SDL_HELD_MAX 128

struct nk_sdl {
    SDL_Window* win;
    SDL_Renderer* renderer;
    float scale;
    struct nk_user_font* debug_font;
    struct nk_buffer cmds;
    /* The geometry of the last nk_sdl_prepare, drawn by nk_sdl_draw, and what the
     * screen was last drawn from (vertices, indices, then each draw command's
     * texture, clip and count), to tell a GUI frame that changed nothing. */
    struct nk_buffer vbuf, ebuf;
    struct nk_buffer sig, drawn_sig;
    bool prepared, drawn;
    struct nk_draw_null_texture tex_null;
    SDL_Texture* font_tex;
    struct nk_context ctx;
    struct nk_font_atlas atlas;
    struct nk_allocator allocator;
    nk_handle userdata;
    uint64_t last_frame_ns;
    bool insert_mode_on;
    bool text_input_on;
    /* Events held back for the next input frame, oldest first. */
    int held_count;
    SDL_Event held[NK_SDL_HELD_MAX];
};

/* Bytes per converted vertex and the offsets of its parts. */
#define NK_SDL_VERTEX_SIZE 20
#define NK_SDL_VERTEX_UV_OFFSET 8
#define NK_SDL_VERTEX_COLOR_OFFSET 16
#define NK_SDL_SEGMENTS 22

LX_API struct nk_allocator nk_sdl_allocator(void);
LX_API void* nk_sdl_alloc(nk_handle, void* old, nk_size size);
LX_API void nk_sdl_free(nk_handle, void* old);
LX_API struct nk_context* nk_sdl_init(SDL_Window* win, SDL_Renderer* renderer,
                                      struct nk_allocator allocator);
LX_API void nk_sdl_scale(struct nk_context* ctx, float scale);
LX_API struct nk_font_atlas* nk_sdl_font_stash_begin(struct nk_context* ctx);
LX_API void nk_sdl_font_stash_end(struct nk_context* ctx);
LX_API int nk_sdl_handle_event(struct nk_context* ctx, SDL_Event* evt);
/* nk_input_begin, then the events held back from the last input frame. */
LX_API void nk_sdl_input_begin(struct nk_context* ctx);
LX_API void nk_sdl_update_TextInput(struct nk_context* ctx);
/* Ends the toolkit's frame: converts its commands into geometry for nk_sdl_draw and
 * clears them. 1 when the geometry differs from what nk_sdl_draw drew last (or
 * nothing was drawn yet), 0 when drawing it would give the same pixels. */
LX_API int nk_sdl_prepare(struct nk_context* ctx, enum nk_anti_aliasing aa);
/* Draws the geometry of the last nk_sdl_prepare; it may be drawn again until the
 * next one. */
LX_API void nk_sdl_draw(struct nk_context* ctx);
/* nk_sdl_prepare, then nk_sdl_draw. */
LX_API void nk_sdl_render(struct nk_context* ctx, enum nk_anti_aliasing aa);
LX_API void nk_sdl_shutdown(struct nk_context* ctx);
LX_API void nk_sdl_style_set_debug_font(struct nk_context* ctx);
LX_API nk_handle nk_sdl_get_userdata(struct nk_context* ctx);
LX_API void nk_sdl_set_userdata(struct nk_context* ctx, nk_handle userdata);
LX_API void nk_sdl_clipboard_copy(nk_handle usr, const char* text, int len);
LX_API void nk_sdl_clipboard_paste(nk_handle usr, struct nk_text_edit* edit);
LX_API float nk_sdl_debug_text_width(nk_handle handle, float height, const char* text, int len);
LX_API void nk_sdl_debug_glyph(nk_handle handle, float height, struct nk_user_font_glyph* glyph,
                               nk_rune codepoint, nk_rune next_codepoint);

LX_END_DECLS

#endif
