/* nk_edit.cpp - edit fields and boxes (nk_edit_*): focus, keys, mouse, typed
 * text and the clipboard hooks turned into editor calls; scrolling to the
 * caret; drawing text, selection and caret.
 *
 * One edit per window is active. The string forms keep their caret and
 * selection in the window's edit state and rebuild the editor every frame, so
 * only caller-owned editors (nk_edit_buffer) keep an undo history.
 */
#include <algorithm>

#include "gui/nk_edit_internal.hpp"

using namespace lx::gui;

namespace {

// Runs an edit field for one frame: do_edit settles focus, turns input into editor calls, scrolls
// and then draws, so a frame shows its own input. nk_edit_buffer wraps it with layout and window
// focus, which is held as the number of the focused field. nk_edit_string lays the context's
// shared editor over the caller's bytes, restores caret and selection from the window before that
// call and saves them after it. The zero-terminated form adds measuring and termination.
constexpr int tab_spaces = 4;

/* Draws the characters [from, to) of the text at x, using `bg` behind them. */
float draw_span(struct nk_command_buffer* out, const struct nk_text_edit* e, int from, int to,
                float x, float y, float h, const struct nk_user_font* font, struct nk_color bg,
                struct nk_color fg, bool fill_bg)
{
    if (to <= from)
        return 0;
    const char* a = nk_str_at_const(&e->string, from, nullptr, nullptr);
    const char* end = nk_str_get_const(&e->string) + nk_str_len_char(&e->string);
    // Positions count characters while a and b are byte addresses. There is no character at the
    // end of the text to look up, so a span reaching it uses the end address.
    const char* b = to >= e->string.len ? end : nk_str_at_const(&e->string, to, nullptr, nullptr);
    if (!a || !b)
        return 0;
    float w = text_width(font, a, (int)(b - a));
    if (fill_bg)
        nk_fill_rect(out, rect_make(x, y, w, h), 0, bg);
    nk_draw_text(out, rect_make(x, y, w, h), a, (int)(b - a), font, bg, fg);
    return w;
}

void edit_keys(struct nk_text_edit* edit, nk_flags flags, struct nk_input* in,
               const edit_metrics& m, nk_flags* ret, bool* follow)
{
    bool shift = nk_input_is_key_down(in, NK_KEY_SHIFT);
    unsigned char old_mode = edit->mode;
    for (int k = 0; k < NK_KEY_MAX; ++k) {
        // These keys are left to the code below, since what they do depends on the edit flags or
        // the clipboard hooks.
        if (k == NK_KEY_ENTER || k == NK_KEY_TAB || k == NK_KEY_COPY || k == NK_KEY_CUT ||
            k == NK_KEY_PASTE)
            continue;
        if (nk_input_is_key_pressed(in, (enum nk_keys)k)) {
            textedit_key(edit, (enum nk_keys)k, shift, m);
            *follow = true;
        }
    }
    /* A mode switch this frame swallows the text typed with it. */
    if (old_mode != edit->mode)
        in->keyboard.text_len = 0;
    if (in->keyboard.text_len > 0) {
        nk_textedit_text(edit, in->keyboard.text, in->keyboard.text_len);
        *follow = true;
    }
    if (nk_input_is_key_pressed(in, NK_KEY_ENTER)) {
        // Tested before NK_EDIT_SIG_ENTER: with both flags set, Shift+Enter breaks the line and a
        // plain Enter commits.
        if ((flags & NK_EDIT_CTRL_ENTER_NEWLINE) && shift)
            nk_textedit_text(edit, "\n", 1);
        else if (flags & NK_EDIT_SIG_ENTER)
            *ret |= NK_EDIT_COMMITED;
        else
            nk_textedit_text(edit, "\n", 1);
        *follow = true;
    }
    bool copy = nk_input_is_key_pressed(in, NK_KEY_COPY);
    bool cut = nk_input_is_key_pressed(in, NK_KEY_CUT);
    if ((copy || cut) && (flags & NK_EDIT_CLIPBOARD)) {
        int b = std::min(edit->select_start, edit->select_end);
        int e = std::max(edit->select_start, edit->select_end);
        if (b != e && edit->clip.copy) {
            const char* text = nk_str_at_const(&edit->string, b, nullptr, nullptr);
            if (text)
                edit->clip.copy(edit->clip.userdata, text, e - b);
        }
        // The text goes to the clipboard first, while it still exists. In a read-only field a cut
        // therefore only copies.
        if (cut && !(flags & NK_EDIT_READ_ONLY)) {
            nk_textedit_cut(edit);
            *follow = true;
        }
    }
    if (nk_input_is_key_pressed(in, NK_KEY_PASTE) && (flags & NK_EDIT_CLIPBOARD) &&
        edit->clip.paste) {
        edit->clip.paste(edit->clip.userdata, edit);
        *follow = true;
    }
    if (nk_input_is_key_pressed(in, NK_KEY_TAB) && (flags & NK_EDIT_ALLOW_TAB)) {
        // tab_spaces is the byte count read from the literal, so the two must change together.
        nk_textedit_text(edit, "    ", tab_spaces);
        *follow = true;
    }
}

} // namespace

