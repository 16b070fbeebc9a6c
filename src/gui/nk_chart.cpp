/* nk_chart.cpp - the line and column charts (nk_chart_*, nk_plot*): one chart
 * per panel with up to four slots of values, drawn while they are pushed.
 *
 * A chart with equal minimum and maximum uses a range of 1, and a value that
 * is not finite draws nothing for its point (its slot still counts it).
 */
#include <algorithm>
#include <cmath>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace lx::gui {

// Draws charts point by point, keeping all progress in the chart record of the current panel.
// Beginning a chart clears that record, claims a widget, stores the plot area and sets up slot 0;
// further slots share the area but have their own range, colours and position. Each push draws its
// value at once into the window's command buffer, advances its slot and returns hover and click
// flags. Ending the chart clears the record, so pushes are valid only between a successful begin
// and the end. The plot functions run this whole sequence over an array or a callback.
struct nk_rect chart_plot_area(struct nk_rect bounds, const struct nk_style_chart* style)
{
    // The size never falls below two paddings, so a tiny widget still gets a positive area if
    // padding is positive. With padding 4, a width of 100 leaves 92, while a width of 10 gives 8
    // rather than 2.
    return {bounds.x + style->padding.x, bounds.y + style->padding.y,
            std::max(bounds.w - 2 * style->padding.x, 2 * style->padding.x),
            std::max(bounds.h - 2 * style->padding.y, 2 * style->padding.y)};
}

void chart_draw_background(struct nk_command_buffer* out, struct nk_rect bounds,
                           const struct nk_style_chart* style)
{
    const struct nk_style_item* bg = &style->background;
    if (bg->type == NK_STYLE_ITEM_COLOR) {
        // The frame is made of two fills: the whole rectangle in the border colour, then a smaller
        // one on top that leaves only the edge showing. Other background kinds get no border.
        nk_fill_rect(out, bounds, style->rounding,
                     color_factor(style->border_color, style->color_factor));
        nk_fill_rect(out, rect_shrink(bounds, style->border), style->rounding,
                     color_factor(bg->data.color, style->color_factor));
    } else {
        fill_style_item(out, bounds, bg, style->rounding, style->color_factor);
    }
}

// Tells whether points may react to the mouse. Disabled widgets and read-only windows still draw
// their charts.
bool chart_takes_input(const struct nk_window* win)
{
    return !win->widgets_disabled && !(win->layout->flags & NK_WINDOW_ROM);
}

} // namespace lx::gui

