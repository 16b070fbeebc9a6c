/* nk_widget.cpp - reserving widget slots (nk_widget and its queries), the
 * shared button behaviour and symbol drawing, disabled widgets, spacing and the
 * horizontal rule.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Chooses what a widget gets to react to. Read-only and disabled widgets get null, as does
// everything in a window flagged NK_WINDOW_ROM, and button_behavior takes null as "draw, but never
// fire". win->layout must be set, so call this only while a panel is open.
const struct nk_input* widget_input(const struct nk_context* ctx, const struct nk_window* win,
                                    enum nk_widget_layout_states state)
{
    if (state == NK_WIDGET_ROM || state == NK_WIDGET_DISABLED ||
        (win->layout->flags & NK_WINDOW_ROM))
        return nullptr;
    return &ctx->input;
}

// Rebuilds *state on each call and returns whether the button fired. An earlier MODIFIED bit
// survives only while the mouse is elsewhere or there is no input, because a hover overwrites the
// whole value.
bool button_behavior(nk_flags* state, struct nk_rect r, const struct nk_input* in,
                     enum nk_button_behavior behavior)
{
    bool ret = false;
    *state = (*state & NK_WIDGET_STATE_MODIFIED)
                 ? (NK_WIDGET_STATE_INACTIVE | NK_WIDGET_STATE_MODIFIED)
                 : NK_WIDGET_STATE_INACTIVE;
    if (!in)
        return false;
    if (nk_input_is_mouse_hovering_rect(in, r)) {
        *state = NK_WIDGET_STATE_HOVERED;
        if (nk_input_is_mouse_down(in, NK_BUTTON_LEFT))
            *state = NK_WIDGET_STATE_ACTIVE;
        // The press must have started inside r, so dragging a held button onto the widget does not
        // fire it. NK_BUTTON_DEFAULT then fires once, on the frame of the press; the other
        // behaviour stays true for every frame the button is held.
        if (nk_input_has_mouse_click_in_rect(in, NK_BUTTON_LEFT, r))
            ret = behavior == NK_BUTTON_DEFAULT ? nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT)
                                                : nk_input_is_mouse_down(in, NK_BUTTON_LEFT);
    }
    // Enter and leave come from comparing this frame with the previous mouse position, so this
    // must run after the hover state above has been settled.
    if ((*state & NK_WIDGET_STATE_HOVER) && !nk_input_is_mouse_prev_hovering_rect(in, r))
        *state |= NK_WIDGET_STATE_ENTERED;
    else if (nk_input_is_mouse_prev_hovering_rect(in, r))
        *state |= NK_WIDGET_STATE_LEFT;
    return ret;
}

// Paints the background and its border, then returns the style item it picked so that
// do_button_symbol can match the symbol's backdrop to it. A held button's state carries no HOVER
// bit, so it falls through to the second test.
const struct nk_style_item* button_draw_background(struct nk_command_buffer* out,
                                                   const struct nk_rect* bounds, nk_flags state,
                                                   const struct nk_style_button* style)
{
    const struct nk_style_item* bg = (state & NK_WIDGET_STATE_HOVER)     ? &style->hover
                                     : (state & NK_WIDGET_STATE_ACTIVED) ? &style->active
                                                                         : &style->normal;
    fill_style_item(out, *bounds, bg, style->rounding, style->color_factor_background);
    nk_stroke_rect(out, *bounds, style->rounding, style->border,
                   color_factor(style->border_color, style->color_factor_background));
    return bg;
}

// Works out geometry and behaviour only; the command buffer is unused and drawing is left to the
// caller. With padding 2, border 1 and rounding 4 the inset is 7, so a 40 by 30 button leaves a 26
// by 16 content area.
bool do_button(nk_flags* state, struct nk_command_buffer*, struct nk_rect r,
               const struct nk_style_button* style, const struct nk_input* in,
               enum nk_button_behavior behavior, struct nk_rect* content)
{
    float inset_x = style->padding.x + style->border + style->rounding;
    float inset_y = style->padding.y + style->border + style->rounding;
    *content = {r.x + inset_x, r.y + inset_y, r.w - 2 * inset_x, r.h - 2 * inset_y};
    // Touch padding enlarges the area that reacts without moving what is drawn, which makes small
    // buttons easier to hit.
    struct nk_rect touch = {r.x - style->touch_padding.x, r.y - style->touch_padding.y,
                            r.w + 2 * style->touch_padding.x, r.h + 2 * style->touch_padding.y};
    return button_behavior(state, touch, in, behavior);
}

// Outlined circles and rectangles are two fills, a foreground shape with a smaller one in the
// background colour on top. The background passed in must therefore match what is already behind
// the symbol. Symbol types without a case draw nothing.
void draw_symbol(struct nk_command_buffer* out, enum nk_symbol_type type, struct nk_rect content,
                 struct nk_color background, struct nk_color foreground, float border_width,
                 const struct nk_user_font* font)
{
    switch (type) {
    case NK_SYMBOL_X:
    case NK_SYMBOL_UNDERSCORE:
    case NK_SYMBOL_PLUS:
    case NK_SYMBOL_MINUS: {
        // These four symbols are ordinary font glyphs. The single char has no terminator, so its
        // length of 1 has to be passed along with it.
        char c = type == NK_SYMBOL_X            ? 'x'
                 : type == NK_SYMBOL_UNDERSCORE ? '_'
                 : type == NK_SYMBOL_PLUS       ? '+'
                                                : '-';
        struct text_style t = {{0, 0}, background, foreground};
        widget_text(out, content, &c, 1, &t, NK_TEXT_CENTERED, font);
        break;
    }
    case NK_SYMBOL_CIRCLE_SOLID:
    case NK_SYMBOL_CIRCLE_OUTLINE:
        nk_fill_circle(out, content, foreground);
        if (type == NK_SYMBOL_CIRCLE_OUTLINE)
            nk_fill_circle(out, rect_shrink(content, 1), background);
        break;
    case NK_SYMBOL_RECT_SOLID:
    case NK_SYMBOL_RECT_OUTLINE:
        nk_fill_rect(out, content, 0, foreground);
        if (type == NK_SYMBOL_RECT_OUTLINE)
            nk_fill_rect(out, rect_shrink(content, border_width), 0, background);
        break;
    case NK_SYMBOL_TRIANGLE_UP:
    case NK_SYMBOL_TRIANGLE_DOWN:
    case NK_SYMBOL_TRIANGLE_LEFT:
    case NK_SYMBOL_TRIANGLE_RIGHT:
    case NK_SYMBOL_TRIANGLE_UP_OUTLINE:
    case NK_SYMBOL_TRIANGLE_DOWN_OUTLINE:
    case NK_SYMBOL_TRIANGLE_LEFT_OUTLINE:
    case NK_SYMBOL_TRIANGLE_RIGHT_OUTLINE: {
        static constexpr enum nk_heading headings[] = {NK_UP, NK_DOWN, NK_LEFT, NK_RIGHT};
        // This depends on enum order: the four outline values must follow the solid ones, and both
        // groups must run up, down, left, right like the headings table. NK_SYMBOL_TRIANGLE_LEFT,
        // for example, gives index 2 and so NK_LEFT.
        bool outline = type >= NK_SYMBOL_TRIANGLE_UP_OUTLINE;
        int index = outline ? type - NK_SYMBOL_TRIANGLE_UP_OUTLINE : type - NK_SYMBOL_TRIANGLE_UP;
        struct nk_vec2 p[3];
        nk_triangle_from_direction(p, content, 0, 0, headings[index]);
        // The outline is at least one pixel thick, so a style with a zero border still shows the
        // triangle.
        if (outline)
            nk_stroke_triangle(out, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y,
                               std::max(1.0f, border_width), foreground);
        else
            nk_fill_triangle(out, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, foreground);
        break;
    }
    default:
        break;
    }
}

// The order matters: do_button settles *state first, then the background and the symbol colour are
// both chosen from it, so a press is visible in the frame it happens.
bool do_button_symbol(nk_flags* state, struct nk_command_buffer* out, struct nk_rect bounds,
                      enum nk_symbol_type symbol, enum nk_button_behavior behavior,
                      const struct nk_style_button* style, const struct nk_input* in,
                      const struct nk_user_font* font)
{
    struct nk_rect content;
    bool ret = do_button(state, out, bounds, style, in, behavior, &content);
    const struct nk_style_item* bg = button_draw_background(out, &bounds, *state, style);
    // Only a plain colour item can be reused as the symbol's backdrop. For other item types there
    // is no single colour to take, so the style's text_background stands in.
    struct nk_color background =
        bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : style->text_background;
    struct nk_color fg = (*state & NK_WIDGET_STATE_HOVER)     ? style->text_hover
                         : (*state & NK_WIDGET_STATE_ACTIVED) ? style->text_active
                                                              : style->text_normal;
    draw_symbol(out, symbol, content, background, color_factor(fg, style->color_factor_text),
                style->border, font);
    return ret;
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

/* The disabled look: every style record's colour factor takes its disabled
 * factor, or goes back to 1. */
