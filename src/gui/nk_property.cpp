/* nk_property.cpp - property fields ("< name value >"): drag on the label,
 * arrow steps, and typed values committed on Enter or a press outside.
 *
 * One property per window is hot. When another property takes over while the
 * hot one is being edited, its typed text is kept as pending and committed
 * the next time that property is drawn, so a click from one field into the
 * next never loses what was typed.
 */
#include <algorithm>
#include <cstdio>

#include "gui/nk_edit_internal.hpp"

using namespace lx::gui;

namespace {

// The stages of the hot property, kept as plain ints in the window's property record, where 0
// means at rest. A press on the value leads from default to edit, a press on the label or the gap
// beside it to drag, and both return to default. The pending field holds one of these values too,
// and just property_edit there leads to a commit.
enum property_state { property_default = 0, property_edit = 1, property_drag = 2 };
// Selects the union member that is live in all four fields of a property_value.
enum class property_kind { i, f, d };
// Names without a leading '#' hash with this fixed seed, so two fields with the same plain name in
// one window share a hash and thus the hot state.
constexpr nk_hash property_plain_seed = 42;
/* The hot property keeps the window's edit state active (for text input)
 * under a name no edit field's counter reaches. */
constexpr nk_hash property_edit_owner = 0xffffffffu;
// Digits are cut off, not rounded: 3.149 is shown as "3.14".
constexpr int float_cut_digits = 2;
// The digit expansion stops once the integer digits are out and the remainder is no larger than
// this.
constexpr double float_precision = 0.00000000000001;
// Size of the number buffers, terminating zero included. It also bounds the digit loop in
// double_text.
constexpr int number_text_max = NK_MAX_NUMBER_BUFFER;

// One number of any kind together with its limits and step, so that a single property_run serves
// int, float and double. Reading a member other than the one named by kind is invalid. The make_
// functions below keep min no larger than max.
struct property_value {
    property_kind kind;
    union {
        int i;
        float f;
        double d;
    } value, min, max, step;
};

/* Cuts a number's text `digits` characters after the point. */
void float_cut(char* s, int digits)
{
    char* dot = std::strchr(s, '.');
    // Text with too few digits stays as it is. For "3.14159" and 2 digits the zero goes to dot[3],
    // which leaves "3.14".
    if (dot && (int)std::strlen(dot + 1) > digits)
        dot[digits + 1] = '\0';
}

/* The toolkit's own number text: digits expanded one by one (each floored),
 * exponent form for very large or small magnitudes. The digit count is
 * bounded, so magnitudes near 2^31 and beyond terminate like any other. */
void double_text(char* out, int cap, double n)
{
    // Infinity and NaN must leave here, since the logarithm below could not be turned into an int.
    if (!std::isfinite(n)) {
        std::snprintf(out, (size_t)cap, "%s", std::isnan(n) ? "nan" : (n < 0 ? "-inf" : "inf"));
        return;
    }
    // Zero has no finite logarithm, so it is written directly.
    if (n == 0) {
        std::snprintf(out, (size_t)cap, "0");
        return;
    }
    int at = 0;
    // Characters beyond cap - 1 are dropped, which keeps room for the terminating zero.
    auto put = [&](char c) {
        if (at < cap - 1)
            out[at++] = c;
    };
    bool neg = n < 0;
    if (neg)
        n = -n;
    // The power of ten of the first digit: 1234.5 gives 3, 0.05 gives -2.
    int m = (int)std::floor(std::log10(n));
    // Exponent form starts at 1e14, for negative numbers already at 1e9, and for magnitudes below
    // 1e-8.
    bool use_exp = m >= 14 || (neg && m >= 9) || m <= -9;
    int m1 = 0;
    if (neg)
        put('-');
    if (use_exp) {
        // Leaves one digit before the point and remembers the power: 2.5e15 becomes 2.5 with m1 =
        // 15.
        n = n / std::pow(10.0, m);
        m1 = m;
        m = 0;
    }
    m = std::max(m, 0); /* "0.5", not ".5" */
    /* at most every integer digit, the point and enough fraction digits for
     * the precision; the loop bound keeps any input finite */
    for (int guard = 0; (n > float_precision || m >= 0) && guard < number_text_max; ++guard) {
        double weight = std::pow(10.0, m);
        if (weight > 0 && std::isfinite(weight)) {
            double digit = std::floor(n / weight);
            // Rounding in the division or in earlier subtractions can push the quotient outside 0
            // to 9, which would not be a digit character.
            digit = std::clamp(digit, 0.0, 9.0);
            n -= digit * weight;
            put((char)('0' + (int)digit));
        }
        // The point is written after the units digit and just when something remains. 5 gives "5"
        // and 5.5 gives "5.5", while 100 still gets both zeros because the loop runs on while m >=
        // 0.
        if (m == 0 && n > 0)
            put('.');
        --m;
    }
    if (use_exp) {
        put('e');
        put(m1 > 0 ? '+' : '-');
        int e = m1 < 0 ? -m1 : m1;
        char digits[12];
        int nd = 0;
        // The exponent's digits come out last first, so they are collected here and written
        // backwards: 15 is stored as '5', '1' and printed as "15".
        do {
            digits[nd++] = (char)('0' + e % 10);
            e /= 10;
        } while (e && nd < 11);
        while (nd)
            put(digits[--nd]);
    }
    out[at] = '\0';
}

// Writes the display text and returns its length; out must hold number_text_max bytes. The same
// text is loaded when an edit starts, so a double of 3.14159 that is edited and committed
// unchanged becomes 3.14.
int value_text(char* out, const property_value& v)
{
    switch (v.kind) {
    case property_kind::i:
        std::snprintf(out, number_text_max, "%d", v.value.i);
        break;
    case property_kind::f:
        double_text(out, number_text_max, (double)v.value.f);
        float_cut(out, float_cut_digits);
        break;
    case property_kind::d:
        double_text(out, number_text_max, v.value.d);
        float_cut(out, float_cut_digits);
        break;
    }
    return (int)std::strlen(out);
}

// Forces the value into min..max. It runs after a commit, a step or a drag, not on plain drawing,
// so a caller's out-of-range value stays until one of those happens.
void clamp_value(property_value* v)
{
    switch (v->kind) {
    case property_kind::i:
        // std::clamp requires its lower bound not to exceed the upper one; the inner max keeps
        // that true for any input.
        v->value.i = std::clamp(v->value.i, v->min.i, std::max(v->min.i, v->max.i));
        break;
    case property_kind::f:
        // The argument order matters: a NaN value fails both comparisons and ends up as min.
        v->value.f = std::max(v->min.f, std::min(v->value.f, v->max.f));
        break;
    case property_kind::d:
        v->value.d = std::max(v->min.d, std::min(v->value.d, v->max.d));
        break;
    }
}

/* The conversion that ends an edit: integers as typed, floats cut to two
 * decimals first; then clamped. */
void commit_text(property_value* v, const char* text, int len)
{
    // Works on a terminated copy, because the text comes with a length and float_cut writes into
    // what it is given.
    char buf[number_text_max];
    len = std::clamp(len, 0, number_text_max - 1);
    std::memcpy(buf, text, (size_t)len);
    buf[len] = '\0';
    switch (v->kind) {
    case property_kind::i:
        v->value.i = nk_strtoi(buf, nullptr);
        break;
    case property_kind::f:
        float_cut(buf, float_cut_digits);
        v->value.f = nk_strtof(buf, nullptr);
        break;
    case property_kind::d:
        float_cut(buf, float_cut_digits);
        v->value.d = nk_strtod(buf, nullptr);
        break;
    }
    clamp_value(v);
}

// Moves the value by one step, down for dir -1 and up for +1, then clamps it to the limits.
void step_value(property_value* v, int dir)
{
    switch (v->kind) {
    case property_kind::i:
        // The sum is made in 64 bits: 2147483647 plus a step of 1 would overflow an int, but here
        // it is cut back to 2147483647.
        v->value.i = (int)std::clamp((long long)v->value.i + (long long)dir * v->step.i,
                                     -0x7fffffffLL - 1, 0x7fffffffLL);
        break;
    case property_kind::f:
        v->value.f += (float)dir * v->step.f;
        break;
    case property_kind::d:
        v->value.d += (double)dir * v->step.d;
        break;
    }
    clamp_value(v);
}

// Adds one frame's horizontal mouse movement to the value.
void drag_value(property_value* v, float pixels, float inc_per_pixel)
{
    switch (v->kind) {
    case property_kind::i: {
        // Integers move by whole units, truncated toward zero: 3 pixels at 0.5 per pixel add 1,
        // and -3 pixels subtract 1. The fraction is not carried into the next frame.
        double d = (double)v->value.i + std::trunc((double)pixels * inc_per_pixel);
        // An infinite or NaN sum has no integer counterpart, so the old value is kept.
        v->value.i = std::isfinite(d) ? float_to_int<int>(d) : v->value.i;
        break;
    }
    case property_kind::f:
        v->value.f += pixels * inc_per_pixel;
        break;
    case property_kind::d:
        v->value.d += (double)(pixels * inc_per_pixel);
        break;
    }
    clamp_value(v);
}

// Runs one property for one frame: find its identity, commit text it left behind, lay out, react
// to the mouse, draw, then store the state in the window. The value is changed in place through v,
// and the public functions copy it back to the caller.
void property_run(struct nk_context* ctx, const char* name, property_value* v, float inc_per_pixel,
                  nk_plugin_filter filter)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !name)
        return;
    struct nk_rect bounds;
    enum nk_widget_layout_states ws = nk_widget(&bounds, ctx);
    if (ws == NK_WIDGET_INVALID)
        return;
    struct nk_property_state* ps = &win->property;
    nk_hash hash;
    if (name[0] == '#') {
        // The '#' is part of the hash but not of the drawn label. The counter sets equal '#' names
        // apart, so their hashes depend on the order in which they are drawn.
        hash = nk_murmur_hash(name, nk_strlen(name), ps->seq++);
        ++name;
    } else {
        hash = nk_murmur_hash(name, nk_strlen(name), property_plain_seed);
    }
    /* text left by this property when another one took over */
    if (ps->pending == property_edit && ps->pending_name == hash) {
        commit_text(v, ps->pending_buffer, ps->pending_length);
        // Cleared at once, so the text is committed a single time.
        ps->pending = 0;
    }

    // From here on the pointers lead either to the window's record or to throwaway locals. A
    // property that is not hot can run the same code without touching the hot one's text; what it
    // did survives the frame just through the takeover block near the end.
    bool hot = ps->active && ps->name == hash;
    char dummy_buffer[number_text_max];
    int dummy_len = 0, dummy_state = property_default, dummy_cursor = 0;
    int dummy_sel_start = 0, dummy_sel_end = 0;
    char* buffer = hot ? ps->buffer : dummy_buffer;
    int* len = hot ? &ps->length : &dummy_len;
    int* state = hot ? &ps->state : &dummy_state;
    int* cursor = hot ? &ps->cursor : &dummy_cursor;
    int* sel_start = hot ? &ps->select_start : &dummy_sel_start;
    int* sel_end = hot ? &ps->select_end : &dummy_sel_end;
    // What the hot property was doing before this one could take over; it is stored as pending
    // further down.
    int window_state_at_start = ps->state;
    // Compared with the state after the input step, to spot the frame in which an edit or a drag
    // begins or ends.
    int old_state = *state;

    struct nk_input* in = &ctx->input;
    // A hot property still gets input when its widget turns read-only, so a running drag or edit
    // can finish. Disabled widgets and read-only windows get none.
    if ((ws == NK_WIDGET_ROM && !hot) || ws == NK_WIDGET_DISABLED ||
        (win->layout->flags & NK_WINDOW_ROM))
        in = nullptr;

    const struct nk_style_property* style = &ctx->style.property;
    const struct nk_user_font* font = ctx->style.font;
    struct nk_command_buffer* out = &win->buffer;
    float f = style->color_factor;
    float fh = font_height(font);

    /* layout */
    float size = fh / 2;
    struct nk_rect left = {bounds.x + style->border + style->padding.x,
                           bounds.y + style->border + bounds.h / 2 - size / 2, size, size};
    struct nk_rect right = {bounds.x + bounds.w - (size + style->padding.x), left.y, size, size};
    int name_len = nk_strlen(name);
    float name_w = text_width(font, name, name_len);
    struct nk_rect label = {
        left.x + left.w + style->padding.x, bounds.y + style->border + style->padding.y,
        name_w + 2 * style->padding.x, bounds.h - 2 * style->border - 2 * style->padding.y};
    char number[number_text_max];
    const char* shown;
    int shown_len;
    float shown_w;
    if (*state == property_edit) {
        shown = buffer;
        shown_len = *len;
        // Leaves room for the cursor behind the last character.
        shown_w = text_width(font, buffer, *len) + style->edit.cursor_size;
    } else {
        shown_len = value_text(number, *v);
        shown = number;
        shown_w = text_width(font, number, shown_len);
    }
    struct nk_rect edit_r;
    // The value box is as wide as its text but never wider than the space between the label and
    // the right arrow. With the label ending at 80, the arrow at 180, text 30 wide and padding 4,
    // it is 38 wide, starts at 138, and leaves a gap of 58 for dragging.
    edit_r.w = std::min(shown_w + 2 * style->padding.x, right.x - (label.x + label.w));
    edit_r.x = right.x - (edit_r.w + style->padding.x);
    edit_r.y = bounds.y + style->border;
    edit_r.h = bounds.h - 2 * style->border;
    struct nk_rect empty = {label.x + label.w, bounds.y, edit_r.x - (label.x + label.w), bounds.h};

    /* behaviour: a press on the value edits it, a press on the label or the
     * empty area drags */
    nk_flags* wstate = &ctx->last_widget_state;
    if (in) {
        if (*state == property_default) {
            if (button_behavior(wstate, edit_r, in, NK_BUTTON_DEFAULT))
                *state = property_edit;
            else if (nk_input_is_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, label, nk_true) ||
                     nk_input_is_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, empty, nk_true))
                *state = property_drag;
        }
        // Not an else branch: a drag started just above already moves the value in the same frame.
        if (*state == property_drag) {
            // The drag lasts while the button is held and the press began inside the bounds; the
            // pointer itself may leave them.
            if (nk_input_is_mouse_down(in, NK_BUTTON_LEFT) &&
                nk_input_has_mouse_click_down_in_rect(in, NK_BUTTON_LEFT, bounds, nk_true)) {
                drag_value(v, in->mouse.delta.x, inc_per_pixel);
                in->mouse.grab = nk_true;
                *wstate = NK_WIDGET_STATE_ACTIVE;
            } else {
                *state = property_default;
            }
        }
        if (*state == property_default && nk_input_is_mouse_hovering_rect(in, bounds))
            *wstate = NK_WIDGET_STATE_HOVERED;
    } else {
        *wstate = NK_WIDGET_STATE_INACTIVE;
    }

    /* drawing */
    if (style->draw_begin)
        style->draw_begin(out, style->userdata);
    const struct nk_style_item* bg = (*wstate & NK_WIDGET_STATE_ACTIVED) ? &style->active
                                     : (*wstate & NK_WIDGET_STATE_HOVER) ? &style->hover
                                                                         : &style->normal;
    struct nk_color label_color = (*wstate & NK_WIDGET_STATE_ACTIVED) ? style->label_active
                                  : (*wstate & NK_WIDGET_STATE_HOVER) ? style->label_hover
                                                                      : style->label_normal;
    fill_style_item(out, bounds, bg, style->rounding, f);
    nk_stroke_rect(out, bounds, style->rounding, style->border,
                   color_factor(style->border_color, f));
    struct text_style ts = {{0, 0},
                            bg->type == NK_STYLE_ITEM_COLOR ? bg->data.color : nk_rgba(0, 0, 0, 0),
                            color_factor(label_color, f)};
    widget_text(out, label, name, name_len, &ts, NK_TEXT_CENTERED, font);

    // A local state, so hovering an arrow does not overwrite the widget state of the property.
    nk_flags arrow_state = 0;
    // The number was turned into text earlier, so a step made here shows up in the next frame.
    if (do_button_symbol(&arrow_state, out, left, style->sym_left, ctx->button_behavior,
                         &style->dec_button, in, font))
        step_value(v, -1);
    if (do_button_symbol(&arrow_state, out, right, style->sym_right, ctx->button_behavior,
                         &style->inc_button, in, font))
        step_value(v, +1);

    // Entering an edit loads the current value as text and selects all of it, so the first typed
    // character replaces it.
    if (old_state != property_edit && *state == property_edit) {
        *len = std::min(value_text(buffer, *v), number_text_max - 1);
        *cursor = *len;
        *sel_start = 0;
        *sel_end = *len;
        shown = buffer;
        shown_len = *len;
    }

    /* the value, as an edit field while editing */
    struct nk_text_edit* te = &ctx->text_edit;
    // The editor belongs to the context and is shared, so its state is loaded from the property
    // here and saved back after do_edit.
    textedit_clear_state(te, NK_TEXT_EDIT_SINGLE_LINE, filter);
    bool editing = *state == property_edit;
    te->active = (unsigned char)editing;
    if (editing) {
        // One byte is held back for a terminating zero.
        nk_str_init_fixed(&te->string, buffer, number_text_max - 1);
        // The buffer counts used bytes, while len counts characters.
        te->string.buffer.allocated = (nk_size)*len;
        te->string.len = nk_utf_len(buffer, *len);
        te->cursor = *cursor;
        te->select_start = *sel_start;
        te->select_end = *sel_end;
    } else {
        nk_str_init_fixed(&te->string, (void*)shown, (nk_size)shown_len);
        te->string.buffer.allocated = (nk_size)shown_len;
        te->string.len = nk_utf_len(shown, shown_len);
    }
    nk_flags edit_flags = (nk_flags)NK_EDIT_FIELD | (nk_flags)NK_EDIT_AUTO_SELECT |
                          (editing ? 0u : (nk_flags)NK_EDIT_READ_ONLY);
    nk_flags edit_ws = 0;
    /* the press that starts an edit keeps the whole text selected */
    bool entering = editing && old_state != property_edit;
    // In the entering frame the editor gets no input; the same press would otherwise place the
    // cursor and lose the selection.
    do_edit(&edit_ws, out, edit_r, edit_flags, filter, te, &style->edit,
            editing && !entering ? in : nullptr, font);
    if (editing) {
        *len = (int)te->string.buffer.allocated;
        *cursor = te->cursor;
        *sel_start = te->select_start;
        *sel_end = te->select_end;
        // Enter is checked after do_edit and ends the edit the way a press outside does, by
        // clearing te->active.
        if (te->active && in && nk_input_is_key_pressed(in, NK_KEY_ENTER))
            te->active = 0;
        if (!te->active) {
            *state = property_default;
            commit_text(v, buffer, *len);
        }
    }
    // The string pointed into a buffer that may be a local of this call, so no pointer to it may
    // stay in the shared editor.
    std::memset(&te->string, 0, sizeof(te->string));
    if (style->draw_end)
        style->draw_end(out, style->userdata);

    /* taking over the window's hot property */
    if (in && *state != property_default && !hot) {
        // There is one pending slot. If the displaced property is drawn later in this same frame,
        // it finds its text there right away; otherwise it does so in the next one.
        if (ps->active) {
            ps->pending = window_state_at_start;
            ps->pending_name = ps->name;
            std::memcpy(ps->pending_buffer, ps->buffer, sizeof(ps->buffer));
            ps->pending_length = ps->length;
        }
        ps->active = 1;
        ps->name = hash;
        std::memcpy(ps->buffer, buffer, (size_t)std::min(*len + 1, number_text_max));
        ps->length = *len;
        ps->cursor = *cursor;
        ps->state = *state;
        ps->select_start = *sel_start;
        ps->select_end = *sel_end;
        win->edit.active = nk_true;
        win->edit.name = property_edit_owner;
    }
    /* the hot property went back to rest */
    if (hot && *state == property_default && old_state != property_default) {
        // Releases the mouse that the drag had grabbed.
        if (old_state == property_drag)
            ctx->input.mouse.ungrab = nk_true;
        ps->select_start = ps->select_end = 0;
        ps->active = 0;
        // Window edit state that has meanwhile gone to another owner is left alone.
        if (win->edit.name == property_edit_owner)
            win->edit.active = nk_false;
    }
}

