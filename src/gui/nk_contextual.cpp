/* nk_contextual.cpp - contextual menus (nk_contextual_*) and the items that
 * menus and combos share with them.
 *
 * A contextual menu opens at the point of a right click in its trigger area,
 * keeps that point in the window's popup header while open, and is fitted into
 * the display from its second frame on, when its content height is known.
 */
#include "gui/nk_internal.hpp"

namespace lx::gui {

// Runs one item as a button in the contextual style and reports a click. The menu is closed before
// nk_true is returned, so callers of the item functions need no close call of their own. Without a
// current window the item counts as not clicked.
nk_bool contextual_item_run(struct nk_context* ctx, const button_content& c)
{
    if (!current_window(ctx))
        return nk_false;
    if (button_run(ctx, &ctx->style.contextual_button, c, NK_BUTTON_DEFAULT)) {
        nk_contextual_close(ctx);
        return nk_true;
    }
    return nk_false;
}

} // namespace lx::gui

using namespace lx::gui;

extern "C" {

// Returns nk_true when the menu shows this frame and items may be added. Menus of a window are
// told apart by call order: con_count numbers the calls and active_con holds the number of the
// open menu, so the order must stay the same between frames.
LX_API nk_bool nk_contextual_begin(struct nk_context* ctx, nk_flags flags, struct nk_vec2 size,
                                   struct nk_rect trigger_bounds)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_false;
    // Counted ahead of the later returns, so a menu that stays closed still uses up its number and
    // the ones after it keep theirs.
    ++win->popup.con_count;
    if (ctx->current != ctx->active || win->widgets_disabled)
        return nk_false;
    struct nk_window* popup = win->popup.win;
    bool is_open = popup && win->popup.type == NK_PANEL_CONTEXTUAL;
    bool is_clicked = nk_input_mouse_clicked(&ctx->input, NK_BUTTON_RIGHT, trigger_bounds);
    if (win->popup.active_con && win->popup.con_count != win->popup.active_con)
        return nk_false;
    // Past the check above, a nonzero active_con belongs to this menu. It has no contextual popup
    // open any more, so the claim is dropped.
    if (!is_open && win->popup.active_con)
        win->popup.active_con = 0;
    if (!is_open && !is_clicked)
        return nk_false;
    /* Another kind of popup is open in this window. */
    if (popup && !is_open)
        return nk_false;
    win->popup.active_con = win->popup.con_count;

    // A fresh click moves the menu to the mouse; otherwise the point kept in the header is used
    // again. The height counts as 0 on a click because the content there has not been laid out
    // yet.
    struct nk_vec2 point =
        is_clicked ? ctx->input.mouse.pos : nk_vec2(win->popup.header.x, win->popup.header.y);
    float c = is_clicked ? 0.0f : win->popup.content_height;
    struct nk_rect anchor = {point.x, point.y, 1, 1};
    struct nk_rect body = nk_popup_fit_to_display(ctx, {point.x, point.y, size.x, size.y}, anchor,
                                                  popup_fit_at_point, c, 0);
    nk_flags popup_flags =
        (flags & ~(nk_flags)NK_WINDOW_NO_SCROLLBAR) | popup_scrollbar_flags(body, c);
    if (nk_nonblock_begin(ctx, popup_flags, body, nk_rect(-1, -1, 0, 0), NK_PANEL_CONTEXTUAL)) {
        win->popup.type = NK_PANEL_CONTEXTUAL;
        win->popup.header = anchor;
        return nk_true;
    }
    // Ownership, type and flags are reset together, so that the next call sees no open menu and no
    // leftover hidden flag.
    win->popup.active_con = 0;
    win->popup.type = NK_PANEL_NONE;
    if (win->popup.win)
        win->popup.win->flags = 0;
    return nk_false;
}

LX_API nk_bool nk_contextual_item_text(struct nk_context* ctx, const char* text, int len,
                                       nk_flags align)
{
    if (!text)
        return nk_false;
    return contextual_item_run(
        ctx, {.kind = content_kind::text, .text = text, .len = len, .align = align});
}

LX_API nk_bool nk_contextual_item_label(struct nk_context* ctx, const char* label, nk_flags align)
{
    return nk_contextual_item_text(ctx, label, nk_strlen(label), align);
}

LX_API nk_bool nk_contextual_item_image_text(struct nk_context* ctx, struct nk_image img,
                                             const char* text, int len, nk_flags align)
{
    if (!text)
        return nk_false;
    return contextual_item_run(
        ctx,
        {.kind = content_kind::image_text, .text = text, .len = len, .align = align, .img = img});
}

LX_API nk_bool nk_contextual_item_image_label(struct nk_context* ctx, struct nk_image img,
                                              const char* label, nk_flags align)
{
    return nk_contextual_item_image_text(ctx, img, label, nk_strlen(label), align);
}

LX_API nk_bool nk_contextual_item_symbol_text(struct nk_context* ctx, enum nk_symbol_type symbol,
                                              const char* text, int len, nk_flags align)
{
    if (!text)
        return nk_false;
    return contextual_item_run(ctx, {.kind = content_kind::symbol_text,
                                     .text = text,
                                     .len = len,
                                     .align = align,
                                     .symbol = symbol_checked(symbol)});
}

LX_API nk_bool nk_contextual_item_symbol_label(struct nk_context* ctx, enum nk_symbol_type symbol,
                                               const char* label, nk_flags align)
{
    return nk_contextual_item_symbol_text(ctx, symbol, label, nk_strlen(label), align);
}

LX_API void nk_contextual_close(struct nk_context* ctx) { nk_popup_close(ctx); }

LX_API void nk_contextual_end(struct nk_context* ctx)
{
    if (!ctx || !ctx->current || !ctx->current->parent || !ctx->current->layout)
        return;
    struct nk_window* popup = ctx->current;
    struct nk_panel* panel = popup->layout;
    if (panel->flags & NK_WINDOW_DYNAMIC) {
        /* A press in the unused part of the requested body closes it too. */
        struct nk_vec2 pad = panel_get_padding(&ctx->style, panel->type);
        struct nk_rect rest;
        rest.x = panel->bounds.x;
        // The unused part starts below the last row. With bounds.y 100, bounds.h 200, at_y 150, no
        // footer, border 1, pad.y 4 and row height 25 it starts at 180 and is 120 high. A height
        // of 0 or less means the content fills the body.
        rest.y = panel->at_y + panel->footer_height + panel->border + pad.y + panel->row.height;
        rest.w = panel->bounds.w;
        rest.h = (panel->bounds.y + panel->bounds.h) - rest.y;
        if (rest.h > 0 && nk_input_is_mouse_pressed(&ctx->input, NK_BUTTON_LEFT) &&
            nk_input_is_mouse_hovering_rect(&ctx->input, rest))
            popup->flags |= NK_WINDOW_HIDDEN;
    }
    /* A closed popup is not kept: it is freed at the end of the frame. */
    if (popup->flags & NK_WINDOW_HIDDEN)
        popup->seq = 0;
    // Comes last, after the hidden flag and seq of the popup have been settled.
    nk_popup_end(ctx);
}

} // extern "C"
