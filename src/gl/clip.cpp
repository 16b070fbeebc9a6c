/* clip.cpp - clipping in homogeneous clip space, the viewport transform and face
 * culling: the line clipper, the recursive triangle clipper and triangle set-up.
 *
 * Rasterizing is not done here: surviving primitives go to the point and line
 * rasterizers and to the context's front or back triangle function.
 */
#include <SDL2/SDL_log.h>

#include <cstring>

#include "gl/draw.h"
#include "gl/draw_internal.hpp"

using namespace lx::gl;

namespace {

/* A vertex the triangle clipper makes; it lives for one level of the recursion. */
struct clip_vertex {
    glVertex v;
    float varyings[GL_MAX_VS_OUTPUTS];
};

using intersect_fn = float (*)(vec4* out, vec4 a, vec4 b);

/* In outcode bit order: near, far, left, right, bottom, top. */
constexpr intersect_fn kPlaneIntersect[CLIP_PLANES] = {
    intersect_plane_z_neg, intersect_plane_z_pos, intersect_plane_x_neg,
    intersect_plane_x_pos, intersect_plane_y_neg, intersect_plane_y_pos,
};

float plane_t(float num, float den) { return den == 0.0f ? 0.0f : num / den; }

/* a + t (b - a) for the three coordinates off the plane; the caller sets the fourth. */
vec4 lerp_position(vec4 a, vec4 b, float t)
{
    return vec4{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                a.w + t * (b.w - a.w)};
}

/* Where a->b crosses the plane c = -w (neg) or c = w of coordinate c; the
 * crossing point is put exactly on the plane. */
template <float vec4::*C, bool Neg> float intersect_plane(vec4* out, vec4 a, vec4 b)
{
    const float t = Neg ? plane_t(-(a.*C) - a.w, ((b.*C) - (a.*C)) + (b.w - a.w))
                        : plane_t((a.*C) - a.w, (b.w - a.w) - ((b.*C) - (a.*C)));
    *out = lerp_position(a, b, t);
    out->*C = Neg ? -out->w : out->w;
    return t;
}

/* The point where the edge from `from` to `to` meets plane p, with interpolated
 * varyings and its own outcode. */
void make_edge_vertex(const glContext* c, int plane, const glVertex& from, const glVertex& to,
                      clip_vertex* out)
{
    vec4 pos;
    const float t = kPlaneIntersect[plane](&pos, from.clip_pos, to.clip_pos);
    out->v = glVertex{};
    out->v.clip_pos = pos;
    out->v.outcode = clip_outcode(pos, c->depth_clamp);
    out->v.varyings = out->varyings;
    for (int k = 0, n = vs_out_floats(c); k < n; k++)
        out->varyings[k] = from.varyings[k] + t * (to.varyings[k] - from.varyings[k]);
}

/* A vertex made by clipping can lie outside an earlier plane by more than the
 * outcode tolerance; the triangle is then dropped and the draw goes on. */
void log_clipping_error(glVertex* const v[3])
{
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Clipping error:");
    for (int i = 0; i < 3; i++)
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "(%f, %f, %f, %f)", (double)v[i]->clip_pos.x,
                    (double)v[i]->clip_pos.y, (double)v[i]->clip_pos.z, (double)v[i]->clip_pos.w);
}

/* Window position of a vertex: x and y of win_pos divided by its w. */
float window_x(const glVertex* v) { return v->win_pos.x / v->win_pos.w; }
float window_y(const glVertex* v) { return v->win_pos.y / v->win_pos.w; }

} // namespace

namespace lx::gl {

triangle_face triangle_face_of(float area, bool cull, GLenum cull_mode)
{
    /* !(area <= 0) rather than area > 0: a NaN area is a front face. */
    const bool front = !(area <= 0.0f);
    if (cull) {
        if (cull_mode == GL_FRONT_AND_BACK)
            return triangle_face::dropped;
        if ((cull_mode == GL_BACK && !front) || (cull_mode == GL_FRONT && front))
            return triangle_face::dropped;
    }
    return front ? triangle_face::front : triangle_face::back;
}

void clip_line_to(glContext* c, line_raster_fn raster, glVertex* a, glVertex* b)
{
    if (a->outcode & b->outcode)
        return;
    const glVertex* base = c->processed_vertices.a;
    const int provoking = (int)((c->provoking_vertex == GL_LAST_VERTEX_CONVENTION ? b : a) - base);

    vec4 ends[2] = {a->clip_pos, b->clip_pos};
    const float* outs[2] = {a->varyings, b->varyings};
    float clipped[2][GL_MAX_VS_OUTPUTS];
    if (a->outcode | b->outcode) {
        const vec4 p = a->clip_pos;
        const vec4 d = {b->clip_pos.x - p.x, b->clip_pos.y - p.y, b->clip_pos.z - p.z,
                        b->clip_pos.w - p.w};
        /* Numerator and denominator per plane: x >= -w, x <= w, y >= -w, y <= w,
         * z >= -w, z <= w. Near and far apply also under depth clamping. */
        const float num[6] = {-p.x - p.w, p.x - p.w, -p.y - p.w, p.y - p.w, -p.z - p.w, p.z - p.w};
        const float den[6] = {d.x + d.w, d.w - d.x, d.y + d.w, d.w - d.y, d.z + d.w, d.w - d.z};
        float tmin = 0.0f, tmax = 1.0f;
        for (int i = 0; i < 6; i++) {
            const float n = num[i], e = den[i];
            if (e > 0.0f) {
                const float t = n / e;
                if (t > tmax)
                    return;
                if (t > tmin)
                    tmin = t;
            } else if (e < 0.0f) {
                const float t = n / e;
                if (t < tmin)
                    return;
                if (t < tmax)
                    tmax = t;
            } else if (n > 0.0f) { /* parallel to the plane (or NaN) and outside */
                return;
            }
        }
        ends[0] = vec4{p.x + tmin * d.x, p.y + tmin * d.y, p.z + tmin * d.z, p.w + tmin * d.w};
        ends[1] = vec4{p.x + tmax * d.x, p.y + tmax * d.y, p.z + tmax * d.z, p.w + tmax * d.w};
        lerp_line_varyings(a, b, clipped[0], clipped[1], tmin, tmax);
        outs[0] = clipped[0];
        outs[1] = clipped[1];
    }

    float win[2][3];
    float w[2];
    for (int i = 0; i < 2; i++) {
        const vec4 W = mult_m4_v4(c->viewport_matrix, ends[i]);
        win[i][0] = W.x / W.w;
        win[i][1] = W.y / W.w;
        win[i][2] = W.z / W.w;
        w[i] = W.w;
        if (!window_position_usable(win[i][0], win[i][1]))
            return;
    }
    raster(win[0], win[1], w[0], w[1], outs[0], outs[1], provoking, 0.0f);
}

} // namespace lx::gl

