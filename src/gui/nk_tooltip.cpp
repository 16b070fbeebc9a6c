/* nk_tooltip.cpp - tooltips (nk_tooltip*, nk_do_tooltip*): a dynamic popup
 * placed by an anchor (which of its nine points sits at the mouse) and an
 * offset, kept inside the display, optionally shown only after the mouse has
 * rested over a widget for the style's delay.
 *
 * The box is anchored by its one-line height, not by its measured height, so
 * a tooltip does not jump once its content has been measured.
 */
#include <algorithm>
#include <cstdio>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

constexpr char tooltip_name[] = "__##Tooltip##__";
constexpr float tooltip_max_height = 16384.0f;
/* Coordinates beyond this are no screen position; they are clamped before
 * any integer conversion. */
constexpr float coord_limit = 1.0e7f;

int to_int(float v) { return float_to_int<int>(std::clamp(v, -coord_limit, coord_limit)); }

/* The mouse coordinate + 1, floored for negative values. */
int anchor_coord(float mouse, float offset)
{
    float m = mouse + 1.0f;
    int p = to_int(m);
    if (m < 0)
        p -= 1;
    return p + to_int(offset);
}

/* Which fraction of the box lies before the anchor point on each axis:
 * 0 none, 1 half, 2 all; any anchor outside 0..8 places like 0. */
struct anchor_shift {
    int x, y;
};
constexpr anchor_shift anchor_table[9] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                          {2, 1}, {0, 2}, {1, 2}, {2, 2}};

int shift(int size, int part) { return part == 0 ? 0 : part == 1 ? size / 2 : size; }

/* Flip to end at the mouse, then push inside the far edge, then never past
 * the near edge. */
float fit_axis(float start, float size, float mouse, float lo, float extent)
{
    const float hi = lo + extent;
    if (start + size > hi && mouse - size >= lo)
        start = mouse - size;
    if (start + size > hi)
        start = hi - size;
    return std::max(lo, start);
}

} // namespace

extern "C" {

LX_API nk_bool nk_tooltip_begin_offset(struct nk_context* ctx, float width, int anchor,
                                       struct nk_vec2 offset)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return nk_false;
    /* No tooltip over an open combo, menu or contextual menu. */
    if (win->popup.win && ((int)win->popup.type & (int)NK_PANEL_SET_NONBLOCK))
        return nk_false;
    const struct nk_style* style = &ctx->style;
    const int w = to_int(std::ceil(width));
    const int h = to_int(std::max(2 * style->window.padding.y + font_height(style->font),
                                  win->layout->row.min_height));
    const struct nk_vec2 mouse = ctx->input.mouse.pos;
    const int px = anchor_coord(mouse.x, offset.x);
    const int py = anchor_coord(mouse.y, offset.y);
    const anchor_shift a = (anchor >= 0 && anchor < 9) ? anchor_table[anchor] : anchor_table[0];
    float left = (float)(px - shift(w, a.x));
    float top = (float)(py - shift(h, a.y));
    const struct nk_rect d = ctx->display;
    if (d.w > 0 && d.h > 0) {
        left = fit_axis(left, (float)w, mouse.x, d.x, d.w);
        top = fit_axis(top, (float)h, mouse.y, d.y, d.h);
    }
    /* The popup is placed relative to the panel's clip origin. */
    struct nk_panel* panel = win->layout;
    struct nk_rect bounds = {left - panel->clip.x, top - panel->clip.y, (float)w,
                             tooltip_max_height};
    /* The parent keeps its own read-only state: a tooltip takes no input. */
    nk_flags rom[64] = {};
    int depth = 0;
    for (struct nk_panel* p = panel; p && depth < 64; p = p->parent)
        rom[depth++] = p->flags & NK_WINDOW_ROM;
    nk_bool ret = nk_popup_begin(ctx, NK_POPUP_DYNAMIC, tooltip_name,
                                 NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER, bounds);
    if (ret) {
        depth = 0;
        for (struct nk_panel* p = panel; p && depth < 64; p = p->parent)
            p->flags = (p->flags & ~(nk_flags)NK_WINDOW_ROM) | rom[depth++];
        win->popup.type = NK_PANEL_TOOLTIP;
        ctx->current->layout->type = NK_PANEL_TOOLTIP;
    }
    return ret;
}

