/* nk_draw.cpp - the draw-command stream: nk_stroke_*, nk_fill_*, nk_draw_*,
 * nk_push_* append commands to a window's command buffer, and nk__begin /
 * nk__next walk every window's commands in z order.
 *
 * Commands store 16-bit coordinates. A value outside the 16-bit range is
 * clamped to it, and a command with a non-finite coordinate is dropped: a
 * bare float-to-short conversion of either is undefined.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"
#include "gui/nk_widgets_internal.hpp"

namespace lx::gui {

// Records shapes, images and text as commands of varying size in shared memory, linked by byte
// offsets so the block can move as it grows. A typical drawing call tests its arguments and the
// clip, converts coordinates through coord_conv and hands a finished local to command_emit, which
// reserves room through command_push. Point lists and text call command_push directly because
// their length varies. nk_push_scissor sets the clip that later calls on the same buffer are
// tested against. Once drawing is done, nk__begin relinks the windows' separate runs into one
// chain and nk__next follows it.
float font_height(const struct nk_user_font* font) { return font ? font->height : 0.0f; }

float text_width(const struct nk_user_font* font, const char* text, int len)
{
    if (!font || !font->width || !text || len <= 0)
        return 0.0f;
    return font->width(font->userdata, font->height, text, len);
}

void command_buffer_init(struct nk_command_buffer* cb, struct nk_buffer* base, int clipping)
{
    cb->base = base;
    cb->use_clipping = clipping;
    cb->clip = null_rect;
    // The run starts empty at the current end of the shared memory. A null base is accepted;
    // command_push then refuses to store anything.
    cb->begin = cb->end = cb->last = base ? base->allocated : 0;
}

void command_buffer_reset(struct nk_command_buffer* cb)
{
    // begin equal to end is what nk__begin reads as an empty run. The base and the clipping choice
    // survive a reset.
    cb->begin = cb->end = cb->last = cb->base ? cb->base->allocated : 0;
    cb->clip = null_rect;
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

/* Converts coordinates for a command; `ok` turns false for a non-finite one. */
struct coord_conv {
    // Starts true and is never set back, so one object serves one command: after all fields are
    // converted, a single test tells whether any of them was bad.
    bool ok = true;
    short s(float v)
    {
        // Tested before the clamp because std::clamp hands a NaN straight through. Finite values
        // lose their fraction toward zero: 12.9 becomes 12, and 40000 is held at 32767.
        if (!std::isfinite(v)) {
            ok = false;
            return 0;
        }
        return (short)std::clamp(v, -32768.0f, 32767.0f);
    }
    unsigned short u(float v)
    {
        if (!std::isfinite(v)) {
            ok = false;
            return 0;
        }
        // Negative sizes end up as 0 rather than wrapping: -5 gives 0 and 70000 gives 65535.
        return (unsigned short)std::clamp(v, 0.0f, 65535.0f);
    }
    struct nk_vec2i p(float x, float y) { return {s(x), s(y)}; }
};

// Reserves room for one command at the end of the shared memory, fills in its header and moves the
// buffer's end past it. Returns null when there is no base or no room, and then last and end keep
// their values. The caller must fill in the rest of the command, since only the header is written
// here.
void* command_push(struct nk_command_buffer* b, enum nk_command_type type, nk_size size)
{
    if (!b || !b->base)
        return nullptr;
    /* Whole alignment units, so that `next` is where the next command starts. */
    const nk_size align = alignof(struct nk_command);
    // With an alignment of 8, a size of 20 becomes (20 + 7) / 8 * 8 = 24.
    size = (size + align - 1) / align * align;
    auto* cmd = (struct nk_command*)buffer_alloc(b->base, NK_BUFFER_FRONT, size, align);
    if (!cmd)
        return nullptr;
    // Kept as an offset, not a pointer, because the block may move when it grows; nk__begin later
    // uses it to patch this command's next.
    b->last = (nk_size)((char*)cmd - (char*)b->base->memory.ptr);
    cmd->type = type;
    cmd->next = b->base->allocated;
    cmd->userdata = b->userdata;
    b->end = cmd->next;
    return cmd;
}