void set_color_factors(struct nk_style* s, bool disabled)
{
    // Leaving the disabled look writes 1 and does not bring back an earlier value, so a factor set
    // by hand is lost after a disable block.
    auto f = [disabled](float disabled_factor) { return disabled ? disabled_factor : 1.0f; };
    // A button has separate factors for background and text, but both follow its single
    // disabled_factor.
    auto button = [&](struct nk_style_button* b) {
        b->color_factor_background = f(b->disabled_factor);
        b->color_factor_text = f(b->disabled_factor);
    };
    s->text.color_factor = f(s->text.disabled_factor);
    s->link.color_factor = f(s->link.disabled_factor);
    button(&s->button);
    button(&s->contextual_button);
    button(&s->menu_button);
    s->checkbox.color_factor = f(s->checkbox.disabled_factor);
    s->option.color_factor = f(s->option.disabled_factor);
    s->selectable.color_factor = f(s->selectable.disabled_factor);
    s->slider.color_factor = f(s->slider.disabled_factor);
    // Nested buttons carry their own factors, which the parent's factor does not reach, so each
    // one is set separately here and below.
    button(&s->slider.inc_button);
    button(&s->slider.dec_button);
    s->progress.color_factor = f(s->progress.disabled_factor);
    s->property.color_factor = f(s->property.disabled_factor);
    button(&s->property.inc_button);
    button(&s->property.dec_button);
    s->property.edit.color_factor = f(s->property.edit.disabled_factor);
    s->edit.color_factor = f(s->edit.disabled_factor);
    s->edit.scrollbar.color_factor = f(s->edit.scrollbar.disabled_factor);
    s->chart.color_factor = f(s->chart.disabled_factor);
    for (struct nk_style_scrollbar* sb : {&s->scrollh, &s->scrollv}) {
        sb->color_factor = f(sb->disabled_factor);
        button(&sb->inc_button);
        button(&sb->dec_button);
    }
    s->tab.color_factor = f(s->tab.disabled_factor);
    button(&s->tab.tab_maximize_button);
    button(&s->tab.tab_minimize_button);
    button(&s->tab.node_maximize_button);
    button(&s->tab.node_minimize_button);
    s->combo.color_factor = f(s->combo.disabled_factor);
    button(&s->combo.button);
}