namespace lx::gui {

// The edit's active flag comes in from the caller and may change here; the returned flags report
// the change. With a null `in` the focus stays as it was and no input is handled. The clip of
// `out` is put back before returning.
nk_flags do_edit(nk_flags* state, struct nk_command_buffer* out, struct nk_rect bounds,
                 nk_flags flags, nk_plugin_filter filter, struct nk_text_edit* edit,
                 const struct nk_style_edit* style, struct nk_input* in,
                 const struct nk_user_font* font)
{
    bool multi = (flags & NK_EDIT_MULTILINE) != 0;
    struct nk_rect area =
        rect_pad(bounds, {style->padding.x + style->border, style->padding.y + style->border});
    if (multi)
        area.w = std::max(0.0f, area.w - style->scrollbar_size.x);
    float fh = font_height(font);
    // A single-line field is one row as high as the area, which centres the text: an area 30 high
    // with a font 14 high puts it 8 down.
    edit_metrics m = {font, multi ? fh + style->row_padding : area.h};
    edit->single_line = (unsigned char)!multi;

    bool prev = edit->active != 0;
    // Only the frame of a press moves focus. The whole bounds count, so a press on the padding or
    // scrollbar activates too, and a press elsewhere deactivates.
    if (in && in->mouse.buttons[NK_BUTTON_LEFT].clicked && in->mouse.buttons[NK_BUTTON_LEFT].down)
        edit->active = (unsigned char)rect_inside(in->mouse.pos.x, in->mouse.pos.y, bounds);
    bool activated = !prev && edit->active;
    if (activated) {
        struct nk_vec2 keep = edit->scrollbar;
        textedit_clear_state(edit, multi ? NK_TEXT_EDIT_MULTI_LINE : NK_TEXT_EDIT_SINGLE_LINE,
                             filter);
        edit->scrollbar = keep;
        if (flags & NK_EDIT_AUTO_SELECT)
            nk_textedit_select_all(edit);
        // Input is dropped for the rest of this frame, as the press that gave focus would
        // otherwise move the caret away from the end.
        if (flags & NK_EDIT_GOTO_END_ON_ACTIVATE) {
            edit->cursor = edit->string.len;
            in = nullptr;
        }
    } else if (!edit->active) {
        edit->mode = NK_TEXT_EDIT_MODE_VIEW;
    }
    // Read-only is tested first, so it wins over always-insert.
    if (flags & NK_EDIT_READ_ONLY)
        edit->mode = NK_TEXT_EDIT_MODE_VIEW;
    else if (flags & NK_EDIT_ALWAYS_INSERT_MODE)
        edit->mode = NK_TEXT_EDIT_MODE_INSERT;
    edit->filter = filter;

    nk_flags ret = edit->active ? NK_EDIT_ACTIVE : NK_EDIT_INACTIVE;
    if (prev != (edit->active != 0))
        ret |= edit->active ? NK_EDIT_ACTIVATED : NK_EDIT_DEACTIVATED;

    bool follow = false;
    if (edit->active && in) {
        // From screen to text coordinates: the mouse at 130, the area at 100 and a scroll of 50
        // give 80.
        float mx = in->mouse.pos.x - area.x + edit->scrollbar.x;
        float my = in->mouse.pos.y - area.y + edit->scrollbar.y;
        const struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
        bool over = nk_input_is_mouse_hovering_rect(in, area);
        /* the press that selected everything on activation keeps it so */
        bool keep_selection = activated && (flags & NK_EDIT_AUTO_SELECT);
        if (over && left->down && left->clicked && !keep_selection) {
            textedit_click(edit, mx, my, m);
            follow = true;
        } else if (left->down && (in->mouse.delta.x != 0 || in->mouse.delta.y != 0) &&
                   nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, area, nk_true)) {
            // The press has to have begun in the area, but the pointer may have left it since, so
            // a selection can be dragged past the edge.
            textedit_drag(edit, mx, my, m);
            follow = true;
        } else if (over && nk_input_is_mouse_pressed(in, NK_BUTTON_RIGHT)) {
            // Works from the caret, not the pointer: the first key moves it a word left, the
            // second extends a selection to the right as if shift were held.
            textedit_key(edit, NK_KEY_TEXT_WORD_LEFT, false, m);
            textedit_key(edit, NK_KEY_TEXT_WORD_RIGHT, true, m);
            follow = true;
        }
        edit_keys(edit, flags, in, m, &ret, &follow);
    }

