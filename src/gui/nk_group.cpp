/* nk_group.cpp - groups (nk_group_*): a scrollable sub-panel in one widget
 * slot, with its scroll offsets kept in the window's value table.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Keeps the two offsets under neighbouring keys, h for x and h + 1 for y, and creates a missing
// one as 0. The pointers lead straight to the window's stored values, so writing through them
// moves the group. False means one of the two could not be added.
bool group_scroll_values(struct nk_context* ctx, struct nk_window* win, const char* id, nk_uint** x,
                         nk_uint** y)
{
    nk_hash h = nk_murmur_hash(id, nk_strlen(id), NK_PANEL_GROUP);
    *x = window_find_value(win, h);
    if (!*x)
        *x = window_add_value(ctx, win, h, 0);
    *y = window_find_value(win, h + 1);
    if (!*y)
        *y = window_add_value(ctx, win, h + 1, 0);
    return *x && *y;
}

} // namespace

extern "C" {

// Opens a panel in the parent's next widget slot. Call nk_group_scrolled_end only after nk_true:
// on nk_false win->layout is still the parent, so an end call inside an enclosing group would
// close that one instead.
LX_API nk_bool nk_group_scrolled_offset_begin(struct nk_context* ctx, nk_uint* x_offset,
                                              nk_uint* y_offset, const char* title, nk_flags flags)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !x_offset || !y_offset)
        return nk_false;
    struct nk_panel* parent = win->layout;
    struct nk_rect bounds;
    panel_alloc_space(&bounds, ctx);
    // The slot is already taken here, so a group scrolled out of view still uses up its place in
    // the row.
    if (!rect_overlap(bounds, parent->clip))
        return nk_false;
    struct nk_page_element* e = element_create(ctx);
    if (!e)
        return nk_false;
    // Callers may set only the flags below NK_WINDOW_PRIVATE; the read-only state comes down from
    // the parent.
    flags &= (nk_flags)(NK_WINDOW_PRIVATE - 1);
    if (parent->flags & NK_WINDOW_ROM)
        flags |= NK_WINDOW_ROM;
    struct nk_panel* panel = &e->data.pan;
    panel->flags = flags;
    panel->bounds = bounds;
    // The panel keeps the pointers, not the values, so both offsets must stay valid until the
    // group ends.
    panel->offset_x = x_offset;
    panel->offset_y = y_offset;
    panel->parent = parent;
    panel->buffer = &win->buffer;
    win->layout = panel;
    panel_begin(ctx, win, panel, (flags & NK_WINDOW_TITLE) ? title : nullptr, NK_PANEL_GROUP);
    /* The innermost hovered group with a scrollbar takes the wheel. */
    bool takes_wheel = !(flags & NK_WINDOW_NO_SCROLLBAR) && ctx->active == win &&
                       nk_input_is_mouse_hovering_rect(&ctx->input, panel->bounds) &&
                       rect_overlap(panel->bounds, parent->clip);
    panel->has_scrolling = takes_wheel;
    // Nested groups begin after the ones around them, so this overrides the claim an ancestor made
    // in its own begin.
    if (takes_wheel)
        for (struct nk_panel* p = parent; p; p = p->parent)
            p->has_scrolling = nk_false;
    return nk_true;
}

LX_API nk_bool nk_group_scrolled_begin(struct nk_context* ctx, struct nk_scroll* off,
                                       const char* title, nk_flags flags)
{
    if (!off)
        return nk_false;
    return nk_group_scrolled_offset_begin(ctx, &off->x, &off->y, title, flags);
}

LX_API void nk_group_scrolled_end(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_panel* layout = win->layout;
    if (!layout->parent || layout->type != NK_PANEL_GROUP)
        return;
    const struct nk_style* style = &ctx->style;
    struct nk_vec2 pad = style->window.group_padding;
    // Works back from the content area to the whole group. With c = {14, 40, 180, 100}, padding 4,
    // border 1, header 25, scrollbar 10 and no footer, outer is {9, 14, 200, 127}.
    struct nk_rect c = layout->bounds;
    struct nk_rect outer;
    outer.x = c.x - pad.x - layout->border;
    outer.y = c.y - layout->header_height - layout->border;
    outer.w = c.w + 2 * pad.x + 2 * layout->border +
              ((layout->flags & NK_WINDOW_NO_SCROLLBAR) ? 0 : style->window.scrollbar_size.x);
    outer.h = c.h + layout->header_height + 2 * layout->border + layout->footer_height;
    panel_end(ctx, win, layout, &outer);
    // Read the parent before element_free, which gives up the memory layout lies in.
    struct nk_panel* parent = layout->parent;
    win->layout = parent;
    element_free(ctx, (struct nk_page_element*)layout);
    // Widgets that follow in the parent must be clipped to its area again, not to the group's.
    nk_push_scissor(&win->buffer, parent->clip);
}

// name is the key for the scroll offsets, so groups with the same name in one window scroll
// together; title is only the header text.
LX_API nk_bool nk_group_begin_titled(struct nk_context* ctx, const char* name, const char* title,
                                     nk_flags flags)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !name)
        return nk_false;
    nk_uint *x, *y;
    if (!group_scroll_values(ctx, win, name, &x, &y))
        return nk_false;
    return nk_group_scrolled_offset_begin(ctx, x, y, title, flags);
}

LX_API nk_bool nk_group_begin(struct nk_context* ctx, const char* title, nk_flags flags)
{
    return nk_group_begin_titled(ctx, title, title, flags);
}

LX_API void nk_group_end(struct nk_context* ctx) { nk_group_scrolled_end(ctx); }

// An id not seen before gets new entries and reads as 0. Either output may be null.
LX_API void nk_group_get_scroll(struct nk_context* ctx, const char* id, nk_uint* x_offset,
                                nk_uint* y_offset)
{
    struct nk_window* win = current_window(ctx);
    nk_uint *x, *y;
    if (!win || !id || !group_scroll_values(ctx, win, id, &x, &y))
        return;
    if (x_offset)
        *x_offset = *x;
    if (y_offset)
        *y_offset = *y;
}

// Also works before the group's first begin, which then finds these values in the table.
LX_API void nk_group_set_scroll(struct nk_context* ctx, const char* id, nk_uint x_offset,
                                nk_uint y_offset)
{
    struct nk_window* win = current_window(ctx);
    nk_uint *x, *y;
    if (!win || !id || !group_scroll_values(ctx, win, id, &x, &y))
        return;
    *x = x_offset;
    *y = y_offset;
}

} // extern "C"
