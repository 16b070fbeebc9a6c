/* raster_line.cpp - the two line rasterizers: the ordinary line (midpoint stepping along the
 * major axis, a span of round(line_width) pixels across it per step) and the antialiased
 * one-pixel line (two pixels per step weighted by coverage, which scales gl_FragColor.a).
 * Both shade through the context's own built-ins and input scratch.
 */
#include <cstring>

#include "gl/raster_internal.hpp"

using namespace lx::gl;
using namespace lx::gl::raster;

namespace {

/* What depends only on the line: its two ends in rasterizer order (end 0, end 1), their
 * window depths, and the outputs prepared for interpolation at a parameter t. */
struct LineSetup {
    float depth0, depth1, w0, w1, offset;
    OutputLayout out;
    float q0[GL_MAX_VS_OUTPUTS], dq[GL_MAX_VS_OUTPUTS];  /* smooth: o/w at end 0, its change */
    float r0, dr;                                        /* 1/w at end 0, its change */
    float o0[GL_MAX_VS_OUTPUTS], d_o[GL_MAX_VS_OUTPUTS]; /* noperspective: o at end 0, change */
};

/* The window depth of normalized depth z. */
float window_depth(const glContext& g, float z)
{
    return g.depth_range_near + (z + 1.0f) * 0.5f * (g.depth_range_far - g.depth_range_near);
}

void line_setup(LineSetup& s, const glContext& g, float z0, float z1, float w0, float w1,
                const float* out0, const float* out1, int provoking, float offset)
{
    s.depth0 = window_depth(g, z0);
    s.depth1 = window_depth(g, z1);
    s.w0 = w0;
    s.w1 = w1;
    s.offset = offset;
    s.out = output_layout(g, provoking);
    s.r0 = 1.0f / w0;
    s.dr = 1.0f / w1 - s.r0;
    for (int j = 0; j < s.out.n_smooth; ++j) {
        int k = s.out.smooth[j];
        s.q0[j] = out0[k] / w0;
        s.dq[j] = out1[k] / w1 - s.q0[j];
    }
    for (int j = 0; j < s.out.n_linear; ++j) {
        int k = s.out.linear[j];
        s.o0[j] = out0[k];
        s.d_o[j] = out1[k] - out0[k];
    }
}

/* Depth, w and the fragment inputs at line parameter t. */
struct LineSample {
    float depth, inv_w;
    float in[GL_MAX_VS_OUTPUTS];
};

void line_sample(LineSample& p, const LineSetup& s, float t)
{
    p.depth = (1.0f - t) * s.depth0 + t * s.depth1 + s.offset;
    /* w itself is interpolated linearly: gl_FragCoord.w of a line is not perspective-correct. */
    p.inv_w = 1.0f / (t * s.w1 + (1.0f - t) * s.w0);
    const OutputLayout& L = s.out;
    for (int j = 0; j < L.n_smooth; ++j)
        p.in[L.smooth[j]] = (s.q0[j] + t * s.dq[j]) / (s.r0 + t * s.dr);
    for (int j = 0; j < L.n_linear; ++j)
        p.in[L.linear[j]] = s.o0[j] + t * s.d_o[j];
    for (int j = 0; j < L.n_flat; ++j)
        p.in[L.flat[j]] = L.flat_value[j];
}

/* Shades one fragment through the context's built-ins. The antialiased line scales the
 * kept colour's alpha by the coverage (whatever its sign: the fractions are measured from
 * a truncation toward zero); a fragment of zero coverage is still written. */
template <Store S, bool Coverage>
void shade_line_fragment(glContext* g, const Shader& sh, const LineSample& p, int n, float fx,
                         float fy, int px, int py, float coverage)
{
    shader_builtins& b = g->builtins;
    b.gl_FragCoord = {fx, fy, p.depth, p.inv_w};
    b.gl_FragDepth = p.depth;
    b.discard = 0;
    std::memcpy(g->fs_input_scratch, p.in, sizeof(float) * (size_t)n);
    sh.fs(g->fs_input_scratch, &b, sh.uniform);
    if (b.discard)
        return;
    if constexpr (Coverage)
        b.gl_FragColor.w *= coverage;
    store_fragment<S>(g, &b, px, py);
}

/* ---- the ordinary line ------------------------------------------------------------- */

struct OrdinaryLine {
    float Lx, Ly, dx, dy, C, len2, half;
    float xmin, xmax, ymin, ymax;
    LineSetup s;
    /* F(x, y): 0 on the line, positive above it. */
    float F(float x, float y) const { return dx * y - dy * x + C; }
};

/* One span at the centre (x, y), across x (steep lines) or across y (shallow lines). Depth,
 * w and inputs are taken at the projection of the centre, once, and only when some pixel
 * of the span is inside the clip rectangle. */
template <Store S>
void line_span(glContext* g, const Shader& sh, const OrdinaryLine& l, float x, float y,
               bool across_x, LineSample& p)
{
    bool sampled = false;
    auto sample = [&] {
        if (sampled)
            return;
        sampled = true;
        /* Coinciding ends have no direction: their fragments take end L's values. */
        float t = (l.dx == 0.0f && l.dy == 0.0f) ? 0.0f
                                                 : ((x - l.Lx) * l.dx + (y - l.Ly) * l.dy) / l.len2;
        if (t < 0.0f)
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
        line_sample(p, l.s, t);
    };
    const int n = l.s.out.count;
    if (across_x) {
        if (!(y >= l.ymin && y < l.ymax))
            return;
        for_each_unit_step(x - l.half, x + l.half, l.xmin, l.xmax, [&](float u) {
            sample();
            shade_line_fragment<S, false>(g, sh, p, n, u, y, (int)u, (int)y, 0.0f);
        });
    } else {
        if (!(x >= l.xmin && x < l.xmax))
            return;
        for_each_unit_step(y - l.half, y + l.half, l.ymin, l.ymax, [&](float v) {
            sample();
            shade_line_fragment<S, false>(g, sh, p, n, x, v, (int)x, (int)v, 0.0f);
        });
    }
}

/* Midpoint stepping. Centres are half-integers within 2^22 of the origin, so they are held
 * as integer pixel indexes (centre = index + 0.5, exact) and the loops count integers. A tie
 * (F exactly 0 at the midpoint) never steps the minor axis. */
template <Store S>
void ordinary_line(glContext* g, const Shader& sh, const OrdinaryLine& l, float Rx, float Ry)
{
    const float m = l.dy / l.dx;
    int64_t ix = (int64_t)std::floor(l.Lx), iy = (int64_t)std::floor(l.Ly);
    const int64_t ix_end = (int64_t)std::floor(Rx);
    const int64_t iy_L = iy, iy_R = (int64_t)std::floor(Ry);
    const bool falling = m <= 0.0f;
    const int64_t iy_low = falling ? iy_R : iy_L, iy_high = falling ? iy_L : iy_R;
    if (ix_end < ix || (falling ? iy < iy_low : iy > iy_high))
        return;
    auto cx = [](int64_t i) { return (float)i + 0.5f; };
    LineSample p;
    if (m <= -1.0f) { /* steep, falling */
        for (;;) {
            line_span<S>(g, sh, l, cx(ix), cx(iy), true, p);
            if (--iy < iy_low)
                break;
            if (l.F((float)(ix + 1), cx(iy)) < 0.0f)
                ++ix;
            if (ix > ix_end)
                break;
        }
    } else if (m <= 0.0f) { /* shallow, falling */
        for (;;) {
            line_span<S>(g, sh, l, cx(ix), cx(iy), false, p);
            if (++ix > ix_end)
                break;
            if (l.F(cx(ix), (float)iy) > 0.0f)
                --iy;
            if (iy < iy_low)
                break;
        }
    } else if (m <= 1.0f) { /* shallow, rising */
        for (;;) {
            line_span<S>(g, sh, l, cx(ix), cx(iy), false, p);
            if (++ix > ix_end)
                break;
            if (l.F(cx(ix), (float)(iy + 1)) < 0.0f)
                ++iy;
            if (iy > iy_high)
                break;
        }
    } else { /* steep, rising; also the NaN slope of coinciding ends */
        for (;;) {
            line_span<S>(g, sh, l, cx(ix), cx(iy), true, p);
            if (++iy > iy_high)
                break;
            if (l.F((float)(ix + 1), cx(iy)) > 0.0f)
                ++ix;
            if (ix > ix_end)
                break;
        }
    }
}

bool line_ends_ok(const float a[3], const float b[3])
{
    return window_coord_ok(a[0]) && window_coord_ok(a[1]) && window_coord_ok(b[0]) &&
           window_coord_ok(b[1]);
}

/* ---- the antialiased line -------------------------------------------------------------- */

/* The line in its stepping frame: u along the major axis, v across it. For a steep line u
 * is y and v is x, and every pixel and gl_FragCoord is swapped back on the way out. */
struct WuLine {
    float u0, v0, u1, v1; /* end 0 and end 1 */
    float du, dv, g, len2;
    bool steep;
};

template <Store S>
void wu_pixel(glContext* g, const Shader& sh, const WuLine& l, const LineSample& p, int n, float fu,
              float fv, int pu, int pv, float coverage, const gl_clip_rect& clip)
{
    const int px = l.steep ? pv : pu, py = l.steep ? pu : pv;
    if (px < clip.x_min || px >= clip.x_max || py < clip.y_min || py >= clip.y_max)
        return;
    if (l.steep)
        shade_line_fragment<S, true>(g, sh, p, n, fv, fu, px, py, coverage);
    else
        shade_line_fragment<S, true>(g, sh, p, n, fu, fv, px, py, coverage);
}

/* Whole-number window coordinates are pixel centres here, half a pixel off the ordinary
 * line and the triangles. (int) truncates toward zero throughout. */
template <Store S> void wu_line(glContext* g, const Shader& sh, const WuLine& l, const LineSetup& s)
{
    const gl_clip_rect& clip = g->clip_rect;
    const int n = s.out.count;
    LineSample p;

    /* First end, at t = 0. */
    const float ue = (float)(int)(l.u0 + 0.5f);
    const float ve = l.v0 + l.g * (ue - l.u0);
    const float gap = 1.0f - ((l.u0 + 0.5f) - ue);
    const int pu = (int)(l.u0 + 0.5f), pv = (int)ve;
    line_sample(p, s, 0.0f);
    wu_pixel<S>(g, sh, l, p, n, ue, (float)pv, pu, pv, ((float)pv - ve + 1.0f) * gap, clip);
    wu_pixel<S>(g, sh, l, p, n, ue, (float)(pv + 1), pu, pv + 1, (ve - (float)pv) * gap, clip);

    /* Second end, at t = 1. */
    const float ue2 = (float)(int)(l.u1 + 0.5f);
    const float ve2 = l.v1 + l.g * (ue2 - l.u1);
    const float gap2 = (l.u1 + 0.5f) - ue2;
    const int pu2 = (int)(l.u1 + 0.5f), pv2 = (int)ve2;
    line_sample(p, s, 1.0f);
    wu_pixel<S>(g, sh, l, p, n, ue2, (float)pv2, pu2, pv2, ((float)pv2 - ve2 + 1.0f) * gap2, clip);
    wu_pixel<S>(g, sh, l, p, n, ue2, (float)(pv2 + 1), pu2, pv2 + 1, (ve2 - (float)pv2) * gap2,
                clip);

    /* Between the ends, lower pixel of each pair first; t is not clamped here. */
    float inter = ve;
    for (int u = pu + 1; u < pu2; ++u) {
        inter += l.g;
        const int vi = (int)inter;
        const float fu = (float)u;
        const float t = l.steep ? ((inter - l.v0) * l.dv + (fu - l.u0) * l.du) / l.len2
                                : ((fu - l.u0) * l.du + (inter - l.v0) * l.dv) / l.len2;
        line_sample(p, s, t);
        wu_pixel<S>(g, sh, l, p, n, fu, (float)vi, u, vi, (float)vi - inter + 1.0f, clip);
        wu_pixel<S>(g, sh, l, p, n, fu, (float)(vi + 1), u, vi + 1, inter - (float)vi, clip);
    }
}

} // namespace

