/* raster_point.cpp - square points of the current point size, sampled on a grid that starts
 * half a size below and left of the point's centre, with gl_PointCoord across the square.
 */
#include "gl/raster_internal.hpp"

using namespace lx::gl;
using namespace lx::gl::raster;

namespace {

struct PointSetup {
    float X, Y, depth, inv_w, size, half, cx, cy;
    bool origin_upper_left;
    int n;
    const float* outputs;
};

/* gl_FragCoord is the sample position itself, not the pixel centre: shaders written for
 * this GL read the point's own grid there. */
template <Store S>
void shade_point(glContext* g, const Shader& sh, const PointSetup& t, float xmin, float xmax,
                 float ymin, float ymax)
{
    shader_builtins rec{};
    float in[GL_MAX_VS_OUTPUTS] = {};
    for_each_unit_step(t.cy - t.half, t.cy + t.half, ymin, ymax, [&](float y) {
        const int py = (int)y;
        const float dy = ((float)py + 0.5f - t.Y) / t.size;
        const float pcy = t.origin_upper_left ? 0.5f - dy : 0.5f + dy;
        for_each_unit_step(t.cx - t.half, t.cx + t.half, xmin, xmax, [&](float x) {
            const int px = (int)x;
            for (int k = 0; k < t.n; ++k)
                in[k] = t.outputs[k];
            rec.gl_PointCoord = {0.5f + ((float)px + 0.5f - t.X) / t.size, pcy};
            rec.gl_FragCoord = {x, y, t.depth, t.inv_w};
            rec.gl_FragDepth = t.depth;
            rec.gl_InstanceID = g->builtins.gl_InstanceID;
            rec.gl_FrontFacing = g->builtins.gl_FrontFacing;
            rec.discard = 0;
            sh.fs(in, &rec, sh.uniform);
            if (!rec.discard)
                store_fragment<S>(g, &rec, px, py);
        });
    });
}

} // namespace

/* A vertex behind the eye (w <= 0) has no window position and draws nothing. */
extern "C" void rasterize_point(glVertex* v, float depth_offset)
{
    glContext* g = ctx();
    g->tex_lod_scale = 0.0f;
    if (!(v->win_pos.w > 0.0f))
        return;
    const WindowPos p = window_pos(*v);
    if (!window_coord_ok(p.x) || !window_coord_ok(p.y))
        return;

    PointSetup t;
    t.X = p.x;
    t.Y = p.y;
    t.depth = g->depth_range_near +
              (g->depth_range_far - g->depth_range_near) * 0.5f * (depth_offset + p.z + 1.0f);
    t.inv_w = 1.0f / v->win_pos.w;
    t.size = g->point_size;
    t.cx = p.x + 0.5f;
    t.cy = p.y + 0.5f;
    t.origin_upper_left = g->point_sprite_origin == GL_UPPER_LEFT;
    t.n = output_count(*g);
    t.outputs = v->varyings;
    if (t.n > 0 && !t.outputs)
        return;

    const gl_clip_rect& clip = g->clip_rect;
    const float xmin = (float)clip.x_min, xmax = (float)clip.x_max;
    const float ymin = (float)clip.y_min, ymax = (float)clip.y_max;
    if (t.size <= 1.0f && (t.cx < xmin || t.cy < ymin || t.cx >= xmax || t.cy >= ymax))
        return;
    t.half = t.size * 0.5f;

    const Shader sh = current_shader(*g);
    if (!sh.fs)
        return;
    with_store(*g, [&](auto store) {
        shade_point<decltype(store)::value>(g, sh, t, xmin, xmax, ymin, ymax);
    });
}
