/* nuklear_widgets.h - the toolkit's editing and compound widgets: strings and
 * the text editor, edit fields, properties, list views, selectables, knobs,
 * the colour picker, style stacks and software cursors.
 *
 * Included by nuklear.h after its records; valid C11 and C++20.
 */
#ifndef LX_GUI_NUKLEAR_WIDGETS_H
#define LX_GUI_NUKLEAR_WIDGETS_H

/* Declares the operations behind editable UTF-8 text and the widgets built from several values or
   calls. Text lives in an nk_str, an nk_text_edit edits it, and the edit fields run such an editor
   inside a window, with a filter vetting typed characters. Widgets keep their values with the
   caller, through a pointer or as a returned copy. Several calls pair up: a tree is popped and a
   list view ended only if its opening call returned true, and a style push is undone by the pop of
   the same type. */
LX_BEGIN_DECLS

/* ---- strings (UTF-8 text in a memory buffer; `len` counts characters) ---- */
LX_API void nk_str_init(struct nk_str*, const struct nk_allocator*, nk_size size);
/* The text stays in the caller's memory, which must outlive the string. It cannot grow, so size is
   a hard limit in bytes. */
LX_API void nk_str_init_fixed(struct nk_str*, void* memory, nk_size size);
LX_API void nk_str_clear(struct nk_str*);
LX_API void nk_str_free(struct nk_str*);
/* Here the length is in bytes, while the utf8 and runes forms count characters. For "é" that is 2
   against 1. */
LX_API int nk_str_append_text_char(struct nk_str*, const char*, int);
LX_API int nk_str_append_str_char(struct nk_str*, const char*);
LX_API int nk_str_append_text_utf8(struct nk_str*, const char*, int);
LX_API int nk_str_append_str_utf8(struct nk_str*, const char*);
LX_API int nk_str_append_text_runes(struct nk_str*, const nk_rune*, int);
LX_API int nk_str_append_str_runes(struct nk_str*, const nk_rune*);
/* pos is a byte offset here and a character index in nk_str_insert_at_rune; the length is in bytes
   for both. In "aéb" the 'b' is at byte 3 but at character 2, and a byte offset of 2 would split
   the é. */
LX_API int nk_str_insert_at_char(struct nk_str*, int pos, const char*, int);
LX_API int nk_str_insert_at_rune(struct nk_str*, int pos, const char*, int);
LX_API int nk_str_insert_text_char(struct nk_str*, int pos, const char*, int);
LX_API int nk_str_insert_str_char(struct nk_str*, int pos, const char*);
LX_API int nk_str_insert_text_utf8(struct nk_str*, int pos, const char*, int);
LX_API int nk_str_insert_str_utf8(struct nk_str*, int pos, const char*);
LX_API int nk_str_insert_text_runes(struct nk_str*, int pos, const nk_rune*, int);
LX_API int nk_str_insert_str_runes(struct nk_str*, int pos, const nk_rune*);
/* The remove calls cut from the end of the text, the delete calls cut len units starting at pos. */
LX_API void nk_str_remove_chars(struct nk_str*, int len);
LX_API void nk_str_remove_runes(struct nk_str* str, int len);
LX_API void nk_str_delete_chars(struct nk_str*, int pos, int len);
LX_API void nk_str_delete_runes(struct nk_str*, int pos, int len);
LX_API char* nk_str_at_char(struct nk_str*, int pos);
/* Walks the text from its start to find the character, so the cost grows with pos. The decoded
   character goes to unicode and its size in bytes to len. */
LX_API char* nk_str_at_rune(struct nk_str*, int pos, nk_rune* unicode, int* len);
LX_API nk_rune nk_str_rune_at(const struct nk_str*, int pos);
LX_API const char* nk_str_at_char_const(const struct nk_str*, int pos);
LX_API const char* nk_str_at_const(const struct nk_str*, int pos, nk_rune* unicode, int* len);
/* The text has no terminating zero; take its end from nk_str_len_char, not from nk_str_len, which
   counts characters. */
LX_API char* nk_str_get(struct nk_str*);
LX_API const char* nk_str_get_const(const struct nk_str*);
LX_API int nk_str_len(const struct nk_str*);
LX_API int nk_str_len_char(const struct nk_str*);

/* ---- input filters (true = accept the character) ---- */
LX_API nk_bool nk_filter_default(const struct nk_text_edit*, nk_rune unicode);
LX_API nk_bool nk_filter_ascii(const struct nk_text_edit*, nk_rune unicode);
/* Judges one character, not the whole text: digits, '.' and '-' pass, so "1.2.3" can still be
   typed and the caller has to check the finished number. */
LX_API nk_bool nk_filter_float(const struct nk_text_edit*, nk_rune unicode);
LX_API nk_bool nk_filter_decimal(const struct nk_text_edit*, nk_rune unicode);
LX_API nk_bool nk_filter_hex(const struct nk_text_edit*, nk_rune unicode);
LX_API nk_bool nk_filter_oct(const struct nk_text_edit*, nk_rune unicode);
LX_API nk_bool nk_filter_binary(const struct nk_text_edit*, nk_rune unicode);