extern "C" {

float intersect_plane_z_neg(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::z, true>(out, a, b);
}
float intersect_plane_z_pos(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::z, false>(out, a, b);
}
float intersect_plane_x_neg(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::x, true>(out, a, b);
}
float intersect_plane_x_pos(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::x, false>(out, a, b);
}
float intersect_plane_y_neg(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::y, true>(out, a, b);
}
float intersect_plane_y_pos(vec4* out, vec4 a, vec4 b)
{
    return intersect_plane<&vec4::y, false>(out, a, b);
}

void lerp_line_varyings(const glVertex* a, const glVertex* b, float* out0, float* out1, float t0,
                        float t1)
{
    const int n = vs_out_floats(ctx());
    for (int k = 0; k < n; k++) {
        const float va = a->varyings[k], vb = b->varyings[k];
        out0[k] = va + t0 * (vb - va);
        out1[k] = va + t1 * (vb - va);
    }
}

void clip_and_setup_line(glVertex* a, glVertex* b)
{
    glContext* c = ctx();
    clip_line_to(c, c->line_smooth ? draw_raster_targets.smooth_line : draw_raster_targets.line, a,
                 b);
}

void setup_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    glContext* ctxp = ctx();
    glVertex* v[3] = {a, b, c};
    float x[3], y[3];
    bool usable = true;
    for (int i = 0; i < 3; i++) {
        v[i]->win_pos = mult_m4_v4(ctxp->viewport_matrix, v[i]->clip_pos);
        x[i] = window_x(v[i]);
        y[i] = window_y(v[i]);
        usable = usable && window_position_usable(x[i], y[i]);
    }
    /* Non-finite or out-of-range corners would reach the rasterizer's integer
     * conversions, which have no defined result for them. */
    if (!usable)
        return;
    float s = x[0] * y[1] - y[0] * x[1] + x[1] * y[2] - y[1] * x[2] + y[0] * x[2] - x[0] * y[2];
    if (ctxp->front_face == GL_CW)
        s = -s;
    const triangle_face face = triangle_face_of(s, ctxp->cull_face, ctxp->cull_face_mode);
    if (face == triangle_face::dropped)
        return;
    const bool front = face == triangle_face::front;
    ctxp->builtins.gl_FrontFacing = front ? 1 : 0;
    (front ? ctxp->front_triangle_fn : ctxp->back_triangle_fn)(a, b, c, provoking);
}

void clip_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking, int first_plane)
{
    glContext* ctxp = ctx();
    glVertex* v[3] = {a, b, c};
    const int any = a->outcode | b->outcode | c->outcode;
    if (any == 0) {
        setup_triangle(a, b, c, provoking);
        return;
    }
    if (a->outcode & b->outcode & c->outcode)
        return;
    int plane = first_plane < 0 ? 0 : first_plane;
    while (plane < CLIP_PLANES && !(any & (1 << plane)))
        plane++;
    if (plane >= CLIP_PLANES) {
        log_clipping_error(v);
        return;
    }
    const int bit = 1 << plane;
    int outside = 0;
    for (glVertex* p : v)
        outside += (p->outcode & bit) ? 1 : 0;

    clip_vertex A, B;
    if (outside % 2 == 1) {
        int i = 0;
        while (!(v[i]->outcode & bit))
            i++;
        glVertex* out = v[i];
        glVertex* next = v[(i + 1) % 3];
        glVertex* prev = v[(i + 2) % 3];
        make_edge_vertex(ctxp, plane, *out, *next, &A);
        make_edge_vertex(ctxp, plane, *out, *prev, &B);

        A.v.edge_visible = out->edge_visible;
        const int prev_flag = prev->edge_visible;
        prev->edge_visible = 0;
        clip_triangle(&A.v, next, prev, provoking, plane + 1);
        prev->edge_visible = prev_flag;

        A.v.edge_visible = 0;
        B.v.edge_visible = 0;
        clip_triangle(&B.v, &A.v, prev, provoking, plane + 1);
    } else {
        int i = 0;
        while (v[i]->outcode & bit)
            i++;
        glVertex* in = v[i];
        glVertex* next = v[(i + 1) % 3];
        glVertex* prev = v[(i + 2) % 3];
        make_edge_vertex(ctxp, plane, *in, *next, &A);
        make_edge_vertex(ctxp, plane, *in, *prev, &B);
        A.v.edge_visible = 0;
        B.v.edge_visible = prev->edge_visible;
        clip_triangle(in, &A.v, &B.v, provoking, plane + 1);
    }
}

} // extern "C"
