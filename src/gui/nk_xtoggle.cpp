/* nk_xtoggle.cpp - two-state text toggles (nk_*_toggle*): a label row with a
 * value column, a clickable label and a button, each showing one of two texts
 * and flipping an int between 0 and 1 on a click.
 *
 * Any non-zero index shows the second text, so a stray value never reads past
 * the two entries; without texts or index nothing is drawn.
 */
#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

const char* toggle_text(const char** texts, int index) { return texts[index ? 1 : 0]; }

bool toggle_ready(const struct nk_context* ctx, const char** texts, const int* index)
{
    return current_window(ctx) && texts && index && texts[0] && texts[1];
}

} // namespace

extern "C" {

LX_API nk_bool nk_split_label_togglev(struct nk_context* ctx, const char* label, const char** texts,
                                      int* index)
{
    if (!toggle_ready(ctx, texts, index) || !label)
        return nk_false;
    bool clicked =
        !ctx->current->widgets_disabled && nk_widget_is_mouse_clicked(ctx, NK_BUTTON_LEFT);
    if (nk_group_begin_titled(ctx, "lock_res_toggle", "lock_res_toggle", NK_WINDOW_NO_SCROLLBAR)) {
        static const float ratios[] = {0.7f, 0.3f};
        nk_layout_row(ctx, NK_DYNAMIC, ctx->current->layout->row.min_height, 2, ratios);
        nk_label_colored(ctx, label, NK_TEXT_LEFT, ctx->style.text.color);
        nk_label_colored(ctx, toggle_text(texts, *index), NK_TEXT_CENTERED, ctx->style.text.color);
        nk_group_end(ctx);
    }
    if (clicked)
        *index = !*index;
    return clicked ? nk_true : nk_false;
}

LX_API nk_bool nk_split_label_toggle(struct nk_context* ctx, const char* label, const char* text0,
                                     const char* text1, int* index)
{
    const char* texts[2] = {text0, text1};
    return nk_split_label_togglev(ctx, label, texts, index);
}

LX_API nk_bool nk_label_togglev(struct nk_context* ctx, const char** texts, int* index)
{
    if (!toggle_ready(ctx, texts, index))
        return nk_false;
    bool clicked = nk_widget_is_mouse_clicked(ctx, NK_BUTTON_LEFT);
    nk_label_colored(ctx, toggle_text(texts, *index), NK_TEXT_CENTERED, ctx->style.text.color);
    if (clicked)
        *index = !*index;
    return clicked ? nk_true : nk_false;
}

LX_API nk_bool nk_button_label_togglev(struct nk_context* ctx, const char** texts, int* index)
{
    if (!toggle_ready(ctx, texts, index))
        return nk_false;
    if (!nk_button_label(ctx, toggle_text(texts, *index)))
        return nk_false;
    *index = !*index;
    return nk_true;
}

} // extern "C"
