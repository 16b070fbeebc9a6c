/* nk_combo.cpp - combo boxes (nk_combo*): the header widget in its text,
 * colour, symbol and image forms, the drop-down behind it, and the one-call
 * combos over an item list.
 *
 * The drop-down overlaps its header by the window style's combo border. It
 * opens at its requested size, and from its second frame on is fitted into the
 * display (upward when there is more room above) with a scrollbar only when
 * its content does not fit.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Returns true while this combo's drop-down is open, and the caller must then finish it with
// nk_combo_end. A combo is recognised from frame to frame by its number within the window, so it
// depends on combos being called in a steady order.
nk_bool nk_combo_begin(struct nk_context* ctx, struct nk_window* win, struct nk_vec2 size,
                       nk_bool is_clicked, struct nk_rect header)
{
    struct nk_rect body = {header.x, header.y + header.h - ctx->style.window.combo_border, size.x,
                           size.y};
    // Counted before any early return, so the numbers of later combos don't depend on which one is
    // open.
    nk_hash hash = win->popup.combo_count++;
    struct nk_window* popup = win->popup.win;
    bool is_open = popup != nullptr;
    // The window has a single popup slot shared by several kinds of popup. The number alone could
    // match a popup of another kind, so the type is compared as well.
    bool is_active = popup && win->popup.name == hash && win->popup.type == NK_PANEL_COMBO;
    // Two cases go on: this combo's own drop-down is open, or nothing is open and the header was
    // clicked. While another popup holds the slot, a click here opens nothing.
    if ((is_open && !is_active) || (!is_open && !is_clicked))
        return nk_false;
    /* A press on the header of an open combo closes it: the header is then
     * passed empty, so the press counts as outside the body. */
    struct nk_rect close_header = (is_clicked && is_open) ? nk_rect(0, 0, 0, 0) : header;
    if (!popup_open_below(ctx, win, is_active, body, header, close_header, NK_PANEL_COMBO))
        return nk_false;
    // Recorded only once the popup has really opened; the is_active test of the next frame relies
    // on both fields.
    win->popup.type = NK_PANEL_COMBO;
    win->popup.name = hash;
    return nk_true;
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

// Selects which fields of combo_header are read and how the content is laid out.
enum class header_kind { text, color, symbol, symbol_text, image, image_text };

// Carries the header content from the nk_combo_begin_* functions to combo_header_begin. Each of
// them sets only the fields its kind uses and the rest keep these defaults. The text is borrowed,
// not copied, and its length is given by len.
struct combo_header {
    header_kind kind = header_kind::text;
    const char* text = nullptr;
    int len = 0;
    struct nk_color color = {};
    enum nk_symbol_type symbol = NK_SYMBOL_NONE;
    struct nk_image img = {};
};

/* Draws the header (background, content, arrow button) and begins the
 * drop-down. */
