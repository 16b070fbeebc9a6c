/* nk_window.cpp - windows (nk_begin ... nk_end, z order and focus, the title
 * bar and its buttons, scrollbars and the resize grip) and the window queries.
 *
 * Misuse from shader code is harmless: a begin inside an open window, an end
 * without a begin or with groups still open, or any call on a NULL context does
 * nothing (or unwinds what is open) and returns 0.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// The hash is the cheap first test and the text comparison settles collisions. The comparison
// stops at NK_WINDOW_MAX_NAME - 1 characters because nk_begin_titled stores no more, while the
// hash covers the full name, so long names with the same beginning still differ.
struct nk_window* window_find(const struct nk_context* ctx, nk_hash hash, const char* name)
{
    for (struct nk_window* w = ctx->begin; w; w = w->next)
        if (w->name == hash && nk_stricmpn(w->name_string, name, NK_WINDOW_MAX_NAME - 1) == 0)
            return w;
    return nullptr;
}

// Gives back everything the window owns: value tables, open panels, its popup with all of that
// popup's contents, and last the window itself. It does not unlink the window from the context's
// list; that is window_remove's job.
void window_free(struct nk_context* ctx, struct nk_window* win)
{
    struct nk_table* t = win->tables;
    while (t) {
        // The link is read before the element is given back, because its storage may then be
        // reused. The casts here work only while the table, panel and window data sit at the very
        // start of nk_page_element.
        struct nk_table* next = t->next;
        element_free(ctx, (struct nk_page_element*)t);
        t = next;
    }
    win->tables = nullptr;
    while (win->layout) {
        struct nk_panel* parent = win->layout->parent;
        element_free(ctx, (struct nk_page_element*)win->layout);
        win->layout = parent;
    }
    if (win->popup.win) {
        window_free(ctx, win->popup.win);
        win->popup.win = nullptr;
    }
    element_free(ctx, (struct nk_page_element*)win);
}

// Searches from the newest table to the oldest. A hit stamps the whole table with the window's
// current seq, marking it as in use this frame. The returned pointer leads into the table, so it
// is good only as long as that table exists.
nk_uint* window_find_value(struct nk_window* win, nk_hash name)
{
    for (struct nk_table* t = win->tables; t; t = t->next)
        for (unsigned i = 0; i < t->size; ++i)
            if (t->keys[i] == name) {
                t->seq = win->seq;
                return &t->values[i];
            }
    return nullptr;
}

// Adds without looking for an existing key, so call window_find_value first. Returns null when no
// element can be had.
nk_uint* window_add_value(struct nk_context* ctx, struct nk_window* win, nk_hash name,
                          nk_uint value)
{
    struct nk_table* t = win->tables;
    // Only the head table is checked for room, since a new one is put in front only once the head
    // is full. The size of a new table is not set here, so this relies on element_create handing
    // out cleared storage.
    if (!t || t->size >= NK_VALUE_PAGE_CAPACITY) {
        auto* e = element_create(ctx);
        if (!e)
            return nullptr;
        t = &e->data.tbl;
        t->next = win->tables;
        if (win->tables)
            win->tables->prev = t;
        win->tables = t;
        win->table_count++;
    }
    t->seq = win->seq;
    t->keys[t->size] = name;
    t->values[t->size] = value;
    return &t->values[t->size++];
}

// Menus and tooltips share one padding, and types without a case of their own use the window's.
// panel_begin and panel_end both call this and must get the same answer, or the scrollbar would
// not line up with the content.
struct nk_vec2 panel_get_padding(const struct nk_style* style, enum nk_panel_type type)
{
    switch (type) {
    case NK_PANEL_GROUP:
        return style->window.group_padding;
    case NK_PANEL_POPUP:
        return style->window.popup_padding;
    case NK_PANEL_CONTEXTUAL:
        return style->window.contextual_padding;
    case NK_PANEL_COMBO:
        return style->window.combo_padding;
    case NK_PANEL_MENU:
    case NK_PANEL_TOOLTIP:
        return style->window.menu_padding;
    default:
        return style->window.padding;
    }
}

// Without NK_WINDOW_BORDER the width is 0, so code that adds or subtracts layout->border needs no
// check of its own.
float panel_get_border(const struct nk_style* style, nk_flags flags, enum nk_panel_type type)
{
    if (!(flags & NK_WINDOW_BORDER))
        return 0;
    switch (type) {
    case NK_PANEL_GROUP:
        return style->window.group_border;
    case NK_PANEL_POPUP:
        return style->window.popup_border;
    case NK_PANEL_CONTEXTUAL:
        return style->window.contextual_border;
    case NK_PANEL_COMBO:
        return style->window.combo_border;
    case NK_PANEL_MENU:
    case NK_PANEL_TOOLTIP:
        return style->window.menu_border;
    default:
        return style->window.border;
    }
}

// Unlike padding and width, the colour of a tooltip's border is separate from a menu's.
struct nk_color panel_get_border_color(const struct nk_style* style, enum nk_panel_type type)
{
    switch (type) {
    case NK_PANEL_GROUP:
        return style->window.group_border_color;
    case NK_PANEL_POPUP:
        return style->window.popup_border_color;
    case NK_PANEL_CONTEXTUAL:
        return style->window.contextual_border_color;
    case NK_PANEL_COMBO:
        return style->window.combo_border_color;
    case NK_PANEL_MENU:
        return style->window.menu_border_color;
    case NK_PANEL_TOOLTIP:
        return style->window.tooltip_border_color;
    default:
        return style->window.border_color;
    }
}

// Font height plus text padding and row padding, each counted above and below: a font of 14 with
// paddings 4 and 8 gives 14 + 8 + 16 = 38. panel_begin calls it after clearing the row, which
// would otherwise wipe the value.
void layout_reset_min_row_height(const struct nk_context* ctx, struct nk_panel* layout)
{
    layout->row.min_height = font_height(ctx->style.font) + ctx->style.text.padding.y * 2 +
                             ctx->style.window.min_row_height_padding * 2;
}

// Unlinks a window that must be in the list, since the count drops regardless. The neighbours and
// list ends are repaired while win's links are still valid, and only then are those cleared.
// ctx->active is left alone.
void window_remove(struct nk_context* ctx, struct nk_window* win)
{
    if (win->prev)
        win->prev->next = win->next;
    if (win->next)
        win->next->prev = win->prev;
    if (ctx->begin == win)
        ctx->begin = win->next;
    if (ctx->end == win)
        ctx->end = win->prev;
    win->next = win->prev = nullptr;
    ctx->count--;
}

// The list runs from bottom to top, so ctx->end is the topmost window. The window's links are
// overwritten, so one that is already listed has to go through window_remove first.
void window_insert(struct nk_context* ctx, struct nk_window* win, bool on_top)
{
    win->next = win->prev = nullptr;
    if (!ctx->begin) {
        ctx->begin = ctx->end = win;
    } else if (on_top) {
        win->prev = ctx->end;
        ctx->end->next = win;
        ctx->end = win;
    } else {
        win->next = ctx->begin;
        ctx->begin->prev = win;
        ctx->begin = win;
    }
    ctx->count++;
}

namespace {

// A header needs one of the three title bar flags, a visible window and a title; a null title
// suppresses the bar whatever the flags say.
bool panel_has_header(nk_flags flags, const char* title)
{
    return (flags & (NK_WINDOW_CLOSABLE | NK_WINDOW_MINIMIZABLE | NK_WINDOW_TITLE)) &&
           !(flags & NK_WINDOW_HIDDEN) && title;
}

// With a font height of 14 and both paddings at 4 this is 14 + 8 + 8 = 30. Drawing, dragging and
// the hit area of a minimized window all use this one value, so they agree on where the title bar
// ends.
float header_height(const struct nk_style* style)
{
    return font_height(style->font) + 2 * style->window.header.padding.y +
           2 * style->window.header.label_padding.y;
}

// A minimized window keeps its full bounds for when it is opened again, but only its title bar can
// be hit or cover other windows.
struct nk_rect window_hit_rect(const struct nk_context* ctx, const struct nk_window* w)
{
    struct nk_rect r = w->bounds;
    if (w->flags & NK_WINDOW_MINIMIZED)
        r.h = header_height(&ctx->style);
    return r;
}

/* Focus: a window not on top comes to the top when hovered with the left
 * button up and no window above overlaps it, or when pressed at a point no
 * window above contains. */
