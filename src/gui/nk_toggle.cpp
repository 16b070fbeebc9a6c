/* nk_toggle.cpp - checkboxes, options and radio buttons (nk_check*,
 * nk_checkbox*, nk_option*, nk_radio*). A press anywhere on the widget flips
 * the value.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Runs checkboxes and round options as one widget: a square or circular mark with a label, flipped
// by a press. The public functions fill in defaults and lead either to toggle_run, which takes the
// value and returns the new one, or to toggle_update, which works on the caller's variable and
// reports a flip. Both end in do_toggle, which handles input before it draws, so a new value shows
// at once. Nothing here ties options into a group: pressing an active one turns it off, and
// keeping just one active is up to the caller.
enum class toggle_kind { check, option };

/* Draws and runs one toggle; returns whether *active changed. */
bool do_toggle(nk_flags* state, struct nk_command_buffer* out, struct nk_rect r, nk_bool* active,
               const char* str, int len, toggle_kind kind, const struct nk_style_toggle* style,
               const struct nk_input* in, const struct nk_user_font* font, nk_flags widget_align,
               nk_flags text_align)
{
    float fh = font_height(font);
    // Grows bounds that are too small for a mark of one font height plus padding, so the widget
    // can reach beyond the space the layout gave it.
    r.w = std::max(r.w, fh + 2 * style->padding.x);
    r.h = std::max(r.h, fh + 2 * style->padding.y);
    // The area that takes presses extends past the drawn widget by touch_padding on each side.
    struct nk_rect touch = {r.x - style->touch_padding.x, r.y - style->touch_padding.y,
                            r.w + 2 * style->touch_padding.x, r.h + 2 * style->touch_padding.y};
    nk_bool was = *active;
    // Has to run before the drawing code, which picks its colours from *state and shows the mark
    // from *active.
    if (button_behavior(state, touch, in, NK_BUTTON_DEFAULT))
        *active = !*active;

    // The mark is a square of one font height, centred vertically: with r.y 0, r.h 30 and a font
    // height of 14 it starts at y 8. The label shares its y and height.
    struct nk_rect sel = {r.x, r.y + r.h / 2.0f - fh / 2.0f, fh, fh};
    struct nk_rect label = {0, sel.y, 0, fh};
    // Right alignment is tested first and wins if both bits are set; other alignment bits have no
    // effect here. With r.x 0, r.w 100, font height 14 and spacing 4, the mark goes to x 86 and
    // the label gets x 0 and width 78.
    if (widget_align & NK_WIDGET_ALIGN_RIGHT) {
        sel.x = r.x + r.w - fh;
        label.x = r.x;
        label.w = std::max(0.0f, r.w - fh - 2 * style->spacing);
    } else {
        if (widget_align & NK_WIDGET_ALIGN_CENTERED)
            sel.x = r.x + r.w / 2.0f - fh / 2.0f;
        // With the same numbers a left mark puts the label at x 18 with width 82, and a centred
        // mark at x 43 puts it at 61 with width 39. The max keeps the width from going negative
        // when the mark and spacing use up the row.
        label.x = sel.x + sel.w + style->spacing;
        label.w = std::max(r.x + r.w, label.x) - label.x;
    }
    // Padding and border are both taken off, so the inner mark keeps clear of the frame.
    struct nk_rect cursor =
        rect_pad(sel, {style->padding.x + style->border, style->padding.y + style->border});

    float f = style->color_factor;
    // The background reacts to hover and to being held, while the inner mark below changes on
    // hover only. For the text, hover wins over the active colour.
    bool hot = (*state & (NK_WIDGET_STATE_HOVER | NK_WIDGET_STATE_ACTIVED)) != 0;
    const struct nk_style_item* bg = hot ? &style->hover : &style->normal;
    const struct nk_style_item* cur =
        (*state & NK_WIDGET_STATE_HOVER) ? &style->cursor_hover : &style->cursor_normal;
    struct nk_color text = (*state & NK_WIDGET_STATE_HOVER)     ? style->text_hover
                           : (*state & NK_WIDGET_STATE_ACTIVED) ? style->text_active
                                                                : style->text_normal;
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    // The frame is no outline: the full shape is filled in the border colour and the background is
    // laid over it, leaving a rim. The order of the two fills matters.
    struct nk_rect inner = rect_shrink(sel, style->border);
    if (kind == toggle_kind::check) {
        nk_fill_rect(out, sel, 0, color_factor(style->border_color, f));
        fill_style_item(out, inner, bg, 0, f);
        if (*active)
            fill_style_item(out, cursor, cur, 0, f);
    } else {
        nk_fill_circle(out, sel, color_factor(style->border_color, f));
        // Circles read just the colour of a style item, while the checkbox branch hands the whole
        // item to fill_style_item.
        nk_fill_circle(out, inner, color_factor(bg->data.color, f));
        if (*active)
            nk_fill_circle(out, cursor, color_factor(cur->data.color, f));
    }
    struct text_style t = {{0, 0}, style->text_background, color_factor(text, f)};
    widget_text(out, label, str, len, &t, text_align, font);
    if (style->draw_end)
        style->draw_end(out, style->userdata);
    return *active != was;
}