nk_bool combo_header_begin(struct nk_context* ctx, const combo_header& h, struct nk_vec2 size)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_false;
    struct nk_rect header;
    enum nk_widget_layout_states state = nk_widget(&header, ctx);
    if (state == NK_WIDGET_INVALID)
        return nk_false;
    const struct nk_input* in = widget_input(ctx, win, state);
    const struct nk_style_combo* style = &ctx->style.combo;
    struct nk_command_buffer* out = &win->buffer;
    const struct nk_user_font* font = ctx->style.font;
    nk_flags* ws = &ctx->last_widget_state;
    // Has to run before the styles are chosen, because it fills the state flags that the choice
    // reads. The click itself is only used at the very end, when the drop-down is begun.
    bool is_clicked = button_behavior(ws, header, in, NK_BUTTON_DEFAULT);

    const struct nk_style_item* background = &style->normal;
    struct nk_color label = style->label_normal, symbol_color = style->symbol_normal;
    enum nk_symbol_type sym = style->sym_normal;
    // Pressed is tested before hovered, so the active look wins when both flags are set.
    if (*ws & NK_WIDGET_STATE_ACTIVED) {
        background = &style->active;
        label = style->label_active;
        symbol_color = style->symbol_active;
        sym = style->sym_active;
    } else if (*ws & NK_WIDGET_STATE_HOVER) {
        background = &style->hover;
        label = style->label_hover;
        symbol_color = style->symbol_hover;
        sym = style->sym_hover;
    }
    label = color_factor(label, style->color_factor);
    symbol_color = color_factor(symbol_color, style->color_factor);
    fill_style_item(out, header, background, style->rounding, style->color_factor);
    nk_stroke_rect(out, header, style->rounding, style->border,
                   color_factor(style->border_color, style->color_factor));

    // A style can turn the arrow off for a single state by setting that state's symbol to none;
    // the content then takes over the space.
    const bool arrow = sym != NK_SYMBOL_NONE;
    struct nk_rect button;
    // The button is a square. With a header 200 wide and 30 high at x 0, and button padding 2 by
    // 4, its side is 30 - 8 = 22 and its x is 200 - 30 - 2 = 168.
    button.w = header.h - 2 * style->button_padding.y;
    button.x = (header.x + header.w - header.h) - style->button_padding.x;
    button.y = header.y + style->button_padding.y;
    button.h = button.w;
    const struct nk_vec2 cp = style->content_padding;
    // The right limit for all content: one spacing before the arrow button, or the padded header
    // edge when there is no arrow.
    const float content_right = arrow ? button.x - style->spacing.x : header.x + header.w - cp.x;
    // A background that isn't a plain colour has no single value to put behind the text, so a
    // fully transparent one is used.
    struct nk_color text_bg =
        background->type == NK_STYLE_ITEM_COLOR ? background->data.color : nk_rgba(0, 0, 0, 0);
    struct text_style t = {{0, 0}, text_bg, label};

    /* The icon (symbol or image) is a square at the left of the content. */
    struct nk_rect icon = {header.x + cp.x, header.y + cp.y, header.h - 2 * cp.y,
                           header.h - 2 * cp.y};
    // The header offset and left padding are subtracted so that the text ends exactly at
    // content_right.
    struct nk_rect text_rect = {header.x + cp.x, header.y + cp.y, content_right - header.x - cp.x,
                                header.h - 2 * cp.y};
    switch (h.kind) {
    case header_kind::text:
        widget_text(out, text_rect, h.text, h.len, &t, NK_TEXT_LEFT, font);
        break;
    case header_kind::color: {
        // The swatch is inset by twice the padding at the left, top and bottom. Three paddings
        // come off the width because two are used up by the start position, which leaves one
        // before content_right.
        struct nk_rect r = {header.x + 2 * cp.x, header.y + 2 * cp.y,
                            content_right - header.x - 3 * cp.x, header.h - 4 * cp.y};
        nk_fill_rect(out, r, 0, color_factor(h.color, style->color_factor));
        break;
    }
    case header_kind::symbol:
        // A symbol with no text beside it gets the whole content width instead of the square; the
        // image case does the same.
        icon.w = content_right - icon.x;
        draw_symbol(out, h.symbol, icon, text_bg, symbol_color, 1.0f, font);
        break;
    case header_kind::image:
        icon.w = content_right - icon.x;
        nk_draw_image(out, icon, &h.img, color_factor(nk_rgb(255, 255, 255), style->color_factor));
        break;
    case header_kind::symbol_text:
    case header_kind::image_text:
        // Both icon-and-text kinds share the text placement below; only the icon drawing differs.
        if (h.kind == header_kind::symbol_text)
            draw_symbol(out, h.symbol, icon, text_bg, symbol_color, 1.0f, font);
        else
            nk_draw_image(out, icon, &h.img,
                          color_factor(nk_rgb(255, 255, 255), style->color_factor));
        // The text starts after the icon: with the icon at x 4, width 22 and spacing 4 it begins
        // at 30. The width has to be worked out again from the new start to keep the right limit.
        text_rect.x = icon.x + icon.w + style->spacing.x;
        text_rect.w = content_right - text_rect.x;
        widget_text(out, text_rect, h.text, h.len, &t, NK_TEXT_LEFT, font);
        break;
    }
    if (arrow) {
        const struct nk_style_button* bs = &style->button;
        struct nk_rect content = {button.x + bs->padding.x, button.y + bs->padding.y,
                                  button.w - 2 * bs->padding.x, button.h - 2 * bs->padding.y};
        // The arrow button is drawn with the state of the whole header, so it lights up together
        // with it. It has no click handling of its own, since a press anywhere on the header
        // counts.
        const struct nk_style_item* bbg = button_draw_background(out, &button, *ws, bs);
        struct nk_color sym_bg =
            bbg->type == NK_STYLE_ITEM_COLOR ? bbg->data.color : bs->text_background;
        draw_symbol(out, sym, content, sym_bg, symbol_color, bs->border, font);
    }
    // Begun after the header is drawn. The full header rectangle is passed on because the
    // drop-down is placed against it.
    return nk_combo_begin(ctx, win, size, is_clicked ? nk_true : nk_false, header);
}