void window_update_focus(struct nk_context* ctx, struct nk_window* win)
{
    const struct nk_input* in = &ctx->input;
    if (win->flags & (NK_WINDOW_NO_INPUT | NK_WINDOW_BACKGROUND))
        return;
    struct nk_rect wb = window_hit_rect(ctx, win);
    bool hovered = nk_input_is_mouse_hovering_rect(in, wb);
    // The clicked test limits this to the frame in which the button went down, so a press held
    // from earlier does not raise the window again.
    bool pressed_in = nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, wb, nk_true) &&
                      in->mouse.buttons[NK_BUTTON_LEFT].clicked;
    bool to_top = false;
    if (win != ctx->active && hovered && !in->mouse.buttons[NK_BUTTON_LEFT].down) {
        to_top = true;
        // Everything after win in the list lies above it. Hovering gives way to any visible window
        // that overlaps at all, while a press further down gives way only to one covering the
        // pointer. A partly covered window is therefore raised by a click but not by hovering.
        for (struct nk_window* it = win->next; it; it = it->next)
            if (!(it->flags & NK_WINDOW_HIDDEN) && rect_overlap(wb, window_hit_rect(ctx, it)))
                to_top = false;
    }
    if (!to_top && pressed_in && win != ctx->end) {
        to_top = true;
        for (struct nk_window* it = win->next; it; it = it->next)
            if (!(it->flags & NK_WINDOW_HIDDEN) &&
                rect_inside(in->mouse.pos.x, in->mouse.pos.y, window_hit_rect(ctx, it)))
                to_top = false;
    }
    if (to_top) {
        // A window already on top skips the relinking but still becomes active, which happens when
        // the active window was another one.
        if (ctx->end != win) {
            window_remove(ctx, win);
            window_insert(ctx, win, true);
        }
        ctx->active = win;
    }
}

