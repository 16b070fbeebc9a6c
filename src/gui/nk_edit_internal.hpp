/* nk_edit_internal.hpp - the text editor's internals shared by edit fields and
 * properties; PRIVATE to src/gui, hidden visibility.
 */
#pragma once

#include "gui/nk_internal.hpp"

#pragma GCC visibility push(hidden)

namespace lx::gui {

/* Geometry the editor needs to map characters to places: row height and the
 * font, with x and y relative to the text area's origin plus the scroll. */
struct edit_metrics {
    const struct nk_user_font* font;
    float row_height;
};

void textedit_clear_state(struct nk_text_edit* e, enum nk_text_edit_type type,
                          nk_plugin_filter filter);
void textedit_key(struct nk_text_edit* e, enum nk_keys key, bool shift, const edit_metrics& m);
void textedit_click(struct nk_text_edit* e, float x, float y, const edit_metrics& m);
void textedit_drag(struct nk_text_edit* e, float x, float y, const edit_metrics& m);
/* Place of character `index`: x and the row (0-based). */
void textedit_locate(const struct nk_text_edit* e, int index, const edit_metrics& m, float* x,
                     int* row);

/* The edit widget on `bounds`; returns the NK_EDIT_* result flags. */
nk_flags do_edit(nk_flags* state, struct nk_command_buffer* out, struct nk_rect bounds,
                 nk_flags flags, nk_plugin_filter filter, struct nk_text_edit* edit,
                 const struct nk_style_edit* style, struct nk_input* in,
                 const struct nk_user_font* font);

} // namespace lx::gui

#pragma GCC visibility pop
