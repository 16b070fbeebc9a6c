/* nk_layout.cpp - row layouts (nk_layout_*): where each widget of a panel
 * goes. A row is started explicitly or when a widget asks for a slot after the
 * row's columns are used up; every slot is handed out by panel_alloc_space.
 *
 * Dynamic kinds widen each item by the fractional part of its x, so items cut
 * to whole pixels leave no gaps between them.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Takes the gaps between columns off the width: 312 wide with 4 columns and spacing 4 leaves 300.
// The result can be negative when the gaps exceed the width.
float layout_row_calculate_usable_space(const struct nk_style* style, enum nk_panel_type,
                                        float total_space, int columns)
{
    float gaps = (float)std::max(0, columns - 1);
    return total_space - gaps * style->window.spacing.x;
}

// Closes the current row and opens the next one below it. Type, ratio and item width are left as
// they were, so a caller that wants another kind of row must set them afterwards, while
// panel_alloc_space relies on them to repeat the row.
void panel_layout(const struct nk_context* ctx, struct nk_window* win, float height, int cols)
{
    struct nk_panel* layout = win->layout;
    const struct nk_style* style = &ctx->style;
    // A height of zero asks for the panel's minimum row height.
    if (height == 0.0f)
        height = std::max(0.0f, layout->row.min_height);
    layout->row.index = 0;
    // Must come before the new height is stored, because it steps over the old row.
    layout->at_y += layout->row.height;
    layout->row.columns = std::max(0, cols);
    // The stored height includes the gap below the row: 30 with spacing 4 is kept as 34, and
    // layout_widget_space takes the 4 off again for the widget.
    layout->row.height = height + style->window.spacing.y;
    layout->row.item_offset = 0;
    layout->row.filled = 0;
    // Dynamic windows get their background painted row by row here, starting one pixel higher so
    // it overlaps the row above.
    if (layout->flags & NK_WINDOW_DYNAMIC) {
        struct nk_rect bg = {win->bounds.x, layout->at_y - 1.0f, win->bounds.w,
                             layout->row.height + 1.0f};
        nk_fill_rect(&win->buffer, bg, 0, style->window.background);
    }
}

namespace {

// Shared by the rows whose items all have the same width. A width of 0 is passed for dynamic rows,
// where the columns split the space instead.
void row_layout(struct nk_context* ctx, enum nk_layout_format fmt, float height, int cols,
                int width)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    panel_layout(ctx, win, height, cols);
    struct nk_row_layout* row = &win->layout->row;
    row->type = fmt == NK_DYNAMIC ? NK_LAYOUT_DYNAMIC_FIXED : NK_LAYOUT_STATIC_FIXED;
    row->ratio = nullptr;
    row->filled = 0;
    row->item_offset = 0;
    row->item_width = (float)width;
}

// Works out the slot at the row's current index in screen coordinates, that is, less the scroll
// offset. With modify false the row's offsets and max_x stay untouched, which layout_peek depends
// on; moving the index on is left to panel_alloc_space.
void layout_widget_space(struct nk_rect* bounds, const struct nk_context* ctx,
                         struct nk_window* win, bool modify)
{
    struct nk_panel* layout = win->layout;
    const struct nk_style* style = &ctx->style;
    struct nk_vec2 spacing = style->window.spacing;
    struct nk_row_layout* row = &layout->row;
    float off_x = (float)*layout->offset_x, off_y = (float)*layout->offset_y;
    float panel_space =
        layout_row_calculate_usable_space(style, layout->type, layout->bounds.w, row->columns);
    float item_offset = 0, item_width = 0, item_spacing = 0;
    bool dynamic = false;

    // A row without columns gives a slot of zero width at its start, and the division by the
    // column count below is never reached.
    if (row->columns <= 0) {
        *bounds = {layout->at_x - off_x, layout->at_y - off_y, 0, row->height - spacing.y};
        return;
    }
    switch (row->type) {
    // Equal shares: 308 wide, 3 columns and spacing 4 give items of 100 at 0, 104 and 208. The
    // floor of 1 keeps widths positive when the gaps use up the panel.
    case NK_LAYOUT_DYNAMIC_FIXED:
        item_width = std::max(1.0f, panel_space) / (float)row->columns;
        item_offset = (float)row->index * item_width;
        item_spacing = (float)row->index * spacing.x;
        dynamic = true;
        break;
    // The width comes from the last nk_layout_row_push as a ratio. The spacing is added into
    // item_offset here, so item_spacing stays 0.
    case NK_LAYOUT_DYNAMIC_ROW:
        item_width = row->item_width * panel_space;
        item_offset = row->item_offset;
        if (modify) {
            row->item_offset += item_width + spacing.x;
            row->filled += row->item_width;
            // panel_alloc_space then raises this to 1, so a row begun with two or more columns
            // does not wrap by itself; with one column the next slot starts a new row.
            row->index = 0;
        }
        dynamic = true;
        break;
    // The pushed rectangle holds fractions of the panel width and of the row height, with no
    // column gaps taken off.
    case NK_LAYOUT_DYNAMIC_FREE: {
        float w = layout->bounds.w;
        float x = layout->at_x + w * row->item.x;
        float y = layout->at_y + row->height * row->item.y;
        bounds->x = x - off_x;
        bounds->y = y - off_y;
        // The size runs from the whole-pixel start to the unrounded end: x 10.6 with width 20
        // gives 20.6.
        bounds->w = (x + w * row->item.w) - std::trunc(x);
        bounds->h = (y + row->height * row->item.h) - std::trunc(y);
        if (modify)
            layout->max_x = std::max(layout->max_x, x + bounds->w);
        return;
    }
    case NK_LAYOUT_DYNAMIC: {
        // A negative entry takes the share that nk_layout_row worked out and left in item_width.
        float ratio = row->ratio[row->index] < 0 ? row->item_width : row->ratio[row->index];
        item_width = ratio * panel_space;
        item_offset = row->item_offset;
        item_spacing = (float)row->index * spacing.x;
        if (modify) {
            row->item_offset += item_width;
            row->filled += ratio;
        }
        dynamic = true;
        break;
    }
    case NK_LAYOUT_STATIC_FIXED:
        item_width = row->item_width;
        item_offset = (float)row->index * item_width;
        item_spacing = (float)row->index * spacing.x;
        break;
    // Pixel widths pushed one at a time. The offset sums the widths and the index supplies the
    // gaps, so mixed widths still line up.
    case NK_LAYOUT_STATIC_ROW:
        item_width = row->item_width;
        item_offset = row->item_offset;
        item_spacing = (float)row->index * spacing.x;
        if (modify)
            row->item_offset += item_width;
        break;
    // The pushed rectangle is in pixels, measured from the row's start.
    case NK_LAYOUT_STATIC_FREE: {
        float x = layout->at_x + row->item.x;
        bounds->x = x - off_x;
        bounds->y = layout->at_y + row->item.y - off_y;
        bounds->w = row->item.w;
        bounds->h = row->item.h;
        if (modify)
            layout->max_x = std::max(layout->max_x, x + bounds->w);
        return;
    }
    case NK_LAYOUT_STATIC:
        // For static rows the caller's array holds pixel widths.
        item_width = row->ratio[row->index];
        item_offset = row->item_offset;
        item_spacing = (float)row->index * spacing.x;
        if (modify)
            row->item_offset += item_width;
        break;
    case NK_LAYOUT_TEMPLATE:
        // Expects final widths, so nk_layout_row_template_end must have replaced the negative
        // markers before the first slot is taken. The index is capped to stay inside the array.
        item_width = row->templates[std::min(row->index, NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS - 1)];
        item_offset = row->item_offset;
        item_spacing = (float)row->index * spacing.x;
        if (modify)
            row->item_offset += item_width;
        dynamic = true;
        break;
    default:
        break;
    }
    float x = layout->at_x + item_offset + item_spacing;
    bounds->w = item_width;
    if (dynamic) /* the right edge stays where the unrounded item ends */
        bounds->w = (x + item_width) - std::trunc(x);
    bounds->h = row->height - spacing.y;
    bounds->y = layout->at_y - off_y;
    bounds->x = x - off_x;
    // Records the furthest right edge, before the scroll offset is taken off.
    if (modify)
        layout->max_x = std::max(layout->max_x, x + bounds->w);
}

} // namespace