/* Answers a hover/click question about the next slot: only in the active
 * window and only when the slot is visible. */
bool peek_visible(const struct nk_context* ctx, struct nk_rect* bounds)
{
    // False can be returned before *bounds is written, so callers must test the result before they
    // read it. On success they get the peeked rectangle as it is, since truncation is applied only
    // to the copies used in the overlap test.
    struct nk_window* win = current_window(ctx);
    if (!win || ctx->active != win)
        return false;
    layout_peek(bounds, ctx);
    return rect_overlap(rect_truncate(*bounds), rect_truncate(win->layout->clip));
}

} // namespace

extern "C" {

// Reserves the next slot and says how the widget may behave. The tests are ordered: a slot outside
// the clip is INVALID even in a disabled window, and DISABLED wins over the mouse test. Callers
// skip drawing on INVALID only.
LX_API enum nk_widget_layout_states nk_widget(struct nk_rect* bounds, const struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !bounds)
        return NK_WIDGET_INVALID;
    // The slot is taken before any visibility test, so a widget scrolled out of view still uses up
    // its place and the ones after it do not shift.
    panel_alloc_space(bounds, ctx);
    *bounds = rect_truncate(*bounds);
    struct nk_rect c = rect_truncate(win->layout->clip);
    if (!rect_overlap(*bounds, c))
        return NK_WIDGET_INVALID;
    if (win->widgets_disabled)
        return NK_WIDGET_DISABLED;
    // Only the visible part reacts to the mouse. A slot at y 90 with height 30 in a clip ending at
    // y 100 is live for 10 pixels; a pointer at y 110 gives NK_WIDGET_ROM.
    struct nk_rect v = rect_intersect(*bounds, c);
    if (!nk_input_is_mouse_hovering_rect(&ctx->input, v))
        return NK_WIDGET_ROM;
    return NK_WIDGET_VALID;
}

