/* nk_tree.cpp - trees (nk_tree_*) and list views (nk_list_view_*).
 *
 * A tree push draws a header row and, when expanded, indents the rows after
 * it until the matching pop. Hashed forms keep their state in the window's
 * value table; state forms in the caller's variable. A pop without an open
 * expanded push is ignored.
 */
#include <algorithm>
#include <climits>

#include "gui/nk_internal.hpp"
#include "gui/nk_widgets_internal.hpp"

using namespace lx::gui;

namespace {

// Optional parts of a header. The default value gives a plain header with no image, where a click
// anywhere on the row toggles it. The pointers are only borrowed for one tree_base call: the image
// push functions point img at their own by-value parameter.
struct tree_header {
    const struct nk_image* img = nullptr;
    nk_bool* selected = nullptr; /* element forms: the label is a selectable */
};

// Every push form ends here. The result is nk_true only when the node is expanded after this
// frame's input, and only then has the layout been indented, so callers pop only after nk_true. A
// null state returns nk_false, which is also how a failed hashed_state lookup is passed on.
nk_bool tree_base(struct nk_context* ctx, enum nk_tree_type type, const char* title,
                  enum nk_collapse_states* state, const tree_header& h)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !title || !state)
        return nk_false;
    /* The caller's state (or the initial one it gave) may hold any number: all but
     * NK_MAXIMIZED count as minimised, and an unknown type is a node. */
    *state = enum_number(*state) == NK_MAXIMIZED ? NK_MAXIMIZED : NK_MINIMIZED;
    type = enum_checked(type, 2, NK_TREE_NODE);
    struct nk_panel* layout = win->layout;
    const struct nk_style* style = &ctx->style;
    const struct nk_user_font* font = style->font;
    struct nk_command_buffer* out = &win->buffer;
    float fh = font_height(font);
    float row_height = fh + 2 * style->tab.padding.y;
    // The header's height serves as the minimum for this one row and is reset straight after, so
    // it does not stay in force for the rows that follow.
    nk_layout_set_min_row_height(ctx, row_height);
    nk_layout_row_dynamic(ctx, row_height, 1);
    nk_layout_reset_min_row_height(ctx);

    struct nk_rect header;
    enum nk_widget_layout_states ws = nk_widget(&header, ctx);
    float f = style->tab.color_factor;
    if (type == NK_TREE_TAB) {
        const struct nk_style_item* bg = &style->tab.background;
        // A colour background is painted as two rectangles: the full header in the border colour,
        // then the interior inset by the border width. Other style items are drawn in one piece
        // without that border.
        if (bg->type == NK_STYLE_ITEM_COLOR) {
            nk_fill_rect(out, header, 0, color_factor(style->tab.border_color, f));
            nk_fill_rect(out, rect_shrink(header, style->tab.border), style->tab.rounding,
                         color_factor(bg->data.color, f));
        } else {
            fill_style_item(out, header, bg, 0, f);
        }
    }
    // Without valid widget state, or in a read-only window, the input is null: the header is still
    // drawn but cannot be toggled or selected.
    const struct nk_input* in =
        (ws == NK_WIDGET_VALID && !(layout->flags & NK_WINDOW_ROM)) ? &ctx->input : nullptr;
    nk_flags hs = 0;
    // In the plain form the whole row is the button. The symbol below then gets null input,
    // because one click seen by both would toggle the state twice and change nothing. With a
    // selectable label it is the reverse: only the symbol toggles, and the row is left to the
    // label.
    if (!h.selected && button_behavior(&hs, header, in, NK_BUTTON_DEFAULT))
        *state = *state == NK_MAXIMIZED ? NK_MINIMIZED : NK_MAXIMIZED;

    /* symbol */
    bool open = *state == NK_MAXIMIZED;
    // The choice follows the state after the row's click, so a plain header already shows its new
    // symbol in the frame of the click. A click on the symbol of an element form comes after this
    // choice: the symbol is drawn in the old state once more, while the return value already
    // follows the new one.
    const struct nk_style_button* button =
        type == NK_TREE_TAB
            ? (open ? &style->tab.tab_maximize_button : &style->tab.tab_minimize_button)
            : (open ? &style->tab.node_maximize_button : &style->tab.node_minimize_button);
    struct nk_rect sym = {header.x + style->tab.padding.x, header.y + style->tab.padding.y, fh, fh};
    nk_flags bs = 0;
    if (do_button_symbol(&bs, out, sym, open ? style->tab.sym_maximize : style->tab.sym_minimize,
                         NK_BUTTON_DEFAULT, button, h.selected ? in : nullptr, font))
        *state = open ? NK_MINIMIZED : NK_MAXIMIZED;

    /* image and label */
    float sym_w = fh + style->tab.spacing.x;
    // The label starts after the symbol, or after the image if there is one. With sym.x 14, fh 14
    // and both horizontal spacings 4, sym_w is 18 and the label starts at 14 + 18 + 4 = 36. With
    // an image, ir.x is 14 + 14 + 16 = 44 and the label starts at 66.
    float label_x = sym.x;
    if (h.img) {
        struct nk_rect ir = {sym.x + fh + 4 * style->window.spacing.x, sym.y, fh, fh};
        nk_draw_image(out, ir, h.img, color_factor(nk_rgb(255, 255, 255), f));
        label_x = ir.x;
    }
    header.w = std::max(header.w, sym_w + style->window.spacing.x);
    struct nk_rect label = {label_x + sym_w + style->window.spacing.x, sym.y, 0, fh};
    label.w = header.w - (sym_w + style->window.spacing.y + style->tab.indent);
    int len = nk_strlen(title);
    if (h.selected) {
        // The selectable covers the text plus four paddings, not the rest of the row: a text 60
        // wide with padding 2 gives 68, even if 200 is free.
        label.w = std::min(label.w, text_width(font, title, len) + 4 * style->selectable.padding.x);
        do_selectable_at(out, &ctx->last_widget_state, label, in, &style->selectable,
                         selectable_icon{}, title, len, NK_TEXT_LEFT, h.selected, font);
    } else {
        // A tab has its background painted already, so its text background is transparent; a
        // node's text uses the window background.
        struct text_style t = {{0, 0},
                               type == NK_TREE_NODE ? style->window.background
                                                    : nk_rgba(0, 0, 0, 0),
                               color_factor(style->tab.text, f)};
        widget_text(out, label, title, len, &t, NK_TEXT_LEFT, font);
    }

    if (*state != NK_MAXIMIZED)
        return nk_false;
    // nk_tree_state_pop undoes exactly these three changes using the style of that moment, so
    // tab.indent and window.padding.x must be the same at push and pop. With indent 10 and padding
    // 4, at_x grows by 10 and the width shrinks by 14.
    layout->at_x += style->tab.indent;
    layout->bounds.w -= style->tab.indent + style->window.padding.x;
    layout->row.tree_depth++;
    return nk_true;
}

