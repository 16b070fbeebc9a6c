/* nk_popup.cpp - popup windows: the blocking popup (nk_popup_*), the
 * non-blocking begin behind combos, menus and contextual menus, and the
 * fitting of a popup body into the display rectangle.
 *
 * A popup is a window owned by its parent window. Its commands are written
 * into the parent's run and spliced to the end of it when the frame is walked,
 * so a popup always draws above its parent's widgets.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

struct nk_rect nk_popup_fit_to_display(const struct nk_context* ctx, struct nk_rect body,
                                       struct nk_rect header, int kind, float content_height,
                                       int keep_up)
{
    const struct nk_rect d = ctx->display;
    if (d.w <= 0 || d.h <= 0)
        return body;
    const float right = d.x + d.w, bottom = d.y + d.h;
    /* A drop-down that would cross the right edge lines up its right edge
     * with its header's first. */
    if (kind == popup_fit_below && body.x + body.w > right)
        body.x = header.x + header.w - body.w;
    if (body.x + body.w > right)
        body.x = right - body.w;
    body.x = std::max(d.x, body.x);

    /* Without a measured height (c = 0) nothing moves vertically. */
    const float h = std::min(body.h, content_height);
    const float below = std::max(0.0f, bottom - body.y);
    if (kind == popup_fit_at_point) {
        if (h > 0 && h > below) {
            body.y = std::max(d.y, bottom - h);
            body.h = body.y + h > bottom ? bottom - body.y : h;
            body.h = std::max(1.0f, body.h);
        }
        return body;
    }
    const float above = std::max(0.0f, header.y - d.y);
    const bool up = (keep_up && above > 0) || (h > 0 && h > below && (above >= h || above > below));
    if (up) {
        const float height = std::max(1.0f, std::min({h, above, body.h}));
        /* A body that overlapped its header by k keeps that overlap on the
         * upper side. */
        const float overlap = std::max(0.0f, header.y + header.h - body.y);
        body.y = header.y - height + overlap;
        body.h = height;
    } else if (h > below) {
        body.h = std::max(1.0f, below);
    }
    return body;
}

nk_flags popup_scrollbar_flags(struct nk_rect body, float content_height)
{
    return content_height > 0 && body.h + 0.5f < content_height ? 0 : NK_WINDOW_NO_SCROLLBAR;
}

namespace {

struct nk_window* popup_window_create(struct nk_context* ctx, struct nk_window* win)
{
    struct nk_page_element* e = element_create(ctx);
    if (!e)
        return nullptr;
    struct nk_window* popup = &e->data.win;
    popup->parent = win;
    command_buffer_init(&popup->buffer, &ctx->memory, NK_CLIPPING_ON);
    win->popup.win = popup;
    return popup;
}

/* Opens the popup's panel. Its commands continue the parent's run; the
 * parent's panels turn read-only while it is open. */
nk_bool popup_panel_begin(struct nk_context* ctx, struct nk_window* win, struct nk_window* popup,
                          const char* title, enum nk_panel_type type)
{
    struct nk_page_element* e = element_create(ctx);
    if (!e)
        return nk_false;
    struct nk_panel* layout = &e->data.pan;
    popup->layout = layout;
    layout->flags = popup->flags;
    layout->bounds = popup->bounds;
    layout->offset_x = &popup->scrollbar.x;
    layout->offset_y = &popup->scrollbar.y;
    layout->buffer = &popup->buffer;

    struct nk_popup_buffer* buf = &win->popup.buf;
    buf->active = win->buffer.end != win->buffer.begin;
    buf->begin = buf->end = win->buffer.end;
    buf->parent = buf->last = win->buffer.last;
    popup->buffer = win->buffer;
    ctx->current = popup;
    nk_push_scissor(&popup->buffer, null_rect);
    nk_bool ok = panel_begin(ctx, popup, layout, title, type);
    layout->has_scrolling = nk_input_is_mouse_hovering_rect(&ctx->input, popup->bounds);
    for (struct nk_panel* p = win->layout; p; p = p->parent)
        p->flags |= NK_WINDOW_ROM;
    return ok;
}

/* Marks where the popup's commands end and lets the parent's run skip them. */
void popup_finish(struct nk_context* ctx, struct nk_window* win, struct nk_window* popup)
{
    struct nk_popup_buffer* buf = &win->popup.buf;
    buf->last = popup->buffer.last;
    buf->end = popup->buffer.end;
    if (buf->active) {
        auto* parent_last = (struct nk_command*)((char*)ctx->memory.memory.ptr + buf->parent);
        parent_last->next = buf->end;
    }
    win->buffer.end = popup->buffer.end;
}

} // namespace

