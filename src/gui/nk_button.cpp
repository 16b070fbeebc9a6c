/* nk_button.cpp - push buttons (nk_button_*): text, symbol, image, colour and
 * the combined forms. Buttons fire on the frame the left button is pressed
 * inside them; holding or releasing does nothing more.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace lx::gui {

// Runs one button from layout to drawing and reports whether it fired. The public functions pack
// their text, symbol or image into a button_content and pass it to the short overload below, which
// adds the context's current behavior and calls this one. Label forms measure their string and
// call the text forms, and forms without a style use the context's button style. Here the widget's
// rectangle is claimed first, then do_button settles the state and the content rectangle, and only
// then are background and content drawn from them. The widget state is kept in the context's
// last_widget_state.
nk_bool button_run(struct nk_context* ctx, const struct nk_style_button* style,
                   const button_content& c, enum nk_button_behavior behavior,
                   struct nk_rect* bounds_out)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !style)
        return nk_false;
    struct nk_rect bounds;
    enum nk_widget_layout_states state = nk_widget(&bounds, ctx);
    // Without a valid rectangle nothing is drawn and bounds_out is left unwritten, so callers must
    // not read it after such a return.
    if (state == NK_WIDGET_INVALID)
        return nk_false;
    // Written before the press is decided, so a caller gets the rectangle even when the button did
    // not fire.
    if (bounds_out)
        *bounds_out = bounds;
    const struct nk_input* in = widget_input(ctx, win, state);
    struct nk_command_buffer* out = &win->buffer;
    const struct nk_user_font* font = ctx->style.font;
    nk_flags* ws = &ctx->last_widget_state;
    struct nk_rect content;
    // Must run before any drawing: `content` has no value until this call, and the colours below
    // depend on the state behind `ws`.
    bool ret = do_button(ws, out, bounds, style, in, behavior, &content);

    // The style's hooks bracket the drawing below: draw_begin runs before the background, draw_end
    // after the content. Both get the window's command buffer and may be null.
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    const struct nk_style_item* bg = button_draw_background(out, &bounds, *ws, style);
    // Only a colour item has a single colour to pass on as the backdrop of text and symbols; other
    // kinds of background use the style's text_background.
    struct nk_color background =
        bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : style->text_background;
    // Hover is tested first, so a button that is both hovered and activated takes text_hover.
    struct nk_color fg = (*ws & NK_WIDGET_STATE_HOVER)     ? style->text_hover
                         : (*ws & NK_WIDGET_STATE_ACTIVED) ? style->text_active
                                                           : style->text_normal;
    fg = color_factor(fg, style->color_factor_text);
    struct text_style t = {{0, 0}, background, fg};
    switch (c.kind) {
    case content_kind::text:
        widget_text(out, content, c.text, c.len, &t, c.align, font);
        break;
    case content_kind::symbol:
        draw_symbol(out, c.symbol, content, background, fg, style->border, font);
        break;
    case content_kind::image:
        // The tint is white scaled by the background's factor, so an image fades together with the
        // button behind it rather than with the text.
        nk_draw_image(out, content, &c.img,
                      color_factor(nk_rgb(255, 255, 255), style->color_factor_background));
        break;
    case content_kind::symbol_text:
    case content_kind::image_text: {
        /* The icon sits at the right end for left-aligned text, else at the
         * left; the text keeps the whole content rect. */
        float size = c.kind == content_kind::symbol_text ? font_height(font)
                                                         : bounds.h - 2 * style->padding.y;
        // Centres a square icon vertically: with content at y 10 and height 20, a size of 14 gives
        // y 13.
        struct nk_rect icon = {0, content.y + content.h / 2 - size / 2, size, size};
        // Keeps two paddings free at the right end, but never starts left of the content. With x
        // 10, width 100, padding 4 and size 14 the icon lands at 88; with width 15 the sum gives 3
        // and is raised to 10.
        if (c.align & NK_TEXT_ALIGN_LEFT)
            icon.x = std::max(content.x, content.x + content.w - 2 * style->padding.x - size);
        else
            icon.x =
                (c.kind == content_kind::symbol_text ? content.x : bounds.x) + 2 * style->padding.x;
        if (c.kind == content_kind::symbol_text) {
            draw_symbol(out, c.symbol, icon, background, fg, style->border, font);
        } else {
            // Moves the corner in by one image padding and takes two off each side, so the icon
            // stays centred: a 24-pixel square with padding 2 becomes 20.
            icon.x += style->image_padding.x;
            icon.y += style->image_padding.y;
            icon.w -= 2 * style->image_padding.x;
            icon.h -= 2 * style->image_padding.y;
            nk_draw_image(out, icon, &c.img,
                          color_factor(nk_rgb(255, 255, 255), style->color_factor_background));
        }
        // Drawn after the icon, so the text lies on top where the two overlap.
        widget_text(out, content, c.text, c.len, &t, c.align, font);
        break;
    }
    default:
        break;
    }
    if (style->draw_end)
        style->draw_end(out, style->userdata);
    return ret ? nk_true : nk_false;
}

} // namespace lx::gui

namespace {

// Supplies the behavior stored in the context. The null check is needed here because that field is
// read before the longer overload can test anything; a null style is left for that overload to
// reject.
nk_bool button_run(struct nk_context* ctx, const struct nk_style_button* style,
                   const button_content& c)
{
    return ctx ? button_run(ctx, style, c, ctx->button_behavior) : nk_false;
}

} // namespace