// Bounds given the wrong way round are swapped: min 10 and max 0 give the range 0 to 10. The value
// itself is not clamped here.
property_value make_int(int min, int val, int max, int step)
{
    property_value v;
    v.kind = property_kind::i;
    v.value.i = val;
    v.min.i = std::min(min, max);
    v.max.i = std::max(min, max);
    v.step.i = step;
    return v;
}
property_value make_float(float min, float val, float max, float step)
{
    property_value v;
    v.kind = property_kind::f;
    v.value.f = val;
    v.min.f = std::min(min, max);
    v.max.f = std::max(min, max);
    v.step.f = step;
    return v;
}
property_value make_double(double min, double val, double max, double step)
{
    property_value v;
    v.kind = property_kind::d;
    v.value.d = val;
    v.min.d = std::min(min, max);
    v.max.d = std::max(min, max);
    v.step.d = step;
    return v;
}

} // namespace

extern "C" {

// Draws the field and writes the result to *val. Returns true if the value differs from what came
// in, whether through an arrow, a drag or a commit. Without a current window *val stays untouched
// and the result is false.
LX_API nk_bool nk_property_int(struct nk_context* ctx, const char* name, int min, int* val, int max,
                               int step, float inc_per_pixel)
{
    if (!ctx || !name || !val || !current_window(ctx))
        return nk_false;
    property_value v = make_int(min, *val, max, step);
    property_run(ctx, name, &v, inc_per_pixel, nk_filter_decimal);
    int old = *val;
    *val = v.value.i;
    return *val != old;
}
LX_API nk_bool nk_property_float(struct nk_context* ctx, const char* name, float min, float* val,
                                 float max, float step, float inc_per_pixel)
{
    if (!ctx || !name || !val || !current_window(ctx))
        return nk_false;
    property_value v = make_float(min, *val, max, step);
    // The float filter is used for double as well; the int version uses the decimal one.
    property_run(ctx, name, &v, inc_per_pixel, nk_filter_float);
    float old = *val;
    *val = v.value.f;
    return *val != old;
}
LX_API nk_bool nk_property_double(struct nk_context* ctx, const char* name, double min, double* val,
                                  double max, double step, float inc_per_pixel)
{
    if (!ctx || !name || !val || !current_window(ctx))
        return nk_false;
    property_value v = make_double(min, *val, max, step);
    property_run(ctx, name, &v, inc_per_pixel, nk_filter_float);
    double old = *val;
    *val = v.value.d;
    return *val != old;
}
// The by-value form: val is this function's own copy, changed through the pointer version and
// returned. If that version refuses the call, the caller gets back the number it passed.
LX_API int nk_propertyi(struct nk_context* ctx, const char* name, int min, int val, int max,
                        int step, float inc_per_pixel)
{
    nk_property_int(ctx, name, min, &val, max, step, inc_per_pixel);
    return val;
}
LX_API float nk_propertyf(struct nk_context* ctx, const char* name, float min, float val, float max,
                          float step, float inc_per_pixel)
{
    nk_property_float(ctx, name, min, &val, max, step, inc_per_pixel);
    return val;
}
LX_API double nk_propertyd(struct nk_context* ctx, const char* name, double min, double val,
                           double max, double step, float inc_per_pixel)
{
    nk_property_double(ctx, name, min, &val, max, step, inc_per_pixel);
    return val;
}

} // extern "C"
