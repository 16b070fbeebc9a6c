/* nk_menu.cpp - the menubar and menus (nk_menubar_*, nk_menu_*): a header
 * button that opens a drop-down of contextual items below it, or above it
 * when the display has more room there.
 */
#include "gui/nk_internal.hpp"

namespace lx::gui {

// Opens and keeps open a drop-down tied to a header button. Each nk_menu_begin_* variant describes
// its button's content, menu_header_begin runs the button, and this function decides from the
// click and the window's popup record whether the drop-down shows in this frame. That record lives
// in win->popup across frames, so the begin call must be repeated every frame with the same id.
// Items, closing and ending are passed on to the contextual functions. The menubar pair is
// separate: it reserves a strip at the top of the panel that does not scroll.
nk_bool nk_menu_begin(struct nk_context* ctx, struct nk_window* win, const char* id,
                      nk_bool is_clicked, struct nk_rect header, struct nk_vec2 size)
{
    // The body hangs from the header's bottom edge: header {10, 5, 60, 20} and size {120, 200}
    // give {10, 25, 120, 200}.
    struct nk_rect body = {header.x, header.y + header.h, size.x, size.y};
    // The hash is the menu's identity within the window, so two menus with the same id in one
    // window count as the same menu.
    nk_hash hash = nk_murmur_hash(id, nk_strlen(id), NK_PANEL_MENU);
    struct nk_window* popup = win->popup.win;
    bool is_open = popup != nullptr;
    bool is_active = popup && win->popup.name == hash && win->popup.type == NK_PANEL_MENU;
    // A window has one popup at a time. While another one is open a click here is ignored; an open
    // menu of this id goes on without a new click.
    if ((is_open && !is_active) || (!is_open && !is_clicked))
        return nk_false;
    // The header is passed twice, as the anchor for placement and as the area where a press closes
    // the menu. The click that opens it does not close it again, because that test runs only when
    // the popup already exists.
    if (!popup_open_below(ctx, win, is_active, body, header, header, NK_PANEL_MENU))
        return nk_false;
    // Recorded only after a successful opening; the next frame compares against both values.
    win->popup.type = NK_PANEL_MENU;
    win->popup.name = hash;
    return nk_true;
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

/* The header button in the menu button style, then the drop-down. */
nk_bool menu_header_begin(struct nk_context* ctx, const char* id, const button_content& c,
                          struct nk_vec2 size)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !id)
        return nk_false;
    // The width of -1 marks a header that was not placed. If button_run leaves it so, there is
    // nothing to hang a menu from.
    struct nk_rect header = {0, 0, -1, -1};
    nk_bool clicked = button_run(ctx, &ctx->style.menu_button, c, NK_BUTTON_DEFAULT, &header);
    if (header.w < 0)
        return nk_false;
    // Called without a click too, since an open menu has to be submitted again in each frame.
    return nk_menu_begin(ctx, win, id, clicked, header, size);
}

} // namespace

extern "C" {

LX_API void nk_menubar_begin(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_panel* layout = win->layout;
    // nk_menubar_end makes the same test, so a hidden or minimized panel skips both halves.
    if (layout->flags & (NK_WINDOW_HIDDEN | NK_WINDOW_MINIMIZED))
        return;
    layout->menu.x = layout->at_x;
    // The bar starts below the current row, as at_y is that row's top.
    layout->menu.y = layout->at_y + layout->row.height;
    layout->menu.w = layout->bounds.w;
    // The scroll offsets are saved and the vertical one is set to zero, so the bar's rows are laid
    // out unscrolled. nk_menubar_end puts them back for the content.
    layout->menu.offset.x = *layout->offset_x;
    layout->menu.offset.y = *layout->offset_y;
    *layout->offset_y = 0;
}

LX_API void nk_menubar_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_panel* layout = win->layout;
    if (layout->flags & (NK_WINDOW_HIDDEN | NK_WINDOW_MINIMIZED))
        return;
    /* The bar stays put: the content region starts below it. */
    layout->menu.h = layout->at_y - layout->menu.y;
    // Adds the bar's last row and the spacing under it. With menu.y and at_y both 30, row height
    // 25 and spacing 4 the bar is 29 high, and bounds.y moves from 30 to 59.
    layout->menu.h += layout->row.height + ctx->style.window.spacing.y;
    layout->bounds.y += layout->menu.h;
    layout->bounds.h -= layout->menu.h;
    *layout->offset_x = layout->menu.offset.x;
    *layout->offset_y = layout->menu.offset.y;
    // The next row begins one row height below at_y, so that height is taken off in advance: 59 -
    // 25 = 34 puts the next row at 59.
    layout->at_y = layout->bounds.y - layout->row.height;
    // Without the smaller clip, scrolled content would draw over the bar.
    layout->clip.y = layout->bounds.y;
    layout->clip.h = layout->bounds.h;
    nk_push_scissor(&win->buffer, layout->clip);
}