    /* caret place and scrolling */
    float caret_x = 0;
    int caret_row = 0;
    textedit_locate(edit, edit->cursor, m, &caret_x, &caret_row);
    if (edit->active) {
        if (flags & NK_EDIT_NO_HORIZONTAL_SCROLL) {
            edit->scrollbar.x = 0;
        } else {
            // Scrolls a quarter of the width past the caret, so typing at the edge does not scroll
            // at every character. With a width of 100, no scroll yet and the caret at 120, the
            // scroll becomes 120 - 100 + 25 = 45 and the caret shows at 75. Truncation keeps it a
            // whole number, the form in which nk_edit_string saves it.
            float step = area.w * 0.25f;
            if (caret_x < edit->scrollbar.x)
                edit->scrollbar.x = std::trunc(std::max(0.0f, caret_x - step));
            else if (caret_x >= edit->scrollbar.x + area.w)
                edit->scrollbar.x = std::trunc(std::max(0.0f, caret_x - area.w + step));
        }
        if (multi) {
            float caret_y = (float)caret_row * m.row_height;
            if (caret_y < edit->scrollbar.y)
                edit->scrollbar.y = caret_y;
            else if (caret_y + m.row_height > edit->scrollbar.y + area.h)
                edit->scrollbar.y += m.row_height;
        }
    }
    // There is one row more than there are line breaks, so a text ending in a line break has an
    // empty last row.
    int rows = 1;
    if (multi)
        for (int i = 0; i < edit->string.len; ++i)
            rows += nk_str_rune_at(&edit->string, i) == '\n';
    float total_h = (float)rows * m.row_height;
    if (multi) {
        /* the box's own scrollbar takes the wheel while the box is hovered */
        if (in && nk_input_is_mouse_hovering_rect(in, bounds) && in->mouse.scroll_delta.y != 0 &&
            std::isfinite(in->mouse.scroll_delta.y)) {
            edit->scrollbar.y -= in->mouse.scroll_delta.y * m.row_height;
            in->mouse.scroll_delta.y = 0;
        }
        // Runs even without wheel input because the text may have become shorter. With 200 of text
        // in an area of 80 the limit is 120; text that fits gives 0.
        edit->scrollbar.y = std::clamp(edit->scrollbar.y, 0.0f, std::max(0.0f, total_h - area.h));
    }

    /* state and background */
    *state = NK_WIDGET_STATE_INACTIVE;
    if (edit->active)
        *state = NK_WIDGET_STATE_ACTIVE;
    else if (in && nk_input_is_mouse_hovering_rect(in, bounds))
        *state = NK_WIDGET_STATE_HOVERED;
    const struct nk_style_item* bg = (*state & NK_WIDGET_STATE_ACTIVED) ? &style->active
                                     : (*state & NK_WIDGET_STATE_HOVER) ? &style->hover
                                                                        : &style->normal;
    float f = style->color_factor;
    fill_style_item(out, bounds, bg, style->rounding, f);
    nk_stroke_rect(out, bounds, style->rounding, style->border,
                   color_factor(style->border_color, f));
    struct nk_color bg_color =
        bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : nk_rgba(0, 0, 0, 0);
    struct nk_color text_color =
        color_factor(edit->active                       ? style->text_active
                     : (*state & NK_WIDGET_STATE_HOVER) ? style->text_hover
                                                        : style->text_normal,
                     f);
    bool hovered = (*state & NK_WIDGET_STATE_HOVER) != 0;
    struct nk_color sel_bg =
        color_factor(hovered ? style->selected_hover : style->selected_normal, f);
    struct nk_color sel_fg =
        color_factor(hovered ? style->selected_text_hover : style->selected_text_normal, f);

    // Must be put back below, or everything drawn later in this window would stay clipped to this
    // field.
    struct nk_rect old_clip = out->clip;
    nk_push_scissor(out, rect_intersect(area, old_clip));

