/* nk_knob.cpp - knobs (nk_knob_float, nk_knob_int): a dial dragged round its
 * centre, stepped by the wheel or the Up/Down keys while hovered.
 *
 * zero_direction names the middle of the dead zone; values grow clockwise
 * from half the dead zone past it. Equal bounds or a step that is not
 * positive leave the value alone.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

constexpr float pi = 3.14159265358979323846f;

/* Angle offsets per heading: for reading the mouse and for drawing. */
float input_offset(enum nk_heading h)
{
    // Each offset turns its heading into 2 pi once added to the atan2 angle, which puts the seam
    // between largest and smallest value there. Up is -0.5 pi on screen, and -0.5 pi + 2.5 pi = 2
    // pi.
    static constexpr float k[] = {2.5f * pi, 2.0f * pi, 1.5f * pi, pi}; /* UP RIGHT DOWN LEFT */
    return k[enum_checked(h, 4, NK_UP)];
}
float draw_offset(enum nk_heading h)
{
    // The heading's own screen angle, with 0 to the right and angles growing clockwise because y
    // runs downwards.
    static constexpr float k[] = {1.5f * pi, 0.0f, 0.5f * pi, pi};
    return k[enum_checked(h, 4, NK_UP)];
}

} // namespace

extern "C" {

// Turns the pointer angle, wheel or keys into a value, then draws the dial from it. The slot is
// taken before the numbers are checked, so a rejected call still uses up its place in the row but
// draws nothing.
LX_API nk_bool nk_knob_float(struct nk_context* ctx, float min, float* val, float max, float step,
                             enum nk_heading zero_direction, float dead_zone_degrees)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !val)
        return nk_false;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return nk_false;
    // Writing the step test as a negation also rejects NaN.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(*val) || min == max ||
        !(step > 0) || !std::isfinite(step))
        return nk_false;
    // Bounds given in reverse order are accepted.
    if (min > max)
        std::swap(min, max);
    const struct nk_style_knob* style = &ctx->style.knob;
    // Without input the knob is still drawn, and its value is still clamped to the bounds.
    struct nk_input* in =
        (ws == NK_WIDGET_DISABLED || (win->layout->flags & NK_WINDOW_ROM)) ? nullptr : &ctx->input;
    // The dead zone as a fraction of a turn: 90 degrees gives 0.25. The cap at 359 keeps 1 - dz
    // above zero for the division below.
    float dz = std::clamp(dead_zone_degrees, 0.0f, 359.0f) / 360.0f;
    float old = *val;
    float value = std::clamp(old, min, max);
    float steps = (max - min) / step;

    struct nk_rect k = bounds;
    // Growing to twice the padding first leaves room to take it off both sides.
    k.w = std::max(k.w, 2 * style->padding.x);
    k.h = std::max(k.h, 2 * style->padding.y);
    k = rect_pad(k, style->padding);
    // A wide area becomes a centred square: 100 by 40 turns into 40 by 40, moved right by 30.
    if (k.w > k.h) {
        k.x += (k.w - k.h) / 2;
        k.w = k.h;
    }
    float cx = k.x + k.w / 2, cy = k.y + k.h / 2;

    nk_flags* state = &ctx->last_widget_state;
    *state = NK_WIDGET_STATE_INACTIVE;
    if (in) {
        // The press must have begun on the dial, but the pointer may leave it while dragging.
        if (nk_input_is_mouse_down(in, NK_BUTTON_LEFT) &&
            nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, k, nk_true)) {
            float a = std::atan2(in->mouse.pos.y - cy, in->mouse.pos.x - cx) +
                      input_offset(zero_direction);
            // Moves the angle into -pi..pi, with the heading at the ends and the opposite side at
            // 0. For up with the pointer to the right, 2.5 pi becomes -0.5 pi, a quarter of the
            // way round.
            a -= a > 2 * pi ? 3 * pi : pi;
            // Stretches the live arc over the full range: with dz 0.25, 0.75 pi becomes pi. Angles
            // inside the dead zone go past pi and are clamped to the nearer end.
            a /= 1 - dz;
            a = std::clamp(a, -pi, pi);
            float t = (a + pi) / (2 * pi);
            value = std::clamp(min + std::trunc(t * steps + step / 2) * step, min, max);
            *state = NK_WIDGET_STATE_ACTIVE;
        }
        if (nk_input_is_mouse_hovering_rect(in, k)) {
            *state = NK_WIDGET_STATE_HOVERED;
            float wheel = in->mouse.scroll_delta.y;
            if (wheel > 0 || nk_input_is_key_pressed(in, NK_KEY_UP))
                value = std::clamp(value + step, min, max);
            else if (wheel < 0 || nk_input_is_key_pressed(in, NK_KEY_DOWN))
                value = std::clamp(value - step, min, max);
            // Consumes the wheel so that code reading the input later in the frame does not scroll
            // as well.
            in->mouse.scroll_delta.y = 0;
        }
    }

    /* drawing */
    struct nk_command_buffer* out = &win->buffer;
    float f = style->color_factor;
    bool active = (*state & NK_WIDGET_STATE_ACTIVED) != 0;
    bool hover = !active && (*state & NK_WIDGET_STATE_HOVER);
    const struct nk_style_item* bg = active  ? &style->active
                                     : hover ? &style->hover
                                             : &style->normal;
    struct nk_color knob = active  ? style->knob_active
                           : hover ? style->knob_hover
                                   : style->knob_normal;
    struct nk_color cursor = active  ? style->cursor_active
                             : hover ? style->cursor_hover
                                     : style->cursor_normal;
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    fill_style_item(out, bounds, bg, 0, f);
    if (bg->type == NK_STYLE_ITEM_COLOR)
        nk_stroke_rect(out, bounds, 0, style->border, color_factor(style->border_color, f));
    nk_fill_circle(out, k, color_factor(knob, f));
    if (style->knob_border > 0)
        nk_stroke_circle(out, rect_shrink(k, style->knob_border / 2), style->knob_border,
                         color_factor(style->knob_border_color, f));
    // The reverse of the mouse mapping. With up, dz 0.25 and a value halfway, 0.5 * 0.75 + 0.125 =
    // 0.5 turn, so theta is pi + 1.5 pi, which wraps to 0.5 pi: straight down.
    float theta =
        ((value - min) / (max - min) * (1 - dz) + dz / 2) * 2 * pi + draw_offset(zero_direction);
    theta = std::fmod(theta, 2 * pi);
    if (theta < 0)
        theta += 2 * pi;
    float r = k.w / 2;
    // Shifts the centre by a pixel depending on the quadrant the cursor points into.
    float px = cx + (theta > pi ? 1.0f : 0.0f);
    float py = cy + ((theta < pi / 2 || theta > 1.5f * pi) ? 1.0f : 0.0f);
    float ex = cx + std::cos(theta) * r, ey = cy + std::sin(theta) * r;
    // Starts midway between centre and rim, so the cursor covers the outer half of the radius.
    nk_stroke_line(out, (px + ex) / 2, (py + ey) / 2, ex, ey, 2, color_factor(cursor, f));
    if (style->draw_end)
        style->draw_end(out, style->userdata);

    *val = value;
    // Compares with the value as passed in, so clamping counts as a change: 15 within 0..10
    // becomes 10 and returns true.
    return old != value;
}

// Runs the float knob on a copy, then truncates the result towards zero. The return value compares
// integers, so the float knob's own result is not needed.
LX_API nk_bool nk_knob_int(struct nk_context* ctx, int min, int* val, int max, int step,
                           enum nk_heading zero_direction, float dead_zone_degrees)
{
    if (!val)
        return nk_false;
    float value = (float)*val;
    nk_knob_float(ctx, (float)min, &value, (float)max, (float)step, zero_direction,
                  dead_zone_degrees);
    int old = *val;
    *val = float_to_int<int>(value);
    return old != *val;
}

} // extern "C"