/* Vertical or horizontal scrollbar of a panel; returns the new offset. */
float do_scrollbar(struct nk_context* ctx, struct nk_command_buffer* out, struct nk_rect track,
                   float offset, float target, float visible, bool vertical,
                   const struct nk_input* in, bool has_scrolling)
{
    const struct nk_style_scrollbar* style = vertical ? &ctx->style.scrollv : &ctx->style.scrollh;
    // The caller must make sure that visible is positive and target larger than it, because the
    // code divides by target. For 100 visible out of 400, offsets run from 0 to 300.
    float max_offset = std::max(0.0f, target - visible);
    offset = std::clamp(offset, 0.0f, max_offset);
    float track_len = vertical ? track.h : track.w;
    float pad = vertical ? style->padding.y : style->padding.x;
    float ratio = visible / target;
    // The cursor covers the same share of the track as the view covers of the content. With no
    // border or padding, 100 visible of 400 on a 100 pixel track gives a cursor 25 long, and
    // offset 200 puts it 50 pixels in.
    float cursor_len = std::max(0.0f, ratio * track_len - 2 * style->border - 2 * pad);
    float cursor_pos =
        (vertical ? track.y : track.x) + (offset / target) * track_len + style->border + pad;
    struct nk_rect cursor =
        vertical ? rect_make(track.x + style->border + style->padding.x, cursor_pos,
                             track.w - 2 * (style->border + style->padding.x), cursor_len)
                 : rect_make(cursor_pos, track.y + style->border + style->padding.y, cursor_len,
                             track.h - 2 * (style->border + style->padding.y));
    nk_flags state = NK_WIDGET_STATE_INACTIVE;
    // Without input, as in a read-only window, the bar is drawn at its clamped offset and reacts
    // to nothing.
    if (in) {
        // The const is cast away because the bar changes shared input: a drag moves the recorded
        // click position and the wheel movement is used up.
        auto* min = (struct nk_input*)in;
        struct nk_mouse_button* left = &min->mouse.buttons[NK_BUTTON_LEFT];
        float delta = vertical ? in->mouse.delta.y : in->mouse.delta.x;
        if (nk_input_is_mouse_hovering_rect(in, cursor))
            state = NK_WIDGET_STATE_HOVERED;
        // A drag counts only if the press began on the cursor. Mouse travel is scaled from track
        // to content: 10 pixels on a 100 pixel track over 400 of content moves the offset by 40.
        if (left->down && nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, cursor, 1)) {
            state = NK_WIDGET_STATE_ACTIVE;
            if (track_len > 0)
                offset += delta / track_len * target;
            // The recorded click position travels with the cursor. Otherwise the cursor would
            // slide away from it and the test above would fail on a later frame, ending the drag.
            if (vertical)
                left->clicked_pos.y += delta;
            else
                left->clicked_pos.x += delta;
        } else if (nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT) &&
                   nk_input_has_mouse_click_in_rect(in, NK_BUTTON_LEFT, track)) {
            // A press on the track beside the cursor moves by one view towards the press. Being an
            // else branch, it cannot happen in the same frame as a drag.
            float click = vertical ? left->clicked_pos.y : left->clicked_pos.x;
            if (click < cursor_pos)
                offset -= visible;
            else if (click >= cursor_pos + cursor_len)
                offset += visible;
        } else if (has_scrolling && vertical) {
            if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_UP))
                offset -= visible;
            else if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_DOWN))
                offset += visible;
            else if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_START))
                offset = 0;
            else if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_END))
                offset = max_offset;
        }
        float wheel = vertical ? in->mouse.scroll_delta.y : in->mouse.scroll_delta.x;
        // A NaN or infinite wheel value is ignored, as it would spoil the offset. A vertical step
        // is a tenth of the view, so 200 visible moves 20 per unit, and a positive wheel moves
        // towards the start. Clearing the delta keeps panels that end later from scrolling too, so
        // an inner group wins over its window.
        if (has_scrolling && wheel != 0 && std::isfinite(wheel)) {
            float step = vertical ? 0.10f * visible : 0.05f * target;
            offset -= step * wheel;
            if (vertical)
                min->mouse.scroll_delta.y = 0;
            else
                min->mouse.scroll_delta.x = 0;
        }
        // Every branch above may overshoot, so the offset is clamped once here. The cursor is then
        // placed again so that it shows the new offset in this frame.
        offset = std::clamp(offset, 0.0f, max_offset);
        cursor_pos =
            (vertical ? track.y : track.x) + (offset / target) * track_len + style->border + pad;
        if (vertical)
            cursor.y = cursor_pos;
        else
            cursor.x = cursor_pos;
    }
    const struct nk_style_item* bg = (state & NK_WIDGET_STATE_ACTIVED) ? &style->active
                                     : (state & NK_WIDGET_STATE_HOVER) ? &style->hover
                                                                       : &style->normal;
    const struct nk_style_item* cur = (state & NK_WIDGET_STATE_ACTIVED) ? &style->cursor_active
                                      : (state & NK_WIDGET_STATE_HOVER) ? &style->cursor_hover
                                                                        : &style->cursor_normal;
    fill_style_item(out, track, bg, style->rounding, style->color_factor);
    fill_style_item(out, cursor, cur, style->rounding_cursor, style->color_factor);
    return offset;
}

} // namespace

