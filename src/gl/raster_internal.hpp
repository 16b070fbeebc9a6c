/* raster_internal.hpp - what the rasterizers share: window positions and their limit,
 * the polygon offset, the program's outputs sorted by interpolation mode, the store
 * chosen once per primitive, and the stepping of a float by 1 over a clipped range.
 * Private to the software GL.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gl/gl_internal.hpp"
#include "gl/raster.h"

namespace lx::gl::raster {

/* Window coordinates beyond this draw nothing: the fixed-point edge functions are exact
 * up to it, and converting a larger (or non-finite) float to an integer is undefined. */
constexpr float kMaxWindowCoord = 4194304.0f; /* 2^22 */

inline bool window_coord_ok(float v) { return std::fabs(v) <= kMaxWindowCoord; }

/* A vertex's window position divided by w, and that w. */
struct WindowPos {
    float x, y, z, w;
};

inline WindowPos window_pos(const glVertex& v)
{
    const vec4& p = v.win_pos;
    return {p.x / p.w, p.y / p.w, p.z / p.w, p.w};
}

/* The polygon offset of the triangle p[0], p[1], p[2] with the context's factor and units. */
float polygon_offset(const glContext& c, const WindowPos p[3]);

/* The output count a fragment receives: the program's, never more than the 32-float
 * input arrays hold. */
inline int output_count(const glContext& c)
{
    int n = c.vs_out_count;
    return n < 0 ? 0 : n > GL_MAX_VS_OUTPUTS ? GL_MAX_VS_OUTPUTS : n;
}

inline int interp_mode(const glContext& c, int k)
{
    return c.vs_out_interp ? c.vs_out_interp[k] : INTERP_SMOOTH;
}

/* Output k of the provoking slot, read from the vertex-output block by a 32-bit index; an
 * index past the block reads 0. */
inline float flat_value(const glContext& c, int provoking, int k)
{
    uint32_t i = (uint32_t)provoking * (uint32_t)c.vs_out_count + (uint32_t)k;
    if (!c.vs_out_buffer || i >= GL_VS_OUT_BUFFER_BYTES / sizeof(float))
        return 0.0f;
    return c.vs_out_buffer[i];
}

/* The outputs grouped by interpolation mode once per primitive, so that the per-fragment
 * loops run straight over each group with no branch on the mode. Flat values are fixed
 * for the primitive and taken here. */
struct OutputLayout {
    int count = 0;
    int n_smooth = 0, n_linear = 0, n_flat = 0;
    uint8_t smooth[GL_MAX_VS_OUTPUTS];
    uint8_t linear[GL_MAX_VS_OUTPUTS];
    uint8_t flat[GL_MAX_VS_OUTPUTS];
    float flat_value[GL_MAX_VS_OUTPUTS];
};

inline OutputLayout output_layout(const glContext& c, int provoking)
{
    OutputLayout L;
    L.count = output_count(c);
    for (int k = 0; k < L.count; ++k) {
        int m = interp_mode(c, k);
        if (m == INTERP_SMOOTH) {
            L.smooth[L.n_smooth++] = (uint8_t)k;
        } else if (m == INTERP_NOPERSPECTIVE) {
            L.linear[L.n_linear++] = (uint8_t)k;
        } else {
            L.flat_value[L.n_flat] = raster::flat_value(c, provoking, k);
            L.flat[L.n_flat++] = (uint8_t)k;
        }
    }
    return L;
}

/* The fragment shader and uniform of the program in use; fs is NULL when there is none. */
struct Shader {
    fragment_shader_fn fs = nullptr;
    void* uniform = nullptr;
};

inline Shader current_shader(const glContext& c)
{
    if ((int64_t)c.current_program >= c.programs.size)
        return {};
    const glProgram& p = c.programs.a[c.current_program];
    return {p.fragment_shader, p.uniform};
}

/* How a kept fragment is written. Direct: straight into the default colour buffer, valid
 * while there is no framebuffer, blend, logic operation or partial mask, where it gives
 * the same word route_fragment_output would. Routed: through route_fragment_output. */
enum class Store { Direct, Routed };

inline bool direct_store_ok(const glContext& c)
{
    return !c.drawing_to_framebuffer && !c.blend && !c.color_logic_op && c.color_mask == ~0u;
}

template <Store S> inline void store_fragment(glContext* c, shader_builtins* b, int x, int y)
{
    if constexpr (S == Store::Direct) {
        /* Read again per fragment: a shader may have replaced the buffer. */
        const buffer_view& bb = c->back_buffer;
        if (bb.lastrow && x >= 0 && y >= 0 && x < bb.width && y < bb.height)
            bb.lastrow[(ptrdiff_t)x - (ptrdiff_t)y * bb.width] = pack_color(b->gl_FragColor);
    } else {
        route_fragment_output(b, x, y);
    }
}

/* Calls body(std::integral_constant<Store, ...>) with the store the context allows, so
 * that the caller's loop is compiled once per store. */
template <typename Body> inline void with_store(const glContext& c, Body&& body)
{
    if (direct_store_ok(c))
        body(std::integral_constant<Store, Store::Direct>{});
    else
        body(std::integral_constant<Store, Store::Routed>{});
}

/* Visits the floats v0, v0 + 1, (v0 + 1) + 1, ..., each sum rounded to float exactly as a
 * loop that steps a float by 1 produces them, while they are below end, but only those in
 * lo <= v < hi. Such a loop never ends once the sum stops growing (above 2^24, or from an
 * infinite start), and a far start would step millions of times before reaching the
 * range; here the run below lo is jumped where stepping is exact (values at most -1 and
 * above -2^24, so v + n is the n-th value), the run stops at hi (the values only grow),
 * and a stalled sum ends the visit. The values visited are those the plain loop visits
 * whenever it ends. */
template <typename Visit>
void for_each_unit_step(float v0, float end, float lo, float hi, Visit visit)
{
    constexpr float kExactFloor = -16777216.0f; /* -2^24 */
    const float jump_to = (lo < -1.0f ? lo : -1.0f) - 1.0f;
    float v = v0;
    while (v < end && v < hi) {
        if (v < lo) {
            if (v > kExactFloor && v <= jump_to - 1.0f) {
                v += (float)std::floor((double)jump_to - (double)v);
                continue;
            }
        } else {
            visit(v);
        }
        float next = v + 1.0f;
        if (next == v)
            return;
        v = next;
    }
}

} // namespace lx::gl::raster
