/* nk_internal.hpp - helpers the toolkit's files share; PRIVATE to src/gui.
 *
 * Everything here has hidden visibility: the executable exports the public
 * `nk_` names only, never these.
 */
#pragma once

#include <cmath>
#include <cstring>
#include <limits>

#include "gui/nuklear.h"

#pragma GCC visibility push(hidden)

namespace lx::gui {

constexpr float null_extent = 16384.0f;
constexpr struct nk_rect null_rect = {-8192.0f, -8192.0f, 16384.0f, 16384.0f};
constexpr int formatted_text_max = 256;

/* ---- numbers from callers ---- */
/* Float to integer for a number a caller chose: NaN gives 0 and the rest saturates at T's
 * limits, where the plain conversion of an out-of-range value is undefined. Taking a double
 * keeps every float and every 32-bit limit exact. */
template <class T> constexpr T float_to_int(double v)
{
    using limits = std::numeric_limits<T>;
    if (!(v == v))
        return 0;
    if (v <= (double)limits::min())
        return limits::min();
    if (v >= (double)limits::max())
        return limits::max();
    return (T)v;
}
/* The number behind an enum argument or field. A C caller may pass any int where the API
 * names an enum, and loading such a value as the C++ enum type is undefined, so the bits
 * are copied rather than read as the enum. */
template <class E> int enum_number(const E& e)
{
    static_assert(sizeof(E) == sizeof(int));
    int v;
    std::memcpy(&v, &e, sizeof v);
    return v;
}
/* Enum arguments are checked at the exported entry. A call that sets state does nothing
 * for a value outside 0..count-1 (enum_valid); a call that draws or lays out takes the
 * enum's first value instead (enum_checked). */
template <class E> bool enum_valid(const E& e, int count)
{
    const int v = enum_number(e);
    return v >= 0 && v < count;
}
template <class E> E enum_checked(const E& e, int count, E first)
{
    return enum_valid(e, count) ? static_cast<E>(enum_number(e)) : first;
}
/* Symbols of every widget that shows one: an unknown symbol shows none. */
inline enum nk_symbol_type symbol_checked(const enum nk_symbol_type& s)
{
    return enum_checked(s, NK_SYMBOL_MAX, NK_SYMBOL_NONE);
}

/* ---- rectangles ---- */
inline bool rect_inside(float px, float py, struct nk_rect r)
{
    return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}
inline bool rect_overlap(struct nk_rect a, struct nk_rect b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
inline struct nk_rect rect_make(float x, float y, float w, float h) { return {x, y, w, h}; }
struct nk_rect rect_intersect(struct nk_rect a, struct nk_rect box);
struct nk_rect rect_shrink(struct nk_rect r, float amount);
struct nk_rect rect_pad(struct nk_rect r, struct nk_vec2 pad);
struct nk_rect rect_truncate(struct nk_rect r);

/* ---- memory ---- */
void* buffer_alloc(struct nk_buffer* b, enum nk_buffer_allocation_type type, nk_size size,
                   nk_size align);
void pool_init(struct nk_pool* pool, const struct nk_allocator* alloc, unsigned capacity);
void pool_init_fixed(struct nk_pool* pool, void* memory, nk_size size);
void pool_free(struct nk_pool* pool);
struct nk_page_element* element_create(struct nk_context* ctx);
void element_free(struct nk_context* ctx, struct nk_page_element* e);

/* ---- colours and style ---- */
struct nk_color color_factor(struct nk_color c, float factor);
inline bool color_visible(struct nk_color c) { return c.a != 0; }
float font_height(const struct nk_user_font* font);
float text_width(const struct nk_user_font* font, const char* text, int len);

/* ---- command buffers ---- */
void command_buffer_init(struct nk_command_buffer* cb, struct nk_buffer* base, int clipping);
void command_buffer_reset(struct nk_command_buffer* cb);
void fill_style_item(struct nk_command_buffer* out, struct nk_rect r,
                     const struct nk_style_item* item, float rounding, float factor);

/* ---- text ---- */
struct text_style {
    struct nk_vec2 padding;
    struct nk_color background;
    struct nk_color text;
};
void widget_text(struct nk_command_buffer* o, struct nk_rect b, const char* str, int len,
                 const struct text_style* t, nk_flags align, const struct nk_user_font* f);
void widget_text_wrap(struct nk_command_buffer* o, struct nk_rect b, const char* str, int len,
                      const struct text_style* t, const struct nk_user_font* f);

/* ---- windows and panels ---- */
struct nk_window* window_find(const struct nk_context* ctx, nk_hash hash, const char* name);
void window_free(struct nk_context* ctx, struct nk_window* win);
/* The context's window list runs back to front (ctx->end is on top); these
 * keep ctx->begin, ctx->end and ctx->count in step with it. */
void window_remove(struct nk_context* ctx, struct nk_window* win);
void window_insert(struct nk_context* ctx, struct nk_window* win, bool on_top);
nk_uint* window_find_value(struct nk_window* win, nk_hash name);
nk_uint* window_add_value(struct nk_context* ctx, struct nk_window* win, nk_hash name,
                          nk_uint value);
struct nk_vec2 panel_get_padding(const struct nk_style* style, enum nk_panel_type type);
float panel_get_border(const struct nk_style* style, nk_flags flags, enum nk_panel_type type);
struct nk_color panel_get_border_color(const struct nk_style* style, enum nk_panel_type type);
/* Sets up `layout` inside `bounds` (the window's or a group's rect). Returns 0
 * when the panel is hidden or minimised. */
nk_bool panel_begin(struct nk_context* ctx, struct nk_window* win, struct nk_panel* layout,
                    const char* title, enum nk_panel_type type);
void panel_end(struct nk_context* ctx, struct nk_window* win, struct nk_panel* layout,
               struct nk_rect* bounds_out);
void panel_layout(const struct nk_context* ctx, struct nk_window* win, float height, int cols);
void panel_alloc_space(struct nk_rect* bounds, const struct nk_context* ctx);
void layout_peek(struct nk_rect* bounds, const struct nk_context* ctx);
float layout_row_calculate_usable_space(const struct nk_style* style, enum nk_panel_type type,
                                        float total_space, int columns);
void layout_reset_min_row_height(const struct nk_context* ctx, struct nk_panel* layout);

/* A usable window: current window with an open panel. NULL for misuse. */
inline struct nk_window* current_window(const struct nk_context* ctx)
{
    if (!ctx || !ctx->current || !ctx->current->layout)
        return nullptr;
    return ctx->current;
}

/* ---- widgets ---- */
bool button_behavior(nk_flags* state, struct nk_rect r, const struct nk_input* in,
                     enum nk_button_behavior behavior);
const struct nk_style_item* button_draw_background(struct nk_command_buffer* out,
                                                   const struct nk_rect* bounds, nk_flags state,
                                                   const struct nk_style_button* style);
bool do_button(nk_flags* state, struct nk_command_buffer* out, struct nk_rect r,
               const struct nk_style_button* style, const struct nk_input* in,
               enum nk_button_behavior behavior, struct nk_rect* content);
void draw_symbol(struct nk_command_buffer* out, enum nk_symbol_type type, struct nk_rect content,
                 struct nk_color background, struct nk_color foreground, float border_width,
                 const struct nk_user_font* font);
bool do_button_symbol(nk_flags* state, struct nk_command_buffer* out, struct nk_rect bounds,
                      enum nk_symbol_type symbol, enum nk_button_behavior behavior,
                      const struct nk_style_button* style, const struct nk_input* in,
                      const struct nk_user_font* font);
/* What a push button shows; `button_run` reserves the slot, runs the button
 * with the given behaviour and draws it; `bounds_out` receives the slot when
 * it is visible and is left alone otherwise. */
enum class content_kind { none, text, symbol, image, symbol_text, image_text };
struct button_content {
    content_kind kind = content_kind::none;
    const char* text = nullptr;
    int len = 0;
    nk_flags align = NK_TEXT_CENTERED;
    enum nk_symbol_type symbol = NK_SYMBOL_NONE;
    struct nk_image img = {};
};
nk_bool button_run(struct nk_context* ctx, const struct nk_style_button* style,
                   const button_content& c, enum nk_button_behavior behavior,
                   struct nk_rect* bounds_out = nullptr);

/* ---- charts ---- */
/* The plot area inside a chart's slot: the slot less the style's padding. */
struct nk_rect chart_plot_area(struct nk_rect bounds, const struct nk_style_chart* style);
/* The chart's border and background over its whole slot. */
void chart_draw_background(struct nk_command_buffer* out, struct nk_rect bounds,
                           const struct nk_style_chart* style);
/* Points react to the mouse unless the panel is read-only or the window's
 * widgets are disabled. */
bool chart_takes_input(const struct nk_window* win);

/* ---- popups ---- */
/* Placement kinds of the display fitting: below a header (menus, combos) or
 * at a point (contextual menus). */
enum popup_fit_kind { popup_fit_below = 0, popup_fit_at_point = 1 };
struct nk_rect nk_popup_fit_to_display(const struct nk_context* ctx, struct nk_rect body,
                                       struct nk_rect header, int kind, float content_height,
                                       int keep_up);
/* NK_WINDOW_NO_SCROLLBAR unless measured content does not fit the body. */
nk_flags popup_scrollbar_flags(struct nk_rect body, float content_height);
nk_bool nk_nonblock_begin(struct nk_context* ctx, nk_flags flags, struct nk_rect body,
                          struct nk_rect header, enum nk_panel_type panel_type);
/* Menus and combos: fits the body, records the direction, opens the popup. */
nk_bool popup_open_below(struct nk_context* ctx, struct nk_window* win, bool is_active,
                         struct nk_rect body, struct nk_rect header, struct nk_rect close_header,
                         enum nk_panel_type type);
/* The drop-down behind every combo header and every menu header. */
nk_bool nk_combo_begin(struct nk_context* ctx, struct nk_window* win, struct nk_vec2 size,
                       nk_bool is_clicked, struct nk_rect header);
nk_bool nk_menu_begin(struct nk_context* ctx, struct nk_window* win, const char* id,
                      nk_bool is_clicked, struct nk_rect header, struct nk_vec2 size);
/* A link's text rectangle inside its slot and the text's width. */
struct nk_rect nk_link_layout_text(struct nk_rect bounds, const char* text, int len,
                                   struct nk_vec2 padding, nk_flags align,
                                   const struct nk_user_font* font, float* text_w);
/* Items of menus, combos and contextual menus: a press returns 1 and closes. */
nk_bool contextual_item_run(struct nk_context* ctx, const button_content& c);
/* The mouse point's inside test now and one frame ago. */
inline bool mouse_still(const struct nk_input* in)
{
    return in->mouse.delta.x == 0 && in->mouse.delta.y == 0;
}
/* The context an input record belongs to (the input is its first member). */
inline const struct nk_context* input_context(const struct nk_input* in)
{
    return reinterpret_cast<const struct nk_context*>(in);
}
/* Input for a widget: NULL when it may not take any (ROM or disabled slot,
 * read-only panel). */
const struct nk_input* widget_input(const struct nk_context* ctx, const struct nk_window* win,
                                    enum nk_widget_layout_states state);

} // namespace lx::gui

#pragma GCC visibility pop