extern "C" {

void rasterize_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                    const float* out_b, int provoking, float depth_offset)
{
    glContext* g = ctx();
    if (!line_ends_ok(a, b))
        return;
    const Shader sh = current_shader(*g);
    if (!sh.fs || (output_count(*g) > 0 && (!out_a || !out_b)))
        return;
    /* Ends ordered by x; with equal x, a stays first. */
    const bool swap = a[0] > b[0];
    const float* L = swap ? b : a;
    const float* R = swap ? a : b;

    OrdinaryLine l;
    l.Lx = L[0];
    l.Ly = L[1];
    l.dx = R[0] - L[0];
    l.dy = R[1] - L[1];
    l.C = R[1] * L[0] - L[1] * R[0];
    const float len = std::sqrt(l.dx * l.dx + l.dy * l.dy);
    l.len2 = len * len;
    /* round() halves away from zero; a width rounding to 0 still draws one pixel, a
     * negative one none. */
    const float r = std::round(g->line_width);
    l.half = r == 0.0f ? 0.5f : r * 0.5f;
    const gl_clip_rect& clip = g->clip_rect;
    l.xmin = (float)clip.x_min;
    l.xmax = (float)clip.x_max;
    l.ymin = (float)clip.y_min;
    l.ymax = (float)clip.y_max;
    line_setup(l.s, *g, L[2], R[2], swap ? w_b : w_a, swap ? w_a : w_b, swap ? out_b : out_a,
               swap ? out_a : out_b, provoking, depth_offset);

    with_store(*g,
               [&](auto store) { ordinary_line<decltype(store)::value>(g, sh, l, R[0], R[1]); });
}

