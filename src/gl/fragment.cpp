/* fragment.cpp - the end of the pixel pipeline: blending, logic operations and colour masks
 * on packed words, writes into colour attachments, glClear and the full-frame drivers.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gl/gl_internal.hpp"

using namespace lx::gl;

namespace {

/* Offset of pixel (x, y) from a bottom-up picture's last row, in texels. */
inline ptrdiff_t texel_index(int x, int y, int width)
{
    return (ptrdiff_t)x - (ptrdiff_t)y * width;
}

/* The factor vector (k1, k2, k3, k4) of a blend factor; values outside the table give 0. */
inline vec4 color_factor(GLenum f, const vec4& s, const vec4& d, const vec4& c)
{
    switch (f) {
    case GL_ONE:
        return {1.0f, 1.0f, 1.0f, 1.0f};
    case GL_SRC_COLOR:
        return s;
    case GL_ONE_MINUS_SRC_COLOR:
        return {1.0f - s.x, 1.0f - s.y, 1.0f - s.z, 1.0f - s.w};
    case GL_DST_COLOR:
        return d;
    case GL_ONE_MINUS_DST_COLOR:
        return {1.0f - d.x, 1.0f - d.y, 1.0f - d.z, 1.0f - d.w};
    case GL_SRC_ALPHA:
        return {s.w, s.w, s.w, s.w};
    case GL_ONE_MINUS_SRC_ALPHA: {
        float k = 1.0f - s.w;
        return {k, k, k, k};
    }
    case GL_DST_ALPHA:
        return {d.w, d.w, d.w, d.w};
    case GL_ONE_MINUS_DST_ALPHA: {
        float k = 1.0f - d.w;
        return {k, k, k, k};
    }
    case GL_CONSTANT_COLOR:
        return c;
    case GL_ONE_MINUS_CONSTANT_COLOR:
        return {1.0f - c.x, 1.0f - c.y, 1.0f - c.z, 1.0f - c.w};
    case GL_CONSTANT_ALPHA:
        return {c.w, c.w, c.w, c.w};
    case GL_ONE_MINUS_CONSTANT_ALPHA: {
        float k = 1.0f - c.w;
        return {k, k, k, k};
    }
    case GL_SRC_ALPHA_SATURATE: {
        float m = std::min(s.w, 1.0f - d.w);
        return {m, m, m, 1.0f};
    }
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

/* Every defined factor's alpha is the fourth entry of its colour vector (saturate's is 1);
 * an undefined alpha factor borrows that entry from the matching colour factor. */
inline float alpha_factor(GLenum f, const vec4& s, const vec4& d, const vec4& c, float fallback)
{
    if (f < GL_ZERO || f > GL_SRC_ALPHA_SATURATE)
        return fallback;
    return color_factor(f, s, d, c).w;
}

inline float blend_lane(GLenum eq, float s, float fs, float d, float fd)
{
    switch (eq) {
    case GL_FUNC_SUBTRACT:
        return s * fs - d * fd;
    case GL_FUNC_REVERSE_SUBTRACT:
        return d * fd - s * fs;
    case GL_MIN:
        return std::min(s, d);
    case GL_MAX:
        return std::max(s, d);
    default:
        return s * fs + d * fd; /* GL_FUNC_ADD; an undefined equation adds too */
    }
}

GLuint blend(const glContext& c, const vec4& s, const vec4& d)
{
    const vec4& k = c.blend_color;
    vec4 fs = color_factor(c.blend_src_rgb, s, d, k);
    vec4 fd = color_factor(c.blend_dst_rgb, s, d, k);
    float as = alpha_factor(c.blend_src_alpha, s, d, k, fs.w);
    float ad = alpha_factor(c.blend_dst_alpha, s, d, k, fd.w);

    GLenum eq = c.blend_eq_rgb;
    vec4 r = {blend_lane(eq, s.x, fs.x, d.x, fd.x), blend_lane(eq, s.y, fs.y, d.y, fd.y),
              blend_lane(eq, s.z, fs.z, d.z, fd.z), blend_lane(eq, s.w, as, d.w, ad)};
    switch (c.blend_eq_alpha) {
    case GL_FUNC_ADD:
    case GL_FUNC_SUBTRACT:
    case GL_FUNC_REVERSE_SUBTRACT:
    case GL_MIN:
    case GL_MAX:
        r.w = blend_lane(c.blend_eq_alpha, s.w, as, d.w, ad);
        break;
    default:
        break; /* keeps the colour equation's alpha lane */
    }
    return pack_color(r);
}

inline GLuint logic_op(GLenum op, GLuint s, GLuint d)
{
    switch (op) {
    case GL_CLEAR:
        return 0;
    case GL_SET:
        return ~0u;
    case GL_COPY_INVERTED:
        return ~s;
    case GL_NOOP:
        return d;
    case GL_AND:
        return s & d;
    case GL_NAND:
        return ~(s & d);
    case GL_OR:
        return s | d;
    case GL_NOR:
        return ~(s | d);
    case GL_XOR:
        return s ^ d;
    case GL_EQUIV:
        return ~(s ^ d);
    case GL_AND_REVERSE:
        return s & ~d;
    case GL_AND_INVERTED:
        return ~s & d;
    case GL_OR_REVERSE:
        return s | ~d;
    case GL_OR_INVERTED:
        return ~s | d;
    case GL_INVERT:
        return ~d;
    default:
        return s; /* GL_COPY and anything undefined */
    }
}

/* Blend and logic operation are rare in shader code: kept out of line so that the plain
 * store stays a handful of instructions in the drivers' loops. */
[[gnu::noinline]] GLuint combine_slow(const glContext& c, const vec4& color, GLuint d)
{
    GLuint s = c.blend ? blend(c, color, unpack_color(d)) : pack_color(color);
    return c.color_logic_op ? logic_op(c.logic_op, s, d) : s;
}

/* The colour comes straight from a shader call: packed with the vector rule, its lanes
 * read one by one (lx::pixel::load_fresh_color says why). */
inline void store_packed(const glContext& c, GLuint* p, const vec4& color)
{
    /* The common store writes the word without reading the old one. */
    if (!(c.blend | c.color_logic_op) && c.color_mask == 0xFFFFFFFFu) {
        *p = lx::pixel::pack_fresh_rgba8<false>(&color.x);
        return;
    }
    GLuint d = *p;
    GLuint s = (c.blend | c.color_logic_op) ? combine_slow(c, color, d)
                                            : lx::pixel::pack_fresh_rgba8<false>(&color.x);
    *p = (s & c.color_mask) | (d & ~c.color_mask);
}

void store_attachment(const glContext& c, const attachment_view& v, const vec4& color, int x, int y)
{
    ptrdiff_t i = texel_index(x, y, v.width);
    if (v.type == GL_FLOAT) {
        int n = std::clamp(v.components, 0, 4);
        std::memcpy(static_cast<float*>(v.lastrow) + i * n, &color, sizeof(float) * n);
        return;
    }
    GLuint* p = static_cast<GLuint*>(v.lastrow) + i;
    *p = c.blend ? blend(c, color, unpack_color(*p)) : pack_color(color);
}

/* The attachment view a draw-buffer value names, or NULL for GL_NONE (and anything else
 * that is not a colour attachment, so a stray value cannot index past the views). */
inline attachment_view* draw_view(glContext& c, GLenum buffer)
{
    unsigned k = buffer - GL_COLOR_ATTACHMENT0;
    return k < GL_COLOR_ATTACHMENT_SLOTS ? &c.attachment_views[k] : nullptr;
}

attachment_view* first_draw_view(glContext& c)
{
    for (GLenum b : c.draw_buffers)
        if (attachment_view* v = draw_view(c, b))
            return v;
    return nullptr;
}

/* The part of a picture glClear touches: all of it, or the clip rectangle under scissor. */
struct ClearRegion {
    int x0, y0, x1, y1;
    bool whole;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

ClearRegion clear_region(const glContext& c, int width, int height)
{
    if (!c.scissor_test)
        return {0, 0, width, height, true};
    const gl_clip_rect& r = c.clip_rect;
    ClearRegion g = {std::max(r.x_min, 0), std::max(r.y_min, 0), std::min(r.x_max, width),
                     std::min(r.y_max, height), false};
    g.whole = g.x0 == 0 && g.y0 == 0 && g.x1 == width && g.y1 == height;
    return g;
}

/* Calls fill(first, count) for every straight run of the region: one run over the whole
 * block when unscissored, else one per row. stride is elements per texel. */
template <typename T, typename Fill>
void for_each_run(T* pixels, T* lastrow, int width, int height, const ClearRegion& g, int stride,
                  Fill fill)
{
    if (g.empty() || !pixels)
        return;
    if (g.whole) {
        fill(pixels, (size_t)width * (size_t)height);
        return;
    }
    for (int y = g.y0; y < g.y1; ++y)
        fill(lastrow + texel_index(g.x0, y, width) * stride, (size_t)(g.x1 - g.x0));
}

void fill_words(GLuint* p, size_t n, GLuint value) { std::fill_n(p, n, value); }

void fill_words_masked(GLuint* p, size_t n, GLuint value, GLuint mask)
{
    GLuint v = value & mask, keep = ~mask;
    for (size_t i = 0; i < n; ++i)
        p[i] = v | (p[i] & keep);
}

template <int C> void fill_texels(float* p, size_t n, const float* v)
{
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < C; ++k)
            p[i * C + k] = v[k];
}

void clear_packed(GLuint* pixels, GLuint* lastrow, int w, int h, const ClearRegion& g, GLuint value,
                  GLuint mask)
{
    if (mask == ~0u)
        for_each_run(pixels, lastrow, w, h, g, 1,
                     [&](GLuint* p, size_t n) { fill_words(p, n, value); });
    else if (mask != 0)
        for_each_run(pixels, lastrow, w, h, g, 1,
                     [&](GLuint* p, size_t n) { fill_words_masked(p, n, value, mask); });
}

void clear_attachment(const glContext& c, const attachment_view& v)
{
    ClearRegion g = clear_region(c, v.width, v.height);
    if (v.type != GL_FLOAT) {
        clear_packed(static_cast<GLuint*>(v.pixels), static_cast<GLuint*>(v.lastrow), v.width,
                     v.height, g, c.clear_color, ~0u);
        return;
    }
    vec4 f = unpack_color(c.clear_color);
    const float* val = &f.x;
    auto* pixels = static_cast<float*>(v.pixels);
    auto* lastrow = static_cast<float*>(v.lastrow);
    int n = v.components;
    switch (n) {
    case 1:
        for_each_run(pixels, lastrow, v.width, v.height, g, n,
                     [&](float* p, size_t k) { fill_texels<1>(p, k, val); });
        break;
    case 2:
        for_each_run(pixels, lastrow, v.width, v.height, g, n,
                     [&](float* p, size_t k) { fill_texels<2>(p, k, val); });
        break;
    case 3:
        for_each_run(pixels, lastrow, v.width, v.height, g, n,
                     [&](float* p, size_t k) { fill_texels<3>(p, k, val); });
        break;
    case 4:
        for_each_run(pixels, lastrow, v.width, v.height, g, n,
                     [&](float* p, size_t k) { fill_texels<4>(p, k, val); });
        break;
    default:
        break;
    }
}

/* Whether (x, y) is a pixel of a w x h picture. */
inline bool inside(int x, int y, int w, int h) { return x >= 0 && y >= 0 && x < w && y < h; }

/* What draw_frame stores through while the write state stays as it was: the frame's size,
 * and the back buffer's last row when a colour is one plain word write (else NULL). */
struct FramePlan {
    int width, height;
    GLuint* plain_lastrow;
};

FramePlan plan_frame(const glContext& c)
{
    const buffer_view& bb = c.back_buffer;
    const bool plain = !c.drawing_to_framebuffer && bb.lastrow && !(c.blend | c.color_logic_op) &&
                       c.color_mask == 0xFFFFFFFFu;
    return {bb.width, bb.height, plain ? bb.lastrow : nullptr};
}

void draw_frame(fragment_shader_fn fs, void* uniform)
{
    glContext* c = ctx();
    if (!fs || c->back_buffer.width <= 0 || c->back_buffer.height <= 0)
        return;
    if (!c->drawing_to_framebuffer && !c->back_buffer.pixels)
        return;
    shader_builtins b{};
    /* The shader may change the context, its state or the back buffer itself through GL
     * calls, which count write_state_generation up: when it moved, everything is read
     * again before this pixel's result is stored. */
    unsigned seen = write_state_now();
    FramePlan plan = plan_frame(*c);
    for (int y = 0; y < plan.height; ++y) {
        plan = plan_frame(*c); /* a row left to the checked stores below starts plain again */
        for (int x = 0; x < plan.width; ++x) {
            b.gl_FragCoord.x = (float)x + 0.5f;
            b.gl_FragCoord.y = (float)y + 0.5f;
            b.discard = 0;
            fs(nullptr, &b, uniform);
            if (write_state_now() != seen) [[unlikely]] {
                seen = write_state_now();
                c = ctx();
                if (!c)
                    return;
                plan = plan_frame(*c);
                /* A buffer shrunk under this pixel: the rest of the row takes the checked
                 * stores, which write nothing outside the buffer. */
                if (!inside(x, y, plan.width, plan.height))
                    plan.plain_lastrow = nullptr;
            }
            if (b.discard)
                continue;
            if (plan.plain_lastrow) [[likely]] {
                /* x and y lie inside the buffer the plan was made from: the loop checked
                 * them, or the refresh above did. */
                plan.plain_lastrow[texel_index(x, y, plan.width)] =
                    lx::pixel::pack_fresh_rgba8<false>(&b.gl_FragColor.x);
            } else if (!c->drawing_to_framebuffer) {
                const buffer_view& bb = c->back_buffer;
                if (bb.lastrow && inside(x, y, bb.width, bb.height))
                    store_packed(*c, bb.lastrow + texel_index(x, y, bb.width), b.gl_FragColor);
            } else if (attachment_view* v = first_draw_view(*c)) {
                store_attachment_fragment(v, &b.gl_FragColor, x, y);
            }
        }
    }
}

} // namespace

/* ---- per-fragment writers ------------------------------------------------------------- */

/* A fragment outside its target, or a target without pixels, writes nothing. */

void route_fragment_output(shader_builtins* builtins, int x, int y)
{
    glContext* c = ctx();
    if (!c->drawing_to_framebuffer) {
        const buffer_view& bb = c->back_buffer;
        if (bb.lastrow && inside(x, y, bb.width, bb.height))
            store_packed(*c, bb.lastrow + texel_index(x, y, bb.width), builtins->gl_FragColor);
        return;
    }
    if (c->multiple_outputs) {
        int n = std::min(c->draw_buffer_count, GL_DRAW_BUFFER_SLOTS);
        for (int i = 0; i < n; ++i)
            if (attachment_view* v = draw_view(*c, c->draw_buffers[i]))
                store_attachment_fragment(v, &builtins->gl_FragData[i], x, y);
        return;
    }
    if (attachment_view* v = first_draw_view(*c))
        store_attachment_fragment(v, &builtins->gl_FragColor, x, y);
}

void store_backbuffer_fragment(GLuint* lastrow, int width, vec4* color, int x, int y)
{
    if (lastrow)
        store_packed(*ctx(), lastrow + texel_index(x, y, width), *color);
}

void store_attachment_fragment(attachment_view* view, vec4* color, int x, int y)
{
    if (view && view->lastrow && inside(x, y, view->width, view->height))
        store_attachment(*ctx(), *view, *color, x, y);
}

GLuint blend_fragment_color(vec4* src, vec4* dst) { return blend(*ctx(), *src, *dst); }

/* ---- clear and full-frame operations --------------------------------------------------- */

void glClear(GLbitfield mask)
{
    if (!(mask & GL_COLOR_BUFFER_BIT))
        return;
    glContext* c = ctx();
    if (!c->drawing_to_framebuffer) {
        const buffer_view& bb = c->back_buffer;
        clear_packed(bb.pixels, bb.lastrow, bb.width, bb.height,
                     clear_region(*c, bb.width, bb.height), c->clear_color, c->color_mask);
        return;
    }
    int n = std::min(c->draw_buffer_count, GL_DRAW_BUFFER_SLOTS);
    for (int i = 0; i < n; ++i)
        if (const attachment_view* v = draw_view(*c, c->draw_buffers[i]))
            clear_attachment(*c, *v);
}

void uglClearScreen(void)
{
    const buffer_view& bb = ctx()->back_buffer;
    if (bb.pixels && bb.width > 0 && bb.height > 0)
        fill_words(bb.pixels, (size_t)bb.width * (size_t)bb.height, 0xFFFFFFFFu);
}

void uglDrawFrame(void)
{
    glContext* c = ctx();
    const glProgram& p = c->programs.a[c->current_program];
    draw_frame(p.fragment_shader, p.uniform); /* a program without a shader draws nothing */
}

void uglDrawFrame2(fragment_shader_fn fs, void* uniform) { draw_frame(fs, uniform); }
