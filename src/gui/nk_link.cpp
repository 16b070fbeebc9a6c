/* nk_link.cpp - hyperlinks (nk_link_*): a text in the link colour of its
 * state, optionally underlined, that reports a press on the text itself like a
 * button. Opening an address is the caller's business.
 *
 * Only the text (plus the style's touch padding) is clickable, never the rest
 * of the row; the variants work on per-call copies of the context's style.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Draws a piece of text that acts as a button. The public variants differ only in the style they
// pass and all end in nk_link_text_styled, which takes a widget slot, places the text in it, tests
// the press and then draws the text and underline. The placement here serves both the click area
// and the underline, so the two stay on the same spot. It works on plain rectangles and touches no
// context state.
struct nk_rect nk_link_layout_text(struct nk_rect b, const char* text, int len, struct nk_vec2 p,
                                   nk_flags align, const struct nk_user_font* font, float* text_w)
{
    const float fh = font_height(font);
    const float tw = text_width(font, text, len);
    // Keeps the height from going negative in the top case: a slot 10 high with padding 8 becomes
    // 16, which leaves 0 instead of -6.
    b.h = std::max(b.h, 2 * p.y);
    struct nk_rect r;
    // The left flag wins over centred and right when several are set. With b.x 0, b.w 200, padding
    // 4 and text 60 wide, r.w is 76 and r.x is 62; text wider than the slot starts at the left
    // padding instead.
    if ((align & NK_TEXT_ALIGN_CENTERED) && !(align & NK_TEXT_ALIGN_LEFT)) {
        r.w = std::max(1.0f, tw + 4 * p.x);
        r.x = std::max(b.x + p.x, b.x + p.x + (b.w - 2 * p.x - r.w) / 2);
        // For this step r.w holds the right edge, cut to the slot; the subtraction below turns it
        // back into a width.
        r.w = std::min(b.x + b.w, r.x + r.w);
        if (r.w >= r.x)
            r.w -= r.x;
    } else if ((align & NK_TEXT_ALIGN_RIGHT) && !(align & NK_TEXT_ALIGN_LEFT)) {
        r.w = tw + 4 * p.x;
        r.x = std::max(b.x + p.x, b.x + b.w - r.w);
    } else {
        r.x = b.x + p.x;
        r.w = std::max(0.0f, b.w - 2 * p.x);
    }
    // Top wins over middle, middle over bottom, and no vertical flag at all counts as top.
    if ((align & NK_TEXT_ALIGN_TOP) || !(align & (NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_BOTTOM))) {
        r.y = b.y + p.y;
        r.h = std::min(fh, b.h - 2 * p.y);
    } else if (align & NK_TEXT_ALIGN_MIDDLE) {
        // With b.y 10, b.h 30 and a font height of 14 the text starts at 18.
        r.y = b.y + b.h / 2 - fh / 2;
        r.h = std::max(b.h / 2, b.h - (b.h / 2 + fh / 2));
    } else {
        r.y = b.y + b.h - fh;
        r.h = b.h;
    }
    // The measured width goes out separately because r.w may include padding or, for left
    // alignment, span the whole row.
    if (text_w)
        *text_w = tw;
    return r;
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

// Upper bound for the underline thickness, which keeps its later conversion to int in range.
constexpr float max_underline = 1024.0f;

/* Missing alignment flags default to left and top. */
nk_flags link_align(nk_flags align)
{
    if (!(align & (NK_TEXT_ALIGN_LEFT | NK_TEXT_ALIGN_CENTERED | NK_TEXT_ALIGN_RIGHT)))
        align |= NK_TEXT_ALIGN_LEFT;
    if (!(align & (NK_TEXT_ALIGN_TOP | NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_BOTTOM)))
        align |= NK_TEXT_ALIGN_TOP;
    return align;
}

nk_bool link_with(struct nk_context* ctx, struct nk_style_link style, const char* text, int len,
                  nk_flags align)
{
    return nk_link_text_styled(ctx, &style, text, len, align);
}

// Mode 2 draws the line in every state, 1 only while hovered or pressed, and other values draw
// none. The style is read at once, so callers must test ctx first.
struct nk_style_link link_underlined(const struct nk_context* ctx, int underline)
{
    struct nk_style_link s = ctx->style.link;
    s.underline = underline;
    return s;
}

// All three states get the same colour, so hovering changes only the underline, if the context's
// style asks for one.
struct nk_style_link link_colored(const struct nk_context* ctx, struct nk_color color)
{
    struct nk_style_link s = ctx->style.link;
    s.normal = s.hover = s.active = color;
    return s;
}

} // namespace