    /* rows: only those inside the area are drawn */
    int sel_a = std::min(edit->select_start, edit->select_end);
    int sel_b = std::max(edit->select_start, edit->select_end);
    int n = edit->string.len;
    int first = 0;
    // Goes through all rows, as the start of one is known only from the end of the one before.
    // first does not pass n inside the loop, since rows is one more than the line breaks.
    for (int row = 0; row < rows; ++row) {
        int end = first;
        if (multi)
            while (end < n && nk_str_rune_at(&edit->string, end) != '\n')
                ++end;
        else
            end = n;
        float row_y = area.y + (float)row * m.row_height - edit->scrollbar.y;
        if (row_y + m.row_height >= area.y && row_y <= area.y + area.h) {
            float y = row_y + (m.row_height - fh) / 2;
            float x = area.x - edit->scrollbar.x;
            // Cuts the selection down to this row. For a selection of 3 to 12, the row 5 to 9 is
            // fully selected and the row 10 to 15 up to 12; for the row 20 to 25 both ends become
            // 20, so the first two spans are empty and return 0.
            int a = std::clamp(sel_a, first, end), b = std::clamp(sel_b, first, end);
            if (!edit->active || sel_a == sel_b) {
                draw_span(out, edit, first, end, x, y, fh, font, bg_color, text_color, false);
            } else {
                x += draw_span(out, edit, first, a, x, y, fh, font, bg_color, text_color, false);
                x += draw_span(out, edit, a, b, x, y, fh, font, sel_bg, sel_fg, true);
                draw_span(out, edit, b, end, x, y, fh, font, bg_color, text_color, false);
            }
        }
        first = end + 1;
    }

    /* caret: a bar at a line end, else a block over the next character */
    if (edit->active && sel_a == sel_b && !(flags & NK_EDIT_NO_CURSOR)) {
        float x = area.x + caret_x - edit->scrollbar.x;
        float row_y = area.y + (float)caret_row * m.row_height - edit->scrollbar.y;
        float y = row_y + (m.row_height - fh) / 2;
        nk_rune next = nk_str_rune_at(&edit->string, edit->cursor);
        struct nk_color caret =
            color_factor(hovered ? style->cursor_hover : style->cursor_normal, f);
        if (edit->cursor >= n || next == '\n') {
            nk_fill_rect(out, rect_make(x, y, style->cursor_size, fh), 0, caret);
        } else {
            struct nk_color caret_text =
                color_factor(hovered ? style->cursor_text_hover : style->cursor_text_normal, f);
            draw_span(out, edit, edit->cursor, edit->cursor + 1, x, y, fh, font, caret, caret_text,
                      true);
        }
    }
    nk_push_scissor(out, old_clip);

    // Comes after the old clip is back, because the bar lies outside the text area. It only shows
    // the position: with an area of 100, 400 of text and a scroll of 100, the thumb is 25 high and
    // starts 25 down.
    if (multi && style->scrollbar_size.x > 0 && total_h > area.h && area.h > 0) {
        struct nk_rect track = {area.x + area.w + style->padding.x, area.y, style->scrollbar_size.x,
                                area.h};
        struct nk_rect cursor = track;
        cursor.h = track.h * area.h / total_h;
        cursor.y = track.y + track.h * edit->scrollbar.y / total_h;
        const struct nk_style_scrollbar* sb = &style->scrollbar;
        fill_style_item(out, track, &sb->normal, sb->rounding, sb->color_factor);
        fill_style_item(out, cursor, &sb->cursor_normal, sb->rounding_cursor, sb->color_factor);
    }
    return ret;
}

} // namespace lx::gui

extern "C" {

LX_API nk_flags nk_edit_buffer(struct nk_context* ctx, nk_flags flags, struct nk_text_edit* edit,
                               nk_plugin_filter filter)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !edit)
        return 0;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return 0;
    /* A press outside must still reach an edit to take its focus away, so a
     * slot the mouse is not over gets input; a read-only panel gets none. */
    struct nk_input* in =
        (ws == NK_WIDGET_DISABLED || (win->layout->flags & NK_WINDOW_ROM)) ? nullptr : &ctx->input;
    // The field takes the next number from the window; focus belongs to a number, not to an
    // editor, so it follows the order of calls.
    nk_hash hash = win->edit.seq++;
    if (win->edit.active && hash == win->edit.name) {
        if (flags & NK_EDIT_NO_CURSOR)
            edit->cursor = edit->string.len;
        if (!(flags & NK_EDIT_SELECTABLE))
            edit->select_start = edit->select_end = edit->cursor;
        if (flags & NK_EDIT_CLIPBOARD)
            edit->clip = ctx->clip;
        edit->active = 1;
    } else {
        edit->active = 0;
    }
    bool prev = edit->active != 0;
    nk_flags ret =
        do_edit(&ctx->last_widget_state, &win->buffer, bounds, flags,
                filter ? filter : nk_filter_default, edit, &ctx->style.edit, in, ctx->style.font);
    if (ctx->last_widget_state & NK_WIDGET_STATE_HOVER)
        ctx->style.cursor_active = ctx->style.cursors[NK_CURSOR_TEXT];
    // Storing the new number takes focus from the earlier owner without touching it. If that owner
    // comes later in the same frame it no longer matches, enters with prev false and so cannot
    // clear the new focus.
    if (edit->active && !prev) {
        win->edit.active = nk_true;
        win->edit.name = hash;
    } else if (prev && !edit->active) {
        win->edit.active = nk_false;
    }
    return ret;
}