/* Builds a command in a local first so that a dropped command leaves no
 * trace in the buffer. */
template <typename T>
void command_emit(struct nk_command_buffer* b, enum nk_command_type type, const T& local, bool ok)
{
    if (!ok)
        return;
    auto* cmd = (T*)command_push(b, type, sizeof(T));
    if (!cmd)
        return;
    // The copy covers the whole struct, including the blank header of the local, so the header
    // from command_push is set aside and put back; without that the chain would break here.
    struct nk_command header = cmd->header;
    std::memcpy((void*)cmd, &local, sizeof(T));
    cmd->header = header;
}

bool culled(const struct nk_command_buffer* b, struct nk_rect r)
{
    return b->use_clipping && !rect_overlap(r, b->clip);
}

bool clip_empty(const struct nk_command_buffer* b)
{
    return b->use_clipping && (b->clip.w == 0 || b->clip.h == 0);
}

template <typename T>
void push_points(struct nk_command_buffer* b, enum nk_command_type type, const float* points,
                 int count, struct nk_color color, float thickness, bool with_thickness)
{
    // point_count is stored in 16 bits, so longer lists are refused whole instead of being cut.
    if (!b || !points || count <= 0 || count > 65535 || color.a == 0)
        return;
    if (with_thickness && !(thickness > 0))
        return;
    coord_conv cv;
    // This first pass only checks the points: a bad value has to be found before command_push,
    // which has no way to take a command back.
    for (int i = 0; i < 2 * count; ++i)
        (void)cv.s(points[i]);
    unsigned short th = cv.u(thickness);
    if (!cv.ok)
        return;
    // T counts as holding the first point already, so 3 points add room for 2 more.
    nk_size size = sizeof(T) + sizeof(struct nk_vec2i) * (nk_size)(count - 1);
    auto* cmd = (T*)command_push(b, type, size);
    if (!cmd)
        return;
    cmd->color = color;
    cmd->point_count = (unsigned short)count;
    if constexpr (requires { cmd->line_thickness; })
        cmd->line_thickness = th;
    for (int i = 0; i < count; ++i)
        cmd->points[i] = cv.p(points[2 * i], points[2 * i + 1]);
}

bool point_in_clip(const struct nk_command_buffer* b, float x, float y)
{
    return rect_inside(x, y, b->clip);
}

} // namespace

namespace lx::gui {

void fill_style_item(struct nk_command_buffer* out, struct nk_rect r,
                     const struct nk_style_item* item, float rounding, float factor)
{
    // Images have no colour of their own to scale, so the factor is applied to a white tint. Only
    // plain colours use the rounding, and an unknown type is treated as a colour.
    switch (item->type) {
    case NK_STYLE_ITEM_IMAGE:
        nk_draw_image(out, r, &item->data.image, color_factor(nk_rgb(255, 255, 255), factor));
        break;
    case NK_STYLE_ITEM_NINE_SLICE:
        nk_draw_nine_slice(out, r, &item->data.slice, color_factor(nk_rgb(255, 255, 255), factor));
        break;
    case NK_STYLE_ITEM_COLOR:
    default:
        nk_fill_rect(out, r, rounding, color_factor(item->data.color, factor));
        break;
    }
}

} // namespace lx::gui

