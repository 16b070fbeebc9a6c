/* nk_text.cpp - text and label widgets (nk_text*, nk_label*, nk_labelf*,
 * nk_value_*), images, and the text placement every widget uses.
 */
#include <algorithm>
#include <cstdio>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Draws text, labels, formatted values and images into the current window. The label and value
// calls reduce to nk_text_colored or nk_text_wrap_colored, which take layout space, build a text
// style and hand over to widget_text or widget_text_wrap. The wrapping version splits the string
// and draws each line through widget_text, which alone works out the final rectangle from the
// alignment flags. Formatted variants first print into a fixed stack buffer, so long output is cut
// off.
void widget_text(struct nk_command_buffer* o, struct nk_rect b, const char* str, int len,
                 const struct text_style* t, nk_flags align, const struct nk_user_font* f)
{
    if (!o || !str || len <= 0 || !f)
        return;
    float fh = font_height(f);
    // Keeps the height left after padding from going negative. With a height of 3 and a vertical
    // padding of 4, b.h becomes 8 and the label height 0.
    b.h = std::max(b.h, 2 * t->padding.y);
    struct nk_rect label = {0, b.y + t->padding.y, 0, std::min(fh, b.h - 2 * t->padding.y)};
    float tw = text_width(f, str, len) + 2.0f * t->padding.x;
    if (align & NK_TEXT_ALIGN_LEFT) {
        label.x = b.x + t->padding.x;
        label.w = std::max(0.0f, b.w - 2 * t->padding.x);
    } else if (align & NK_TEXT_ALIGN_CENTERED) {
        label.w = std::max(1.0f, 2 * t->padding.x + tw);
        label.x = b.x + t->padding.x + ((b.w - 2 * t->padding.x) - label.w) / 2;
        // Text wider than the box would start left of it, so it is pinned to the left edge. With
        // b.x 10, b.w 100, no padding and text 150 wide, x is first -15 and becomes 10.
        label.x = std::max(b.x + t->padding.x, label.x);
        // Here label.w briefly holds the right edge, limited to that of the box, and is turned
        // back into a width below. In the same example it is min(110, 160) = 110, and 110 - 10
        // leaves a width of 100.
        label.w = std::min(b.x + b.w, label.x + label.w);
        if (label.w >= label.x)
            label.w -= label.x;
    } else if (align & NK_TEXT_ALIGN_RIGHT) {
        // Sets the text against the right edge, but never starts left of the padding; with b.x 10,
        // b.w 100, no padding and text 30 wide, x is 80.
        label.x = std::max(b.x + t->padding.x, (b.x + b.w) - (2 * t->padding.x + tw));
        label.w = tw + 2 * t->padding.x;
    } else {
        // Without a horizontal flag nothing is drawn, even if a vertical flag is set.
        return;
    }
    // With neither vertical flag the text stays at the top, as set up in label. For a box 30 high
    // and a font of 14, middle gives an offset of 8 and a height of max(15, 8) = 15.
    if (align & NK_TEXT_ALIGN_MIDDLE) {
        label.y = b.y + b.h / 2.0f - fh / 2.0f;
        label.h = std::max(b.h / 2.0f, b.h - (b.h / 2.0f + fh / 2.0f));
    } else if (align & NK_TEXT_ALIGN_BOTTOM) {
        label.y = b.y + b.h - fh;
        label.h = fh;
    }
    nk_draw_text(o, label, str, len, f, t->background, t->text);
}