nk_bool toggle_run(struct nk_context* ctx, const char* str, int len, nk_bool active,
                   toggle_kind kind, nk_flags widget_align, nk_flags text_align)
{
    struct nk_window* win = current_window(ctx);
    // Without a window, or when the layout reports the widget as invalid, the value goes back
    // unchanged, so callers see no flip.
    if (!win)
        return active;
    struct nk_rect bounds;
    enum nk_widget_layout_states state = nk_widget(&bounds, ctx);
    if (state == NK_WIDGET_INVALID)
        return active;
    const struct nk_input* in = widget_input(ctx, win, state);
    const struct nk_style_toggle* style =
        kind == toggle_kind::check ? &ctx->style.checkbox : &ctx->style.option;
    // The return value isn't needed, because `active` is a local copy that do_toggle flips in
    // place. The widget's state lands in ctx->last_widget_state.
    do_toggle(&ctx->last_widget_state, &win->buffer, bounds, &active, str, len, kind, style, in,
              ctx->style.font, widget_align, text_align);
    return active;
}

/* The pointer forms: runs the toggle on *active and reports whether it flipped. */
nk_bool toggle_update(struct nk_context* ctx, const char* str, int len, nk_bool* active,
                      toggle_kind kind, nk_flags widget_align, nk_flags text_align)
{
    // A null pointer returns before nk_widget is reached, so nothing is drawn and no layout slot
    // is used.
    if (!active)
        return nk_false;
    nk_bool old = *active;
    *active = toggle_run(ctx, str, len, old, kind, widget_align, text_align);
    return old != *active;
}

} // namespace