extern "C" {

LX_API void nk_push_scissor(struct nk_command_buffer* b, struct nk_rect r)
{
    if (!b)
        return;
    coord_conv cv;
    struct nk_command_scissor c = {};
    c.x = cv.s(r.x);
    c.y = cv.s(r.y);
    c.w = cv.u(r.w);
    c.h = cv.u(r.h);
    // Checked before the clip changes, so a refused rect leaves the earlier clip in force.
    if (!cv.ok)
        return;
    // The clip keeps the unclamped floats of r; later calls on this buffer are culled against it,
    // in step with the scissor command stored next.
    b->clip = r;
    command_emit(b, NK_COMMAND_SCISSOR, c, true);
}

LX_API void nk_stroke_line(struct nk_command_buffer* b, float x0, float y0, float x1, float y1,
                           float line_thickness, struct nk_color col)
{
    // Negated so that a NaN thickness is refused as well, since it fails the comparison.
    if (!b || !(line_thickness > 0))
        return;
    coord_conv cv;
    struct nk_command_line c = {};
    c.line_thickness = cv.u(line_thickness);
    c.begin = cv.p(x0, y0);
    c.end = cv.p(x1, y1);
    c.color = col;
    command_emit(b, NK_COMMAND_LINE, c, cv.ok);
}

LX_API void nk_stroke_curve(struct nk_command_buffer* b, float ax, float ay, float ctrl0x,
                            float ctrl0y, float ctrl1x, float ctrl1y, float bx, float by,
                            float line_thickness, struct nk_color col)
{
    if (!b || col.a == 0 || !(line_thickness > 0))
        return;
    coord_conv cv;
    struct nk_command_curve c = {};
    c.line_thickness = cv.u(line_thickness);
    c.begin = cv.p(ax, ay);
    c.ctrl[0] = cv.p(ctrl0x, ctrl0y);
    c.ctrl[1] = cv.p(ctrl1x, ctrl1y);
    c.end = cv.p(bx, by);
    c.color = col;
    command_emit(b, NK_COMMAND_CURVE, c, cv.ok);
}

LX_API void nk_stroke_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding,
                           float line_thickness, struct nk_color col)
{
    if (!b || col.a == 0 || rect.w == 0 || rect.h == 0 || !(line_thickness > 0))
        return;
    // A rect wholly outside the clip costs no memory; one that overlaps is stored whole and left
    // to the scissor to trim.
    if (culled(b, rect))
        return;
    coord_conv cv;
    struct nk_command_rect c = {};
    c.rounding = cv.u(rounding);
    c.line_thickness = cv.u(line_thickness);
    c.x = cv.s(rect.x);
    c.y = cv.s(rect.y);
    c.w = cv.u(rect.w);
    c.h = cv.u(rect.h);
    c.color = col;
    command_emit(b, NK_COMMAND_RECT, c, cv.ok);
}

LX_API void nk_fill_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding,
                         struct nk_color col)
{
    if (!b || col.a == 0 || rect.w == 0 || rect.h == 0)
        return;
    if (culled(b, rect))
        return;
    coord_conv cv;
    struct nk_command_rect_filled c = {};
    c.rounding = cv.u(rounding);
    c.x = cv.s(rect.x);
    c.y = cv.s(rect.y);
    c.w = cv.u(rect.w);
    c.h = cv.u(rect.h);
    c.color = col;
    command_emit(b, NK_COMMAND_RECT_FILLED, c, cv.ok);
}

LX_API void nk_fill_rect_multi_color(struct nk_command_buffer* b, struct nk_rect rect,
                                     struct nk_color left, struct nk_color top,
                                     struct nk_color right, struct nk_color bottom)
{
    // There are four colours and no single alpha to test, so a fully transparent rect is still
    // stored.
    if (!b || rect.w == 0 || rect.h == 0)
        return;
    if (culled(b, rect))
        return;
    coord_conv cv;
    struct nk_command_rect_multi_color c = {};
    c.x = cv.s(rect.x);
    c.y = cv.s(rect.y);
    c.w = cv.u(rect.w);
    c.h = cv.u(rect.h);
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    command_emit(b, NK_COMMAND_RECT_MULTI_COLOR, c, cv.ok);
}

LX_API void nk_stroke_circle(struct nk_command_buffer* b, struct nk_rect r, float line_thickness,
                             struct nk_color col)
{
    if (!b || r.w == 0 || r.h == 0 || !(line_thickness > 0))
        return;
    if (culled(b, r))
        return;
    coord_conv cv;
    struct nk_command_circle c = {};
    c.x = cv.s(r.x);
    c.y = cv.s(r.y);
    c.line_thickness = cv.u(line_thickness);
    c.w = cv.u(r.w);
    c.h = cv.u(r.h);
    c.color = col;
    command_emit(b, NK_COMMAND_CIRCLE, c, cv.ok);
}