// Opens a panel whose flags and outer bounds the caller has already put in layout. It handles
// dragging, reserves room for border, bars and header, draws the header and body, and sets the
// clip for the content. False means hidden or minimized, so no content is expected, but panel_end
// still has to run.
nk_bool panel_begin(struct nk_context* ctx, struct nk_window* win, struct nk_panel* layout,
                    const char* title, enum nk_panel_type type)
{
    const struct nk_style* style = &ctx->style;
    const struct nk_user_font* font = style->font;
    struct nk_input* in = &ctx->input;
    struct nk_command_buffer* out = &win->buffer;
    struct nk_vec2 pad = panel_get_padding(style, type);
    bool header = panel_has_header(layout->flags, title);
    bool rom = (layout->flags & NK_WINDOW_ROM) != 0;

    // Dragging comes first so that everything below is computed and drawn at the new position in
    // the same frame.
    if (type == NK_PANEL_WINDOW && (layout->flags & NK_WINDOW_MOVABLE) && !rom) {
        struct nk_rect drag = win->bounds;
        // The handle is the title bar or, without one, the strip of top padding, which leaves the
        // content free for widgets.
        drag.h = header ? header_height(style) : pad.y;
        struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
        if (left->down && nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, drag, 1)) {
            win->bounds.x += in->mouse.delta.x;
            win->bounds.y += in->mouse.delta.y;
            // The click position moves along with the window so that it stays inside the handle,
            // which keeps the drag going next frame.
            left->clicked_pos.x += in->mouse.delta.x;
            left->clicked_pos.y += in->mouse.delta.y;
        }
        layout->bounds = win->bounds;
    }

    struct nk_rect outer = layout->bounds;
    layout->type = type;
    layout->border = panel_get_border(style, layout->flags, type);
    layout->max_x = 0;
    layout->header_height = 0;
    layout->footer_height = 0;
    layout->has_scrolling = nk_true;
    std::memset(&layout->row, 0, sizeof(layout->row));
    layout_reset_min_row_height(ctx, layout);
    // The row starts out as high as the top padding although it holds nothing. at_y plus
    // row.height is then already past the padding, and panel_end uses the same sum to find the end
    // of the content.
    layout->row.height = pad.y;

    // Vertical padding is left to the row, so only the sides are cut here. An outer width of 200
    // with padding 4, border 2 and a 10 wide scrollbar leaves 200 - 8 - 4 - 10 = 178, starting 6
    // from the left.
    struct nk_rect content = outer;
    content.x += pad.x;
    content.w -= 2 * pad.x;
    if (layout->flags & NK_WINDOW_BORDER)
        content = rect_shrink(content, layout->border);
    // The scrollbar's width is set aside even when the content fits, so content does not change
    // width when the bar appears.
    if (!(layout->flags & NK_WINDOW_NO_SCROLLBAR))
        content.w -= style->window.scrollbar_size.x;
    // The footer holds the horizontal scrollbar and the resize grip, so a scalable window gets one
    // even with scrollbars off. Panel types in the non-blocking set get none, and their
    // footer_height stays 0.
    if (!((int)type & (int)NK_PANEL_SET_NONBLOCK)) {
        float footer =
            (!(layout->flags & NK_WINDOW_NO_SCROLLBAR) || (layout->flags & NK_WINDOW_SCALABLE))
                ? style->window.scrollbar_size.y
                : 0;
        content.h -= footer;
        layout->footer_height = footer;
    }

    /* A window paints nothing outside its own frame: the anti-aliased rim of its
     * background would otherwise reach half a pixel into whatever sits beside it
     * (a software rasterizer colours that pixel). A bordered window's frame
     * reaches out by the border width, as its border stroke is centred on the
     * edge. */
    if (type == NK_PANEL_WINDOW) {
        float b = (layout->flags & NK_WINDOW_BORDER) ? layout->border : 0.0f;
        struct nk_rect frame = {outer.x - b, outer.y - b, outer.w + 2 * b, outer.h + 2 * b};
        nk_push_scissor(out, rect_intersect(frame, out->clip));
    }

    if (header) {
        const struct nk_style_window_header* hs = &style->window.header;
        struct nk_rect h = {outer.x, outer.y, outer.w, header_height(style)};
        layout->header_height = h.h;
        // The content gives up the header's height from its top; the panel's outer edge does not
        // move.
        content.y += h.h;
        content.h -= h.h;
        const struct nk_style_item* background;
        struct nk_color text_color;
        if (ctx->active == win) {
            background = &hs->active;
            text_color = hs->label_active;
        } else if (nk_input_is_mouse_hovering_rect(in, h)) {
            background = &hs->hover;
            text_color = hs->label_hover;
        } else {
            background = &hs->normal;
            text_color = hs->label_normal;
        }
        // The fill reaches one pixel past the header, under the body, which is painted later from
        // the header's exact lower edge.
        fill_style_item(out, rect_make(h.x, h.y, h.w, h.h + 1), background, 0, 1.0f);
        // In a read-only window the title buttons are drawn as usual but cannot be pressed.
        const struct nk_input* button_in = rom ? nullptr : in;
        // Buttons are squares as high as the header minus its padding. Each one placed also takes
        // its room out of h, so h shrinks to the space left for the label.
        struct nk_rect button = {0, h.y + hs->padding.y, 0, h.h - 2 * hs->padding.y};
        button.w = button.h;
        if (layout->flags & NK_WINDOW_CLOSABLE) {
            nk_flags ws = 0;
            // For a header 200 wide and 30 high with padding and spacing 4, the button is 22 wide.
            // It lands at 200 - 26 = 174 and h.w drops to 170; a minimize button then goes to 148
            // and leaves 144 for the label.
            if (hs->align == NK_HEADER_RIGHT) {
                button.x = (h.x + h.w) - (button.w + hs->padding.x);
                h.w -= button.w + hs->spacing.x + hs->padding.x;
            } else {
                button.x = h.x + hs->padding.x;
                h.x += button.w + hs->spacing.x + hs->padding.x;
            }
            if (do_button_symbol(&ws, out, button, hs->close_symbol, NK_BUTTON_DEFAULT,
                                 &hs->close_button, button_in, font) &&
                type == NK_PANEL_WINDOW) {
                // Only a real window is closed this way. Clearing MINIMIZED means it comes back
                // expanded when shown again. The change is made in the layout's flags, which
                // nk_begin_titled copies back to the window.
                layout->flags |= NK_WINDOW_HIDDEN;
                layout->flags &= ~(nk_flags)NK_WINDOW_MINIMIZED;
            }
        }
        if (layout->flags & NK_WINDOW_MINIMIZABLE) {
            nk_flags ws = 0;
            if (hs->align == NK_HEADER_RIGHT) {
                button.x = (h.x + h.w) - button.w;
                // The close button has already used up the right-hand padding, so it is taken here
                // only when that button is absent.
                if (!(layout->flags & NK_WINDOW_CLOSABLE)) {
                    button.x -= hs->padding.x;
                    h.w -= hs->padding.x;
                }
                h.w -= button.w + hs->spacing.x;
            } else {
                button.x = h.x;
                h.x += button.w + hs->spacing.x + hs->padding.x;
            }
            // The symbol shows what a press would do. It is picked before the press is handled, so
            // after a toggle the new symbol first appears in the next frame.
            enum nk_symbol_type sym =
                (layout->flags & NK_WINDOW_MINIMIZED) ? hs->maximize_symbol : hs->minimize_symbol;
            if (do_button_symbol(&ws, out, button, sym, NK_BUTTON_DEFAULT, &hs->minimize_button,
                                 button_in, font) &&
                type == NK_PANEL_WINDOW)
                layout->flags ^= NK_WINDOW_MINIMIZED;
        }
        struct text_style text = {{0, 0},
                                  background->type == NK_STYLE_ITEM_COLOR ? background->data.color
                                                                          : nk_rgba(0, 0, 0, 0),
                                  text_color};
        int len = nk_strlen(title);
        struct nk_rect label;
        label.x = h.x + hs->padding.x + hs->label_padding.x;
        label.y = h.y + hs->label_padding.y;
        label.h = font_height(font) + 2 * hs->label_padding.y;
        label.w = text_width(font, title, len) + 2 * hs->spacing.x;
        // The label may not run past the space the buttons left. The inner max keeps the upper
        // limit from going below 0, which std::clamp requires; with no room left the width is
        // simply 0.
        label.w = std::clamp(label.w, 0.0f, std::max(0.0f, h.x + h.w - label.x));
        widget_text(out, label, title, len, &text, NK_TEXT_LEFT, font);
    }

    // A minimized window has no body, and a dynamic one does not yet know its height, so neither
    // gets a background fill here.
    if (!(layout->flags & (NK_WINDOW_MINIMIZED | NK_WINDOW_DYNAMIC))) {
        struct nk_rect body = {outer.x, outer.y + layout->header_height, outer.w,
                               outer.h - layout->header_height};
        if (type == NK_PANEL_WINDOW)
            fill_style_item(out, body, &style->window.fixed_background, 0, 1.0f);
    }

    // From here on layout->bounds means the content area and no longer the outer frame. panel_end
    // depends on this and takes the outer frame from elsewhere.
    layout->bounds = content;
    layout->at_x = content.x;
    layout->at_y = content.y;
    // The content clip is cut to the clip already in force, so a nested panel cannot draw outside
    // whatever holds it.
    layout->clip = rect_intersect(content, out->clip);
    nk_push_scissor(out, layout->clip);
    return !(layout->flags & (NK_WINDOW_HIDDEN | NK_WINDOW_MINIMIZED));
}

