/* draw2d.cpp - pixels, lines and triangles drawn straight into the live colour
 * buffer, top row first, without the GL pipeline.
 *
 * The walks follow the coordinates they are given; every store goes through one
 * bounds check, so a line or span that leaves the buffer loses only the pixels
 * outside it. Nothing here allocates or keeps state.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gl/draw2d.h"
#include "gl/gl_internal.hpp"
#include "gl/sample.h"

namespace {

using lx::gl::ctx;

/* trunc(v) with its low 8 bits kept: out-of-range channels wrap rather than
 * saturate. NaN and values beyond the int range (undefined to convert) give 0. */
inline uint32_t wrap_byte(float v)
{
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return 0;
    return (uint32_t)(int)v & 0xFFu;
}

/* Coordinates far outside any buffer are held at +-2^30 (NaN at the low end), so
 * that converting them is defined and stepping them by a few pixels cannot overflow. */
constexpr float kFar = 1073741824.0f;
inline int coord(float v)
{
    if (!(v > -kFar))
        return -(int)kFar;
    return v < kFar ? (int)v : (int)kFar;
}

inline uint32_t color_word(Color c)
{
    return (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
}

/* The live colour buffer, addressed top-down. */
struct Target {
    GLuint* pixels = nullptr;
    int width = 0, height = 0;

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    bool inside(int x, int y) const
    {
        return pixels && x >= 0 && y >= 0 && x < width && y < height;
    }
    GLuint& at(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }

    void store(int x, int y, uint32_t word) const
    {
        if (inside(x, y))
            at(x, y) = word;
    }

    /* The helpers' blend: factor a, source (r, g, b) in 0..1 over the stored pixel. */
    void blend(int x, int y, float a, float r, float g, float b) const
    {
        if (!inside(x, y))
            return;
        GLuint& p = at(x, y);
        const float k = 1.0f - a;
        const auto mix = [&](float src, int shift) {
            return wrap_byte(255.0f * (a * src + k * (float)(p >> shift & 0xFFu) / 255.0f))
                   << shift;
        };
        const uint32_t alpha = wrap_byte(255.0f * (a + k * (float)(p >> 24) / 255.0f));
        p = mix(r, 0) | mix(g, 8) | mix(b, 16) | alpha << 24;
    }
};

Target live_target()
{
    const glContext* c = ctx();
    if (!c)
        return {};
    return {c->back_buffer.pixels, c->back_buffer.width, c->back_buffer.height};
}

/* A segment with its ends ordered by x, and its line function: 0 on the line. */
struct Segment {
    float xs, ys, xe, ye;

    Segment(float x1, float y1, float x2, float y2) : xs(x1), ys(y1), xe(x2), ye(y2)
    {
        if (x1 > x2) {
            std::swap(xs, xe);
            std::swap(ys, ye);
        }
    }
    float f(float x, float y) const { return (ys - ye) * x + (xe - xs) * y + (ye * xs - ys * xe); }
    float slope() const { return (ye - ys) / (xe - xs); }
};

/* Where a midpoint walk starts: the bounds the major coordinate runs between and the
 * minor coordinate's start in the steep and in the two shallow cases. */
struct WalkStart {
    float x_lo, x_hi, y_lo, y_hi;
    int minor_steep, minor_shallow_down, minor_shallow_up;
};

/* The four-case midpoint walk shared by the thin and the wide-simple lines. plot(x, y,
 * steep) is called before each step. A NaN slope (zero-length line) walks as steep. */
template <class Plot> void walk_midpoint(const Segment& s, const WalkStart& w, Plot plot)
{
    const float m = s.slope();
    if (m <= -1.0f) {
        int x = w.minor_steep;
        for (int y = coord(w.y_hi); (float)y >= w.y_lo;) {
            plot(x, y, true);
            y -= 1;
            if (s.f((float)x + 0.5f, (float)y) < 0.0f)
                x += 1;
        }
    } else if (m <= 0.0f) {
        int y = w.minor_shallow_down;
        for (int x = coord(w.x_lo); (float)x <= w.x_hi;) {
            plot(x, y, false);
            x += 1;
            if (s.f((float)x, (float)y - 0.5f) > 0.0f)
                y -= 1;
        }
    } else if (m <= 1.0f) {
        int y = w.minor_shallow_up;
        for (int x = coord(w.x_lo); (float)x <= w.x_hi;) {
            plot(x, y, false);
            x += 1;
            if (s.f((float)x, (float)y + 0.5f) < 0.0f)
                y += 1;
        }
    } else {
        int x = w.minor_steep;
        for (int y = coord(w.y_lo); (float)y <= w.y_hi;) {
            plot(x, y, true);
            y += 1;
            if (s.f((float)x + 0.5f, (float)y) > 0.0f)
                x += 1;
        }
    }
}

/* The three edge functions of a triangle; edge e is the one opposite vertex e. */
struct Triangle {
    vec2 p[3];
    float at_vertex[3]; /* L_e at vertex e */
    bool owns_zero[3];  /* a centre exactly on edge e is drawn */

    Triangle(vec2 a, vec2 b, vec2 c) : p{a, b, c}
    {
        for (int e = 0; e < 3; e++) {
            at_vertex[e] = edge(e, p[e].x, p[e].y);
            owns_zero[e] = edge(e, -1.0f, -1.0f) * at_vertex[e] > 0.0f;
        }
    }
    float edge(int e, float x, float y) const
    {
        const vec2 a = p[(e + 1) % 3], b = p[(e + 2) % 3];
        return (a.y - b.y) * x + (b.x - a.x) * y + (b.y * a.x - a.y * b.x);
    }
    bool keeps(int e, float w) const { return w > 0.0f || (w == 0.0f && owns_zero[e]); }
};

/* Calls shade(x, y, w0, w1, w2) for every pixel whose centre the triangle covers,
 * inside the clip rectangle and the buffer. */
template <class Shade> void fill_triangle(const Target& t, vec2 a, vec2 b, vec2 c, Shade shade)
{
    if (t.empty())
        return;
    const glContext* gc = ctx();
    const gl_clip_rect& r = gc->clip_rect;
    const float cx0 = (float)std::max(r.x_min, 0), cx1 = (float)std::min(r.x_max, t.width);
    const float cy0 = (float)std::max(r.y_min, 0), cy1 = (float)std::min(r.y_max, t.height);
    const float x_lo = std::fmax(std::fmin(std::fmin(a.x, b.x), c.x), cx0);
    const float x_hi = std::fmin(std::fmax(std::fmax(a.x, b.x), c.x), cx1);
    const float y_lo = std::fmax(std::fmin(std::fmin(a.y, b.y), c.y), cy0);
    const float y_hi = std::fmin(std::fmax(std::fmax(a.y, b.y), c.y), cy1);

    const Triangle tri(a, b, c);
    for (float y = std::floor(y_lo) + 0.5f; y < y_hi; y += 1.0f)
        for (float x = std::floor(x_lo) + 0.5f; x < x_hi; x += 1.0f) {
            const float w0 = tri.edge(0, x, y) / tri.at_vertex[0];
            const float w1 = tri.edge(1, x, y) / tri.at_vertex[1];
            const float w2 = 1.0f - w0 - w1;
            if (tri.keeps(0, w0) && tri.keeps(1, w1) && tri.keeps(2, w2))
                shade((int)x, (int)y, w0, w1, w2);
        }
}

inline float weigh(float w0, float w1, float w2, float a, float b, float c)
{
    return w0 * a + w1 * b + w2 * c;
}

/* Xiaolin Wu's walk. colour(ordered ends a0, b0, a1, b1 as (major, minor), swapped,
 * major, exact minor, end) gives a pixel's source colour: end 1 or 2 for the end
 * pixels, 0 for the interior. */
template <class ColourAt> void wu_line(float x1, float y1, float x2, float y2, ColourAt colour)
{
    const Target t = live_target();
    if (t.empty())
        return;
    const bool x_major = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    float a0 = x_major ? x1 : y1, b0 = x_major ? y1 : x1;
    float a1 = x_major ? x2 : y2, b1 = x_major ? y2 : x2;
    bool swapped = false;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
        swapped = true;
    }
    const float g = (b1 - b0) / (a1 - a0);
    const int extent = x_major ? t.width : t.height;

    const auto fpart = [](float v) { return v - std::trunc(v); };
    const auto plot = [&](int major, float minor, float cover_lo, float cover_hi, vec4 c) {
        const int lo = coord(minor);
        const int x0 = x_major ? major : lo, y0 = x_major ? lo : major;
        const int x1p = x_major ? major : lo + 1, y1p = x_major ? lo + 1 : major;
        t.blend(x0, y0, cover_lo, c.x, c.y, c.z);
        t.blend(x1p, y1p, cover_hi, c.x, c.y, c.z);
    };

    const int m_first = coord(a0 + 0.5f);
    const float first = b0 + g * ((float)m_first - a0);
    const float gap_first = 1.0f - fpart(a0 + 0.5f);
    plot(m_first, first, (1.0f - fpart(first)) * gap_first, fpart(first) * gap_first,
         colour(a0, b0, a1, b1, swapped, m_first, first, 1));

    const int m_last = coord(a1 + 0.5f);
    const float last = b1 + g * ((float)m_last - a1);
    const float gap_last = fpart(a1 + 0.5f);
    plot(m_last, last, (1.0f - fpart(last)) * gap_last, fpart(last) * gap_last,
         colour(a0, b0, a1, b1, swapped, m_last, last, 2));

    /* The interior steps the minor value by g; a start far before the buffer jumps
     * to just before it (those pixels would all be dropped). */
    int pos = m_first + 1;
    float minor = first + g;
    if (pos < -1) {
        minor = first + g * (float)(-1 - m_first);
        pos = -1;
    }
    const int end = std::min(m_last, extent);
    for (; pos < end; pos++, minor += g)
        plot(pos, minor, 1.0f - fpart(minor), fpart(minor),
             colour(a0, b0, a1, b1, swapped, pos, minor, 0));
}

} // namespace