/* The drop-down height of a one-call combo: no taller than its items. */
struct nk_vec2 combo_list_size(const struct nk_context* ctx, int count, int item_height,
                               struct nk_vec2 size)
{
    struct nk_vec2 spacing = ctx->style.window.spacing;
    // Reads the current window's layout, so it may only be called once a current window is known
    // to exist, as combo_list checks first.
    struct nk_vec2 pad = panel_get_padding(&ctx->style, ctx->current->layout->type);
    const long long space = float_to_int<int>(spacing.y), pad_y = float_to_int<int>(pad.y);
    // Computed in long long because count times item_height can exceed an int. Five items of 20
    // with spacing 4 and padding 4 give 100 + 20 + 8 + 8 = 136.
    long long max_height =
        (long long)count * item_height + (long long)count * space + 2 * space + 2 * pad_y;
    // Only ever lowers the request: with a limit of 136, a height of 200 becomes 136 and a height
    // of 100 stays.
    size.y = std::min(size.y, (float)max_height);
    return size;
}

/* Item i of a list whose items are separated by one character. */
const char* separated_item(const char* items, int separator, int index, int* len)
{
    // Scans from the start on each call, passing one separator per step. In "a;bc;d" item 1 starts
    // at "bc" with length 2. An empty entry, as between the separators of "a;;b", is a valid item
    // of length 0.
    const char* p = items;
    for (int i = 0; i < index; ++i) {
        while (*p && *p != (char)separator)
            ++p;
        // The text ran out before the wanted item, so there is none. With a zero separator the
        // terminator is itself the separator, so the end can't be detected and the string must
        // really hold as many items as the caller's count says.
        if (!*p && separator != 0)
            return nullptr;
        ++p;
    }
    const char* end = p;
    // The terminator is tested as well because the last item needs no separator after it.
    while (*end && *end != (char)separator)
        ++end;
    *len = (int)(end - p);
    return p;
}

/* The shared loop of the one-call combos; `item(i, &len)` gives item i. */
template <typename Item>
int combo_list(struct nk_context* ctx, int count, int selected, int item_height,
               struct nk_vec2 size, Item item)
{
    // With no items nothing is drawn and the selection comes back unchanged.
    if (!current_window(ctx) || count <= 0)
        return selected;
    size = combo_list_size(ctx, count, item_height, size);
    // Stays 0 when the selection is out of range, matching the empty text.
    int len = 0;
    /* An out-of-range selection shows an empty header. */
    const char* shown = (selected >= 0 && selected < count) ? item(selected, &len) : "";
    // A missing item is replaced by empty text because nk_combo_begin_text refuses null, and then
    // the header wouldn't appear at all.
    if (!shown) {
        shown = "";
        len = 0;
    }
    // The item rows and nk_combo_end belong inside this branch, since the drop-down exists only
    // when the begin call returned true.
    if (nk_combo_begin_text(ctx, shown, len, size)) {
        nk_layout_row_dynamic(ctx, (float)item_height, 1);
        for (int i = 0; i < count; ++i) {
            // Items are fetched again on each frame the list is open, so a getter may be called
            // once for the header and once more for each row.
            const char* text = item(i, &len);
            // A null item gets no row, yet the later ones keep their index, so the returned number
            // still matches the caller's list.
            if (text && nk_combo_item_text(ctx, text, len, NK_TEXT_LEFT))
                selected = i;
        }
        nk_combo_end(ctx);
    }
    return selected;
}

} // namespace