// Finishes what panel_begin started, once the size of the content is known: scrollbars, grip and
// border. Pass bounds_out for a panel whose frame is not the window's own; with null, win->bounds
// is used.
void panel_end(struct nk_context* ctx, struct nk_window* win, struct nk_panel* layout,
               struct nk_rect* bounds_out)
{
    const struct nk_style* style = &ctx->style;
    struct nk_command_buffer* out = &win->buffer;
    struct nk_input* in = &ctx->input;
    struct nk_rect content = layout->bounds;
    struct nk_vec2 pad = panel_get_padding(style, layout->type);
    bool rom = (layout->flags & NK_WINDOW_ROM) != 0;
    // The lower edge of the last row, and so the end of the content. The vertical scroll range and
    // the height of a dynamic border both follow from it.
    float at_final = layout->at_y + layout->row.height;
    struct nk_rect outer = bounds_out ? *bounds_out : win->bounds;
    /* Scrollbars, grip and border lie outside the content clip, which would
     * cull them; they are drawn under the panel's full bounds instead, still
     * inside whatever clipped the panel itself. The border stroke is centred
     * on the panel's edge, so a bordered panel's clip reaches out by the
     * border width or the stroke's outer half would be cut. The clip is pushed
     * only once something is about to be drawn, so a panel with nothing at its
     * end keeps its command stream. */
    bool frame_clip_pushed = false;
    auto push_frame_clip = [&] {
        if (frame_clip_pushed)
            return;
        frame_clip_pushed = true;
        float b = (layout->flags & NK_WINDOW_BORDER) ? layout->border : 0.0f;
        struct nk_rect frame = {outer.x - b, outer.y - b, outer.w + 2 * b, outer.h + 2 * b};
        struct nk_rect parent_clip = layout->parent ? layout->parent->clip : null_rect;
        nk_push_scissor(out, rect_intersect(frame, parent_clip));
    };

    /* Auto-hidden scrollbars: a timer runs while the window sees no input. */
    bool hide_scrollbars = false;
    if (layout->type == NK_PANEL_WINDOW && (layout->flags & NK_WINDOW_SCROLL_AUTO_HIDE)) {
        bool moved = in->mouse.delta.x != 0 || in->mouse.delta.y != 0 ||
                     in->mouse.scroll_delta.x != 0 || in->mouse.scroll_delta.y != 0;
        for (const struct nk_mouse_button& b : in->mouse.buttons)
            moved = moved || b.clicked;
        bool hovered = nk_input_is_mouse_hovering_rect(in, win->bounds);
        // Time counts while the pointer rests over the window without moving, scrolling or
        // clicking, or is away from it while no widget reports a change. Anything else starts the
        // wait over and brings the bars back.
        if ((hovered && !moved) ||
            (!hovered && !(ctx->last_widget_state & NK_WIDGET_STATE_MODIFIED)))
            win->scrollbar_hiding_timer += ctx->delta_time_seconds;
        else
            win->scrollbar_hiding_timer = 0;
        hide_scrollbars = win->scrollbar_hiding_timer >= NK_SCROLLBAR_HIDING_TIMEOUT;
    }
    // When this block is skipped the stored offsets are left alone, so bars that hide or a window
    // that is minimized keep their scroll position.
    if (!(layout->flags & NK_WINDOW_NO_SCROLLBAR) && !(layout->flags & NK_WINDOW_MINIMIZED) &&
        !hide_scrollbars) {
        // The wheel and the scroll keys work only in groups, popup-type panels and the active
        // window. Dragging a cursor does not depend on this.
        bool scrolling = layout->has_scrolling &&
                         (layout->type == NK_PANEL_GROUP ||
                          ((int)layout->type & (int)NK_PANEL_SET_POPUP) || ctx->active == win);
        const struct nk_input* sin = rom ? nullptr : in;
        /* vertical */
        float target = std::trunc(at_final - content.y);
        // The bar sits beyond the right padding, in the strip panel_begin set aside. Content from
        // 6 with width 178 and padding 4 puts it at 188, and with its 10 it ends at 198, just
        // inside a border of 2 in a 200 wide panel.
        struct nk_rect track = {content.x + content.w + pad.x, content.y,
                                style->window.scrollbar_size.x, content.h};
        // A bar appears only when the content is taller than the view, which is also what
        // do_scrollbar needs for its divisions. When everything fits, the offset returns to 0 so
        // that content that has shrunk is not left scrolled away.
        if (target > content.h && content.h > 0) {
            push_frame_clip();
            // The upper limit applied to the result is the largest float below 2 to the power 32,
            // so the conversion to an unsigned offset cannot overflow. The horizontal bar does the
            // same.
            float off = do_scrollbar(ctx, out, track, (float)*layout->offset_y, target, content.h,
                                     true, sin, scrolling);
            *layout->offset_y = float_to_int<nk_uint>(std::min(off, 4294967040.0f));
        } else {
            *layout->offset_y = 0;
        }
        /* horizontal */
        target = std::trunc(layout->max_x - content.x);
        // The horizontal bar lies directly below the content, in the footer. Its range comes from
        // max_x, the furthest right the content reached.
        track = {content.x, content.y + content.h, content.w, style->window.scrollbar_size.y};
        if (target > content.w && content.w > 0) {
            push_frame_clip();
            float off = do_scrollbar(ctx, out, track, (float)*layout->offset_x, target, content.w,
                                     false, sin, scrolling);
            *layout->offset_x = float_to_int<nk_uint>(std::min(off, 4294967040.0f));
        } else {
            *layout->offset_x = 0;
        }
    }

