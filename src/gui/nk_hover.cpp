/* nk_hover.cpp - input queries over time: resting the mouse, hover delays
 * counted in rendered-frame seconds, and a click released outside a rectangle.
 *
 * Timers and clicked flags belong to the caller, one pair per widget. The
 * delays count the delta_time_seconds of the context the input belongs to.
 */
#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

bool inside_now(const struct nk_input* in, struct nk_rect r)
{
    return rect_inside(in->mouse.pos.x, in->mouse.pos.y, r);
}
bool inside_before(const struct nk_input* in, struct nk_rect r)
{
    return rect_inside(in->mouse.prev.x, in->mouse.prev.y, r);
}

} // namespace

extern "C" {

LX_API nk_bool nk_input_is_mouse_moved(const struct nk_input* in) { return in && !mouse_still(in); }

LX_API nk_bool nk_input_is_mouse_hovering_still_rect(const struct nk_input* in, struct nk_rect r)
{
    return in && inside_now(in, r) && mouse_still(in);
}

LX_API nk_bool nk_input_is_mouse_hovering_delay_rect(const struct nk_input* in, struct nk_rect r,
                                                     float* timer, float delay)
{
    if (!in || !timer)
        return nk_false;
    if (inside_now(in, r)) {
        *timer += input_context(in)->delta_time_seconds;
        return *timer >= delay;
    }
    if (inside_before(in, r))
        *timer = 0;
    return nk_false;
}

LX_API nk_bool nk_input_is_mouse_hovering_still_delay_rect(const struct nk_input* in,
                                                           struct nk_rect r, float* timer,
                                                           float delay)
{
    if (!in || !timer)
        return nk_false;
    if (inside_now(in, r)) {
        /* Once shown, moving inside no longer matters. */
        if (*timer >= delay)
            return nk_true;
        if (mouse_still(in)) {
            *timer += input_context(in)->delta_time_seconds;
            return *timer >= delay;
        }
        *timer = 0;
        return nk_false;
    }
    if (inside_before(in, r))
        *timer = 0;
    return nk_false;
}

LX_API nk_bool nk_input_is_mouse_hovering_still_delay_clicked_rect(const struct nk_input* in,
                                                                   struct nk_rect r, float* timer,
                                                                   float delay, int* clicked)
{
    if (!in || !timer || !clicked)
        return nk_false;
    /* After a click nothing shows until the mouse moves; then the delay
     * starts over. */
    if (*clicked) {
        if (mouse_still(in))
            return nk_false;
        *clicked = 0;
        *timer = 0;
    }
    return nk_input_is_mouse_hovering_still_delay_rect(in, r, timer, delay);
}

LX_API nk_bool nk_input_mouse_clicked_outside(const struct nk_input* in, enum nk_buttons id,
                                              struct nk_rect r)
{
    if (!in || (int)id < 0 || (int)id >= NK_BUTTON_MAX || inside_now(in, r))
        return nk_false;
    return in->mouse.buttons[id].clicked != 0 && !in->mouse.buttons[id].down;
}

} // extern "C"