// Finds or creates the state slot in the window's value table. The initial state is used only when
// the slot is created; later calls return what the user last left there.
enum nk_collapse_states* hashed_state(struct nk_context* ctx, const char* title,
                                      enum nk_collapse_states initial, const char* hash, int len,
                                      int seed)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !title)
        return nullptr;
    // Without a hash the title is the key, so two headers in one window with the same title and
    // seed open and close together. Give them different seeds or hashes to keep them apart.
    nk_hash key = hash ? nk_murmur_hash(hash, len, (nk_hash)seed)
                       : nk_murmur_hash(title, nk_strlen(title), (nk_hash)seed);
    nk_uint* v = window_find_value(win, key);
    if (!v)
        v = window_add_value(ctx, win, key, (nk_uint)initial);
    // The table's slot is handed out as an enum pointer, which needs both types to have the same
    // size.
    static_assert(sizeof(enum nk_collapse_states) == sizeof(nk_uint));
    return (enum nk_collapse_states*)v;
}

} // namespace

extern "C" {

LX_API nk_bool nk_tree_state_push(struct nk_context* ctx, enum nk_tree_type type, const char* title,
                                  enum nk_collapse_states* state)
{
    return tree_base(ctx, type, title, state, {});
}
LX_API nk_bool nk_tree_state_image_push(struct nk_context* ctx, enum nk_tree_type type,
                                        struct nk_image img, const char* title,
                                        enum nk_collapse_states* state)
{
    tree_header h;
    h.img = &img;
    return tree_base(ctx, type, title, state, h);
}
LX_API nk_bool nk_tree_push_hashed(struct nk_context* ctx, enum nk_tree_type type,
                                   const char* title, enum nk_collapse_states initial,
                                   const char* hash, int len, int seed)
{
    return tree_base(ctx, type, title, hashed_state(ctx, title, initial, hash, len, seed), {});
}
LX_API nk_bool nk_tree_image_push_hashed(struct nk_context* ctx, enum nk_tree_type type,
                                         struct nk_image img, const char* title,
                                         enum nk_collapse_states initial, const char* hash, int len,
                                         int seed)
{
    tree_header h;
    h.img = &img;
    return tree_base(ctx, type, title, hashed_state(ctx, title, initial, hash, len, seed), h);
}
LX_API nk_bool nk_tree_element_push_hashed(struct nk_context* ctx, enum nk_tree_type type,
                                           const char* title, enum nk_collapse_states initial,
                                           nk_bool* selected, const char* hash, int len, int seed)
{
    // tree_base reads a null selected as a plain header, so it has to be refused here.
    if (!selected)
        return nk_false;
    tree_header h;
    h.selected = selected;
    return tree_base(ctx, type, title, hashed_state(ctx, title, initial, hash, len, seed), h);
}
LX_API nk_bool nk_tree_element_image_push_hashed(struct nk_context* ctx, enum nk_tree_type type,
                                                 struct nk_image img, const char* title,
                                                 enum nk_collapse_states initial, nk_bool* selected,
                                                 const char* hash, int len, int seed)
{
    if (!selected)
        return nk_false;
    tree_header h;
    h.img = &img;
    h.selected = selected;
    return tree_base(ctx, type, title, hashed_state(ctx, title, initial, hash, len, seed), h);
}

LX_API void nk_tree_state_pop(struct nk_context* ctx)
{
    struct nk_window* win = current_window(ctx);
    // tree_depth counts the expanded pushes still open in this panel; at zero there is no indent
    // to take back.
    if (!win || win->layout->row.tree_depth <= 0)
        return;
    struct nk_panel* layout = win->layout;
    layout->at_x -= ctx->style.tab.indent;
    layout->bounds.w += ctx->style.tab.indent + ctx->style.window.padding.x;
    layout->row.tree_depth--;
}
LX_API void nk_tree_pop(struct nk_context* ctx) { nk_tree_state_pop(ctx); }
LX_API void nk_tree_element_pop(struct nk_context* ctx) { nk_tree_state_pop(ctx); }

/* Rows are laid out from the group's top whatever its offset; the offset
 * only picks the first row. A row height below 1 counts as 1. */
LX_API nk_bool nk_list_view_begin(struct nk_context* ctx, struct nk_list_view* view, const char* id,
                                  nk_flags flags, int row_height, int row_count)
{
    struct nk_window* win = current_window(ctx);
    if (!win || !view || !id)
        return nk_false;
    // Clearing the view leaves view->ctx null until begin succeeds, so nk_list_view_end does
    // nothing after a failure from here on.
    std::memset(view, 0, sizeof(*view));
    row_count = std::max(row_count, 0);
    /* 64-bit: a row height near INT_MAX plus the spacing, times the row count, overflows int. */
    const long long pitch = (long long)std::max(row_height, 1) +
                            std::max(0, float_to_int<int>(ctx->style.window.spacing.y));
    nk_hash h = nk_murmur_hash(id, nk_strlen(id), NK_PANEL_GROUP);
    nk_uint* x = window_find_value(win, h);
    if (!x)
        x = window_add_value(ctx, win, h, 0);
    // The vertical offset sits under the next key. The pointer x is still used after this add, so
    // adding a value must not move existing ones.
    nk_uint* y = window_find_value(win, h + 1);
    if (!y)
        y = window_add_value(ctx, win, h + 1, 0);
    if (!x || !y)
        return nk_false;
    // The group runs with a vertical offset of zero, and the real offset waits in the view until
    // nk_list_view_end adds it back.
    view->scroll_value = *y;
    view->scroll_pointer = y;
    *y = 0;
    nk_bool ok = nk_group_scrolled_offset_begin(ctx, x, y, id, flags);
    // With no group open there will be no end call to restore the offset, so it is put back here
    // or the list would jump to the top.
    if (!ok) {
        *y = view->scroll_value;
        return nk_false;
    }
    struct nk_panel* layout = win->layout;
    // With row height 20 and spacing 4 the pitch is 24, so 100 rows are 2400 high. A scroll offset
    // of 100 gives begin 100 / 24 = 4; a clip height of 200 gives ceil(8.33) = 9 visible rows, so
    // end is 13. An empty list still gets the height of one row.
    view->total_height = (int)std::min<long long>(pitch * std::max(row_count, 1), INT_MAX);
    view->begin = (int)std::min<long long>(view->scroll_value / pitch, INT_MAX);
    const int visible = std::max(float_to_int<int>(std::ceil(layout->clip.h / (float)pitch)), 0);
    view->count = std::min(visible, row_count - view->begin);
    view->end = view->begin + view->count;
    view->ctx = ctx;
    return nk_true;
}

LX_API void nk_list_view_end(struct nk_list_view* view)
{
    if (!view || !view->ctx)
        return;
    struct nk_context* ctx = view->ctx;
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_panel* layout = win->layout;
    // The caller has laid out only the visible rows. Moving at_y to the full height, and restoring
    // the offset, must both come before nk_group_end so that the group closes with the size and
    // position of the whole list.
    layout->at_y = layout->bounds.y + (float)view->total_height;
    if (view->scroll_pointer)
        *view->scroll_pointer += view->scroll_value;
    nk_group_end(ctx);
    // A second end call on the same view now returns at once.
    view->ctx = nullptr;
}

} // extern "C"