// Hands out the next slot and moves the row on. It uses ctx->current and its layout unchecked, so
// callers must have passed current_window first.
void panel_alloc_space(struct nk_rect* bounds, const struct nk_context* ctx)
{
    struct nk_window* win = ctx->current;
    struct nk_panel* layout = win->layout;
    // A used-up row is repeated with the same type and columns. The spacing is taken off because
    // panel_layout adds it again: 34 goes in as 30 and is stored as 34.
    if (layout->row.index >= layout->row.columns)
        panel_layout(ctx, win, layout->row.height - ctx->style.window.spacing.y,
                     layout->row.columns);
    layout_widget_space(bounds, ctx, win, true);
    layout->row.index++;
}

// Tells where the next slot will be without taking it. The context is const, but the panel it
// points to is changed for the calculation and then put back.
void layout_peek(struct nk_rect* bounds, const struct nk_context* ctx)
{
    struct nk_window* win = ctx->current;
    struct nk_panel* layout = win->layout;
    struct nk_row_layout saved = layout->row;
    float at_y = layout->at_y, max_x = layout->max_x;
    // Imitates the wrap by hand instead of calling panel_layout, which could paint a row
    // background for a row that has not been started.
    if (layout->row.index >= layout->row.columns) {
        layout->at_y += layout->row.height;
        layout->row.index = 0;
        layout->row.item_offset = 0;
        layout->row.filled = 0;
    }
    layout_widget_space(bounds, ctx, win, false);
    layout->row = saved;
    layout->at_y = at_y;
    layout->max_x = max_x;
}

} // namespace lx::gui

