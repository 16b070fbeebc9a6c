/* nk_xchart.cpp - the program's line chart whose state the caller owns
 * (nk_xchart_*), with a reference line, a hovered slot found from the mouse
 * column, and the one-call plots over an array (nk_xplot*).
 *
 * Points are not clamped to the plot; the reference line is. A value that is
 * not finite draws nothing for its point, and its slot still counts.
 */
#include <algorithm>
#include <cmath>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Side of the square point marker. nk_xchart_push centres it by starting half a side, 2 units,
// left of and above the point.
constexpr float marker_size = 4.0f;
constexpr float hover_circle_size = 7.0f;

// Feeds the whole array through one chart and ORs the per-point results, so the caller learns that
// a point was hovered or clicked, while hovered_index tells which. The index is set to -1 before
// the checks, so a refused call also reports no hover.
int xplot_run(struct nk_context* ctx, const float* values, int count, float a, float b,
              struct nk_color color, struct nk_color highlight, struct nk_color hover,
              int* hovered_index)
{
    if (hovered_index)
        *hovered_index = -1;
    if (!ctx || !values || count <= 0)
        return 0;
    struct nk_xchart chart;
    if (!nk_xchart_begin_colored(ctx, &chart, color, highlight, hover, count, a, b))
        return 0;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        int r = nk_xchart_push(ctx, &chart, values[i]);
        result |= r;
        if ((r & NK_CHART_HOVERING) && hovered_index)
            *hovered_index = i;
    }
    return result;
}

} // namespace