extern "C" {

void put_pixel(Color c, int x, int y) { live_target().store(x, y, color_word(c)); }

void put_pixel_blend(vec4 c, int x, int y) { live_target().blend(x, y, c.w, c.x, c.y, c.z); }

void put_line(Color c, float x1, float y1, float x2, float y2)
{
    const Target t = live_target();
    if (t.empty())
        return;
    const Segment s(x1, y1, x2, y2);
    WalkStart w;
    w.x_lo = std::floor(std::fmax(0.0f, s.xs)) + 0.5f;
    w.x_hi = std::floor(std::fmin((float)(t.width - 1), s.xe)) + 0.5f;
    w.y_lo = std::floor(std::fmax(0.0f, std::fmin(s.ys, s.ye))) + 0.5f;
    w.y_hi = std::floor(std::fmin((float)(t.height - 1), std::fmax(s.ys, s.ye))) + 0.5f;
    w.minor_steep = coord(w.x_lo);
    w.minor_shallow_down = coord(w.y_hi);
    w.minor_shallow_up = coord(w.y_lo);
    const uint32_t word = color_word(c);
    walk_midpoint(s, w, [&](int x, int y, bool) { t.store(x, y, word); });
}

void put_wide_line_simple(Color c, float width, float x1, float y1, float x2, float y2)
{
    const Target t = live_target();
    if (t.empty())
        return;
    const Segment s(x1, y1, x2, y2);
    WalkStart w;
    w.x_lo = std::fmax(0.0f, s.xs);
    w.x_hi = std::fmin((float)(t.width - 1), std::fmax(s.xs, s.xe));
    w.y_lo = std::fmax(0.0f, std::fmin(s.ys, s.ye));
    w.y_hi = std::fmin((float)(t.height - 1), std::fmax(s.ys, s.ye));
    w.minor_steep = coord(s.xs);
    w.minor_shallow_down = w.minor_shallow_up = coord(s.ys);
    const uint32_t word = color_word(c);
    const float half = width / 2.0f;

    /* A span across the major axis: positions c - width/2, +1, ... below c + width/2,
     * each at its truncation. Positions at or below -1 and past the buffer are skipped
     * rather than walked, so a huge width costs no more than the buffer's size. */
    walk_midpoint(s, w, [&](int x, int y, bool steep) {
        const int centre = steep ? x : y;
        const int extent = steep ? t.width : t.height;
        float p = (float)centre - half;
        const float end = (float)centre + half;
        if (p <= -1.0f)
            p += std::floor(-1.0f - p) + 1.0f;
        for (; p < end; p += 1.0f) {
            const int q = coord(p);
            if (q >= extent)
                break;
            if (steep)
                t.store(q, y, word);
            else
                t.store(x, q, word);
        }
    });
}

void put_wide_line(Color c1, Color c2, float width, float x1, float y1, float x2, float y2)
{
    const Target t = live_target();
    if (t.empty())
        return;
    const bool swapped = x1 > x2;
    const Segment s(x1, y1, x2, y2);
    const Color cs = swapped ? c2 : c1, ce = swapped ? c1 : c2;
    const float half = width / 2.0f;
    const float dx = s.xe - s.xs, dy = s.ye - s.ys;
    const float len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0f))
        return;
    const float len = std::sqrt(len2);
    const float nx = -dy / len, ny = dx / len;

    const bool rising = s.slope() > 0.0f;
    const float lower = rising ? s.ys : s.ye, upper = rising ? s.ye : s.ys;
    /* The box of pixel centres, cut to the buffer: the centres stay on the same
     * k + 0.5 lattice, so the pixels inside the buffer are the same. */
    const float y0 = std::fmax(std::floor(lower - half) + 0.5f, 0.5f);
    const float y1e = std::fmin(std::floor(upper + half) + 0.5f, (float)t.height - 0.5f);
    const float x0 = std::fmax(std::floor(s.xs - half) + 0.5f, 0.5f);
    const float x1e = std::fmin(std::floor(s.xe + half) + 0.5f, (float)t.width - 0.5f);

    const auto channel = [](uint8_t a, uint8_t b, float k) {
        return wrap_byte(255.0f * ((float)a / 255.0f * (1.0f - k) + (float)b / 255.0f * k));
    };
    for (float y = y0; y <= y1e; y += 1.0f)
        for (float x = x0; x <= x1e; x += 1.0f) {
            const float ox = x - s.xs, oy = y - s.ys;
            const float dot = ox * dx + oy * dy;
            if (!(dot > 0.0f && dot < len2))
                continue;
            const float dist = ox * nx + oy * ny;
            if (!(dist * dist < half * half))
                continue;
            const float k = dot / len2;
            t.store((int)x, (int)y,
                    channel(cs.r, ce.r, k) | channel(cs.g, ce.g, k) << 8 |
                        channel(cs.b, ce.b, k) << 16 | channel(cs.a, ce.a, k) << 24);
        }
}