LX_API nk_bool nk_tooltip_begin(struct nk_context* ctx, float width)
{
    if (!ctx)
        return nk_false;
    return nk_tooltip_begin_offset(ctx, width, ctx->style.tooltip.anchor,
                                   ctx->style.tooltip.offset);
}

LX_API void nk_tooltip_end(struct nk_context* ctx)
{
    if (!ctx || !ctx->current || !ctx->current->parent)
        return;
    /* Built anew every frame: the window is freed at the frame's end. */
    ctx->current->seq--;
    nk_popup_close(ctx);
    nk_popup_end(ctx);
}

LX_API void nk_tooltip_offset(struct nk_context* ctx, const char* text, int anchor,
                              struct nk_vec2 offset)
{
    if (!current_window(ctx) || !text)
        return;
    const struct nk_style* style = &ctx->style;
    int len = nk_strlen(text);
    float w = text_width(style->font, text, len) + 2 * style->window.popup_padding.x +
              2 * style->window.popup_border;
    if (!nk_tooltip_begin_offset(ctx, w, anchor, offset))
        return;
    nk_layout_row_dynamic(ctx, font_height(style->font) + 2 * style->window.padding.y, 1);
    nk_text_colored(ctx, text, len, NK_TEXT_LEFT, style->text.color);
    nk_tooltip_end(ctx);
}

LX_API void nk_tooltip(struct nk_context* ctx, const char* text)
{
    if (ctx)
        nk_tooltip_offset(ctx, text, ctx->style.tooltip.anchor, ctx->style.tooltip.offset);
}

LX_API void nk_tooltipfv_offset(struct nk_context* ctx, int anchor, struct nk_vec2 offset,
                                const char* fmt, va_list args)
{
    char buf[formatted_text_max] = "";
    if (fmt)
        std::vsnprintf(buf, sizeof buf, fmt, args);
    nk_tooltip_offset(ctx, buf, anchor, offset);
}

LX_API void nk_tooltipf_offset(struct nk_context* ctx, int anchor, struct nk_vec2 offset,
                               const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    nk_tooltipfv_offset(ctx, anchor, offset, fmt, args);
    va_end(args);
}

LX_API void nk_tooltipfv(struct nk_context* ctx, const char* fmt, va_list args)
{
    if (ctx)
        nk_tooltipfv_offset(ctx, ctx->style.tooltip.anchor, ctx->style.tooltip.offset, fmt, args);
}

LX_API void nk_tooltipf(struct nk_context* ctx, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    nk_tooltipfv(ctx, fmt, args);
    va_end(args);
}

LX_API void nk_do_tooltip(struct nk_context* ctx, const char* text, struct nk_rect bounds)
{
    if (ctx && nk_input_is_mouse_hovering_rect(&ctx->input, bounds))
        nk_tooltip(ctx, text);
}

LX_API void nk_do_tooltip_delay(struct nk_context* ctx, const char* text, struct nk_rect bounds,
                                float* timer)
{
    if (!ctx || !text || !timer)
        return;
    if (nk_input_is_mouse_hovering_still_delay_rect(&ctx->input, bounds, timer,
                                                    ctx->style.tooltip.delay))
        nk_tooltip(ctx, text);
}

LX_API void nk_do_tooltip_delay_clicked(struct nk_context* ctx, const char* text,
                                        struct nk_rect bounds, float* timer, int* clicked)
{
    if (!ctx || !text || !timer || !clicked)
        return;
    if (nk_input_is_mouse_hovering_still_delay_clicked_rect(&ctx->input, bounds, timer,
                                                            ctx->style.tooltip.delay, clicked))
        nk_tooltip(ctx, text);
}

} // extern "C"
