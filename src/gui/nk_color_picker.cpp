/* nk_color_picker.cpp - the colour picker (nk_color_pick, nk_color_picker):
 * a saturation/value square, a hue bar and, for NK_RGBA, an alpha bar; each
 * follows the mouse while the left button is held after a press inside it.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

/* Repeater behaviour on one area: the mouse position inside it as 0..1. */
bool area_drag(const struct nk_input* in, struct nk_rect r, float* fx, float* fy)
{
    // The state goes into a local that is thrown away, so the three areas don't overwrite each
    // other's result; nk_color_pick sets the widget state once at the end.
    nk_flags s = 0;
    // fx and fy are written only on success. Dividing by the size minus 1 lets the last pixel
    // reach 1.0: in an area 101 wide, offset 50 gives 0.5. The floor of 1 keeps the divisor
    // positive for tiny areas.
    if (!button_behavior(&s, r, in, NK_BUTTON_REPEATER))
        return false;
    *fx = std::clamp((in->mouse.pos.x - r.x) / std::max(r.w - 1, 1.0f), 0.0f, 1.0f);
    *fy = std::clamp((in->mouse.pos.y - r.y) / std::max(r.h - 1, 1.0f), 0.0f, 1.0f);
    return true;
}

// Draws a white line across the bar that sticks out slightly on both sides.
void marker(struct nk_command_buffer* out, struct nk_rect bar, float y)
{
    nk_stroke_line(out, bar.x - 1, y, bar.x + bar.w + 2, y, 1, nk_rgb(255, 255, 255));
}

} // namespace

extern "C" {

LX_API nk_bool nk_color_pick(struct nk_context* ctx, struct nk_colorf* color,
                             enum nk_color_format fmt)
{
    fmt = enum_checked(fmt, 2, NK_RGB);
    struct nk_window* win = current_window(ctx);
    if (!win || !color)
        return nk_false;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return nk_false;
    const struct nk_input* in = widget_input(ctx, win, ws);
    float b = font_height(ctx->style.font);
    // Each bar is one font height wide. With width 200 and font height 14 the square gets 172, hue
    // starts at 172 and alpha at 186. The alpha column stays reserved even when only RGB is
    // edited.
    struct nk_rect matrix = {bounds.x, bounds.y, bounds.w - 2 * b, bounds.h};
    struct nk_rect hue = {bounds.x + bounds.w - 2 * b, bounds.y, b, bounds.h};
    struct nk_rect alpha = {bounds.x + bounds.w - b, bounds.y, b, bounds.h};

    float hsva[4];
    // No HSV state is kept between calls; the positions are worked out from the colour each time.
    nk_colorf_hsva_fv(hsva, *color);
    bool changed = false;
    float fx, fy;
    // Without input the picker is still drawn, but the colour can't change.
    if (in) {
        if (area_drag(in, matrix, &fx, &fy)) {
            hsva[1] = fx;
            // Screen y grows downwards while value grows upwards, hence the inversion; the alpha
            // bar does the same, with opaque at the top.
            hsva[2] = 1 - fy;
            changed = true;
        }
        if (area_drag(in, hue, &fx, &fy)) {
            hsva[0] = fy;
            changed = true;
        }
        if (fmt == NK_RGBA && area_drag(in, alpha, &fx, &fy)) {
            hsva[3] = 1 - fy;
            changed = true;
        }
    }
    nk_flags* state = &ctx->last_widget_state;
    *state = changed                                             ? NK_WIDGET_STATE_ACTIVE
             : in && nk_input_is_mouse_hovering_rect(in, bounds) ? NK_WIDGET_STATE_HOVERED
                                                                 : NK_WIDGET_STATE_INACTIVE;
    // Written back only after a drag, so an untouched colour keeps its exact floats instead of
    // drifting through the HSV round trip.
    if (changed)
        *color = nk_hsva_colorfv(hsva);

    /* drawing */
    struct nk_command_buffer* out = &win->buffer;
    // Red appears at both ends to close the hue circle. Six bands need seven entries, since band i
    // blends from entry i to i + 1.
    static const struct nk_color hue_colors[] = {
        {255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 255, 255},
        {0, 0, 255, 255}, {255, 0, 255, 255}, {255, 0, 0, 255}};
    for (int i = 0; i < 6; ++i)
        nk_fill_rect_multi_color(
            out, rect_make(hue.x, hue.y + (float)i * hue.h / 6 + 0.5f, hue.w, hue.h / 6 + 0.5f),
            hue_colors[i], hue_colors[i], hue_colors[i + 1], hue_colors[i + 1]);
    marker(out, hue, (float)float_to_int<int>(hue.y + hsva[0] * matrix.h + 0.5f));
    if (fmt == NK_RGBA) {
        struct nk_color white = nk_rgb(255, 255, 255), black = nk_rgb(0, 0, 0);
        nk_fill_rect_multi_color(out, alpha, white, white, black, black);
        marker(out, alpha, (float)float_to_int<int>(alpha.y + (1 - hsva[3]) * alpha.h + 0.5f));
    }
    struct nk_color pure = nk_hsv_f(hsva[0], 1, 1);
    struct nk_color white = nk_rgb(255, 255, 255);
    nk_fill_rect_multi_color(out, matrix, white, pure, pure, white);
    // The order matters: the first fill runs from white to the pure hue, left to right, and this
    // one darkens it from clear at the top to black at the bottom.
    nk_fill_rect_multi_color(out, matrix, nk_rgba(0, 0, 0, 0), nk_rgba(0, 0, 0, 0), nk_rgb(0, 0, 0),
                             nk_rgb(0, 0, 0));
    // Reverses the drag mapping, so the cross sits where the current saturation and value would be
    // picked.
    float px = (float)float_to_int<int>(matrix.x + hsva[1] * matrix.w);
    float py = (float)float_to_int<int>(matrix.y + (1 - hsva[2]) * matrix.h);
    // Four short strokes leave a gap in the middle, so the chosen colour stays visible.
    nk_stroke_line(out, px - 7, py, px - 2, py, 1, white);
    nk_stroke_line(out, px + 8, py, px + 3, py, 1, white);
    nk_stroke_line(out, px, py - 7, px, py - 2, 1, white);
    nk_stroke_line(out, px, py + 8, px, py + 3, 1, white);
    return changed ? nk_true : nk_false;
}

LX_API struct nk_colorf nk_color_picker(struct nk_context* ctx, struct nk_colorf color,
                                        enum nk_color_format fmt)
{
    // Works on the by-value copy, so the caller gets its own colour back when nothing changed or
    // the widget wasn't shown.
    nk_color_pick(ctx, &color, fmt);
    return color;
}

} // extern "C"
