/* nk_input.cpp - feeding input into the context (nk_input_begin ... _end) and
 * the queries widgets and callers ask of it. Key input counts every event;
 * loops cover all 43 keys and all 6 mouse buttons.
 */
#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// The int cast makes a negative id fail the lower bound whatever type the enum has; ids that pass
// can index the button array.
bool button_ok(enum nk_buttons id) { return (int)id >= 0 && id < NK_BUTTON_MAX; }
bool key_ok(enum nk_keys k) { return (int)k >= 0 && k < NK_KEY_MAX; }

} // namespace

extern "C" {

// Opens a frame's input by clearing what is counted per frame. Held state (down), the pointer
// position and clicked_pos carry over, so a button held since an earlier frame still reads as down
// with clicked at 0.
LX_API void nk_input_begin(struct nk_context* ctx)
{
    if (!ctx)
        return;
    struct nk_input* in = &ctx->input;
    for (auto& b : in->mouse.buttons)
        b.clicked = 0;
    for (auto& k : in->keyboard.keys)
        k.clicked = 0;
    in->keyboard.text_len = 0;
    in->mouse.scroll_delta = {0, 0};
    // Must run before the frame's motion events, since nk_input_motion measures delta from prev.
    in->mouse.prev = in->mouse.pos;
    in->mouse.delta = {0, 0};
}

// Settles grab requests after the frame's events: grab is cleared here, and ungrab also drops
// grabbed. Click counts and text stay readable until the next nk_input_begin.
LX_API void nk_input_end(struct nk_context* ctx)
{
    if (!ctx)
        return;
    struct nk_mouse* m = &ctx->input.mouse;
    if (m->grab)
        m->grab = 0;
    if (m->ungrab) {
        m->grabbed = 0;
        m->ungrab = 0;
        m->grab = 0;
    }
}

// Delta spans the whole frame, not the last event: with prev.x at 10, moves to 15 and then 18
// leave delta.x at 8, not 3.
LX_API void nk_input_motion(struct nk_context* ctx, int x, int y)
{
    if (!ctx)
        return;
    struct nk_mouse* m = &ctx->input.mouse;
    m->pos = {(float)x, (float)y};
    m->delta = {m->pos.x - m->prev.x, m->pos.y - m->prev.y};
}

LX_API void nk_input_key(struct nk_context* ctx, enum nk_keys key, nk_bool down)
{
    if (!ctx || !key_ok(key))
        return;
    // Repeats count as well: two down events in a row give clicked 2 with down still set.
    ctx->input.keyboard.keys[key].clicked++;
    ctx->input.keyboard.keys[key].down = down;
}

LX_API void nk_input_button(struct nk_context* ctx, enum nk_buttons id, int x, int y, nk_bool down)
{
    if (!ctx || !button_ok(id))
        return;
    struct nk_mouse_button* b = &ctx->input.mouse.buttons[id];
    // A report that repeats the current state is dropped, so clicked counts changes between up and
    // down.
    if (b->down == down)
        return;
    // Set on release as well as on press. While the button is held this is where the press began;
    // afterwards it is where the release happened.
    b->clicked_pos = {(float)x, (float)y};
    b->down = down;
    b->clicked++;
    ctx->input.mouse.delta = {0, 0};
}

LX_API void nk_input_scroll(struct nk_context* ctx, struct nk_vec2 val)
{
    if (!ctx)
        return;
    // Adds up over the frame, so events of 1 and -3 leave -2.
    ctx->input.mouse.scroll_delta.x += val.x;
    ctx->input.mouse.scroll_delta.y += val.y;
}

LX_API void nk_input_glyph(struct nk_context* ctx, const nk_glyph glyph)
{
    if (!ctx || !glyph)
        return;
    nk_rune unicode;
    int len = nk_utf_decode(glyph, &unicode, NK_UTF_SIZE);
    struct nk_keyboard* k = &ctx->input.keyboard;
    // The strict comparison keeps text_len at NK_INPUT_MAX - 1 or less. A glyph that does not fit
    // is dropped whole, so the text never ends in part of a sequence.
    if (len && k->text_len + len < NK_INPUT_MAX) {
        std::memcpy(&k->text[k->text_len], glyph, (size_t)len);
        k->text_len += len;
    }
}

LX_API void nk_input_char(struct nk_context* ctx, char c)
{
    // The zero padding gives the decoder a full nk_glyph to read from a single byte.
    nk_glyph glyph = {c, 0, 0, 0};
    nk_input_glyph(ctx, glyph);
}

LX_API void nk_input_unicode(struct nk_context* ctx, nk_rune unicode)
{
    nk_glyph rune = {0, 0, 0, 0};
    // A code point that encodes to zero bytes adds no text.
    if (nk_utf_encode(unicode, rune, NK_UTF_SIZE))
        nk_input_glyph(ctx, rune);
}

LX_API nk_bool nk_input_has_mouse_click(const struct nk_input* i, enum nk_buttons id)
{
    if (!i || !button_ok(id))
        return nk_false;
    const struct nk_mouse_button* b = &i->mouse.buttons[id];
    // True when the frame ends with the button up after at least one change. Press and release
    // within one frame (clicked 2, down 0) count; release and a new press (clicked 2, down 1) do
    // not.
    return b->clicked && !b->down;
}

// Tests the place of the last change alone, whichever frame it came in, so it can stay true on
// later frames. Callers that need a fresh click must check clicked as well.
LX_API nk_bool nk_input_has_mouse_click_in_rect(const struct nk_input* i, enum nk_buttons id,
                                                struct nk_rect r)
{
    if (!i || !button_ok(id))
        return nk_false;
    const struct nk_mouse_button* b = &i->mouse.buttons[id];
    return rect_inside(b->clicked_pos.x, b->clicked_pos.y, r);
}

LX_API nk_bool nk_input_has_mouse_click_in_button_rect(const struct nk_input* i, enum nk_buttons id,
                                                       struct nk_rect r)
{
    return nk_input_has_mouse_click_in_rect(i, id, r);
}

// With down set to nk_true this holds for a drag that began in r, even after the pointer has left
// r, because clicked_pos stays at the press.
LX_API nk_bool nk_input_has_mouse_click_down_in_rect(const struct nk_input* i, enum nk_buttons id,
                                                     struct nk_rect r, nk_bool down)
{
    if (!i || !button_ok(id))
        return nk_false;
    return nk_input_has_mouse_click_in_rect(i, id, r) && (i->mouse.buttons[id].down == down);
}

// A release this frame that happened inside r; where the press began is not checked.
LX_API nk_bool nk_input_is_mouse_click_in_rect(const struct nk_input* i, enum nk_buttons id,
                                               struct nk_rect r)
{
    if (!i || !button_ok(id))
        return nk_false;
    return nk_input_has_mouse_click_down_in_rect(i, id, r, nk_false) &&
           i->mouse.buttons[id].clicked;
}

LX_API nk_bool nk_input_is_mouse_click_down_in_rect(const struct nk_input* i, enum nk_buttons id,
                                                    struct nk_rect r, nk_bool down)
{
    if (!i || !button_ok(id))
        return nk_false;
    // The clicked test limits this to changes made in the current frame.
    return nk_input_has_mouse_click_down_in_rect(i, id, r, down) && i->mouse.buttons[id].clicked;
}

LX_API nk_bool nk_input_any_mouse_click_in_rect(const struct nk_input* in, struct nk_rect b)
{
    for (int i = 0; i < NK_BUTTON_MAX; ++i)
        if (nk_input_is_mouse_click_in_rect(in, (enum nk_buttons)i, b))
            return nk_true;
    return nk_false;
}

LX_API nk_bool nk_input_is_mouse_hovering_rect(const struct nk_input* i, struct nk_rect r)
{
    return i && rect_inside(i->mouse.pos.x, i->mouse.pos.y, r);
}

LX_API nk_bool nk_input_is_mouse_prev_hovering_rect(const struct nk_input* i, struct nk_rect r)
{
    return i && rect_inside(i->mouse.prev.x, i->mouse.prev.y, r);
}

// Needs both the release and the pointer's latest position inside r.
LX_API nk_bool nk_input_mouse_clicked(const struct nk_input* i, enum nk_buttons id,
                                      struct nk_rect r)
{
    return nk_input_is_mouse_hovering_rect(i, r) && nk_input_is_mouse_click_in_rect(i, id, r);
}

LX_API nk_bool nk_input_is_mouse_down(const struct nk_input* i, enum nk_buttons id)
{
    return i && button_ok(id) && i->mouse.buttons[id].down;
}

LX_API nk_bool nk_input_is_mouse_pressed(const struct nk_input* i, enum nk_buttons id)
{
    if (!i || !button_ok(id))
        return nk_false;
    const struct nk_mouse_button* b = &i->mouse.buttons[id];
    // A press released again within the same frame ends with down 0, so it reports as released and
    // not as pressed.
    return b->down && b->clicked;
}

LX_API nk_bool nk_input_is_mouse_released(const struct nk_input* i, enum nk_buttons id)
{
    if (!i || !button_ok(id))
        return nk_false;
    const struct nk_mouse_button* b = &i->mouse.buttons[id];
    return !b->down && b->clicked;
}

LX_API nk_bool nk_input_is_key_pressed(const struct nk_input* i, enum nk_keys key)
{
    if (!i || !key_ok(key))
        return nk_false;
    const struct nk_key* k = &i->keyboard.keys[key];
    // An up key with two or more events went down and up within the frame, so a quick tap still
    // counts as a press; an up key with one event was just released.
    return (k->down && k->clicked) || (!k->down && k->clicked >= 2);
}

LX_API nk_bool nk_input_is_key_released(const struct nk_input* i, enum nk_keys key)
{
    if (!i || !key_ok(key))
        return nk_false;
    const struct nk_key* k = &i->keyboard.keys[key];
    // The mirror of the pressed test: a key that ends down after two or more events also counts as
    // released.
    return (!k->down && k->clicked) || (k->down && k->clicked >= 2);
}

LX_API nk_bool nk_input_is_key_down(const struct nk_input* i, enum nk_keys key)
{
    return i && key_ok(key) && i->keyboard.keys[key].down;
}

} // extern "C"