extern "C" {

LX_API nk_bool nk_link_text_styled(struct nk_context* ctx, const struct nk_style_link* style,
                                   const char* text, int len, nk_flags align)
{
    struct nk_window* win = current_window(ctx);
    // Tested before nk_widget, so a call refused here takes no slot in the row.
    if (!win || !style || !text || !ctx->style.font)
        return nk_false;
    struct nk_rect bounds;
    enum nk_widget_layout_states state = nk_widget(&bounds, ctx);
    if (state == NK_WIDGET_INVALID)
        return nk_false;
    const struct nk_input* in = widget_input(ctx, win, state);
    const struct nk_user_font* font = ctx->style.font;
    const float fh = font_height(font);
    align = link_align(align);

    float tw = 0;
    struct nk_rect r = nk_link_layout_text(bounds, text, len, style->padding, align, font, &tw);
    /* The clickable area is the text plus touch padding, cut to the slot. */
    const struct nk_vec2 t = style->touch_padding;
    float x0 = std::max(r.x - t.x, bounds.x), y0 = std::max(r.y - t.y, bounds.y);
    // The smaller of tw and r.w is used because a left-aligned r.w covers the row, while tw may
    // exceed the slot. With r.x 62, tw 60 and touch padding 2 the area runs from 60 to 124.
    float x1 = std::min(r.x - t.x + std::min(tw, r.w) + 2 * t.x, bounds.x + bounds.w);
    float y1 = std::min(r.y - t.y + fh + 2 * t.y, bounds.y + bounds.h);
    // A text cut away entirely gives a size of 0, never a negative one.
    struct nk_rect click = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    nk_flags* ws = &ctx->last_widget_state;
    // Must run before the drawing: the colour and the underline below read the state it leaves in
    // ws.
    bool ret = button_behavior(ws, click, in, NK_BUTTON_DEFAULT);

    // Pressed is tested first, so it wins when the hover bit is set as well.
    struct nk_color color = (*ws & NK_WIDGET_STATE_ACTIVED) ? style->active
                            : (*ws & NK_WIDGET_STATE_HOVER) ? style->hover
                                                            : style->normal;
    // Applied once here, so the text and its underline share the final colour.
    color = color_factor(color, style->color_factor);
    struct text_style ts = {style->padding, ctx->style.window.background, color};
    widget_text(&win->buffer, bounds, text, len, &ts, align, font);

    bool engaged = (*ws & (NK_WIDGET_STATE_HOVER | NK_WIDGET_STATE_ACTIVED)) != 0;
    float thickness = std::min(style->underline_thickness, max_underline);
    if ((style->underline == 2 || (style->underline == 1 && engaged)) && thickness > 0) {
        float w = 0;
        // Same arguments as above, hence the same rectangle; the line follows the text without the
        // touch padding.
        struct nk_rect u = nk_link_layout_text(bounds, text, len, style->padding, align, font, &w);
        float ux0 = u.x, ux1 = u.x + std::min(w, u.w);
        // Measured from the font height, not u.h, which can be larger than the text. With u.y 18,
        // font height 14 and thickness 1 the line lies at 31.
        float y = u.y + fh - thickness;
        if (ux1 > ux0)
            nk_stroke_line(&win->buffer, ux0, y, ux1, y, (float)(int)thickness, color);
    }
    return ret ? nk_true : nk_false;
}

LX_API nk_bool nk_link_text(struct nk_context* ctx, const char* text, int len, nk_flags align)
{
    return ctx ? nk_link_text_styled(ctx, &ctx->style.link, text, len, align) : nk_false;
}
LX_API nk_bool nk_link_label(struct nk_context* ctx, const char* label, nk_flags align)
{
    return nk_link_text(ctx, label, nk_strlen(label), align);
}
LX_API nk_bool nk_link_label_styled(struct nk_context* ctx, const struct nk_style_link* style,
                                    const char* label, nk_flags align)
{
    return nk_link_text_styled(ctx, style, label, nk_strlen(label), align);
}
LX_API nk_bool nk_link_text_underline(struct nk_context* ctx, const char* text, int len,
                                      nk_flags align, int underline)
{
    // ctx is tested before link_underlined runs, since that reads the style through it.
    return ctx ? link_with(ctx, link_underlined(ctx, underline), text, len, align) : nk_false;
}
LX_API nk_bool nk_link_label_underline(struct nk_context* ctx, const char* label, nk_flags align,
                                       int underline)
{
    return nk_link_text_underline(ctx, label, nk_strlen(label), align, underline);
}
LX_API nk_bool nk_link_text_hover_underline(struct nk_context* ctx, const char* text, int len,
                                            nk_flags align)
{
    return nk_link_text_underline(ctx, text, len, align, 1);
}
LX_API nk_bool nk_link_label_hover_underline(struct nk_context* ctx, const char* label,
                                             nk_flags align)
{
    return nk_link_text_underline(ctx, label, nk_strlen(label), align, 1);
}
LX_API nk_bool nk_link_text_no_underline(struct nk_context* ctx, const char* text, int len,
                                         nk_flags align)
{
    return nk_link_text_underline(ctx, text, len, align, 0);
}
LX_API nk_bool nk_link_label_no_underline(struct nk_context* ctx, const char* label, nk_flags align)
{
    return nk_link_text_underline(ctx, label, nk_strlen(label), align, 0);
}
LX_API nk_bool nk_link_text_colored(struct nk_context* ctx, const char* text, int len,
                                    nk_flags align, struct nk_color color)
{
    return ctx ? link_with(ctx, link_colored(ctx, color), text, len, align) : nk_false;
}
LX_API nk_bool nk_link_label_colored(struct nk_context* ctx, const char* label, nk_flags align,
                                     struct nk_color color)
{
    return nk_link_text_colored(ctx, label, nk_strlen(label), align, color);
}

} // extern "C"