// The unnamed size argument is ignored, so this gives exactly what nk_widget gives.
LX_API enum nk_widget_layout_states nk_widget_fitting(struct nk_rect* bounds,
                                                      const struct nk_context* ctx, struct nk_vec2)
{
    return nk_widget(bounds, ctx);
}

// Looks at the next slot without reserving it, so the widget that follows still lands there.
// Outside a usable window the result is all zeros, which the position, size, width and height
// queries below pass on.
LX_API struct nk_rect nk_widget_bounds(const struct nk_context* ctx)
{
    struct nk_rect b = {0, 0, 0, 0};
    if (current_window(ctx))
        layout_peek(&b, ctx);
    return b;
}
LX_API struct nk_vec2 nk_widget_position(const struct nk_context* ctx)
{
    struct nk_rect b = nk_widget_bounds(ctx);
    return {b.x, b.y};
}
LX_API struct nk_vec2 nk_widget_size(const struct nk_context* ctx)
{
    struct nk_rect b = nk_widget_bounds(ctx);
    return {b.w, b.h};
}
LX_API float nk_widget_width(const struct nk_context* ctx) { return nk_widget_bounds(ctx).w; }
LX_API float nk_widget_height(const struct nk_context* ctx) { return nk_widget_bounds(ctx).h; }

LX_API nk_bool nk_widget_is_hovered(const struct nk_context* ctx)
{
    struct nk_rect b;
    // b is uninitialised until peek_visible succeeds; the short-circuit keeps the mouse test from
    // reading it earlier. The two queries below depend on the same order.
    return peek_visible(ctx, &b) && nk_input_is_mouse_hovering_rect(&ctx->input, b);
}

LX_API nk_bool nk_widget_is_mouse_clicked(const struct nk_context* ctx, enum nk_buttons btn)
{
    struct nk_rect b;
    return peek_visible(ctx, &b) && nk_input_mouse_clicked(&ctx->input, btn, b);
}

LX_API nk_bool nk_widget_has_mouse_click_down(const struct nk_context* ctx, enum nk_buttons btn,
                                              nk_bool down)
{
    struct nk_rect b;
    return peek_visible(ctx, &b) &&
           nk_input_has_mouse_click_down_in_rect(&ctx->input, btn, b, down);
}

// Skips slots by reserving them and discarding the rectangles. A count of zero or less reserves
// nothing.
LX_API void nk_spacing(struct nk_context* ctx, int cols)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    /* A slot per column; the cap keeps a wild count from spinning. */
    cols = std::min(cols, 1 << 12);
    struct nk_rect dummy;
    for (int i = 0; i < cols; ++i)
        panel_alloc_space(&dummy, ctx);
}

// The flag belongs to the window, but the colour factors sit in the context's shared style.
// Windows begun before nk_widget_disable_end would be dimmed as well, so pair the two calls inside
// one window.
LX_API void nk_widget_disable_begin(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    win->widgets_disabled = nk_true;
    set_color_factors(&ctx->style, true);
}

LX_API void nk_widget_disable_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    win->widgets_disabled = nk_false;
    set_color_factors(&ctx->style, false);
}

// Fills a whole slot with the colour, so the current row decides the rule's thickness. It reads no
// input, so read-only and disabled slots are still drawn.
LX_API void nk_rule_horizontal(struct nk_context* ctx, struct nk_color color, nk_bool rounding)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_rect b;
    if (nk_widget(&b, ctx) == NK_WIDGET_INVALID)
        return;
    // Rounding uses half the height for fully round ends: a height of 4 gives radius 2. At 1.5 or
    // less the corners stay square.
    nk_fill_rect(&win->buffer, b, (rounding && b.h > 1.5f) ? b.h / 2.0f : 0.0f, color);
}

} // extern "C"