// Fills the box from the top with as many lines as fit and drops the rest of the text. Each line
// takes the longest run that fits its width.
void widget_text_wrap(struct nk_command_buffer* o, struct nk_rect b, const char* str, int len,
                      const struct text_style* t, const struct nk_user_font* f)
{
    if (!o || !str || len <= 0 || !f)
        return;
    struct text_style line_style = *t;
    // The line rectangle is already inset by the padding, so widget_text must not apply it again.
    line_style.padding = {0, 0};
    float line_h = font_height(f) + 2 * t->padding.y;
    struct nk_rect line = {b.x + t->padding.x, b.y + t->padding.y, b.w - 2 * t->padding.x, line_h};
    int at = 0;
    // The half unit absorbs rounding in the float sums, so a last line that just fits is not lost.
    while (at < len && line.y + line.h <= b.y + b.h + 0.5f) {
        /* Longest run that fits, broken after the last space when possible. */
        int end = at, last_space = -1;
        while (end < len && str[end] != '\n') {
            int n = nk_utf_decode(str + end, nullptr, len - end);
            // Measures the whole run from the line start rather than adding up single characters.
            // A decode length of 0 also ends the run.
            if (!n || text_width(f, str + at, end + n - at) > line.w)
                break;
            if (str[end] == ' ')
                last_space = end;
            end += n;
        }
        int cut = end;
        // Goes back to a space only if the width stopped the run. For "hello world" with room for
        // 8 characters, end is 8 and last_space 5, so "hello" is drawn and the next line starts at
        // 6.
        if (end < len && str[end] != '\n' && last_space > at)
            cut = last_space;
        // Nothing fitted, so one character is taken anyway, and at least one byte; without this
        // the loop would never advance.
        if (cut == at) {
            int n = nk_utf_decode(str + at, nullptr, len - at);
            cut = at + std::max(1, n);
        }
        widget_text(o, line, str + at, cut - at, &line_style, NK_TEXT_LEFT, f);
        at = cut;
        // Swallows the break itself and any run of spaces and newlines after it, so blank lines in
        // the text collapse.
        while (at < len && (str[at] == ' ' || str[at] == '\n'))
            ++at;
        line.y += line_h;
    }
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

// The initialisers are positional: padding, background, text colour.
struct text_style label_style(const struct nk_context* ctx, struct nk_color color)
{
    return {ctx->style.text.padding, ctx->style.window.background,
            color_factor(color, ctx->style.text.color_factor)};
}

} // namespace

extern "C" {

LX_API void nk_text_colored(struct nk_context* ctx, const char* str, int len, nk_flags align,
                            struct nk_color color)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_rect bounds;
    // Space is taken before the string is looked at, so empty text still uses up its place in the
    // layout.
    panel_alloc_space(&bounds, ctx);
    struct text_style t = label_style(ctx, color);
    widget_text(&win->buffer, bounds, str, len, &t, align, ctx->style.font);
}

// The context is checked here because the default colour is read from it before nk_text_colored
// can test it.
LX_API void nk_text(struct nk_context* ctx, const char* str, int len, nk_flags align)
{
    if (ctx)
        nk_text_colored(ctx, str, len, align, ctx->style.text.color);
}

LX_API void nk_text_wrap_colored(struct nk_context* ctx, const char* str, int len,
                                 struct nk_color color)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_rect bounds;
    panel_alloc_space(&bounds, ctx);
    struct text_style t = label_style(ctx, color);
    widget_text_wrap(&win->buffer, bounds, str, len, &t, ctx->style.font);
}

LX_API void nk_text_wrap(struct nk_context* ctx, const char* str, int len)
{
    if (ctx)
        nk_text_wrap_colored(ctx, str, len, ctx->style.text.color);
}

LX_API void nk_label(struct nk_context* ctx, const char* str, nk_flags align)
{
    nk_text(ctx, str, nk_strlen(str), align);
}
LX_API void nk_label_colored(struct nk_context* ctx, const char* str, nk_flags align,
                             struct nk_color color)
{
    nk_text_colored(ctx, str, nk_strlen(str), align, color);
}
LX_API void nk_label_wrap(struct nk_context* ctx, const char* str)
{
    nk_text_wrap(ctx, str, nk_strlen(str));
}
LX_API void nk_label_colored_wrap(struct nk_context* ctx, const char* str, struct nk_color color)
{
    nk_text_wrap_colored(ctx, str, nk_strlen(str), color);
}