    if (layout->type == NK_PANEL_WINDOW && (layout->flags & NK_WINDOW_SCALABLE) &&
        !(layout->flags & NK_WINDOW_MINIMIZED)) {
        struct nk_vec2 sz = style->window.scrollbar_size;
        bool left_side = (layout->flags & NK_WINDOW_SCALE_LEFT) != 0;
        // The grip fills one corner of the footer, the left one with NK_WINDOW_SCALE_LEFT, just
        // inside the border.
        struct nk_rect grip = {left_side ? outer.x + layout->border
                                         : outer.x + outer.w - layout->border - sz.x,
                               content.y + content.h, sz.x, sz.y};
        struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
        if (!rom && left->down &&
            nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, grip, 1)) {
            // With a grip on the left, moving left widens the window: dx of -10 adds 10 to the
            // width and takes 10 from x, so the right edge stays put. The new size shows next
            // frame, because outer was copied before this point.
            float dx = in->mouse.delta.x, dy = in->mouse.delta.y;
            float w = left_side ? win->bounds.w - dx : win->bounds.w + dx;
            // A step that would go below the minimum is dropped for that axis alone, and the click
            // position then stays where it is. Moving it only with accepted steps keeps it on the
            // grip.
            if (w >= style->window.min_size.x) {
                if (left_side)
                    win->bounds.x += dx;
                win->bounds.w = w;
                left->clicked_pos.x += dx;
            }
            // The height of a dynamic window follows its content, so only its width can be
            // dragged.
            if (!(layout->flags & NK_WINDOW_DYNAMIC) &&
                win->bounds.h + dy >= style->window.min_size.y) {
                win->bounds.h += dy;
                left->clicked_pos.y += dy;
            }
        }
        struct nk_color c = style->window.scaler.data.color;
        push_frame_clip();
        if (left_side)
            nk_fill_triangle(out, grip.x, grip.y, grip.x, grip.y + grip.h, grip.x + grip.w,
                             grip.y + grip.h, c);
        else
            nk_fill_triangle(out, grip.x + grip.w, grip.y, grip.x + grip.w, grip.y + grip.h, grip.x,
                             grip.y + grip.h, c);
    }

    // The border follows what is visible: the title bar alone when minimized, or the end of the
    // content when dynamic. With the top at 0, height 300, content ending at 120 and a footer of
    // 10, it is 130 high; it never exceeds the panel's own height.
    if (layout->flags & NK_WINDOW_BORDER) {
        struct nk_rect b = outer;
        if (layout->flags & NK_WINDOW_MINIMIZED)
            b.h = layout->header_height;
        else if (layout->flags & NK_WINDOW_DYNAMIC)
            b.h = std::min(outer.h, at_final + layout->footer_height - outer.y);
        push_frame_clip();
        nk_stroke_rect(out, b, 0, layout->border, panel_get_border_color(style, layout->type));
    }
}

} // namespace lx::gui

using namespace lx::gui;