LX_API void nk_fill_circle(struct nk_command_buffer* b, struct nk_rect r, struct nk_color col)
{
    if (!b || col.a == 0 || r.w == 0 || r.h == 0)
        return;
    if (culled(b, r))
        return;
    coord_conv cv;
    struct nk_command_circle_filled c = {};
    c.x = cv.s(r.x);
    c.y = cv.s(r.y);
    c.w = cv.u(r.w);
    c.h = cv.u(r.h);
    c.color = col;
    command_emit(b, NK_COMMAND_CIRCLE_FILLED, c, cv.ok);
}

LX_API void nk_stroke_arc(struct nk_command_buffer* b, float cx, float cy, float radius,
                          float a_min, float a_max, float line_thickness, struct nk_color col)
{
    if (!b || col.a == 0 || !(line_thickness > 0))
        return;
    coord_conv cv;
    struct nk_command_arc c = {};
    c.cx = cv.s(cx);
    c.cy = cv.s(cy);
    c.r = cv.u(radius);
    c.line_thickness = cv.u(line_thickness);
    c.a[0] = a_min;
    c.a[1] = a_max;
    c.color = col;
    // The angles stay floats and bypass coord_conv, so they need their own test for non-finite
    // values.
    command_emit(b, NK_COMMAND_ARC, c, cv.ok && std::isfinite(a_min) && std::isfinite(a_max));
}

LX_API void nk_fill_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min,
                        float a_max, struct nk_color col)
{
    if (!b || col.a == 0)
        return;
    coord_conv cv;
    struct nk_command_arc_filled c = {};
    c.cx = cv.s(cx);
    c.cy = cv.s(cy);
    c.r = cv.u(radius);
    c.a[0] = a_min;
    c.a[1] = a_max;
    c.color = col;
    command_emit(b, NK_COMMAND_ARC_FILLED, c,
                 cv.ok && std::isfinite(a_min) && std::isfinite(a_max));
}

LX_API void nk_stroke_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1,
                               float x2, float y2, float line_thickness, struct nk_color col)
{
    if (!b || col.a == 0 || !(line_thickness > 0))
        return;
    if (b->use_clipping && !point_in_clip(b, x0, y0) && !point_in_clip(b, x1, y1) &&
        !point_in_clip(b, x2, y2))
        return;
    coord_conv cv;
    struct nk_command_triangle c = {};
    c.line_thickness = cv.u(line_thickness);
    c.a = cv.p(x0, y0);
    c.b = cv.p(x1, y1);
    c.c = cv.p(x2, y2);
    c.color = col;
    command_emit(b, NK_COMMAND_TRIANGLE, c, cv.ok);
}

LX_API void nk_fill_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1,
                             float x2, float y2, struct nk_color col)
{
    if (!b || col.a == 0)
        return;
    if (b->use_clipping && !point_in_clip(b, x0, y0) && !point_in_clip(b, x1, y1) &&
        !point_in_clip(b, x2, y2))
        return;
    coord_conv cv;
    struct nk_command_triangle_filled c = {};
    c.a = cv.p(x0, y0);
    c.b = cv.p(x1, y1);
    c.c = cv.p(x2, y2);
    c.color = col;
    command_emit(b, NK_COMMAND_TRIANGLE_FILLED, c, cv.ok);
}

LX_API void nk_stroke_polygon(struct nk_command_buffer* b, const float* points, int point_count,
                              float line_thickness, struct nk_color col)
{
    push_points<struct nk_command_polygon>(b, NK_COMMAND_POLYGON, points, point_count, col,
                                           line_thickness, true);
}

LX_API void nk_fill_polygon(struct nk_command_buffer* b, const float* points, int point_count,
                            struct nk_color col)
{
    push_points<struct nk_command_polygon_filled>(b, NK_COMMAND_POLYGON_FILLED, points, point_count,
                                                  col, 0, false);
}

LX_API void nk_stroke_polyline(struct nk_command_buffer* b, const float* points, int point_count,
                               float line_thickness, struct nk_color col)
{
    push_points<struct nk_command_polyline>(b, NK_COMMAND_POLYLINE, points, point_count, col,
                                            line_thickness, true);
}