// The base of the formatted labels; a null format draws nothing and takes no layout space. The
// caller still owns args and must end it.
LX_API void nk_labelfv(struct nk_context* ctx, nk_flags flags, const char* fmt, va_list args)
{
    if (!fmt)
        return;
    char buf[formatted_text_max];
    // vsnprintf writes at most the buffer size including the terminator, so overlong text is
    // shortened but always ends properly.
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    nk_label(ctx, buf, flags);
}
LX_API void nk_labelfv_colored(struct nk_context* ctx, nk_flags flags, struct nk_color color,
                               const char* fmt, va_list args)
{
    if (!fmt)
        return;
    char buf[formatted_text_max];
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    nk_label_colored(ctx, buf, flags, color);
}
LX_API void nk_labelfv_wrap(struct nk_context* ctx, const char* fmt, va_list args)
{
    if (!fmt)
        return;
    char buf[formatted_text_max];
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    nk_label_wrap(ctx, buf);
}
LX_API void nk_labelfv_colored_wrap(struct nk_context* ctx, struct nk_color color, const char* fmt,
                                    va_list args)
{
    if (!fmt)
        return;
    char buf[formatted_text_max];
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    nk_label_colored_wrap(ctx, buf, color);
}
LX_API void nk_labelf(struct nk_context* ctx, nk_flags flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    nk_labelfv(ctx, flags, fmt, args);
    // Must run here, since nk_labelfv only borrows the list.
    va_end(args);
}
LX_API void nk_labelf_colored(struct nk_context* ctx, nk_flags flags, struct nk_color color,
                              const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    nk_labelfv_colored(ctx, flags, color, fmt, args);
    va_end(args);
}
LX_API void nk_labelf_wrap(struct nk_context* ctx, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    nk_labelfv_wrap(ctx, fmt, args);
    va_end(args);
}
LX_API void nk_labelf_colored_wrap(struct nk_context* ctx, struct nk_color color, const char* fmt,
                                   ...)
{
    va_list args;
    va_start(args, fmt);
    nk_labelfv_colored_wrap(ctx, color, fmt, args);
    va_end(args);
}

LX_API void nk_value_bool(struct nk_context* ctx, const char* prefix, int value)
{
    // An empty prefix replaces null, because passing null for %s is undefined.
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: %s", prefix ? prefix : "", value ? "true" : "false");
}
LX_API void nk_value_int(struct nk_context* ctx, const char* prefix, int value)
{
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: %d", prefix ? prefix : "", value);
}
LX_API void nk_value_uint(struct nk_context* ctx, const char* prefix, unsigned int value)
{
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: %u", prefix ? prefix : "", value);
}
LX_API void nk_value_float(struct nk_context* ctx, const char* prefix, float value)
{
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: %.3f", prefix ? prefix : "", (double)value);
}
LX_API void nk_value_color_byte(struct nk_context* ctx, const char* p, struct nk_color c)
{
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: (%d, %d, %d, %d)", p ? p : "", c.r, c.g, c.b, c.a);
}
LX_API void nk_value_color_float(struct nk_context* ctx, const char* p, struct nk_color c)
{
    // nk_color_dv fills doubles, which is the type %.2f expects.
    double v[4];
    nk_color_dv(v, c);
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: (%.2f, %.2f, %.2f, %.2f)", p ? p : "", v[0], v[1], v[2],
              v[3]);
}
LX_API void nk_value_color_hex(struct nk_context* ctx, const char* prefix, struct nk_color c)
{
    char hex[16];
    nk_color_hex_rgba(hex, c);
    nk_labelf(ctx, NK_TEXT_LEFT, "%s: %s", prefix ? prefix : "", hex);
}

LX_API void nk_image_color(struct nk_context* ctx, struct nk_image img, struct nk_color col)
{
    struct nk_window* win = current_window(ctx);
    if (!win)
        return;
    struct nk_rect bounds;
    // Only an invalid widget is skipped; any other state is still drawn.
    if (nk_widget(&bounds, ctx) == NK_WIDGET_INVALID)
        return;
    nk_draw_image(&win->buffer, bounds, &img, col);
}

LX_API void nk_image(struct nk_context* ctx, struct nk_image img)
{
    // White is the neutral tint, so the image keeps its own colours.
    nk_image_color(ctx, img, nk_rgb(255, 255, 255));
}

} // extern "C"