extern "C" {

// name identifies the window across frames and title is only shown, so a title may change freely.
// Once ctx->current is set, nk_end is needed even when this returns false for a hidden or
// minimized window; otherwise the next begin is refused.
LX_API nk_bool nk_begin_titled(struct nk_context* ctx, const char* name, const char* title,
                               struct nk_rect bounds, nk_flags flags)
{
    if (!ctx || !name || !title || ctx->current)
        return nk_false;
    int name_len = nk_strlen(name);
    // The seed must be the same one nk_window_find uses, or lookups by name would miss the window.
    nk_hash hash = nk_murmur_hash(name, name_len, NK_WINDOW_TITLE);
    struct nk_window* win = window_find(ctx, hash, name);
    /* Only the public flags come from the caller; the window's own state bits
     * persist across frames. */
    flags &= (nk_flags)(NK_WINDOW_PRIVATE - 1);
    if (!win) {
        struct nk_page_element* e = element_create(ctx);
        if (!e)
            return nk_false;
        win = &e->data.win;
        win->flags = flags;
        win->bounds = bounds;
        win->name = hash;
        // Longer names are cut to fit with their terminator, which is why window_find compares
        // only that many characters.
        int n = std::min(name_len, NK_WINDOW_MAX_NAME - 1);
        std::memcpy(win->name_string, name, (size_t)n);
        win->name_string[n] = '\0';
        bool background = (flags & NK_WINDOW_BACKGROUND) != 0;
        // A background window goes to the bottom of the list and does not take focus; any other
        // new window starts on top and active.
        window_insert(ctx, win, !background);
        if (!background)
            ctx->active = win;
    } else {
        win->flags &= ~(nk_flags)(NK_WINDOW_PRIVATE - 1);
        win->flags |= flags;
        // The caller's bounds apply on every frame only if the user can neither move nor resize
        // the window. Otherwise they count at creation alone, or each begin would undo the user's
        // dragging.
        if (!(win->flags & (NK_WINDOW_MOVABLE | NK_WINDOW_SCALABLE)))
            win->bounds = bounds;
    }
    win->seq = ctx->seq;
    // If nothing is active, the first window begun that is not hidden takes over.
    if (!ctx->active && !(win->flags & NK_WINDOW_HIDDEN))
        ctx->active = win;
    command_buffer_init(&win->buffer, &ctx->memory, NK_CLIPPING_ON);
    win->buffer.userdata = ctx->userdata;
    ctx->current = win;
    // A hidden window stays current without a panel. A null layout tells nk_end that there is
    // nothing to finish.
    if (win->flags & NK_WINDOW_HIDDEN) {
        win->layout = nullptr;
        return nk_false;
    }

    // Focus is settled before the read-only test below, so a window raised by a click can use that
    // same click for its widgets.
    window_update_focus(ctx, win);
    // Flags persist between frames, so the read-only bit is worked out afresh each time. Apart
    // from background windows, only the topmost window takes input.
    win->flags &= ~(nk_flags)NK_WINDOW_ROM;
    if ((ctx->end != win && !(win->flags & NK_WINDOW_BACKGROUND)) ||
        (win->flags & NK_WINDOW_NO_INPUT))
        win->flags |= NK_WINDOW_ROM;
    /* A popup still open from the last frame keeps the whole window
     * read-only, widgets drawn before it included. */
    if (win->popup.win && win->popup.active)
        win->flags |= NK_WINDOW_ROM;
    win->popup.buf.active = nk_false;

    struct nk_page_element* e = element_create(ctx);
    // Without storage for a panel the window behaves like a hidden one for this frame: no layout,
    // a false result, and nk_end still closes it.
    if (!e) {
        win->layout = nullptr;
        return nk_false;
    }
    struct nk_panel* layout = &e->data.pan;
    win->layout = layout;
    layout->flags = win->flags;
    layout->bounds = win->bounds;
    // The panel is freed in nk_end, so its offsets point into the window, where the scroll
    // position survives to the next frame.
    layout->offset_x = &win->scrollbar.x;
    layout->offset_y = &win->scrollbar.y;
    layout->buffer = &win->buffer;
    nk_bool ret = panel_begin(ctx, win, layout, title, NK_PANEL_WINDOW);
    /* The title bar's buttons act on the window itself. */
    win->flags = (win->flags & ~(nk_flags)(NK_WINDOW_HIDDEN | NK_WINDOW_MINIMIZED)) |
                 (layout->flags & (NK_WINDOW_HIDDEN | NK_WINDOW_MINIMIZED));
    return ret;
}

// The title doubles as the identity, so two windows with the same title are one window. Use
// nk_begin_titled to tell them apart or to change the title.
LX_API nk_bool nk_begin(struct nk_context* ctx, const char* title, struct nk_rect bounds,
                        nk_flags flags)
{
    return nk_begin_titled(ctx, title, title, bounds, flags);
}

// Closes the current window whether or not its begin returned true, and makes room for the next
// begin. Calling it with no window open does nothing.
LX_API void nk_end(struct nk_context* ctx)
{
    if (!ctx || !ctx->current)
        return;
    struct nk_window* win = ctx->current;
    if (win->layout) {
        /* Groups left open are closed here. */
        while (win->layout->parent) {
            // Panels left open are only released, without panel_end, so their bars and borders are
            // not drawn. The parent is read before its child is freed, and its clip is put back
            // for what follows.
            struct nk_panel* parent = win->layout->parent;
            element_free(ctx, (struct nk_page_element*)win->layout);
            win->layout = parent;
            win->buffer.clip = parent->clip;
        }
        struct nk_panel* layout = win->layout;
        panel_end(ctx, win, layout, nullptr);
        // Drops the window's clip at the end of its commands, so nothing later in this buffer is
        // cut by it.
        nk_push_scissor(&win->buffer, null_rect);
        /* A popup tells its parent how tall its content was this frame. */
        if (win->parent && !(layout->flags & NK_WINDOW_MINIMIZED) &&
            ((int)layout->type & (int)NK_PANEL_SET_POPUP)) {
            // The height runs from the popup's top edge to the end of its content plus the footer.
            // It is kept on the parent because this popup's own panel is freed below.
            float h = layout->at_y + layout->row.height + layout->footer_height - win->bounds.y;
            if (h > 0)
                win->parent->popup.content_height = h;
        }
        // The same property is still active but seq differs from last frame, so the set of
        // properties in the window has changed and the active one may no longer be the one meant.
        // Its state is dropped; otherwise this frame's values become the reference for the next.
        if (win->property.active && win->property.old != win->property.seq &&
            win->property.active == win->property.prev) {
            std::memset(&win->property, 0, sizeof(win->property));
        } else {
            win->property.old = win->property.seq;
            win->property.prev = win->property.active;
            win->property.seq = 0;
        }
        // The text edit state follows the same rule as the property state above.
        if (win->edit.active && win->edit.old != win->edit.seq &&
            win->edit.active == win->edit.prev) {
            std::memset(&win->edit, 0, sizeof(win->edit));
        } else {
            win->edit.old = win->edit.seq;
            win->edit.prev = win->edit.active;
            win->edit.seq = 0;
        }
        win->popup.combo_count = 0;
        // The count is saved before it is cleared, so the next frame can compare with this one.
        win->popup.con_old = win->popup.con_count;
        win->popup.con_count = 0;
        // Freed last, since panel_end and the popup height both read it. Clearing the pointer
        // keeps window_free from releasing it a second time.
        element_free(ctx, (struct nk_page_element*)layout);
        win->layout = nullptr;
    }
    ctx->current = nullptr;
}

LX_API struct nk_window* nk_window_find(const struct nk_context* ctx, const char* name)
{
    if (!ctx || !name)
        return nullptr;
    return window_find(ctx, nk_murmur_hash(name, nk_strlen(name), NK_WINDOW_TITLE), name);
}

// Gives zeros when no window is open. It reads the window and not its panel, so it also works for
// a hidden current window, and the four queries below inherit this.
LX_API struct nk_rect nk_window_get_bounds(const struct nk_context* ctx)
{
    if (!ctx || !ctx->current)
        return nk_rect(0, 0, 0, 0);
    return ctx->current->bounds;
}
LX_API struct nk_vec2 nk_window_get_position(const struct nk_context* ctx)
{
    struct nk_rect r = nk_window_get_bounds(ctx);
    return {r.x, r.y};
}
LX_API struct nk_vec2 nk_window_get_size(const struct nk_context* ctx)
{
    struct nk_rect r = nk_window_get_bounds(ctx);
    return {r.w, r.h};
}
LX_API float nk_window_get_width(const struct nk_context* ctx)
{
    return nk_window_get_bounds(ctx).w;
}
LX_API float nk_window_get_height(const struct nk_context* ctx)
{
    return nk_window_get_bounds(ctx).h;
}
// Null between windows, and also inside a hidden window, which has no panel.
LX_API struct nk_panel* nk_window_get_panel(const struct nk_context* ctx)
{
    return ctx && ctx->current ? ctx->current->layout : nullptr;
}
// This is the panel's clip: the content area without header, footer and scrollbar strip, cut to
// whatever is visible. Minimum, maximum and size below are derived from it.
LX_API struct nk_rect nk_window_get_content_region(const struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    return win ? win->layout->clip : nk_rect(0, 0, 0, 0);
}
LX_API struct nk_vec2 nk_window_get_content_region_min(const struct nk_context* ctx)
{
    struct nk_rect r = nk_window_get_content_region(ctx);
    return {r.x, r.y};
}
// The lower right corner in the same coordinates as the minimum, not a size.
LX_API struct nk_vec2 nk_window_get_content_region_max(const struct nk_context* ctx)
{
    struct nk_rect r = nk_window_get_content_region(ctx);
    return {r.x + r.w, r.y + r.h};
}
LX_API struct nk_vec2 nk_window_get_content_region_size(const struct nk_context* ctx)
{
    struct nk_rect r = nk_window_get_content_region(ctx);
    return {r.w, r.h};
}
LX_API struct nk_command_buffer* nk_window_get_canvas(const struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    return win ? &win->buffer : nullptr;
}
// Either pointer may be null if that offset is not wanted. With no window open, neither is
// written.
LX_API void nk_window_get_scroll(const struct nk_context* ctx, nk_uint* offset_x, nk_uint* offset_y)
{
    if (!ctx || !ctx->current)
        return;
    if (offset_x)
        *offset_x = ctx->current->scrollbar.x;
    if (offset_y)
        *offset_y = ctx->current->scrollbar.y;
}
// Concerns the window being built now and compares it with the active one, so it is false between
// windows.
LX_API nk_bool nk_window_has_focus(const struct nk_context* ctx)
{
    return ctx && ctx->current && ctx->current == ctx->active;
}
LX_API nk_bool nk_window_is_hovered(const struct nk_context* ctx)
{
    if (!ctx || !ctx->current || (ctx->current->flags & NK_WINDOW_HIDDEN))
        return nk_false;
    // Only this window's rectangle is tested, so the answer can be true while another window
    // covers the pointer.
    return nk_input_is_mouse_hovering_rect(&ctx->input, window_hit_rect(ctx, ctx->current));
}
// A name that is not known counts as not collapsed, whereas the closed and hidden queries below
// answer true for it.
LX_API nk_bool nk_window_is_collapsed(const struct nk_context* ctx, const char* name)
{
    struct nk_window* win = nk_window_find(ctx, name);
    return win ? (nk_bool)(win->flags & NK_WINDOW_MINIMIZED) : 0;
}
LX_API nk_bool nk_window_is_closed(const struct nk_context* ctx, const char* name)
{
    struct nk_window* win = nk_window_find(ctx, name);
    return win ? (nk_bool)(win->flags & NK_WINDOW_CLOSED) : 1;
}
LX_API nk_bool nk_window_is_hidden(const struct nk_context* ctx, const char* name)
{
    struct nk_window* win = nk_window_find(ctx, name);
    return win ? (nk_bool)(win->flags & NK_WINDOW_HIDDEN) : 1;
}
LX_API nk_bool nk_window_is_active(const struct nk_context* ctx, const char* name)
{
    struct nk_window* win = nk_window_find(ctx, name);
    return win && win == ctx->active;
}
LX_API nk_bool nk_window_is_any_hovered(const struct nk_context* ctx)
{
    if (!ctx)
        return nk_false;
    for (struct nk_window* w = ctx->begin; w; w = w->next) {
        if (w->flags & NK_WINDOW_HIDDEN)
            continue;
        struct nk_rect r = w->bounds;
        if (w->flags & NK_WINDOW_MINIMIZED)
            r.h = font_height(ctx->style.font) + 2 * ctx->style.window.header.padding.y;
        if (nk_input_is_mouse_hovering_rect(&ctx->input, r))
            return nk_true;
        // A popup can reach beyond the window that owns it, so its rectangle is tested separately.
        if (w->popup.active && w->popup.win &&
            nk_input_is_mouse_hovering_rect(&ctx->input, w->popup.win->bounds))
            return nk_true;
    }
    return nk_false;
}
// True as well while the last widget reports a change with the pointer outside every window, as
// when a drag runs past the edge. This lets a program decide whether the mouse belongs to the
// interface.
LX_API nk_bool nk_item_is_any_active(const struct nk_context* ctx)
{
    if (!ctx)
        return nk_false;
    return nk_window_is_any_hovered(ctx) ||
           (ctx->last_widget_state & NK_WIDGET_STATE_MODIFIED) != 0;
}
LX_API void nk_window_close(struct nk_context* ctx, const char* name)
{
    struct nk_window* win = nk_window_find(ctx, name);
    // The window being built cannot be closed from within, as its panel is still in use.
    if (!win || win == ctx->current)
        return;
    win->flags |= NK_WINDOW_HIDDEN | NK_WINDOW_CLOSED;
}
LX_API void nk_window_collapse(struct nk_context* ctx, const char* name,
                               enum nk_collapse_states state)
{
    /* A setter: a state outside the enum changes nothing. */
    struct nk_window* win = nk_window_find(ctx, name);
    if (!win || !enum_valid(state, 2))
        return;
    if (state == NK_MINIMIZED)
        win->flags |= NK_WINDOW_MINIMIZED;
    else
        win->flags &= ~(nk_flags)NK_WINDOW_MINIMIZED;
}
// A false condition leaves the window as it is; it does not apply the opposite state.
LX_API void nk_window_collapse_if(struct nk_context* ctx, const char* name,
                                  enum nk_collapse_states state, int cond)
{
    if (cond)
        nk_window_collapse(ctx, name, state);
}
// nk_begin_titled reads the flag, so for a window already begun the change shows at its next
// begin.
LX_API void nk_window_show(struct nk_context* ctx, const char* name, enum nk_show_states state)
{
    struct nk_window* win = nk_window_find(ctx, name);
    if (!win || !enum_valid(state, 2))
        return;
    if (state == NK_HIDDEN)
        win->flags |= NK_WINDOW_HIDDEN;
    else
        win->flags &= ~(nk_flags)NK_WINDOW_HIDDEN;
}
LX_API void nk_window_show_if(struct nk_context* ctx, const char* name, enum nk_show_states state,
                              int cond)
{
    if (cond)
        nk_window_show(ctx, name, state);
}

} // extern "C"
