/* nk_cursor.cpp - the software cursor (nk_style_*_cursor): which cursor
 * images are loaded, which one is active this frame, and its image drawn
 * over everything at the mouse when the command list is built.
 */
#include "gui/nk_internal.hpp"
#include "gui/nk_widgets_internal.hpp"

using namespace lx::gui;

namespace {

// Keeps one cursor image pointer per kind, lets callers pick the active one and draws it into the
// overlay command buffer. The images have to be loaded first, because choosing a kind with an
// empty slot fails. nk__begin asks for the overlay before it chains the windows' commands, so the
// cursor ends up last in the chain.
bool cursor_kind_valid(enum nk_style_cursor c) { return (int)c >= 0 && c < NK_CURSOR_COUNT; }

} // namespace

namespace lx::gui {

void cursor_draw_overlay(struct nk_context* ctx)
{
    struct nk_style* s = &ctx->style;
    if (!s->cursor_active)
        s->cursor_active = s->cursors[NK_CURSOR_ARROW];
    // Emptied before the early return, so a hidden or grabbed cursor leaves no commands from an
    // earlier frame.
    command_buffer_reset(&ctx->overlay);
    const struct nk_cursor* c = s->cursor_active;
    if (!c || !s->cursor_visible || ctx->input.mouse.grabbed)
        return;
    // With the mouse at (100, 50) and an offset of (4, 2) the image starts at (96, 48).
    struct nk_rect r = {ctx->input.mouse.pos.x - c->offset.x, ctx->input.mouse.pos.y - c->offset.y,
                        c->size.x, c->size.y};
    nk_draw_image(&ctx->overlay, r, &c->img, nk_rgb(255, 255, 255));
}

} // namespace lx::gui

extern "C" {

LX_API void nk_style_load_cursor(struct nk_context* ctx, enum nk_style_cursor kind,
                                 const struct nk_cursor* cursor)
{
    if (ctx && cursor_kind_valid(kind))
        ctx->style.cursors[kind] = cursor;
}
LX_API void nk_style_load_all_cursors(struct nk_context* ctx, struct nk_cursor* cursors)
{
    if (!ctx || !cursors)
        return;
    // Stores addresses into the caller's array, which needs NK_CURSOR_COUNT entries and must
    // outlive their use.
    for (int i = 0; i < NK_CURSOR_COUNT; ++i)
        ctx->style.cursors[i] = &cursors[i];
    ctx->style.cursor_visible = nk_true;
}
LX_API void nk_style_show_cursor(struct nk_context* ctx)
{
    if (ctx)
        ctx->style.cursor_visible = nk_true;
}
LX_API void nk_style_hide_cursor(struct nk_context* ctx)
{
    if (ctx)
        ctx->style.cursor_visible = nk_false;
}
LX_API nk_bool nk_style_set_cursor(struct nk_context* ctx, enum nk_style_cursor kind)
{
    if (!ctx || !cursor_kind_valid(kind) || !ctx->style.cursors[kind])
        return nk_false;
    ctx->style.cursor_active = ctx->style.cursors[kind];
    return nk_true;
}

} // extern "C"
