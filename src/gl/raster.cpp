/* raster.cpp - the polygon offset and the two polygon modes that draw a triangle through
 * the point and line rasterizers: its three vertices as points, its visible edges as lines.
 */
#include "gl/raster_internal.hpp"

namespace lx::gl::raster {

/* The steepest depth slope over the six coordinate differences of the three edges, times
 * the factor, plus the units in steps of 1e-6. A zero difference gives an infinite slope
 * (NaN for 0 / 0); no comparison with NaN is true, so a NaN first slope stays to the end
 * and a later NaN is never taken. */
float polygon_offset(const glContext& c, const WindowPos p[3])
{
    const float s[6] = {
        std::fabs((p[1].z - p[0].z) / (p[1].x - p[0].x)),
        std::fabs((p[1].z - p[0].z) / (p[1].y - p[0].y)),
        std::fabs((p[2].z - p[1].z) / (p[2].x - p[1].x)),
        std::fabs((p[2].z - p[1].z) / (p[2].y - p[1].y)),
        std::fabs((p[0].z - p[2].z) / (p[0].x - p[2].x)),
        std::fabs((p[0].z - p[2].z) / (p[0].y - p[2].y)),
    };
    float m = s[1] > s[0] ? s[1] : s[0];
    for (int i = 2; i < 6; ++i)
        m = s[i] > m ? s[i] : m;
    float slope_term = m * c.poly_offset_factor;
    return (float)((double)slope_term + (double)c.poly_offset_units * 0.000001);
}

} // namespace lx::gl::raster

using namespace lx::gl;
using namespace lx::gl::raster;

extern "C" {

void draw_triangle_as_points(glVertex* a, glVertex* b, glVertex* c, int)
{
    glContext* g = ctx();
    g->tex_lod_scale = 0.0f;
    float offset = 0.0f;
    if (g->poly_offset_point) {
        const WindowPos p[3] = {window_pos(*a), window_pos(*b), window_pos(*c)};
        offset = polygon_offset(*g, p);
    }
    rasterize_point(a, offset);
    rasterize_point(b, offset);
    rasterize_point(c, offset);
}

/* Only the edges the application drew (edge_visible), so a clipped triangle shows the
 * parts of its own edges and none along a clipping plane; a shared edge is drawn twice. */
void draw_triangle_as_lines(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    glContext* g = ctx();
    g->tex_lod_scale = 0.0f;
    glVertex* v[3] = {a, b, c};
    const WindowPos p[3] = {window_pos(*a), window_pos(*b), window_pos(*c)};
    const float offset = g->poly_offset_line ? polygon_offset(*g, p) : 0.0f;
    const auto line = g->line_smooth ? rasterize_smooth_line : rasterize_line;
    for (int i = 0; i < 3; ++i) {
        if (!v[i]->edge_visible)
            continue;
        int j = (i + 1) % 3;
        float s[3] = {p[i].x, p[i].y, p[i].z};
        float e[3] = {p[j].x, p[j].y, p[j].z};
        line(s, e, p[i].w, p[j].w, v[i]->varyings, v[j]->varyings, provoking, offset);
    }
}

} // extern "C"
