/* raster_triangle.cpp - the filled-triangle rasterizer: edge functions on window positions
 * snapped to 1/256 pixel, exact in 64-bit integers, pixel centres as samples, rows bottom
 * to top and columns left to right, with perspective-correct, screen-linear or flat inputs.
 */
#include <algorithm>

#include "gl/raster_internal.hpp"

using namespace lx::gl;
using namespace lx::gl::raster;

namespace {

constexpr int kSubpixel = 256;
constexpr int64_t kHalfPixel = kSubpixel / 2;
/* The reference point of the tie rule, window (-1, -2.5), in fixed point. */
constexpr int64_t kTieX = -256, kTieY = -640;

/* E(x, y) = A x + B y + C over fixed-point coordinates, oriented so that the inside of
 * the triangle is E > 0; a sample with E = 0 is inside when `tie` is set. */
struct Edge {
    int64_t A, B, C;
    bool tie;
    int64_t at(int64_t x, int64_t y) const { return A * x + B * y + C; }
};

Edge make_edge(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {y0 - y1, x1 - x0, x0 * y1 - x1 * y0, false};
}

/* A sample on an edge belongs to the triangle whose inside holds the reference point.
 * When the edge's line passes through that point this would leave the sample to neither
 * neighbour and open a crack in a mesh; those edges fall back to a top-left rule (inside
 * to the right, or below for a horizontal edge, y pointing up), which two triangles
 * sharing the edge decide oppositely, so exactly one of them draws it. */
bool tie_flag(const Edge& e)
{
    int64_t at_ref = e.at(kTieX, kTieY);
    if (at_ref != 0)
        return at_ref > 0;
    return e.A > 0 || (e.A == 0 && e.B < 0);
}

int64_t floor_div(int64_t n, int64_t d)
{
    int64_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}

/* Narrows [lo, hi) to the columns px whose sample the edge keeps, given the edge's value
 * at column 0 of the row, E(px) = a px + r with a = 256 A. Exact integer bounds, so the
 * set is the one a per-pixel test gives. */
void clip_span(const Edge& e, int64_t r, int64_t& lo, int64_t& hi)
{
    const int64_t a = e.A * kSubpixel;
    const int64_t need = (e.tie ? 0 : 1) - r; /* kept when a px >= need */
    if (a > 0) {
        lo = std::max(lo, -floor_div(-need, a));
    } else if (a < 0) {
        hi = std::min(hi, floor_div(need, a) + 1);
    } else if (need > 0) {
        hi = lo;
    }
}

/* Everything that depends only on the triangle, computed once before its rows. */
struct Setup {
    Edge e01, e12, e20;
    double D;
    float Z[3], rw[3];
    float offset;
    float depth_near, depth_span;
    OutputLayout out;
    float q[3][GL_MAX_VS_OUTPUTS]; /* smooth outputs divided by w, by position in out.smooth */
    float o[3][GL_MAX_VS_OUTPUTS]; /* noperspective outputs, by position in out.linear */
    int col0, col1, row0, row1;
};

/* The largest rate of change per pixel of edge length of the first output pair with no
 * flat member, over the three edges; edges shorter than 1e-6 pixel are skipped. */
float lod_scale(const glContext& c, glVertex* const v[3], const WindowPos p[3], int n)
{
    int k = 0;
    while (k + 1 < n && (interp_mode(c, k) == INTERP_FLAT || interp_mode(c, k + 1) == INTERP_FLAT))
        k += 2;
    if (k + 1 >= n)
        return 0.0f;
    float scale = 0.0f;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        float dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-6f)
            continue;
        float du = v[j]->varyings[k] - v[i]->varyings[k];
        float dv = v[j]->varyings[k + 1] - v[i]->varyings[k + 1];
        float r = std::sqrt(du * du + dv * dv) / d;
        if (r > scale)
            scale = r;
    }
    return scale;
}

/* One row of covered pixels, columns [lo, hi), shaded in increasing x. */
template <Store S>
void shade_span(glContext* g, const Shader& sh, const Setup& t, int64_t ys, int py, int64_t lo,
                int64_t hi, shader_builtins& rec, float* in)
{
    const int64_t xs = lo * kSubpixel + kHalfPixel;
    int64_t E01 = t.e01.at(xs, ys), E12 = t.e12.at(xs, ys), E20 = t.e20.at(xs, ys);
    const int64_t s01 = t.e01.A * kSubpixel, s12 = t.e12.A * kSubpixel, s20 = t.e20.A * kSubpixel;
    const OutputLayout& L = t.out;
    const float fy = (float)py + 0.5f;
    for (int64_t px = lo; px < hi; ++px, E01 += s01, E12 += s12, E20 += s20) {
        const float b0 = (float)((double)E12 / t.D);
        const float b1 = (float)((double)E20 / t.D);
        const float b2 = (float)((double)E01 / t.D);
        const float inv_w = b0 * t.rw[0] + b1 * t.rw[1] + b2 * t.rw[2];
        for (int j = 0; j < L.n_smooth; ++j)
            in[L.smooth[j]] = (b0 * t.q[0][j] + b1 * t.q[1][j] + b2 * t.q[2][j]) / inv_w;
        for (int j = 0; j < L.n_linear; ++j)
            in[L.linear[j]] = b0 * t.o[0][j] + b1 * t.o[1][j] + b2 * t.o[2][j];
        for (int j = 0; j < L.n_flat; ++j)
            in[L.flat[j]] = L.flat_value[j];

        const float z = (b0 * t.Z[0] + b1 * t.Z[1] + b2 * t.Z[2] + t.offset + 1.0f) * 0.5f;
        const float depth = t.depth_near + z * t.depth_span;
        rec.gl_FragCoord = {(float)px + 0.5f, fy, depth, inv_w};
        rec.gl_FragDepth = depth;
        rec.gl_InstanceID = g->builtins.gl_InstanceID;
        rec.gl_FrontFacing = g->builtins.gl_FrontFacing;
        rec.discard = 0;
        sh.fs(in, &rec, sh.uniform);
        if (!rec.discard)
            store_fragment<S>(g, &rec, (int)px, py);
    }
}