extern "C" {

LX_API int nk_xchart_begin_colored(struct nk_context* ctx, struct nk_xchart* chart,
                                   struct nk_color color, struct nk_color highlight,
                                   struct nk_color hover, int slots, float a, float b)
{
    if (!chart)
        return 0;
    // Cleared before the window check, so a failed begin leaves slots at 0 and a later push
    // returns at its count test without drawing.
    std::memset(chart, 0, sizeof(*chart));
    struct nk_window* win = current_window(ctx);
    if (!win)
        return 0;
    struct nk_rect bounds;
    if (nk_widget(&bounds, ctx) == NK_WIDGET_INVALID)
        return 0;
    const struct nk_style_chart* style = &ctx->style.chart;
    chart->bounds = bounds;
    chart->plot = chart_plot_area(bounds, style);
    // The two limits may come in either order; 10 and 0 give min 0, max 10 and range 10.
    chart->min = std::min(a, b);
    chart->max = std::max(a, b);
    chart->range = chart->max - chart->min;
    // Equal limits would make push divide by zero. With a range of 1, a value equal to the limit
    // lies on the bottom edge.
    if (chart->range == 0)
        chart->range = 1.0f;
    chart->slots = slots;
    chart->color = color_factor(color, style->color_factor);
    chart->highlight = highlight;
    chart->hover_color = hover;
    chart->show_markers = style->show_markers;
    chart->hovered = -1;

    const struct nk_input* in = &ctx->input;
    if (chart_takes_input(win) && slots > 0 && nk_input_is_mouse_hovering_rect(in, bounds)) {
        // The hover test covers the whole bounds, padding included, so columns outside the plot
        // are clamped to the first or last slot. With a plot 100 wide and 4 slots the step is 25,
        // and a mouse 60 into the plot gives 2.4, slot 2.
        float step = chart->plot.w / (float)slots;
        int slot = 0;
        if (step > 0) {
            float column = (in->mouse.pos.x - chart->plot.x) / step;
            slot = column <= 0                    ? 0
                   : column >= (float)(slots - 1) ? slots - 1
                                                  : float_to_int<int>(column);
        }
        chart->hovered = slot;
    }

    chart_draw_background(&win->buffer, bounds, style);
    return 1;
}

LX_API int nk_xchart_begin(struct nk_context* ctx, struct nk_xchart* chart, int slots, float a,
                           float b)
{
    if (!ctx)
        return 0;
    return nk_xchart_begin_colored(ctx, chart, ctx->style.chart.color,
                                   ctx->style.chart.selected_color, ctx->style.chart.selected_color,
                                   slots, a, b);
}

LX_API void nk_xchart_hline(struct nk_xchart* chart, float value, struct nk_color color)
{
    if (!chart)
        return;
    chart->hline_on = 1;
    chart->hline_value = value;
    chart->hline_color = color;
    // Clearing the drawn flag arms the line again. The next push draws it, so it lies under the
    // points that follow, and a chart without a push shows no line.
    chart->hline_drawn = 0;
}

LX_API int nk_xchart_push(struct nk_context* ctx, struct nk_xchart* chart, float value)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !chart || chart->count >= chart->slots)
        return 0;
    struct nk_command_buffer* out = &win->buffer;
    const struct nk_rect p = chart->plot;
    const bool input = chart_takes_input(win);

    if (chart->hline_on && !chart->hline_drawn && std::isfinite(chart->hline_value)) {
        // Screen y grows downwards, so the scaled value is subtracted from the bottom edge. For a
        // plot at y 10 with height 100 and limits 0 to 4, the value 1 gives 110 - 25 = 85.
        float y = p.y + p.h - p.h * (chart->hline_value - chart->min) / chart->range;
        y = std::clamp(y, p.y, p.y + p.h);
        nk_stroke_line(out, p.x, y, p.x + p.w, y, 1.0f, chart->hline_color);
        chart->hline_drawn = 1;
    }

    const int i = chart->count++;
    if (!std::isfinite(value)) {
        // A NAN position marks a gap: the next finite point sees it and draws no joining line.
        chart->last = {NAN, NAN};
        return 0;
    }
    const float x = p.x + (float)i * (chart->slots > 0 ? p.w / (float)chart->slots : p.w);
    const float y = p.y + p.h - p.h * (value - chart->min) / chart->range;
    const bool hovered = chart->hovered == i;
    const struct nk_rect marker = {x - marker_size / 2, y - marker_size / 2, marker_size,
                                   marker_size};
    if (i > 0) {
        if (std::isfinite(chart->last.x))
            nk_stroke_line(out, chart->last.x, chart->last.y, x, y, 1.0f, chart->color);
        if (chart->show_markers)
            nk_fill_rect(out, marker, 0, hovered ? chart->highlight : chart->color);
    } else if (chart->show_markers || chart->slots == 1) {
        // The first point has no line to draw, so a single-slot chart gets a marker even when
        // markers are off; otherwise it would show nothing.
        nk_fill_rect(out, marker, 0, hovered ? chart->highlight : chart->color);
    }
    chart->last = {x, y};

    if (!hovered || !input)
        return 0;
    const struct nk_rect b = chart->bounds;
    nk_stroke_line(out, x, b.y, x, b.y + b.h, 1.0f, chart->hover_color);
    nk_fill_circle(out,
                   {x - hover_circle_size / 2, y - hover_circle_size / 2, hover_circle_size,
                    hover_circle_size},
                   chart->highlight);
    const struct nk_mouse_button* left = &ctx->input.mouse.buttons[NK_BUTTON_LEFT];
    // While the button is held only hovering is reported. The click comes when the button is up
    // again with a non-zero clicked count.
    if (left->down)
        return NK_CHART_HOVERING;
    return left->clicked ? (NK_CHART_HOVERING | NK_CHART_CLICKED) : NK_CHART_HOVERING;
}

LX_API void nk_xchart_end(struct nk_xchart* chart)
{
    // Zeroed slots make a push after the end return 0 until the chart is begun again.
    if (chart)
        std::memset(chart, 0, sizeof(*chart));
}

LX_API int nk_xplot(struct nk_context* ctx, const float* values, int count, float a, float b,
                    int* hovered_index)
{
    // The style is read below, so a null context must leave here, still resetting the index as
    // xplot_run would.
    if (!ctx) {
        if (hovered_index)
            *hovered_index = -1;
        return 0;
    }
    const struct nk_style_chart* s = &ctx->style.chart;
    return xplot_run(ctx, values, count, a, b, s->color, s->selected_color, s->selected_color,
                     hovered_index);
}

LX_API int nk_xplot_colored(struct nk_context* ctx, const float* values, int count, float a,
                            float b, struct nk_color color, struct nk_color highlight,
                            struct nk_color hover, int* hovered_index)
{
    return xplot_run(ctx, values, count, a, b, color, highlight, hover, hovered_index);
}

} // extern "C"
