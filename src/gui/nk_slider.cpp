/* nk_slider.cpp - sliders (nk_slide_*, nk_slider_*) and progress bars
 * (nk_prog, nk_progress).
 *
 * A slider moves only while the left button is held after a press on its
 * cursor; it then follows the mouse in whole steps even outside the widget.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Turns mouse drags into numbers and draws the bars that show them. The slider calls all end in
// nk_slide_float(), which takes a value and returns the possibly moved one; the int form converts
// on the way in and out, and the nk_slider_* forms store the result through a pointer and report a
// change. nk_prog() and nk_progress() share out the work in the same way. No drag state is kept
// here between frames: each call derives it from the press position in the context's input, so
// callers must pass the returned value back in on the next frame.
const struct nk_style_item* pick(nk_flags state, const struct nk_style_item* normal,
                                 const struct nk_style_item* hover,
                                 const struct nk_style_item* active)
{
    if (state & NK_WIDGET_STATE_ACTIVED)
        return active;
    if (state & NK_WIDGET_STATE_HOVER)
        return hover;
    return normal;
}

} // namespace

extern "C" {

LX_API float nk_slide_float(struct nk_context* ctx, float min, float val, float max, float step)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return val;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return val;
    // Writing !(step > 0) also rejects a NaN step, which step <= 0 would let through. Equal limits
    // would make the step count 0 and the divisions below meaningless. The layout slot is already
    // taken by now, so the widget leaves a blank space and val comes back unclamped.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(val) || !(step > 0) ||
        !std::isfinite(step) || min == max)
        return val;
    if (min > max)
        std::swap(min, max);
    // A disabled widget or a read-only window gets no input at all, so the slider is drawn in its
    // normal look and cannot move.
    const struct nk_input* in =
        (ws == NK_WIDGET_DISABLED || (win->layout->flags & NK_WINDOW_ROM)) ? nullptr : &ctx->input;
    const struct nk_style_slider* style = &ctx->style.slider;
    struct nk_command_buffer* out = &win->buffer;
    float value = std::clamp(val, min, max);

    struct nk_rect b = rect_pad(bounds, style->padding);
    // The track is shorter than the padded area by half a cursor at each end, which keeps the
    // whole cursor inside it at both min and max.
    struct nk_rect track = {b.x + style->cursor_size.x / 2, b.y, b.w - style->cursor_size.x, b.h};
    float steps = (max - min) / step;
    // With limits 0 and 100, step 10 and a track 200 wide, there are 10 steps of 20 pixels each,
    // and value 30 lies 60 pixels from the left end of the track.
    float px_per_step = track.w / steps;
    auto logical_x = [&](float v) { return track.x + px_per_step * (v - min) / step; };
    auto visual = [&](float v) {
        return rect_make(logical_x(v) - style->cursor_size.x / 2,
                         b.y + b.h / 2 - style->cursor_size.y / 2, style->cursor_size.x,
                         style->cursor_size.y);
    };

    nk_flags state = NK_WIDGET_STATE_INACTIVE;
    if (in) {
        auto* input = (struct nk_input*)in;
        struct nk_mouse_button* left = &input->mouse.buttons[NK_BUTTON_LEFT];
        struct nk_rect cursor = visual(value);
        if (nk_input_is_mouse_hovering_rect(in, bounds))
            state = NK_WIDGET_STATE_HOVERED;
        // The test looks at where the button went down, not where the mouse is now, so a drag goes
        // on after the mouse has left the cursor.
        if (left->down && nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, cursor, 1)) {
            state = NK_WIDGET_STATE_ACTIVE;
            float d = in->mouse.pos.x - (cursor.x + cursor.w / 2);
            // Only whole steps count, measured from the cursor's centre. At 20 pixels a step, d =
            // -47 gives floor(2.35) = 2 steps down, so 50 becomes 30 with step 10. The value is
            // not snapped to multiples of step: 3 moves to 13. The px_per_step check avoids
            // dividing when the track has no width.
            if (px_per_step > 0 && std::fabs(d) >= px_per_step) {
                float n = std::floor(std::fabs(d) / px_per_step);
                value = std::clamp(value + step * n * (d < 0 ? -1.0f : 1.0f), min, max);
                // The stored press position moves along with the cursor. Otherwise the next frame
                // would look for the press inside the cursor's new rectangle, miss it, and end the
                // drag. This write is why the const was cast away above.
                left->clicked_pos.x = logical_x(value);
            }
        }
    }
    ctx->last_widget_state = state;

    // Computed again from the final value, so the cursor is drawn where this frame's drag has put
    // it.
    struct nk_rect cursor = visual(value);
    float f = style->color_factor;
    struct nk_color bar = (state & NK_WIDGET_STATE_ACTIVED) ? style->bar_active
                          : (state & NK_WIDGET_STATE_HOVER) ? style->bar_hover
                                                            : style->bar_normal;
    float bar_h = b.h / 6;
    float centre_y = cursor.y + cursor.h / 2;
    struct nk_rect bar_rect = {track.x, centre_y - bar_h / 2, track.w, bar_h};
    // The filled part ends under the cursor's centre, so the cursor covers the place where the two
    // bar colours meet.
    struct nk_rect fill_rect = {track.x, bar_rect.y, cursor.x + cursor.w / 2 - track.x, bar_h};
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    fill_style_item(out, bounds, pick(state, &style->normal, &style->hover, &style->active),
                    style->rounding, f);
    nk_fill_rect(out, bar_rect, style->rounding, color_factor(bar, f));
    nk_fill_rect(out, fill_rect, style->rounding, color_factor(style->bar_filled, f));
    const struct nk_style_item* cur =
        pick(state, &style->cursor_normal, &style->cursor_hover, &style->cursor_active);
    nk_fill_circle(out, cursor, color_factor(cur->data.color, f));
    if (style->draw_end)
        style->draw_end(out, style->userdata);
    return value;
}

LX_API int nk_slide_int(struct nk_context* ctx, int min, int val, int max, int step)
{
    // The rules of the float slider apply here too: swapped limits are accepted, and a step of 0
    // or less returns val without drawing.
    return float_to_int<int>(nk_slide_float(ctx, (float)min, (float)val, (float)max, (float)step));
}

LX_API nk_bool nk_slider_float(struct nk_context* ctx, float min, float* val, float max, float step)
{
    if (!val)
        return nk_false;
    float old = *val;
    *val = nk_slide_float(ctx, min, old, max, step);
    // Clamping counts as a change as well: 12 with limits 0 and 10 is stored as 10 and reported,
    // even without any mouse input.
    return old != *val;
}

LX_API nk_bool nk_slider_int(struct nk_context* ctx, int min, int* val, int max, int step)
{
    if (!val)
        return nk_false;
    int old = *val;
    *val = nk_slide_int(ctx, min, old, max, step);
    return old != *val;
}

LX_API nk_size nk_prog(struct nk_context* ctx, nk_size cur, nk_size max, nk_bool modifyable)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return cur;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return cur;
    const struct nk_input* in = modifyable ? widget_input(ctx, win, ws) : nullptr;
    const struct nk_style_progress* style = &ctx->style.progress;
    // An amount above max is cut to max, and that is also what gets returned: 120 of 100 comes
    // back as 100.
    nk_size old = std::min(cur, max), value = old;
    struct nk_rect area =
        rect_pad(bounds, {style->padding.x + style->border, style->padding.y + style->border});
    nk_flags state = NK_WIDGET_STATE_INACTIVE;
    if (in) {
        if (nk_input_is_mouse_hovering_rect(in, bounds))
            state = NK_WIDGET_STATE_HOVERED;
        // A press anywhere in the inner area starts the drag, not just one on the filled part. The
        // width check comes before the division below.
        if (nk_input_is_mouse_down(in, NK_BUTTON_LEFT) &&
            nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, area, 1) && area.w > 0) {
            // The amount jumps straight to the mouse: 50 pixels into a 200 pixel area is 0.25,
            // which makes 20 of a max of 80. The clamp holds it at 0 or max once the drag leaves
            // the area.
            float ratio = std::clamp((in->mouse.pos.x - area.x) / area.w, 0.0f, 1.0f);
            value = float_to_int<nk_size>((double)max * ratio);
            state = NK_WIDGET_STATE_ACTIVE;
        }
    }
    ctx->last_widget_state = state;
    float f = style->color_factor;
    struct nk_command_buffer* out = &win->buffer;
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    fill_style_item(out, bounds, pick(state, &style->normal, &style->hover, &style->active),
                    style->rounding, f);
    nk_stroke_rect(out, bounds, style->rounding, style->border,
                   color_factor(style->border_color, f));
    struct nk_rect bar = area;
    // The width comes from the amount passed in, so a drag shows up once the caller passes the
    // result back. A max of 0 draws an empty bar instead of dividing by zero.
    bar.w = max ? area.w * (float)((double)old / (double)max) : 0;
    fill_style_item(out, bar,
                    pick(state, &style->cursor_normal, &style->cursor_hover, &style->cursor_active),
                    style->cursor_rounding, f);
    if (style->draw_end)
        style->draw_end(out, style->userdata);
    return value;
}

LX_API nk_bool nk_progress(struct nk_context* ctx, nk_size* cur, nk_size max, nk_bool modifyable)
{
    if (!cur)
        return nk_false;
    nk_size old = *cur;
    *cur = nk_prog(ctx, old, max, modifyable);
    return old != *cur;
}

} // extern "C"