namespace {

// Prepares a slot for its first push. The limits may come in either order, as they are sorted
// here. Only the normal colour is scaled by the style's factor; the highlight is used as given.
void chart_slot_init(struct nk_chart_slot* s, const struct nk_style_chart* style,
                     enum nk_chart_type type, struct nk_color color, struct nk_color highlight,
                     int count, float a, float b)
{
    s->type = type;
    s->count = count;
    s->color = color_factor(color, style->color_factor);
    s->highlight = highlight;
    s->min = std::min(a, b);
    s->max = std::max(a, b);
    s->range = s->max - s->min;
    // Both push functions divide by the range, so it must not be 0. With both limits at 5, a line
    // value of 5 lies on the bottom edge and 6 on the top.
    if (s->range == 0)
        s->range = 1.0f;
    s->index = 0;
    s->last = {0, 0};
    s->show_markers = style->show_markers;
}

// A null result switches off hover and click handling in the push functions without affecting what
// they draw.
const struct nk_input* chart_input(const struct nk_context* ctx, const struct nk_window* win)
{
    return chart_takes_input(win) ? &ctx->input : nullptr;
}

// Draws the segment from the previous point to this one, then the marker. The segment needs the
// position kept in `last`, so values must be pushed from left to right.
nk_flags chart_push_line(const struct nk_context* ctx, struct nk_window* win,
                         struct nk_chart* chart, struct nk_chart_slot* g, float value)
{
    struct nk_command_buffer* out = &win->buffer;
    const struct nk_input* in = chart_input(ctx, win);
    // The width is split into `count` steps, not count - 1: for width 100 and 5 points x advances
    // by 20, and the last point sits at 80. A count of 0 would divide by zero, so it takes the
    // full width.
    const float step = g->count > 0 ? chart->w / (float)g->count : chart->w;
    const float x = chart->x + (float)g->index * step;
    // Screen y grows downwards, so the value is measured up from the bottom edge: for limits 0 and
    // 10 and height 50, a value of 4 lies 20 above it. Values beyond the limits are not clamped.
    const float y = (chart->y + chart->h) - (value - g->min) / g->range * chart->h;
    const bool left_down = in && in->mouse.buttons[NK_BUTTON_LEFT].down;
    // Set for a press as well as a release; `down` tells the two apart.
    const bool left_changed = in && in->mouse.buttons[NK_BUTTON_LEFT].clicked;
    nk_flags ret = 0;
    struct nk_color color = g->color;
    if (!std::isfinite(value)) {
        /* No point, and no line to or from it. */
        g->last = {NAN, NAN};
        g->index++;
        return 0;
    }
    if (g->index == 0) {
        /* The first point takes a press, the later ones a release. */
        if (in && nk_input_is_mouse_hovering_rect(in, {x - 3, y - 3, 6, 6})) {
            // The hover flag needs the inner 4-pixel square, while the click and the highlight use
            // the whole 6-pixel one.
            ret = nk_input_is_mouse_hovering_rect(in, {x - 2, y - 2, 4, 4}) ? NK_CHART_HOVERING : 0;
            ret |= (left_down && left_changed) ? NK_CHART_CLICKED : 0;
            color = g->highlight;
        }
    } else {
        // `last` is NaN after a skipped value. For the values 1, NaN, 3, 4 only the segment from 3
        // to 4 is drawn.
        if (std::isfinite(g->last.x))
            nk_stroke_line(out, g->last.x, g->last.y, x, y, 1.0f, g->color);
        if (in && nk_input_is_mouse_hovering_rect(in, {x - 3, y - 3, 6, 6})) {
            ret = NK_CHART_HOVERING;
            ret |= (!left_down && left_changed) ? NK_CHART_CLICKED : 0;
            color = g->highlight;
        }
    }
    // Comes after the line so that the marker covers the joint. The highlight colour shows only
    // here, so without markers hovering is visible only in the returned flags.
    if (g->show_markers)
        nk_fill_rect(out, {x - 2, y - 2, 4, 4}, 0, color);
    g->last = {x, y};
    g->index++;
    return ret;
}

// Draws one bar and reports a click when the button is released over it. Pushes past `count` are
// ignored, which also keeps a count of 0 away from the division below.
nk_flags chart_push_column(const struct nk_context* ctx, struct nk_window* win,
                           struct nk_chart* chart, struct nk_chart_slot* g, float value)
{
    if (g->index >= g->count)
        return 0;
    const struct nk_input* in = chart_input(ctx, win);
    // The index advances before the value is tested, so a value that is not finite leaves an empty
    // place and later bars keep theirs.
    const int i = g->index++;
    if (!std::isfinite(value))
        return 0;
    struct nk_rect item;
    // One pixel is left between bars: width 104 with 5 bars gives 20 each, starting at 0, 21, 42,
    // 63 and 84.
    item.w = (chart->w - (float)(g->count - 1)) / (float)g->count;
    item.h = chart->h * std::fabs(value / g->range);
    // Positive bars stand on the zero line and negative ones hang from it. With limits -10 and 10
    // and height 100, zero lies 50 below the top: a value of 5 covers 25 to 50, and -5 covers 50
    // to 75.
    if (value >= 0) {
        float ratio = (value + std::fabs(g->min)) / std::fabs(g->range);
        item.y = (chart->y + chart->h) - chart->h * ratio;
    } else {
        float ratio = (value - g->max) / g->range;
        item.y = chart->y + chart->h * std::fabs(ratio) - item.h;
    }
    item.x = chart->x + (float)i * item.w + (float)i;
    nk_flags ret = 0;
    struct nk_color color = g->color;
    if (in && nk_input_is_mouse_hovering_rect(in, item)) {
        ret = NK_CHART_HOVERING;
        const struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
        ret |= (!left->down && left->clicked) ? NK_CHART_CLICKED : 0;
        color = g->highlight;
    }
    nk_fill_rect(&win->buffer, item, 0, color);
    return ret;
}

/* The one-call plots: the range is taken over the finite values only, then
 * every value is pushed, each read a second time through `value`. */
template <class Value>
void plot_values(struct nk_context* ctx, enum nk_chart_type type, int count, Value value)
{
    // The first finite value sets both limits, so 0 is not forced into the range: NaN, 3, 7 gives
    // 3 to 7. With no finite value both stay 0.
    float lo = 0, hi = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        float v = value(i);
        if (!std::isfinite(v))
            continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    // When begin fails there is nothing to push to and nothing to end.
    if (nk_chart_begin(ctx, type, count, lo, hi)) {
        for (int i = 0; i < count; ++i)
            nk_chart_push(ctx, value(i));
        nk_chart_end(ctx);
    }
}

} // namespace

