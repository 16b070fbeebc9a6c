/* draw_internal.hpp - what draw.cpp and clip.cpp share: outcodes, the culling
 * rule, the window-position limit and the rasterizer entry points a draw uses.
 *
 * Private to the software GL (C++ only).
 */
#pragma once

#include <cmath>

#include "gl/gl_internal.hpp"
#include "gl/raster.h"

namespace lx::gl {

/* Outcode bits, in the triangle clipper's plane order. */
enum : int {
    OUT_NEAR = 1,
    OUT_FAR = 2,
    OUT_LEFT = 4,
    OUT_RIGHT = 8,
    OUT_BOTTOM = 16,
    OUT_TOP = 32,
};
constexpr int CLIP_PLANES = 6;

/* Floats of the vertex-output block. */
constexpr int64_t VS_OUT_FLOATS = GL_VS_OUT_BUFFER_BYTES / (int64_t)sizeof(float);

/* Window coordinates beyond this magnitude do not fit the rasterizers' fixed-point
 * and integer pixel arithmetic; such primitives are not drawn. */
constexpr float WINDOW_COORD_LIMIT = 4194304.0f; /* 2^22 */

/* Each bit: the position lies outside that plane, measured against w x 1.00001 so
 * that a vertex lying on a plane stays inside. Strict comparisons: NaN sets no bit.
 * With depth_clamp the near and far bits are never set. */
inline int clip_outcode(vec4 p, bool depth_clamp)
{
    const float w = p.w * 1.00001f;
    int code = 0;
    if (!depth_clamp) {
        code |= p.z < -w ? OUT_NEAR : 0;
        code |= p.z > w ? OUT_FAR : 0;
    }
    code |= p.x < -w ? OUT_LEFT : 0;
    code |= p.x > w ? OUT_RIGHT : 0;
    code |= p.y < -w ? OUT_BOTTOM : 0;
    code |= p.y > w ? OUT_TOP : 0;
    return code;
}

/* The context's vertex-output count as a loop bound over the 32-float temporaries. */
inline int vs_out_floats(const glContext* c)
{
    return c->vs_out_count < 0                   ? 0
           : c->vs_out_count > GL_MAX_VS_OUTPUTS ? GL_MAX_VS_OUTPUTS
                                                 : c->vs_out_count;
}

inline bool window_position_usable(float x, float y)
{
    return std::fabs(x) <= WINDOW_COORD_LIMIT && std::fabs(y) <= WINDOW_COORD_LIMIT;
}

/* What a triangle of doubled signed window area `area` (after the front-face rule)
 * becomes: dropped, or drawn as a front or back face. Zero area is a back face;
 * a NaN area counts as front. */
enum class triangle_face { dropped, front, back };
triangle_face triangle_face_of(float area, bool cull, GLenum cull_mode);

using point_raster_fn = void (*)(glVertex* v, float depth_offset);
using line_raster_fn = void (*)(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                                const float* out_b, int provoking, float depth_offset);

/* The point and line rasterizers the geometry path hands primitives to. Tests
 * install recorders here to see what reaches the rasterizers. */
struct raster_targets {
    point_raster_fn point;
    line_raster_fn line;
    line_raster_fn smooth_line;
};
extern raster_targets draw_raster_targets;

/* The line clipper with the rasterizer already chosen for the draw. */
void clip_line_to(glContext* c, line_raster_fn raster, glVertex* a, glVertex* b);

} // namespace lx::gl