extern "C" {

// Takes the alignment from the style, unlike the symbol and image forms with text, whose caller
// passes it. A null title returns before a widget is claimed, so it uses no room in the layout.
LX_API nk_bool nk_button_text_styled(struct nk_context* ctx, const struct nk_style_button* style,
                                     const char* title, int len)
{
    if (!style || !title)
        return nk_false;
    // C++ requires designated initialisers in declaration order, so a member moved in
    // button_content must be moved in these calls too.
    return button_run(
        ctx, style,
        {.kind = content_kind::text, .text = title, .len = len, .align = style->text_alignment});
}
LX_API nk_bool nk_button_label_styled(struct nk_context* ctx, const struct nk_style_button* style,
                                      const char* title)
{
    return nk_button_text_styled(ctx, style, title, nk_strlen(title));
}
// The context is tested here because its style is read to make the call; the styled forms leave
// that test to button_run.
LX_API nk_bool nk_button_text(struct nk_context* ctx, const char* title, int len)
{
    return ctx ? nk_button_text_styled(ctx, &ctx->style.button, title, len) : nk_false;
}
LX_API nk_bool nk_button_label(struct nk_context* ctx, const char* title)
{
    return nk_button_text(ctx, title, nk_strlen(title));
}

LX_API nk_bool nk_button_color(struct nk_context* ctx, struct nk_color color)
{
    if (!ctx)
        return nk_false;
    // Works on a local copy, so the context's style is unchanged for later buttons. All three
    // states get the same colour, so hovering or pressing does not switch the fill.
    struct nk_style_button style = ctx->style.button;
    style.normal = style.hover = style.active = nk_style_item_color(color);
    return button_run(ctx, &style, button_content{});
}

LX_API nk_bool nk_button_symbol_styled(struct nk_context* ctx, const struct nk_style_button* style,
                                       enum nk_symbol_type symbol)
{
    // The value goes through symbol_checked before it can reach draw_symbol.
    return button_run(ctx, style, {.kind = content_kind::symbol, .symbol = symbol_checked(symbol)});
}
LX_API nk_bool nk_button_symbol(struct nk_context* ctx, enum nk_symbol_type symbol)
{
    return ctx ? nk_button_symbol_styled(ctx, &ctx->style.button, symbol) : nk_false;
}

LX_API nk_bool nk_button_image_styled(struct nk_context* ctx, const struct nk_style_button* style,
                                      struct nk_image img)
{
    return button_run(ctx, style, {.kind = content_kind::image, .img = img});
}
LX_API nk_bool nk_button_image(struct nk_context* ctx, struct nk_image img)
{
    return ctx ? nk_button_image_styled(ctx, &ctx->style.button, img) : nk_false;
}

// `align` places both parts: with NK_TEXT_ALIGN_LEFT the symbol goes to the right end, otherwise
// to the left. The symbol is as tall as the font.
LX_API nk_bool nk_button_symbol_text_styled(struct nk_context* ctx,
                                            const struct nk_style_button* style,
                                            enum nk_symbol_type symbol, const char* text, int len,
                                            nk_flags align)
{
    if (!text)
        return nk_false;
    return button_run(ctx, style,
                      {.kind = content_kind::symbol_text,
                       .text = text,
                       .len = len,
                       .align = align,
                       .symbol = symbol_checked(symbol)});
}
LX_API nk_bool nk_button_symbol_label_styled(struct nk_context* ctx,
                                             const struct nk_style_button* style,
                                             enum nk_symbol_type symbol, const char* title,
                                             nk_flags align)
{
    return nk_button_symbol_text_styled(ctx, style, symbol, title, nk_strlen(title), align);
}
LX_API nk_bool nk_button_symbol_text(struct nk_context* ctx, enum nk_symbol_type symbol,
                                     const char* text, int len, nk_flags align)
{
    return ctx ? nk_button_symbol_text_styled(ctx, &ctx->style.button, symbol, text, len, align)
               : nk_false;
}
LX_API nk_bool nk_button_symbol_label(struct nk_context* ctx, enum nk_symbol_type symbol,
                                      const char* label, nk_flags align)
{
    return nk_button_symbol_text(ctx, symbol, label, nk_strlen(label), align);
}

// Follows the same placement rule as the symbol form, but the image is sized from the button's
// height less its vertical padding, then reduced by the style's image padding.
LX_API nk_bool nk_button_image_text_styled(struct nk_context* ctx,
                                           const struct nk_style_button* style, struct nk_image img,
                                           const char* text, int len, nk_flags align)
{
    if (!text)
        return nk_false;
    return button_run(
        ctx, style,
        {.kind = content_kind::image_text, .text = text, .len = len, .align = align, .img = img});
}
LX_API nk_bool nk_button_image_label_styled(struct nk_context* ctx,
                                            const struct nk_style_button* style,
                                            struct nk_image img, const char* label, nk_flags align)
{
    return nk_button_image_text_styled(ctx, style, img, label, nk_strlen(label), align);
}
LX_API nk_bool nk_button_image_text(struct nk_context* ctx, struct nk_image img, const char* text,
                                    int len, nk_flags align)
{
    return ctx ? nk_button_image_text_styled(ctx, &ctx->style.button, img, text, len, align)
               : nk_false;
}
LX_API nk_bool nk_button_image_label(struct nk_context* ctx, struct nk_image img, const char* label,
                                     nk_flags align)
{
    return nk_button_image_text(ctx, img, label, nk_strlen(label), align);
}

// The setting stays in the context and so applies to every later button run through the short
// overload, not just the next one. Values other than the two listed are ignored and keep the
// current behavior.
LX_API void nk_button_set_behavior(struct nk_context* ctx, enum nk_button_behavior behavior)
{
    if (ctx && (behavior == NK_BUTTON_DEFAULT || behavior == NK_BUTTON_REPEATER))
        ctx->button_behavior = behavior;
}

} // extern "C"
