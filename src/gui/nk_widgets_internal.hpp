/* nk_widgets_internal.hpp - helpers shared by the compound widgets (trees use
 * the selectable); PRIVATE to src/gui, hidden visibility.
 */
#pragma once

#include "gui/nk_internal.hpp"

#pragma GCC visibility push(hidden)

namespace lx::gui {

struct selectable_icon {
    enum kind_t { none, image, glyph } kind = none;
    struct nk_image img = {};
    enum nk_symbol_type symbol = NK_SYMBOL_NONE;
};

/* A selectable on `bounds`; true when *value changed. */
bool do_selectable_at(struct nk_command_buffer* out, nk_flags* state, struct nk_rect bounds,
                      const struct nk_input* in, const struct nk_style_selectable* style,
                      const selectable_icon& icon, const char* text, int len, nk_flags align,
                      nk_bool* value, const struct nk_user_font* font);
/* The same in the next slot of the current window. */
bool do_selectable(struct nk_context* ctx, const struct nk_style_selectable* style,
                   const selectable_icon& icon, const char* text, int len, nk_flags align,
                   nk_bool* value);

/* Draws the software cursor into the overlay when the command list is built. */
void cursor_draw_overlay(struct nk_context* ctx);

} // namespace lx::gui

#pragma GCC visibility pop