using namespace lx::gui;

extern "C" {

// Takes effect for later rows that are started with height 0.
LX_API void nk_layout_set_min_row_height(struct nk_context* ctx, float height)
{
    struct nk_window* win = current_window(ctx);
    if (win)
        win->layout->row.min_height = height;
}

LX_API void nk_layout_reset_min_row_height(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (win)
        layout_reset_min_row_height(ctx, win->layout);
}

// Covers what is left of the panel's width from at_x, at the full row height with spacing. It is
// no single column's slot, and the scroll offset is not applied.
LX_API struct nk_rect nk_layout_widget_bounds(const struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_rect(0, 0, 0, 0);
    const struct nk_panel* l = win->layout;
    float x = std::max(l->at_x, l->bounds.x);
    return {x, l->at_y, l->bounds.w - std::max(l->at_x - l->bounds.x, 0.0f), l->row.height};
}

LX_API float nk_layout_ratio_from_pixel(const struct nk_context* ctx, float pixel_width)
{
    struct nk_window* win = current_window(ctx);
    // The negated test also catches a NaN width, so the division below has a positive divisor.
    if (!win || !(win->layout->bounds.w > 0))
        return 0;
    return std::clamp(pixel_width / win->layout->bounds.w, 0.0f, 1.0f);
}

LX_API void nk_layout_row_dynamic(struct nk_context* ctx, float height, int cols)
{
    row_layout(ctx, NK_DYNAMIC, height, cols, 0);
}

LX_API void nk_layout_row_static(struct nk_context* ctx, float height, int item_width, int cols)
{
    row_layout(ctx, NK_STATIC, height, cols, item_width);
}

// Starts a row whose widths arrive through nk_layout_row_push, one before each widget. Until the
// first push item_width is 0.
LX_API void nk_layout_row_begin(struct nk_context* ctx, enum nk_layout_format fmt, float row_height,
                                int cols)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    panel_layout(ctx, win, row_height, cols);
    struct nk_row_layout* row = &win->layout->row;
    row->type = enum_checked(fmt, 2, NK_DYNAMIC) == NK_DYNAMIC ? NK_LAYOUT_DYNAMIC_ROW
                                                               : NK_LAYOUT_STATIC_ROW;
    row->ratio = nullptr;
    row->filled = 0;
    row->item_width = 0;
    row->item_offset = 0;
}

LX_API void nk_layout_row_push(struct nk_context* ctx, float value)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    if (row->type == NK_LAYOUT_DYNAMIC_ROW) {
        // Zero, a negative value or NaN asks for the rest of the row. With 0.75 filled, pushing 0
        // gives 0.25. The filled sum grows when the slot is taken, not here.
        float ratio = value > 0 ? std::min(value, 1.0f) : 1.0f - row->filled;
        // A ratio that would overfill the row is ignored and the previous width stays: 0.5 on top
        // of 0.75 is refused.
        if (!(ratio + row->filled <= 1.0f))
            return;
        row->item_width = std::max(0.0f, ratio);
    } else if (row->type == NK_LAYOUT_STATIC_ROW) {
        row->item_width = value;
    }
}