void put_triangle_uniform(vec4 c, vec2 p1, vec2 p2, vec2 p3)
{
    const Target t = live_target();
    fill_triangle(t, p1, p2, p3,
                  [&](int x, int y, float, float, float) { t.blend(x, y, c.w, c.x, c.y, c.z); });
}

void put_triangle(Color c1, Color c2, Color c3, vec2 p1, vec2 p2, vec2 p3)
{
    const Target t = live_target();
    fill_triangle(t, p1, p2, p3, [&](int x, int y, float w0, float w1, float w2) {
        const uint32_t r = wrap_byte(weigh(w0, w1, w2, c1.r, c2.r, c3.r));
        const uint32_t g = wrap_byte(weigh(w0, w1, w2, c1.g, c2.g, c3.g));
        const uint32_t b = wrap_byte(weigh(w0, w1, w2, c1.b, c2.b, c3.b));
        t.at(x, y) = r | g << 8 | b << 16 | 0xFF000000u;
    });
}

void put_triangle_tex(GLuint texture, vec2 uv1, vec2 uv2, vec2 uv3, vec2 p1, vec2 p2, vec2 p3)
{
    const Target t = live_target();
    fill_triangle(t, p1, p2, p3, [&](int x, int y, float w0, float w1, float w2) {
        const vec4 s = texture2D(texture, weigh(w0, w1, w2, uv1.x, uv2.x, uv3.x),
                                 weigh(w0, w1, w2, uv1.y, uv2.y, uv3.y));
        t.blend(x, y, s.w, s.x, s.y, s.z);
    });
}