// The title is also the id, and the hash reads it up to its terminator, not up to len. It must
// therefore be null-terminated even when len shows only part of it.
LX_API nk_bool nk_menu_begin_text(struct nk_context* ctx, const char* title, int len,
                                  nk_flags align, struct nk_vec2 size)
{
    return menu_header_begin(
        ctx, title, {.kind = content_kind::text, .text = title, .len = len, .align = align}, size);
}
LX_API nk_bool nk_menu_begin_label(struct nk_context* ctx, const char* title, nk_flags align,
                                   struct nk_vec2 size)
{
    return nk_menu_begin_text(ctx, title, nk_strlen(title), align, size);
}
// The id is not drawn; it only tells this menu from others in the window.
LX_API nk_bool nk_menu_begin_image(struct nk_context* ctx, const char* id, struct nk_image img,
                                   struct nk_vec2 size)
{
    return menu_header_begin(ctx, id, {.kind = content_kind::image, .img = img}, size);
}
LX_API nk_bool nk_menu_begin_image_text(struct nk_context* ctx, const char* title, int len,
                                        nk_flags align, struct nk_image img, struct nk_vec2 size)
{
    return menu_header_begin(
        ctx, title,
        {.kind = content_kind::image_text, .text = title, .len = len, .align = align, .img = img},
        size);
}
LX_API nk_bool nk_menu_begin_image_label(struct nk_context* ctx, const char* title, nk_flags align,
                                         struct nk_image img, struct nk_vec2 size)
{
    return nk_menu_begin_image_text(ctx, title, nk_strlen(title), align, img, size);
}
LX_API nk_bool nk_menu_begin_symbol(struct nk_context* ctx, const char* id,
                                    enum nk_symbol_type symbol, struct nk_vec2 size)
{
    return menu_header_begin(
        ctx, id, {.kind = content_kind::symbol, .symbol = symbol_checked(symbol)}, size);
}
// As with the text variant, the whole title is the identity, so changing it while the menu is open
// makes the menu look like a different one.
LX_API nk_bool nk_menu_begin_symbol_text(struct nk_context* ctx, const char* title, int len,
                                         nk_flags align, enum nk_symbol_type symbol,
                                         struct nk_vec2 size)
{
    return menu_header_begin(ctx, title,
                             {.kind = content_kind::symbol_text,
                              .text = title,
                              .len = len,
                              .align = align,
                              .symbol = symbol_checked(symbol)},
                             size);
}
LX_API nk_bool nk_menu_begin_symbol_label(struct nk_context* ctx, const char* title, nk_flags align,
                                          enum nk_symbol_type symbol, struct nk_vec2 size)
{
    return nk_menu_begin_symbol_text(ctx, title, nk_strlen(title), align, symbol, size);
}

// Menu items are contextual items, so their layout, press result and closing of the drop-down are
// decided there.
LX_API nk_bool nk_menu_item_text(struct nk_context* ctx, const char* text, int len, nk_flags align)
{
    return nk_contextual_item_text(ctx, text, len, align);
}
LX_API nk_bool nk_menu_item_label(struct nk_context* ctx, const char* label, nk_flags align)
{
    return nk_contextual_item_label(ctx, label, align);
}
LX_API nk_bool nk_menu_item_image_label(struct nk_context* ctx, struct nk_image img,
                                        const char* label, nk_flags align)
{
    return nk_contextual_item_image_label(ctx, img, label, align);
}
LX_API nk_bool nk_menu_item_image_text(struct nk_context* ctx, struct nk_image img,
                                       const char* text, int len, nk_flags align)
{
    return nk_contextual_item_image_text(ctx, img, text, len, align);
}
LX_API nk_bool nk_menu_item_symbol_text(struct nk_context* ctx, enum nk_symbol_type symbol,
                                        const char* text, int len, nk_flags align)
{
    return nk_contextual_item_symbol_text(ctx, symbol, text, len, align);
}
LX_API nk_bool nk_menu_item_symbol_label(struct nk_context* ctx, enum nk_symbol_type symbol,
                                         const char* label, nk_flags align)
{
    return nk_contextual_item_symbol_label(ctx, symbol, label, align);
}
LX_API void nk_menu_close(struct nk_context* ctx) { nk_contextual_close(ctx); }
// Call it only after a begin that returned true: only then is the drop-down the current window.
LX_API void nk_menu_end(struct nk_context* ctx) { nk_contextual_end(ctx); }

} // extern "C"