// Clears the pushed width but keeps the row's type and height, so the next row still starts below
// this one.
LX_API void nk_layout_row_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    if (row->type != NK_LAYOUT_DYNAMIC_ROW && row->type != NK_LAYOUT_STATIC_ROW)
        return;
    row->item_width = 0;
    row->item_offset = 0;
}

// Starts a row from an array of ratios or pixel widths, repeated whenever the columns are used up.
// The array must hold cols entries. A null array returns before a row is started, so the previous
// layout stays in force.
LX_API void nk_layout_row(struct nk_context* ctx, enum nk_layout_format fmt, float height, int cols,
                          const float* ratio)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !ratio)
        return;
    panel_layout(ctx, win, height, cols);
    struct nk_row_layout* row = &win->layout->row;
    if (enum_checked(fmt, 2, NK_DYNAMIC) == NK_DYNAMIC) {
        /* Negative entries share what the others leave of the width. */
        float used = 0;
        int rest = 0;
        for (int i = 0; i < cols; ++i) {
            if (ratio[i] < 0)
                ++rest;
            else
                used += ratio[i];
        }
        // With {0.5, -1, -1} the rest is 0.5 and each negative entry gets 0.25. Ratios that
        // already add up to more than 1 leave them 0.
        float left = std::clamp(1.0f - used, 0.0f, 1.0f);
        row->type = NK_LAYOUT_DYNAMIC;
        row->item_width = rest > 0 ? left / (float)rest : 0;
    } else {
        row->type = NK_LAYOUT_STATIC;
        row->item_width = 0;
    }
    // The pointer is stored, not the numbers, so the array must outlive every slot taken from this
    // row, including repeats.
    row->ratio = ratio;
    row->item_offset = 0;
    row->filled = 0;
}

// First of three steps: begin, one push per column, then end, before any widget is placed.
LX_API void nk_layout_row_template_begin(struct nk_context* ctx, float row_height)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    panel_layout(ctx, win, row_height, 1);
    struct nk_row_layout* row = &win->layout->row;
    row->type = NK_LAYOUT_TEMPLATE;
    // Reset after panel_layout because template_push uses this field as its write position and
    // count.
    row->columns = 0;
    row->ratio = nullptr;
    row->item_width = 0;
    row->item_height = 0;
    row->item_offset = 0;
    row->filled = 0;
    row->item = {0, 0, 0, 0};
}

namespace {

void template_push(struct nk_context* ctx, float value)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    // Pushes outside a template row, or beyond the array's capacity, are dropped.
    if (row->type != NK_LAYOUT_TEMPLATE || row->columns >= NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS)
        return;
    row->templates[row->columns++] = value;
}

} // namespace

LX_API void nk_layout_row_template_push_dynamic(struct nk_context* ctx)
{
    template_push(ctx, -1.0f);
}
// The sign marks the column as variable. The minimum has to be above 1 for that, since markers
// from -1 up to 0 are read as dynamic.
LX_API void nk_layout_row_template_push_variable(struct nk_context* ctx, float min_width)
{
    template_push(ctx, -min_width);
}
LX_API void nk_layout_row_template_push_static(struct nk_context* ctx, float width)
{
    template_push(ctx, width);
}

// Replaces the markers with final pixel widths in place. With 400 usable, a static 100, a dynamic
// column and a variable one of minimum 200, the equal share is 150. That is below 200, so the
// variable column gets 200 and the dynamic one the remaining 100. With a minimum of 120 both would
// get 150.
LX_API void nk_layout_row_template_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    if (row->type != NK_LAYOUT_TEMPLATE)
        return;
    int n = std::min(row->columns, NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS);
    float fixed = 0, var_min_sum = 0, var_min_max = 0;
    int variable = 0, dynamic = 0;
    /* Markers: width >= 0 static; -1 <= t < 0 dynamic; t < -1 variable with
     * minimum -t. */
    for (int i = 0; i < n; ++i) {
        float t = row->templates[i];
        if (t >= 0) {
            fixed += t;
        } else if (t < -1.0f) {
            ++variable;
            var_min_sum += -t;
            var_min_max = std::max(var_min_max, -t);
        } else {
            ++dynamic;
        }
    }
    // All columns are static, so there is nothing to resolve, and the division below would have a
    // zero divisor.
    if (variable + dynamic == 0)
        return;
    float usable =
        layout_row_calculate_usable_space(&ctx->style, win->layout->type, win->layout->bounds.w, n);
    float var_w = std::max(usable - fixed, 0.0f) / (float)(variable + dynamic);
    // The equal share has to satisfy the largest minimum; otherwise all variable columns fall back
    // to their own minimum.
    bool enough = var_w >= var_min_max;
    // When space is short, dynamic columns split what the static widths and the minimums leave,
    // down to 0.
    float dyn_w =
        enough ? var_w
               : (dynamic ? std::max(usable - fixed - var_min_sum, 0.0f) / (float)dynamic : 0.0f);
    // Afterwards no negative marker remains, so a second call finds static columns and changes
    // nothing.
    for (int i = 0; i < n; ++i) {
        float t = row->templates[i];
        if (t >= 0)
            continue;
        if (t < -1.0f)
            row->templates[i] = enough ? var_w : -t;
        else
            row->templates[i] = dyn_w;
    }
}