/* ---- text editor ---- */
LX_API void nk_textedit_init(struct nk_text_edit*, const struct nk_allocator*, nk_size size);
LX_API void nk_textedit_init_fixed(struct nk_text_edit*, void* memory, nk_size size);
LX_API void nk_textedit_free(struct nk_text_edit*);
LX_API void nk_textedit_text(struct nk_text_edit*, const char*, int total_len);
/* where and len count characters, not bytes. The removed text goes into the undo history. */
LX_API void nk_textedit_delete(struct nk_text_edit*, int where, int len);
LX_API void nk_textedit_delete_selection(struct nk_text_edit*);
LX_API void nk_textedit_select_all(struct nk_text_edit*);
/* Only deletes the selection and returns whether there was one. It does not fill the clipboard, so
   the selected text must be copied before this call. */
LX_API nk_bool nk_textedit_cut(struct nk_text_edit*);
/* `len` is a byte count; whole characters are inserted under the typing rules. */
LX_API nk_bool nk_textedit_paste(struct nk_text_edit*, char const*, int len);
LX_API void nk_textedit_undo(struct nk_text_edit*);
LX_API void nk_textedit_redo(struct nk_text_edit*);

/* ---- edit fields and properties ---- */
LX_API nk_flags nk_edit_string(struct nk_context*, nk_flags, char* buffer, int* len, int max,
                               nk_plugin_filter);
/* max is the full buffer size including the terminator, so a 16-byte buffer keeps at most 15 bytes
   of text. The buffer must already hold a terminated string, as its length is measured on entry. */
LX_API nk_flags nk_edit_string_zero_terminated(struct nk_context*, nk_flags, char* buffer, int max,
                                               nk_plugin_filter);
/* The editor belongs to the caller, so its cursor, selection and undo history last between frames
   and must not be shared by two fields. */
LX_API nk_flags nk_edit_buffer(struct nk_context*, nk_flags, struct nk_text_edit*,
                               nk_plugin_filter);
/* Focuses the next edit field laid out in the current window, so it has to come before that
   field's call. */
LX_API void nk_edit_focus(struct nk_context*, nk_flags flags);
LX_API void nk_edit_unfocus(struct nk_context*);
/* Return 1 when the value written back differs from the value passed in. */
LX_API nk_bool nk_property_int(struct nk_context*, const char* name, int min, int* val, int max,
                               int step, float inc_per_pixel);
LX_API nk_bool nk_property_float(struct nk_context*, const char* name, float min, float* val,
                                 float max, float step, float inc_per_pixel);
/* step applies to the arrow buttons and inc_per_pixel to dragging: with 0.5 per pixel, a 10 pixel
   drag changes the value by 5, kept within min and max. */
LX_API nk_bool nk_property_double(struct nk_context*, const char* name, double min, double* val,
                                  double max, double step, float inc_per_pixel);
/* The by-value forms return the new value; a caller that does not store it loses the edit. The
   name also identifies the property in its window, so equal names clash unless they start with
   '#', which is not displayed. */
LX_API int nk_propertyi(struct nk_context*, const char* name, int min, int val, int max, int step,
                        float inc_per_pixel);
LX_API float nk_propertyf(struct nk_context*, const char* name, float min, float val, float max,
                          float step, float inc_per_pixel);
LX_API double nk_propertyd(struct nk_context*, const char* name, double min, double val, double max,
                           double step, float inc_per_pixel);

/* ---- trees by caller-held state, list views ---- */
LX_API nk_bool nk_tree_state_push(struct nk_context*, enum nk_tree_type, const char* title,
                                  enum nk_collapse_states* state);
LX_API nk_bool nk_tree_state_image_push(struct nk_context*, enum nk_tree_type, struct nk_image,
                                        const char* title, enum nk_collapse_states* state);
/* Call only after a push that returned true; otherwise an indentation level that was never added
   is taken away. */
LX_API void nk_tree_pop(struct nk_context*);
LX_API void nk_tree_state_pop(struct nk_context*);
LX_API void nk_tree_element_pop(struct nk_context*);

/* Rows from begin up to but not including end are the ones to lay out. With rows 25 high, 4 of
   spacing and a scroll offset of 290, begin is 290 / 29 = 10. The scroll fields carry the real
   offset from begin to end. */
struct nk_list_view {
    int begin, end, count;
    int total_height;
    struct nk_context* ctx;
    nk_uint* scroll_pointer;
    nk_uint scroll_value;
};
LX_API nk_bool nk_list_view_begin(struct nk_context*, struct nk_list_view* out, const char* id,
                                  nk_flags, int row_height, int row_count);
/* Sets the content height to that of all rows, so the scrollbar fits the full list, and puts back
   the scroll offset that was zeroed while the visible rows were laid out. */