void put_triangle_tex_modulate(GLuint texture, vec2 uv1, vec2 uv2, vec2 uv3, vec2 p1, vec2 p2,
                               vec2 p3, Color c1, Color c2, Color c3)
{
    const Target t = live_target();
    fill_triangle(t, p1, p2, p3, [&](int x, int y, float w0, float w1, float w2) {
        const vec4 s = texture2D(texture, weigh(w0, w1, w2, uv1.x, uv2.x, uv3.x),
                                 weigh(w0, w1, w2, uv1.y, uv2.y, uv3.y));
        const auto tint = [&](uint8_t a, uint8_t b, uint8_t c) {
            return (float)wrap_byte(weigh(w0, w1, w2, a, b, c)) / 255.0f;
        };
        t.blend(x, y, tint(c1.a, c2.a, c3.a) * s.w, tint(c1.r, c2.r, c3.r) * s.x,
                tint(c1.g, c2.g, c3.g) * s.y, tint(c1.b, c2.b, c3.b) * s.z);
    });
}

void ugl_draw_geometry_raw(GLuint texture, const float* xy, int xy_stride, const Color* colors,
                           int color_stride, const float* uv, int uv_stride, int num_vertices,
                           const void* indices, int num_indices, int size_indices)
{
    const bool textured = (GLint)texture > 0;
    if (num_vertices < 3 || !xy || !colors || (textured && !uv))
        return;
    const int count = indices ? num_indices : num_vertices;
    const auto index_of = [&](int k) -> uint32_t {
        if (indices) {
            switch (size_indices) {
            case 1:
                return static_cast<const uint8_t*>(indices)[k];
            case 2:
                return static_cast<const uint16_t*>(indices)[k];
            case 4:
                return static_cast<const uint32_t*>(indices)[k];
            default:
                break;
            }
        }
        return (uint32_t)k;
    };
    const auto field = [](const void* base, uint32_t i, int stride) {
        return static_cast<const char*>(base) + (int64_t)i * stride;
    };
    static constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

    /* Each triangle is read straight from the caller's arrays: no scratch area, so the
     * list has no length limit. */
    for (int k = 0; k + 3 <= count; k += 3) {
        uint32_t id[3];
        vec2 p[3], tc[3] = {};
        Color col[3];
        bool valid = true;
        for (int j = 0; j < 3; j++) {
            id[j] = index_of(k + j);
            valid = valid && id[j] < (uint32_t)num_vertices;
        }
        if (!valid)
            continue;
        for (int j = 0; j < 3; j++) {
            std::memcpy(&p[j], field(xy, id[j], xy_stride), sizeof(vec2));
            std::memcpy(&col[j], field(colors, id[j], color_stride), sizeof(Color));
            if (textured)
                std::memcpy(&tc[j], field(uv, id[j], uv_stride), sizeof(vec2));
        }
        if (!textured) {
            put_triangle(col[0], col[1], col[2], p[0], p[1], p[2]);
            continue;
        }
        const uint32_t w0 = color_word(col[0]), w1 = color_word(col[1]), w2 = color_word(col[2]);
        const bool same_colour = w0 == w1 && w1 == w2;
        const bool white = same_colour && w0 == kOpaqueWhite;
        const bool uv_differ =
            tc[0].x != tc[1].x || tc[0].y != tc[1].y || tc[1].x != tc[2].x || tc[1].y != tc[2].y;
        if (uv_differ) {
            if (white)
                put_triangle_tex(texture, tc[0], tc[1], tc[2], p[0], p[1], p[2]);
            else
                put_triangle_tex_modulate(texture, tc[0], tc[1], tc[2], p[0], p[1], p[2], col[0],
                                          col[1], col[2]);
        } else if (same_colour) {
            vec4 s = texture2D(texture, tc[0].x, tc[0].y);
            if (!white)
                s = {s.x * ((float)col[0].r / 255.0f), s.y * ((float)col[0].g / 255.0f),
                     s.z * ((float)col[0].b / 255.0f), s.w * ((float)col[0].a / 255.0f)};
            put_triangle_uniform(s, p[0], p[1], p[2]);
        } else {
            put_triangle_tex_modulate(texture, tc[0], tc[1], tc[2], p[0], p[1], p[2], col[0],
                                      col[1], col[2]);
        }
    }
}