void rasterize_smooth_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                           const float* out_b, int provoking, float depth_offset)
{
    glContext* g = ctx();
    if (!line_ends_ok(a, b))
        return;
    float dx = b[0] - a[0], dy = b[1] - a[1];
    if (dx == 0.0f && dy == 0.0f)
        return; /* no direction: the gradient is 0 / 0 and no pixel lies between the ends */
    const Shader sh = current_shader(*g);
    if (!sh.fs || (output_count(*g) > 0 && (!out_a || !out_b)))
        return;

    WuLine l;
    l.steep = !(std::fabs(dx) > std::fabs(dy));
    const int u = l.steep ? 1 : 0, v = l.steep ? 0 : 1;
    /* End 0 has the smaller coordinate along the stepping axis (a when equal). */
    const bool swap = a[u] > b[u];
    const float* P0 = swap ? b : a;
    const float* P1 = swap ? a : b;
    l.u0 = P0[u];
    l.v0 = P0[v];
    l.u1 = P1[u];
    l.v1 = P1[v];
    l.du = l.u1 - l.u0;
    l.dv = l.v1 - l.v0;
    l.g = l.dv / l.du;
    const float len = std::sqrt(l.du * l.du + l.dv * l.dv);
    l.len2 = len * len;

    LineSetup s;
    line_setup(s, *g, P0[2], P1[2], swap ? w_b : w_a, swap ? w_a : w_b, swap ? out_b : out_a,
               swap ? out_a : out_b, provoking, depth_offset);
    with_store(*g, [&](auto store) { wu_line<decltype(store)::value>(g, sh, l, s); });
}

} // extern "C"