LX_API void nk_draw_image(struct nk_command_buffer* b, struct nk_rect r, const struct nk_image* img,
                          struct nk_color col)
{
    if (!b || !img || clip_empty(b) || culled(b, r))
        return;
    coord_conv cv;
    struct nk_command_image c = {};
    c.x = cv.s(r.x);
    c.y = cv.s(r.y);
    c.w = cv.u(r.w);
    c.h = cv.u(r.h);
    // The image description is copied into the command, so the caller's struct may be a temporary,
    // as the part built in nk_draw_nine_slice is.
    c.img = *img;
    c.col = col;
    command_emit(b, NK_COMMAND_IMAGE, c, cv.ok);
}

LX_API void nk_draw_nine_slice(struct nk_command_buffer* b, struct nk_rect r,
                               const struct nk_nine_slice* slc, struct nk_color col)
{
    if (!b || !slc)
        return;
    const struct nk_image* img = &slc->img;
    /* Source region (whole texture when no sub-region is set). */
    float sx = img->region[0], sy = img->region[1];
    float sw = nk_image_is_subimage(img) ? img->region[2] : img->w;
    float sh = nk_image_is_subimage(img) ? img->region[3] : img->h;
    // Four cut positions per axis give three columns and three rows. With a source 30 wide, l and
    // r of 10 and a target at x 100, 50 wide, the source cuts are 0, 10, 20, 30 and the target
    // cuts 100, 110, 140, 150: the edges keep their size while the middle grows from 10 to 30.
    float src_x[4] = {sx, sx + slc->l, sx + sw - slc->r, sx + sw};
    float src_y[4] = {sy, sy + slc->t, sy + sh - slc->b, sy + sh};
    float dst_x[4] = {r.x, r.x + slc->l, r.x + r.w - slc->r, r.x + r.w};
    float dst_y[4] = {r.y, r.y + slc->t, r.y + r.h - slc->b, r.y + r.h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            struct nk_rect src = {src_x[i], src_y[j], src_x[i + 1] - src_x[i],
                                  src_y[j + 1] - src_y[j]};
            struct nk_rect dst = {dst_x[i], dst_y[j], dst_x[i + 1] - dst_x[i],
                                  dst_y[j + 1] - dst_y[j]};
            // When the target is narrower than both edges together the middle width turns
            // negative, so that cell is left out; an edge of 0 drops its cells the same way.
            if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0)
                continue;
            struct nk_image part = nk_subimage_handle(img->handle, img->w, img->h, src);
            nk_draw_image(b, dst, &part, col);
        }
}

LX_API void nk_push_custom(struct nk_command_buffer* b, struct nk_rect r,
                           nk_command_custom_callback cb, nk_handle usr)
{
    if (!b || !cb || clip_empty(b) || culled(b, r))
        return;
    coord_conv cv;
    struct nk_command_custom c = {};
    c.x = cv.s(r.x);
    c.y = cv.s(r.y);
    c.w = cv.u(r.w);
    c.h = cv.u(r.h);
    c.callback_data = usr;
    c.callback = cb;
    command_emit(b, NK_COMMAND_CUSTOM, c, cv.ok);
}

