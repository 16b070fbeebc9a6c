/* nk_window_set.cpp - window setters by name (bounds, position, size, focus)
 * and the current window's scroll offsets.
 *
 * Stored bounds show at the window's next begin only for movable or scalable
 * windows; others take the bounds given to nk_begin every frame.
 */
#include "gui/nk_internal.hpp"

using namespace lx::gui;

extern "C" {

LX_API void nk_window_set_bounds(struct nk_context* ctx, const char* name, struct nk_rect bounds)
{
    struct nk_window* win = nk_window_find(ctx, name);
    if (win)
        win->bounds = bounds;
}

LX_API void nk_window_set_position(struct nk_context* ctx, const char* name, struct nk_vec2 pos)
{
    struct nk_window* win = nk_window_find(ctx, name);
    if (win) {
        win->bounds.x = pos.x;
        win->bounds.y = pos.y;
    }
}

LX_API void nk_window_set_size(struct nk_context* ctx, const char* name, struct nk_vec2 size)
{
    struct nk_window* win = nk_window_find(ctx, name);
    if (win) {
        win->bounds.w = size.x;
        win->bounds.h = size.y;
    }
}

/* Moves the named window to the top and makes it active; the window that was
 * on top becomes read-only. A name not found leaves no active window. */
LX_API void nk_window_set_focus(struct nk_context* ctx, const char* name)
{
    if (!ctx)
        return;
    struct nk_window* win = nk_window_find(ctx, name);
    if (win && ctx->end != win) {
        if (ctx->end)
            ctx->end->flags |= NK_WINDOW_ROM;
        window_remove(ctx, win);
        window_insert(ctx, win, true);
    }
    ctx->active = win;
}

LX_API void nk_window_set_scroll(struct nk_context* ctx, nk_uint offset_x, nk_uint offset_y)
{
    if (!ctx || !ctx->current)
        return;
    ctx->current->scrollbar.x = offset_x;
    ctx->current->scrollbar.y = offset_y;
}

} // extern "C"
