/* nk_selectable.cpp - selectables (nk_selectable_*, nk_select_*): a row that
 * toggles its value on a press, with an optional image or symbol.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"
#include "gui/nk_widgets_internal.hpp"

using namespace lx::gui;

namespace lx::gui {

// Flips a caller's flag when its row is pressed and draws the row in the matching look. The
// nk_selectable_* calls change the value through a pointer and report whether it changed; the
// nk_select_* calls work on a copy and return the new value. Both wrap their image or symbol in a
// selectable_icon and go through selectable() to do_selectable(), which takes a rectangle from the
// layout. This function then handles input first and draws afterwards, so the drawing depends on
// the state and value that the press test leaves behind.
bool do_selectable_at(struct nk_command_buffer* out, nk_flags* state, struct nk_rect bounds,
                      const struct nk_input* in, const struct nk_style_selectable* style,
                      const selectable_icon& icon, const char* text, int len, nk_flags align,
                      nk_bool* value, const struct nk_user_font* font)
{
    // Presses count in an area larger than the drawn row by touch_padding on each side: a 100 by
    // 20 row with padding 3 and 2 reacts over 106 by 24. The drawing below keeps to bounds.
    struct nk_rect touch = {bounds.x - style->touch_padding.x, bounds.y - style->touch_padding.y,
                            bounds.w + 2 * style->touch_padding.x,
                            bounds.h + 2 * style->touch_padding.y};
    nk_bool old = *value;
    // The flip has to come before the look is chosen, so that the frame which takes the press
    // already shows the new value. Any nonzero value becomes 0, and 0 becomes 1.
    if (button_behavior(state, touch, in, NK_BUTTON_DEFAULT))
        *value = !*value;

    float f = style->color_factor;
    bool sel = *value != 0;
    const struct nk_style_item* bg;
    struct nk_color fg;
    // Pressed is tested before hover, so a row with both bits set gets the pressed look.
    // Background and text colour are picked in the same branch to keep them a matching pair.
    if (*state & NK_WIDGET_STATE_ACTIVED) {
        bg = sel ? &style->pressed_active : &style->pressed;
        fg = sel ? style->text_pressed_active : style->text_pressed;
    } else if (*state & NK_WIDGET_STATE_HOVER) {
        bg = sel ? &style->hover_active : &style->hover;
        fg = sel ? style->text_hover_active : style->text_hover;
    } else {
        bg = sel ? &style->normal_active : &style->normal;
        fg = sel ? style->text_normal_active : style->text_normal;
    }
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    fill_style_item(out, bounds, bg, style->rounding, f);
    if (icon.kind != selectable_icon::none) {
        // The icon is a square as tall as the row less its vertical padding: height 30 with
        // padding.y 5 gives 20.
        float size = bounds.h - 2 * style->padding.y;
        struct nk_rect r = {0, bounds.y + style->padding.y, size, size};
        // The icon sits at the end away from left-aligned text. With bounds.x 10, width 200,
        // padding.x 4 and size 20, x is 10 + 200 - 8 - 20 = 182 for left alignment and 10 + 8 = 18
        // for any other.
        r.x = (align & NK_TEXT_ALIGN_LEFT) ? bounds.x + bounds.w - 2 * style->padding.x - size
                                           : bounds.x + 2 * style->padding.x;
        r = rect_pad(r, style->image_padding);
        if (icon.kind == selectable_icon::image)
            nk_draw_image(out, r, &icon.img, color_factor(nk_rgb(255, 255, 255), f));
        else
            draw_symbol(out, icon.symbol, r,
                        bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : style->text_background,
                        color_factor(fg, f), 1, font);
    }
    // Text needs a plain colour as its background. data.color is meaningful only for a colour
    // item, so with any other kind of item text_background is used; the symbol above follows the
    // same rule.
    struct text_style t = {
        style->padding, bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : style->text_background,
        color_factor(fg, f)};
    widget_text(out, bounds, text, len, &t, align, font);
    if (style->draw_end)
        style->draw_end(out, style->userdata);
    // True only in the frame where the press flipped the value, not for as long as the row is
    // selected.
    return old != *value;
}

bool do_selectable(struct nk_context* ctx, const struct nk_style_selectable* style,
                   const selectable_icon& icon, const char* text, int len, nk_flags align,
                   nk_bool* value)
{
    struct nk_window* win = current_window(ctx);
    // A null value is refused before nk_widget() runs, so such a call takes no slot in the layout.
    if (!win || !value)
        return false;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    // An invalid slot is neither drawn nor tested for input, and the value keeps its state.
    if (ws == NK_WIDGET_INVALID)
        return false;
    return do_selectable_at(&win->buffer, &ctx->last_widget_state, bounds,
                            widget_input(ctx, win, ws), style, icon, text, len, align, value,
                            ctx->style.font);
}

} // namespace lx::gui

namespace {

nk_bool selectable(struct nk_context* ctx, const selectable_icon& icon, const char* text, int len,
                   nk_flags align, nk_bool* value)
{
    // Context and text are checked here once for all entry points; a null value is caught later,
    // in do_selectable().
    if (!ctx || !text)
        return nk_false;
    return do_selectable(ctx, &ctx->style.selectable, icon, text, len, align, value);
}
selectable_icon no_icon() { return {}; }
selectable_icon image_icon(struct nk_image img)
{
    // do_selectable_at() reads img or symbol according to kind, so kind must be set together with
    // the member it refers to.
    selectable_icon i;
    i.kind = selectable_icon::image;
    i.img = img;
    return i;
}
selectable_icon symbol_icon(enum nk_symbol_type s)
{
    selectable_icon i;
    i.kind = selectable_icon::glyph;
    i.symbol = s;
    return i;
}

} // namespace

extern "C" {

LX_API nk_bool nk_selectable_text(struct nk_context* ctx, const char* str, int len, nk_flags align,
                                  nk_bool* value)
{
    return selectable(ctx, no_icon(), str, len, align, value);
}
LX_API nk_bool nk_selectable_label(struct nk_context* ctx, const char* str, nk_flags align,
                                   nk_bool* value)
{
    return nk_selectable_text(ctx, str, nk_strlen(str), align, value);
}
LX_API nk_bool nk_selectable_image_text(struct nk_context* ctx, struct nk_image img,
                                        const char* str, int len, nk_flags align, nk_bool* value)
{
    return selectable(ctx, image_icon(img), str, len, align, value);
}
LX_API nk_bool nk_selectable_image_label(struct nk_context* ctx, struct nk_image img,
                                         const char* str, nk_flags align, nk_bool* value)
{
    return nk_selectable_image_text(ctx, img, str, nk_strlen(str), align, value);
}
LX_API nk_bool nk_selectable_symbol_text(struct nk_context* ctx, enum nk_symbol_type sym,
                                         const char* str, int len, nk_flags align, nk_bool* value)
{
    // Every symbol variant, by pointer or by value, reaches this line, so one symbol_checked()
    // call serves them all.
    return selectable(ctx, symbol_icon(symbol_checked(sym)), str, len, align, value);
}
LX_API nk_bool nk_selectable_symbol_label(struct nk_context* ctx, enum nk_symbol_type sym,
                                          const char* str, nk_flags align, nk_bool* value)
{
    return nk_selectable_symbol_text(ctx, sym, str, nk_strlen(str), align, value);
}
LX_API nk_bool nk_select_text(struct nk_context* ctx, const char* str, int len, nk_flags align,
                              nk_bool value)
{
    // The parameter itself is the storage that gets flipped, and the change flag is dropped. A
    // caller passing 1 gets 0 back on a press, and 1 otherwise or when the row cannot be shown.
    nk_selectable_text(ctx, str, len, align, &value);
    return value;
}
LX_API nk_bool nk_select_label(struct nk_context* ctx, const char* str, nk_flags align,
                               nk_bool value)
{
    nk_selectable_label(ctx, str, align, &value);
    return value;
}
LX_API nk_bool nk_select_image_text(struct nk_context* ctx, struct nk_image img, const char* str,
                                    int len, nk_flags align, nk_bool value)
{
    nk_selectable_image_text(ctx, img, str, len, align, &value);
    return value;
}
LX_API nk_bool nk_select_image_label(struct nk_context* ctx, struct nk_image img, const char* str,
                                     nk_flags align, nk_bool value)
{
    nk_selectable_image_label(ctx, img, str, align, &value);
    return value;
}
// The result is the new state; to learn whether it changed, the caller compares it with what it
// passed in.
LX_API nk_bool nk_select_symbol_text(struct nk_context* ctx, enum nk_symbol_type sym,
                                     const char* str, int len, nk_flags align, nk_bool value)
{
    nk_selectable_symbol_text(ctx, sym, str, len, align, &value);
    return value;
}
LX_API nk_bool nk_select_symbol_label(struct nk_context* ctx, enum nk_symbol_type sym,
                                      const char* str, nk_flags align, nk_bool value)
{
    nk_selectable_symbol_label(ctx, sym, str, align, &value);
    return value;
}

} // extern "C"