LX_API void nk_draw_text(struct nk_command_buffer* b, struct nk_rect r, const char* string,
                         int length, const struct nk_user_font* font, struct nk_color bg,
                         struct nk_color fg)
{
    if (!b || !string || length <= 0 || (bg.a == 0 && fg.a == 0))
        return;
    if (culled(b, r))
        return;
    /* Text wider than its rect is cut to the characters that fit. */
    if (font && font->width && text_width(font, string, length) > r.w) {
        // Measures ever longer prefixes instead of adding up single widths, so any spacing the
        // font puts between characters counts. With 7 units per character and a rect 20 wide, the
        // prefixes give 7, 14 and 21, so two characters stay.
        int fit = 0, at = 0;
        while (at < length) {
            // Steps by whole UTF-8 characters, so the cut does not split one; a decode result of 0
            // ends the scan.
            int n = nk_utf_decode(string + at, nullptr, length - at);
            if (!n || text_width(font, string, at + n) > r.w)
                break;
            at += n;
            fit = at;
        }
        length = fit;
        if (!length)
            return;
    }
    coord_conv cv;
    short x = cv.s(r.x), y = cv.s(r.y);
    unsigned short w = cv.u(r.w), h = cv.u(r.h);
    // This call uses command_push directly, so bad coordinates have to be caught before memory is
    // taken.
    if (!cv.ok)
        return;
    auto* cmd = (struct nk_command_text*)command_push(
        b, NK_COMMAND_TEXT, sizeof(struct nk_command_text) + (nk_size)length + 1);
    if (!cmd)
        return;
    cmd->x = x;
    cmd->y = y;
    cmd->w = w;
    cmd->h = h;
    cmd->background = bg;
    cmd->foreground = fg;
    // Only the pointer is stored, so the font must stay alive until the commands have been walked.
    cmd->font = font;
    cmd->length = length;
    cmd->height = font_height(font);
    std::memcpy(cmd->string, string, (size_t)length);
    cmd->string[length] = '\0';
}

// Links the windows' runs into one chain and returns its first command, or null when there is
// none. As pushed, a run's last command points to whatever follows it in memory; patching that
// field gives z order without moving data. Suppose A fills offsets 0 to 128, B fills 128 to 256, B
// lies below A and no cursor is drawn: the walk starts at 128, B's last command gets next 0, and
// A's last gets 256, the allocated size.
LX_API const struct nk_command* nk__begin(struct nk_context* ctx)
{
    if (!ctx || !ctx->memory.memory.ptr)
        return nullptr;
    /* The overlay can grow the command memory: take the base after it. */
    if (!ctx->build)
        cursor_draw_overlay(ctx);
    char* base = (char*)ctx->memory.memory.ptr;
    struct nk_command* first = nullptr;
    struct nk_command* last = nullptr;
    /* Chain the windows' command runs in z order, bottom to top, once. */
    for (struct nk_window* w = ctx->begin; w; w = w->next) {
        // An empty run has to be passed over: its begin may be where another window's run starts,
        // which would link those commands twice.
        if (w->seq != ctx->seq || (w->flags & NK_WINDOW_HIDDEN) || w->buffer.end == w->buffer.begin)
            continue;
        auto* head = (struct nk_command*)(base + w->buffer.begin);
        // Later calls in the same build find the links already set and only look up the first
        // command again.
        if (!ctx->build) {
            if (last)
                last->next = w->buffer.begin;
        }
        if (!first)
            first = head;
        last = (struct nk_command*)(base + w->buffer.last);
        /* An open popup's commands follow the rest of its window's. */
        const struct nk_popup_buffer* pb = &w->popup.buf;
        if (pb->active && pb->end != pb->begin && pb->last != w->buffer.last) {
            if (!ctx->build)
                last->next = pb->begin;
            last = (struct nk_command*)(base + pb->last);
        }
    }
    /* the software cursor comes after every window */
    if (ctx->overlay.end != ctx->overlay.begin) {
        if (!ctx->build && last)
            last->next = ctx->overlay.begin;
        if (!first)
            first = (struct nk_command*)(base + ctx->overlay.begin);
        last = (struct nk_command*)(base + ctx->overlay.last);
    }
    if (!first)
        return nullptr;
    // The allocated size serves as the end mark, which nk__next tests for. Pushing more commands
    // during the walk would move that mark.
    if (!ctx->build && last)
        last->next = ctx->memory.allocated;
    ctx->build = nk_true;
    return first;
}

LX_API const struct nk_command* nk__next(struct nk_context* ctx, const struct nk_command* cmd)
{
    if (!ctx || !cmd || cmd->next >= ctx->memory.allocated)
        return nullptr;
    // next is an offset from the start of the command memory, so the address is worked out afresh
    // at each step.
    return (const struct nk_command*)((const char*)ctx->memory.memory.ptr + cmd->next);
}

} // extern "C"