LX_API nk_flags nk_edit_string(struct nk_context* ctx, nk_flags flags, char* memory, int* len,
                               int max, nk_plugin_filter filter)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !memory || !len || max <= 0)
        return 0;
    *len = std::clamp(*len, 0, max - 1);
    struct nk_text_edit* edit = &ctx->text_edit;
    // Read without advancing: nk_edit_buffer takes this same number below, so both look at the
    // same field.
    nk_hash hash = win->edit.seq;
    textedit_clear_state(
        edit, (flags & NK_EDIT_MULTILINE) ? NK_TEXT_EDIT_MULTI_LINE : NK_TEXT_EDIT_SINGLE_LINE,
        filter);
    if (win->edit.active && hash == win->edit.name) {
        edit->cursor = win->edit.cursor;
        edit->select_start = win->edit.sel_start;
        edit->select_end = win->edit.sel_end;
        edit->mode = win->edit.mode;
        edit->scrollbar = {(float)win->edit.scrollbar.x, (float)win->edit.scrollbar.y};
    }
    /* One byte of the caller's buffer stays free for a terminator. */
    nk_str_init_fixed(&edit->string, memory, (nk_size)(max - 1));
    // allocated counts bytes and len counts characters: a two-byte character adds 2 to the first
    // and 1 to the second.
    edit->string.buffer.allocated = (nk_size)*len;
    edit->string.len = nk_utf_len(memory, *len);
    nk_flags ret = nk_edit_buffer(ctx, flags, edit, filter);
    *len = (int)edit->string.buffer.allocated;
    if (edit->active) {
        win->edit.cursor = edit->cursor;
        win->edit.sel_start = edit->select_start;
        win->edit.sel_end = edit->select_end;
        win->edit.mode = edit->mode;
        win->edit.scrollbar.x = float_to_int<nk_uint>(edit->scrollbar.x);
        win->edit.scrollbar.y = float_to_int<nk_uint>(edit->scrollbar.y);
    }
    // Forgets the caller's memory, which may be gone when the shared editor is used next.
    std::memset(&edit->string, 0, sizeof(edit->string));
    return ret;
}

LX_API nk_flags nk_edit_string_zero_terminated(struct nk_context* ctx, nk_flags flags, char* buffer,
                                               int max, nk_plugin_filter filter)
{
    if (!ctx || !buffer || max <= 0)
        return 0;
    // Bounded by max, so an unterminated buffer is not read past its end. With max 8 and 8 bytes
    // filled, len becomes 7 and the last byte gives way to the terminator.
    int len = (int)strnlen(buffer, (size_t)max);
    len = std::min(len, max - 1);
    nk_flags ret = nk_edit_string(ctx, flags, buffer, &len, max, filter);
    buffer[std::clamp(len, 0, max - 1)] = '\0';
    return ret;
}

LX_API void nk_edit_focus(struct nk_context* ctx, nk_flags flags)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    win->edit.active = nk_true;
    // Names the number the next field will take, so this must be called right before that field.
    // Since nk_edit_buffer then finds it focused already, NK_EDIT_ACTIVATED is not reported.
    win->edit.name = win->edit.seq;
    if (flags & NK_EDIT_ALWAYS_INSERT_MODE)
        win->edit.mode = NK_TEXT_EDIT_MODE_INSERT;
}

LX_API void nk_edit_unfocus(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    // Clearing the flag is enough to take focus away at the field's next call; as that call starts
    // out inactive, it does not report NK_EDIT_DEACTIVATED.
    win->edit.active = nk_false;
    win->edit.name = 0;
}

} // extern "C"