void put_aa_line(vec4 c, float x1, float y1, float x2, float y2)
{
    wu_line(x1, y1, x2, y2, [&](float, float, float, float, bool, int, float, int) { return c; });
}

void put_aa_line_interp(vec4 c1, vec4 c2, float x1, float y1, float x2, float y2)
{
    const bool x_major = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    wu_line(
        x1, y1, x2, y2,
        [&](float a0, float b0, float a1, float b1, bool swapped, int pos, float minor, int end) {
            const vec4 first = swapped ? c2 : c1, second = swapped ? c1 : c2;
            if (end == 1)
                return first;
            if (end == 2)
                return second;
            /* t along the ordered segment, from the pixel's integer major
             * coordinate and its exact minor value. */
            const float sx = x_major ? a0 : b0, sy = x_major ? b0 : a0;
            const float ex = x_major ? a1 : b1, ey = x_major ? b1 : a1;
            const float px = x_major ? (float)pos : minor, py = x_major ? minor : (float)pos;
            const float len2 = (ex - sx) * (ex - sx) + (ey - sy) * (ey - sy);
            const float k = ((px - sx) * (ex - sx) + (py - sy) * (ey - sy)) / len2;
            const float j = 1.0f - k;
            return vec4{first.x * j + second.x * k, first.y * j + second.y * k,
                        first.z * j + second.z * k, first.w * j + second.w * k};
        });
}

} // extern "C"