nk_bool nk_nonblock_begin(struct nk_context* ctx, nk_flags flags, struct nk_rect body,
                          struct nk_rect header, enum nk_panel_type panel_type)
{
    struct nk_window* win = ctx->current;
    struct nk_window* popup = win->popup.win;
    bool keep = true;
    if (!popup) {
        popup = popup_window_create(ctx, win);
        if (!popup)
            return nk_false;
        win->popup.type = panel_type;
    } else {
        /* A press outside the body or on the header closes it. */
        const struct nk_input* in = &ctx->input;
        bool pressed = nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT);
        bool in_body = nk_input_is_mouse_hovering_rect(in, body);
        bool in_header = nk_input_is_mouse_hovering_rect(in, header);
        if (pressed && (!in_body || in_header))
            keep = false;
    }
    win->popup.header = header;
    if (!keep) {
        /* The next opening starts unmeasured and below its header. */
        win->popup.buf.active = nk_false;
        win->popup.content_height = 0;
        win->popup.opened_up = 0;
        return nk_false;
    }
    popup->bounds = body;
    popup->parent = win;
    popup->flags =
        (flags & (nk_flags)(NK_WINDOW_PRIVATE - 1)) | NK_WINDOW_BORDER | NK_WINDOW_DYNAMIC;
    popup->seq = ctx->seq;
    win->popup.active = nk_true;
    return popup_panel_begin(ctx, win, popup, nullptr, panel_type);
}

nk_bool popup_open_below(struct nk_context* ctx, struct nk_window* win, bool is_active,
                         struct nk_rect body, struct nk_rect header, struct nk_rect close_header,
                         enum nk_panel_type type)
{
    float c = is_active ? win->popup.content_height : 0.0f;
    int keep_up = is_active ? win->popup.opened_up : 0;
    body = nk_popup_fit_to_display(ctx, body, header, popup_fit_below, c, keep_up);
    win->popup.opened_up = body.y < header.y ? 1 : 0;
    return nk_nonblock_begin(ctx, popup_scrollbar_flags(body, c), body, close_header, type);
}

} // namespace lx::gui

using namespace lx::gui;

extern "C" {

LX_API nk_bool nk_popup_begin(struct nk_context* ctx, enum nk_popup_type type, const char* title,
                              nk_flags flags, struct nk_rect rect)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !title)
        return nk_false;
    type = enum_checked(type, 2, NK_POPUP_STATIC);
    /* Popups do not nest. */
    if ((int)win->layout->type & (int)NK_PANEL_SET_POPUP)
        return nk_false;
    nk_hash hash = nk_murmur_hash(title, nk_strlen(title), NK_PANEL_POPUP);
    struct nk_window* popup = win->popup.win;
    if (popup && win->popup.name != hash) {
        if (win->popup.active)
            return nk_false;
        window_free(ctx, popup);
        win->popup.win = popup = nullptr;
    }
    if (!popup) {
        popup = popup_window_create(ctx, win);
        if (!popup)
            return nk_false;
        win->popup.name = hash;
        win->popup.type = NK_PANEL_POPUP;
    }
    rect.x += win->layout->clip.x;
    rect.y += win->layout->clip.y;
    popup->bounds = rect;
    popup->parent = win;
    popup->seq = ctx->seq;
    popup->flags = (flags & (nk_flags)(NK_WINDOW_PRIVATE - 1)) | NK_WINDOW_BORDER;
    if (type == NK_POPUP_DYNAMIC)
        popup->flags |= NK_WINDOW_DYNAMIC;
    nk_size allocated = ctx->memory.allocated;
    nk_flags parent_flags = win->layout->flags;
    if (popup_panel_begin(ctx, win, popup, title, NK_PANEL_POPUP)) {
        win->popup.active = nk_true;
        return nk_true;
    }
    win->layout->flags = parent_flags;
    win->popup.buf.active = nk_false;
    win->popup.active = nk_false;
    ctx->memory.allocated = allocated;
    ctx->current = win;
    element_free(ctx, (struct nk_page_element*)popup->layout);
    popup->layout = nullptr;
    return nk_false;
}

LX_API void nk_popup_close(struct nk_context* ctx)
{
    if (!ctx || !ctx->current || !ctx->current->parent)
        return;
    ctx->current->flags |= NK_WINDOW_HIDDEN;
}

LX_API void nk_popup_end(struct nk_context* ctx)
{
    if (!ctx || !ctx->current || !ctx->current->parent || !ctx->current->layout)
        return;
    struct nk_window* popup = ctx->current;
    struct nk_window* win = popup->parent;
    bool closed = (popup->flags & NK_WINDOW_HIDDEN) != 0;
    nk_push_scissor(&popup->buffer, null_rect);
    nk_end(ctx);
    popup_finish(ctx, win, popup);
    if (closed) {
        /* Closed from inside (an item, a close call): the next opening starts
         * unmeasured and below its header, as after an outside press. */
        win->popup.active = nk_false;
        win->popup.content_height = 0;
        win->popup.opened_up = 0;
    }
    ctx->current = win;
    if (win->layout)
        nk_push_scissor(&win->buffer, win->layout->clip);
}

LX_API void nk_popup_get_scroll(const struct nk_context* ctx, nk_uint* offset_x, nk_uint* offset_y)
{
    if (!ctx || !ctx->current || !ctx->current->parent)
        return;
    if (offset_x)
        *offset_x = ctx->current->scrollbar.x;
    if (offset_y)
        *offset_y = ctx->current->scrollbar.y;
}

LX_API void nk_popup_set_scroll(struct nk_context* ctx, nk_uint offset_x, nk_uint offset_y)
{
    if (!ctx || !ctx->current || !ctx->current->parent)
        return;
    ctx->current->scrollbar.x = offset_x;
    ctx->current->scrollbar.y = offset_y;
}

} // extern "C"