extern "C" {

LX_API nk_bool nk_combo_begin_text(struct nk_context* ctx, const char* selected, int len,
                                   struct nk_vec2 size)
{
    // Returns before a widget is laid out, so a null text takes up no space in the row.
    if (!selected)
        return nk_false;
    combo_header h;
    // The kind isn't set because text is the default of combo_header.
    h.text = selected;
    h.len = len;
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_label(struct nk_context* ctx, const char* selected,
                                    struct nk_vec2 size)
{
    return nk_combo_begin_text(ctx, selected, nk_strlen(selected), size);
}
LX_API nk_bool nk_combo_begin_color(struct nk_context* ctx, struct nk_color color,
                                    struct nk_vec2 size)
{
    combo_header h;
    h.kind = header_kind::color;
    h.color = color;
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_symbol(struct nk_context* ctx, enum nk_symbol_type symbol,
                                     struct nk_vec2 size)
{
    combo_header h;
    h.kind = header_kind::symbol;
    h.symbol = symbol_checked(symbol);
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_symbol_text(struct nk_context* ctx, const char* selected, int len,
                                          enum nk_symbol_type symbol, struct nk_vec2 size)
{
    // Checked here even though a symbol could be drawn alone; a combo without text should use
    // nk_combo_begin_symbol.
    if (!selected)
        return nk_false;
    combo_header h;
    h.kind = header_kind::symbol_text;
    h.text = selected;
    h.len = len;
    h.symbol = symbol_checked(symbol);
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_symbol_label(struct nk_context* ctx, const char* selected,
                                           enum nk_symbol_type symbol, struct nk_vec2 size)
{
    return nk_combo_begin_symbol_text(ctx, selected, nk_strlen(selected), symbol, size);
}
LX_API nk_bool nk_combo_begin_image(struct nk_context* ctx, struct nk_image img,
                                    struct nk_vec2 size)
{
    combo_header h;
    h.kind = header_kind::image;
    h.img = img;
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_image_text(struct nk_context* ctx, const char* selected, int len,
                                         struct nk_image img, struct nk_vec2 size)
{
    if (!selected)
        return nk_false;
    combo_header h;
    h.kind = header_kind::image_text;
    h.text = selected;
    h.len = len;
    h.img = img;
    return combo_header_begin(ctx, h, size);
}
LX_API nk_bool nk_combo_begin_image_label(struct nk_context* ctx, const char* selected,
                                          struct nk_image img, struct nk_vec2 size)
{
    return nk_combo_begin_image_text(ctx, selected, nk_strlen(selected), img, size);
}

LX_API nk_bool nk_combo_item_text(struct nk_context* ctx, const char* text, int len, nk_flags align)
{
    // The rows of a drop-down are contextual menu items; this and the other nk_combo_item_*
    // functions pass their arguments straight on, so a change to those items also changes combos.
    return nk_contextual_item_text(ctx, text, len, align);
}
LX_API nk_bool nk_combo_item_label(struct nk_context* ctx, const char* label, nk_flags align)
{
    return nk_contextual_item_label(ctx, label, align);
}
LX_API nk_bool nk_combo_item_image_text(struct nk_context* ctx, struct nk_image img,
                                        const char* text, int len, nk_flags align)
{
    return nk_contextual_item_image_text(ctx, img, text, len, align);
}
LX_API nk_bool nk_combo_item_image_label(struct nk_context* ctx, struct nk_image img,
                                         const char* label, nk_flags align)
{
    return nk_contextual_item_image_label(ctx, img, label, align);
}
LX_API nk_bool nk_combo_item_symbol_text(struct nk_context* ctx, enum nk_symbol_type symbol,
                                         const char* text, int len, nk_flags align)
{
    return nk_contextual_item_symbol_text(ctx, symbol, text, len, align);
}
LX_API nk_bool nk_combo_item_symbol_label(struct nk_context* ctx, enum nk_symbol_type symbol,
                                          const char* label, nk_flags align)
{
    return nk_contextual_item_symbol_label(ctx, symbol, label, align);
}
LX_API void nk_combo_close(struct nk_context* ctx) { nk_contextual_close(ctx); }
// Call it exactly when the matching begin returned true, as combo_list does.
LX_API void nk_combo_end(struct nk_context* ctx) { nk_contextual_end(ctx); }

LX_API int nk_combo(struct nk_context* ctx, const char* const* items, int count, int selected,
                    int item_height, struct nk_vec2 size)
{
    if (!items)
        return selected;
    // The index needs no check here, since combo_list only asks for items from 0 to count - 1. The
    // array must therefore hold at least count entries.
    return combo_list(ctx, count, selected, item_height, size, [items](int i, int* len) {
        *len = nk_strlen(items[i]);
        return items[i];
    });
}

LX_API int nk_combo_separator(struct nk_context* ctx, const char* items, int separator,
                              int selected, int count, int item_height, struct nk_vec2 size)
{
    if (!items)
        return selected;
    // The lambda captures by value, but that copies only the pointer, so the string has to stay
    // valid during the call.
    return combo_list(ctx, count, selected, item_height, size,
                      [=](int i, int* len) { return separated_item(items, separator, i, len); });
}

LX_API int nk_combo_string(struct nk_context* ctx, const char* items, int selected, int count,
                           int item_height, struct nk_vec2 size)
{
    // Items follow each other, each closed by its own terminator, as in "One\0Two\0" with a count
    // of 2. Too large a count would read past the last item.
    return nk_combo_separator(ctx, items, '\0', selected, count, item_height, size);
}

LX_API int nk_combo_callback(struct nk_context* ctx, void (*getter)(void*, int, const char**),
                             void* userdata, int selected, int count, int item_height,
                             struct nk_vec2 size)
{
    if (!getter)
        return selected;
    return combo_list(ctx, count, selected, item_height, size, [=](int i, int* len) {
        // Set to null first so that a getter which writes nothing doesn't leave an indeterminate
        // pointer behind.
        const char* text = nullptr;
        getter(userdata, i, &text);
        *len = nk_strlen(text);
        return text;
    });
}

LX_API void nk_combobox(struct nk_context* ctx, const char* const* items, int count, int* selected,
                        int item_height, struct nk_vec2 size)
{
    // The nk_combobox* functions update the selection in place. With a null selected they draw
    // nothing at all, and they don't report a change, so a caller who needs to know must compare
    // the value before and after.
    if (selected)
        *selected = nk_combo(ctx, items, count, *selected, item_height, size);
}
LX_API void nk_combobox_string(struct nk_context* ctx, const char* items, int* selected, int count,
                               int item_height, struct nk_vec2 size)
{
    if (selected)
        *selected = nk_combo_string(ctx, items, *selected, count, item_height, size);
}
LX_API void nk_combobox_separator(struct nk_context* ctx, const char* items, int separator,
                                  int* selected, int count, int item_height, struct nk_vec2 size)
{
    if (selected)
        *selected = nk_combo_separator(ctx, items, separator, *selected, count, item_height, size);
}
LX_API void nk_combobox_callback(struct nk_context* ctx, void (*getter)(void*, int, const char**),
                                 void* userdata, int* selected, int count, int item_height,
                                 struct nk_vec2 size)
{
    if (selected)
        *selected = nk_combo_callback(ctx, getter, userdata, *selected, count, item_height, size);
}

} // extern "C"