extern "C" {

LX_API nk_bool nk_chart_begin_colored(struct nk_context* ctx, enum nk_chart_type type,
                                      struct nk_color color, struct nk_color highlight, int count,
                                      float min_value, float max_value)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_false;
    struct nk_chart* chart = &win->layout->chart;
    // Cleared before the widget is claimed, so if that fails the slot count stays 0 and later
    // pushes and added slots are refused.
    std::memset(chart, 0, sizeof(*chart));
    struct nk_rect bounds;
    if (nk_widget(&bounds, ctx) == NK_WIDGET_INVALID)
        return nk_false;
    const struct nk_style_chart* style = &ctx->style.chart;
    const struct nk_rect plot = chart_plot_area(bounds, style);
    chart->x = plot.x;
    chart->y = plot.y;
    chart->w = plot.w;
    chart->h = plot.h;
    chart_slot_init(&chart->slots[0], style, enum_checked(type, NK_CHART_MAX, NK_CHART_LINES),
                    color, highlight, count, min_value, max_value);
    // `slot` counts the slots in use; it is not the index of the current one.
    chart->slot = 1;

    // Drawn now because the pushed values must lie on top of it.
    chart_draw_background(&win->buffer, bounds, style);
    return nk_true;
}

LX_API nk_bool nk_chart_begin(struct nk_context* ctx, enum nk_chart_type type, int count,
                              float min_value, float max_value)
{
    if (!ctx)
        return nk_false;
    return nk_chart_begin_colored(ctx, type, ctx->style.chart.color,
                                  ctx->style.chart.selected_color, count, min_value, max_value);
}

// Overlays another series on the chart already begun. The call is ignored when no chart is open or
// when all NK_CHART_MAX_SLOT slots are taken.
LX_API void nk_chart_add_slot_colored(struct nk_context* ctx, const enum nk_chart_type type,
                                      struct nk_color color, struct nk_color highlight, int count,
                                      float min_value, float max_value)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_chart* chart = &win->layout->chart;
    if (chart->slot <= 0 || chart->slot >= NK_CHART_MAX_SLOT)
        return;
    chart_slot_init(&chart->slots[chart->slot++], &ctx->style.chart,
                    enum_checked(type, NK_CHART_MAX, NK_CHART_LINES), color, highlight, count,
                    min_value, max_value);
}

LX_API void nk_chart_add_slot(struct nk_context* ctx, const enum nk_chart_type type, int count,
                              float min_value, float max_value)
{
    if (ctx)
        nk_chart_add_slot_colored(ctx, type, ctx->style.chart.color,
                                  ctx->style.chart.selected_color, count, min_value, max_value);
}

// Sends the value to the drawing function of the slot's own type, so lines and columns can share a
// chart. Returns 0 for a slot that was not set up, which includes every slot once the chart has
// ended.
LX_API nk_flags nk_chart_push_slot(struct nk_context* ctx, float value, int slot)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return 0;
    struct nk_chart* chart = &win->layout->chart;
    if (slot < 0 || slot >= chart->slot || slot >= NK_CHART_MAX_SLOT)
        return 0;
    struct nk_chart_slot* g = &chart->slots[slot];
    switch (g->type) {
    case NK_CHART_LINES:
        return chart_push_line(ctx, win, chart, g, value);
    case NK_CHART_COLUMN:
        return chart_push_column(ctx, win, chart, g, value);
    default:
        return 0;
    }
}

LX_API nk_flags nk_chart_push(struct nk_context* ctx, float value)
{
    return nk_chart_push_slot(ctx, value, 0);
}

// Also call this when no more values follow: until then the record stays open and further pushes
// would still draw.
LX_API void nk_chart_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (win)
        std::memset(&win->layout->chart, 0, sizeof(win->layout->chart));
}

// Plots values[offset] up to values[offset + count - 1], so the array must hold at least offset +
// count floats.
LX_API void nk_plot(struct nk_context* ctx, enum nk_chart_type type, const float* values, int count,
                    int offset)
{
    if (!ctx || !values || count <= 0 || offset < 0)
        return;
    plot_values(ctx, type, count, [&](int i) { return values[offset + i]; });
}

// The offset is only added to the index given to value_getter, so it may be negative if the
// callback accepts that. The getter should return the same value for an index on both passes, or
// points may fall outside the range.
LX_API void nk_plot_function(struct nk_context* ctx, enum nk_chart_type type, void* userdata,
                             float (*value_getter)(void* user, int index), int count, int offset)
{
    if (!ctx || !value_getter || count <= 0)
        return;
    plot_values(ctx, type, count, [&](int i) { return value_getter(userdata, offset + i); });
}

} // extern "C"