template <Store S> void shade_rows(glContext* g, const Shader& sh, const Setup& t)
{
    shader_builtins rec{};
    float in[GL_MAX_VS_OUTPUTS] = {};
    for (int py = t.row0; py < t.row1; ++py) {
        const int64_t ys = (int64_t)py * kSubpixel + kHalfPixel;
        int64_t lo = t.col0, hi = t.col1;
        clip_span(t.e01, t.e01.at(kHalfPixel, ys), lo, hi);
        clip_span(t.e12, t.e12.at(kHalfPixel, ys), lo, hi);
        clip_span(t.e20, t.e20.at(kHalfPixel, ys), lo, hi);
        if (lo < hi)
            shade_span<S>(g, sh, t, ys, py, lo, hi, rec, in);
    }
}

} // namespace

extern "C" void rasterize_filled_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    glContext* g = ctx();
    g->tex_lod_scale = 0.0f;
    glVertex* const v[3] = {a, b, c};
    const WindowPos p[3] = {window_pos(*a), window_pos(*b), window_pos(*c)};
    const int n = output_count(*g);
    g->tex_lod_scale = lod_scale(*g, v, p, n);

    Setup t;
    t.offset = g->poly_offset_fill ? polygon_offset(*g, p) : 0.0f;
    for (const WindowPos& w : p)
        if (!window_coord_ok(w.x) || !window_coord_ok(w.y))
            return;

    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = (int64_t)std::floor(p[i].x * (float)kSubpixel + 0.5f);
        y[i] = (int64_t)std::floor(p[i].y * (float)kSubpixel + 0.5f);
    }
    t.e01 = make_edge(x[0], y[0], x[1], y[1]);
    t.e12 = make_edge(x[1], y[1], x[2], y[2]);
    t.e20 = make_edge(x[2], y[2], x[0], y[0]);
    int64_t area = t.e01.at(x[2], y[2]);
    if (area == 0)
        return;
    /* Both windings are drawn: orient every edge so that the inside is positive. Negating
     * numerator and denominator leaves each barycentric quotient bit-identical. */
    if (area < 0) {
        for (Edge* e : {&t.e01, &t.e12, &t.e20})
            *e = {-e->A, -e->B, -e->C, false};
        area = -area;
    }
    for (Edge* e : {&t.e01, &t.e12, &t.e20})
        e->tie = tie_flag(*e);
    t.D = (double)area;

    const gl_clip_rect& clip = g->clip_rect;
    float fx[3], fy[3];
    for (int i = 0; i < 3; ++i) {
        fx[i] = (float)x[i] / (float)kSubpixel;
        fy[i] = (float)y[i] / (float)kSubpixel;
    }
    float x_lo = std::min({fx[0], fx[1], fx[2]}), x_hi = std::max({fx[0], fx[1], fx[2]});
    float y_lo = std::min({fy[0], fy[1], fy[2]}), y_hi = std::max({fy[0], fy[1], fy[2]});
    if (x_lo < (float)clip.x_min)
        x_lo = (float)clip.x_min;
    if (x_hi > (float)clip.x_max)
        x_hi = (float)clip.x_max;
    if (y_lo < (float)clip.y_min)
        y_lo = (float)clip.y_min;
    if (y_hi > (float)clip.y_max)
        y_hi = (float)clip.y_max;
    t.col0 = (int)x_lo;
    t.col1 = (int)(x_hi + 0.5f);
    t.row0 = (int)y_lo;
    t.row1 = (int)(y_hi + 0.5f);
    if (t.col0 >= t.col1 || t.row0 >= t.row1)
        return;

    const Shader sh = current_shader(*g);
    if (!sh.fs)
        return;
    t.out = output_layout(*g, provoking);
    for (int i = 0; i < 3; ++i) {
        t.Z[i] = p[i].z;
        t.rw[i] = 1.0f / p[i].w;
        for (int j = 0; j < t.out.n_smooth; ++j)
            t.q[i][j] = v[i]->varyings[t.out.smooth[j]] / p[i].w;
        for (int j = 0; j < t.out.n_linear; ++j)
            t.o[i][j] = v[i]->varyings[t.out.linear[j]];
    }
    t.depth_near = g->depth_range_near;
    t.depth_span = g->depth_range_far - g->depth_range_near;

    with_store(*g, [&](auto store) { shade_rows<decltype(store)::value>(g, sh, t); });
}