// Starts a row of freely placed widgets. Each takes the rectangle last given to
// nk_layout_space_push, which is empty until the first push.
LX_API void nk_layout_space_begin(struct nk_context* ctx, enum nk_layout_format fmt, float height,
                                  int widget_count)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    panel_layout(ctx, win, height, widget_count);
    struct nk_row_layout* row = &win->layout->row;
    row->type = enum_checked(fmt, 2, NK_DYNAMIC) == NK_STATIC ? NK_LAYOUT_STATIC_FREE
                                                              : NK_LAYOUT_DYNAMIC_FREE;
    row->ratio = nullptr;
    row->filled = 0;
    row->item_width = 0;
    row->item_offset = 0;
    row->item = {0, 0, 0, 0};
}

LX_API void nk_layout_space_push(struct nk_context* ctx, struct nk_rect rect)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    if (row->type != NK_LAYOUT_STATIC_FREE && row->type != NK_LAYOUT_DYNAMIC_FREE)
        return;
    // Kept until the next push or nk_layout_space_end, so widgets placed without a new push share
    // the same spot. Static rows read it as pixels, dynamic rows as fractions.
    row->item = rect;
}

// Leaves the type and columns alone, so a widget placed next without a new row gets an empty
// rectangle.
LX_API void nk_layout_space_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_row_layout* row = &win->layout->row;
    row->item_width = 0;
    row->item_height = 0;
    row->item_offset = 0;
    row->item = {0, 0, 0, 0};
}

LX_API struct nk_rect nk_layout_space_bounds(const struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_rect(0, 0, 0, 0);
    const struct nk_panel* l = win->layout;
    return {l->clip.x, l->clip.y, l->clip.w, l->row.height};
}

// Applies the same origin and scroll offset as a static free slot: with at_x 50 and scroll 10, x
// 20 becomes 60. Without an open panel the point comes back unchanged.
LX_API struct nk_vec2 nk_layout_space_to_screen(const struct nk_context* ctx, struct nk_vec2 v)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return v;
    const struct nk_panel* l = win->layout;
    return {v.x + l->at_x - (float)*l->offset_x, v.y + l->at_y - (float)*l->offset_y};
}

// The exact reverse of nk_layout_space_to_screen: x 60 becomes 20 again.
LX_API struct nk_vec2 nk_layout_space_to_local(const struct nk_context* ctx, struct nk_vec2 v)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return v;
    const struct nk_panel* l = win->layout;
    return {v.x - l->at_x + (float)*l->offset_x, v.y - l->at_y + (float)*l->offset_y};
}

// Moves the corner and keeps the size; fractions of a dynamic space are not scaled to pixels.
LX_API struct nk_rect nk_layout_space_rect_to_screen(const struct nk_context* ctx, struct nk_rect r)
{
    struct nk_vec2 p = nk_layout_space_to_screen(ctx, nk_vec2(r.x, r.y));
    return {p.x, p.y, r.w, r.h};
}

LX_API struct nk_rect nk_layout_space_rect_to_local(const struct nk_context* ctx, struct nk_rect r)
{
    struct nk_vec2 p = nk_layout_space_to_local(ctx, nk_vec2(r.x, r.y));
    return {p.x, p.y, r.w, r.h};
}

// Uses up a slot as a widget would, wrapping to a new row if needed, and discards its rectangle.
LX_API void nk_spacer(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_rect dummy;
    panel_alloc_space(&dummy, ctx);
}

} // extern "C"