extern "C" {

// The value form: the caller must store the result, or a press has no lasting effect.
LX_API nk_bool nk_check_text_align(struct nk_context* ctx, const char* text, int len,
                                   nk_bool active, nk_flags widget_alignment,
                                   nk_flags text_alignment)
{
    return toggle_run(ctx, text, len, active, toggle_kind::check, widget_alignment, text_alignment);
}
LX_API nk_bool nk_check_text(struct nk_context* ctx, const char* text, int len, nk_bool active)
{
    return nk_check_text_align(ctx, text, len, active, NK_WIDGET_LEFT, NK_TEXT_LEFT);
}
// The length comes from nk_strlen, so a label must end in a zero byte; the text forms take an
// explicit length instead.
LX_API nk_bool nk_check_label(struct nk_context* ctx, const char* label, nk_bool active)
{
    return nk_check_text(ctx, label, nk_strlen(label), active);
}
// Counts as checked only when all bits of `value` are set. With flags 4 and value 3 it shows
// unchecked; a press returns 7, and another press on that returns 4.
LX_API unsigned nk_check_flags_text(struct nk_context* ctx, const char* text, int len,
                                    unsigned int flags, unsigned int value)
{
    nk_bool old = (flags & value) == value;
    if (nk_check_text(ctx, text, len, old))
        flags |= value;
    else
        flags &= ~value;
    return flags;
}
LX_API unsigned nk_check_flags_label(struct nk_context* ctx, const char* label, unsigned int flags,
                                     unsigned int value)
{
    return nk_check_flags_text(ctx, label, nk_strlen(label), flags, value);
}
LX_API nk_bool nk_checkbox_text_align(struct nk_context* ctx, const char* text, int len,
                                      nk_bool* active, nk_flags widget_alignment,
                                      nk_flags text_alignment)
{
    return toggle_update(ctx, text, len, active, toggle_kind::check, widget_alignment,
                         text_alignment);
}
LX_API nk_bool nk_checkbox_text(struct nk_context* ctx, const char* text, int len, nk_bool* active)
{
    return nk_checkbox_text_align(ctx, text, len, active, NK_WIDGET_LEFT, NK_TEXT_LEFT);
}
LX_API nk_bool nk_checkbox_label(struct nk_context* ctx, const char* label, nk_bool* active)
{
    return nk_checkbox_text(ctx, label, nk_strlen(label), active);
}
LX_API nk_bool nk_checkbox_label_align(struct nk_context* ctx, const char* label, nk_bool* active,
                                       nk_flags widget_alignment, nk_flags text_alignment)
{
    return nk_checkbox_text_align(ctx, label, nk_strlen(label), active, widget_alignment,
                                  text_alignment);
}
LX_API nk_bool nk_checkbox_flags_text(struct nk_context* ctx, const char* text, int len,
                                      unsigned int* flags, unsigned int value)
{
    // *flags is written only on a press, so a partly set mask stays as it is until then: flags 5
    // with value 3 shows unchecked, and a press makes it 7. The next press clears both bits and
    // leaves 4.
    if (!flags)
        return nk_false;
    nk_bool active = (*flags & value) == value;
    if (!nk_checkbox_text(ctx, text, len, &active))
        return nk_false;
    if (active)
        *flags |= value;
    else
        *flags &= ~value;
    return nk_true;
}
LX_API nk_bool nk_checkbox_flags_label(struct nk_context* ctx, const char* label,
                                       unsigned int* flags, unsigned int value)
{
    return nk_checkbox_flags_text(ctx, label, nk_strlen(label), flags, value);
}

// Returns the flipped value on a press, so an active option that is pressed gives false. A caller
// choosing among several has to decide whether that clears the choice.
LX_API nk_bool nk_option_text_align(struct nk_context* ctx, const char* text, int len,
                                    nk_bool is_active, nk_flags widget_alignment,
                                    nk_flags text_alignment)
{
    return toggle_run(ctx, text, len, is_active, toggle_kind::option, widget_alignment,
                      text_alignment);
}
LX_API nk_bool nk_option_text(struct nk_context* ctx, const char* text, int len, nk_bool active)
{
    return nk_option_text_align(ctx, text, len, active, NK_WIDGET_LEFT, NK_TEXT_LEFT);
}
LX_API nk_bool nk_option_label(struct nk_context* ctx, const char* label, nk_bool active)
{
    return nk_option_text(ctx, label, nk_strlen(label), active);
}
LX_API nk_bool nk_option_label_align(struct nk_context* ctx, const char* label, nk_bool active,
                                     nk_flags widget_alignment, nk_flags text_alignment)
{
    return nk_option_text_align(ctx, label, nk_strlen(label), active, widget_alignment,
                                text_alignment);
}
// The pointer form of an option: it flips *active and returns true on a press in either direction,
// so a true result doesn't mean the button is now on. Other buttons of the same group are not
// touched.
LX_API nk_bool nk_radio_text_align(struct nk_context* ctx, const char* text, int len,
                                   nk_bool* active, nk_flags widget_alignment,
                                   nk_flags text_alignment)
{
    return toggle_update(ctx, text, len, active, toggle_kind::option, widget_alignment,
                         text_alignment);
}
LX_API nk_bool nk_radio_text(struct nk_context* ctx, const char* text, int len, nk_bool* active)
{
    return nk_radio_text_align(ctx, text, len, active, NK_WIDGET_LEFT, NK_TEXT_LEFT);
}
LX_API nk_bool nk_radio_label(struct nk_context* ctx, const char* label, nk_bool* active)
{
    return nk_radio_text(ctx, label, nk_strlen(label), active);
}
LX_API nk_bool nk_radio_label_align(struct nk_context* ctx, const char* label, nk_bool* active,
                                    nk_flags widget_alignment, nk_flags text_alignment)
{
    return nk_radio_text_align(ctx, label, nk_strlen(label), active, widget_alignment,
                               text_alignment);
}

} // extern "C"