LX_API void nk_list_view_end(struct nk_list_view*);

/* ---- selectables ---- */
LX_API nk_bool nk_selectable_label(struct nk_context*, const char*, nk_flags align, nk_bool* value);
LX_API nk_bool nk_selectable_text(struct nk_context*, const char*, int, nk_flags align,
                                  nk_bool* value);
LX_API nk_bool nk_selectable_image_label(struct nk_context*, struct nk_image, const char*,
                                         nk_flags align, nk_bool* value);
LX_API nk_bool nk_selectable_image_text(struct nk_context*, struct nk_image, const char*, int,
                                        nk_flags align, nk_bool* value);
LX_API nk_bool nk_selectable_symbol_label(struct nk_context*, enum nk_symbol_type, const char*,
                                          nk_flags align, nk_bool* value);
LX_API nk_bool nk_selectable_symbol_text(struct nk_context*, enum nk_symbol_type, const char*, int,
                                         nk_flags align, nk_bool* value);
/* The select forms take the state by value and return the new state, whereas the selectable forms
   write through the pointer and return whether it changed. */
LX_API nk_bool nk_select_label(struct nk_context*, const char*, nk_flags align, nk_bool value);
LX_API nk_bool nk_select_text(struct nk_context*, const char*, int, nk_flags align, nk_bool value);
LX_API nk_bool nk_select_image_label(struct nk_context*, struct nk_image, const char*,
                                     nk_flags align, nk_bool value);
LX_API nk_bool nk_select_image_text(struct nk_context*, struct nk_image, const char*, int,
                                    nk_flags align, nk_bool value);
LX_API nk_bool nk_select_symbol_label(struct nk_context*, enum nk_symbol_type, const char*,
                                      nk_flags align, nk_bool value);
LX_API nk_bool nk_select_symbol_text(struct nk_context*, enum nk_symbol_type, const char*, int,
                                     nk_flags align, nk_bool value);

/* ---- knobs, colour picker ---- */
LX_API nk_bool nk_knob_float(struct nk_context*, float min, float* val, float max, float step,
                             enum nk_heading zero_direction, float dead_zone_degrees);
/* The dead zone is a gap centred on zero_direction that holds no values: 60 degrees leaves 300 for
   the range, so 0 to 100 moves 3 degrees per unit. */
LX_API nk_bool nk_knob_int(struct nk_context*, int min, int* val, int max, int step,
                           enum nk_heading zero_direction, float dead_zone_degrees);
LX_API struct nk_colorf nk_color_picker(struct nk_context*, struct nk_colorf, enum nk_color_format);
/* Writes the colour back and returns whether it changed; nk_color_picker returns the colour
   itself. */
LX_API nk_bool nk_color_pick(struct nk_context*, struct nk_colorf*, enum nk_color_format);

/* ---- style stacks and cursors ---- */
LX_API nk_bool nk_style_push_font(struct nk_context*, const struct nk_user_font*);
/* Saves the address and its old value, then writes the new one. The address must stay valid until
   the pop, which writes through it. Pushing 8 and then 12 over a 4 pops back to 8, then 4. A full
   stack returns 0 and changes nothing, so that push must not be popped. */
LX_API nk_bool nk_style_push_float(struct nk_context*, float*, float);
LX_API nk_bool nk_style_push_vec2(struct nk_context*, struct nk_vec2*, struct nk_vec2);
LX_API nk_bool nk_style_push_style_item(struct nk_context*, struct nk_style_item*,
                                        struct nk_style_item);
LX_API nk_bool nk_style_push_flags(struct nk_context*, nk_flags*, nk_flags);
LX_API nk_bool nk_style_push_color(struct nk_context*, struct nk_color*, struct nk_color);
LX_API nk_bool nk_style_pop_font(struct nk_context*);
LX_API nk_bool nk_style_pop_float(struct nk_context*);
LX_API nk_bool nk_style_pop_vec2(struct nk_context*);
LX_API nk_bool nk_style_pop_style_item(struct nk_context*);
LX_API nk_bool nk_style_pop_flags(struct nk_context*);
LX_API nk_bool nk_style_pop_color(struct nk_context*);
LX_API void nk_style_load_cursor(struct nk_context*, enum nk_style_cursor, const struct nk_cursor*);
/* Expects one entry per cursor kind, in enum order, and keeps pointers into the array, which must
   therefore outlive its use by the context. */
LX_API void nk_style_load_all_cursors(struct nk_context*, struct nk_cursor*);
LX_API void nk_style_show_cursor(struct nk_context*);
LX_API void nk_style_hide_cursor(struct nk_context*);
/* Returns 0 if no image is loaded for that cursor. The choice falls back to the arrow when the
   context is cleared, so set it each frame. */
LX_API nk_bool nk_style_set_cursor(struct nk_context*, enum nk_style_cursor);

LX_END_DECLS

#endif
