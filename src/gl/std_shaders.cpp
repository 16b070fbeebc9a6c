/* std_shaders.cpp - the nine standard programs: flat, vertex-coloured, diffusely lit
 * and textured geometry without writing shader functions.
 *
 * All read one std_shader_uniforms record. Lighting is computed per vertex; a normal
 * or light vector of zero length (or one that is not finite) gives no light rather
 * than a NaN colour.
 */
#include <cmath>

#include "gl/gl_internal.hpp"
#include "gl/gl_tools.h"
#include "gl/sample.h"

namespace {

// The cast is unchecked: the pointer must refer to a live std_shader_uniforms for each shader that
// reads uniforms.
const std_shader_uniforms& uniforms(void* u) { return *static_cast<const std_shader_uniforms*>(u); }

// Attribute 0 is the position in every standard vertex shader.
void write_position(vec4* attribs, shader_builtins* b, const std_shader_uniforms& u)
{
    b->gl_Position = mult_m4_v4(u.mvp, attribs[0]);
}

// Attribute 2 holds the normal and its w is ignored. The result is not normalised, so callers
// divide by its length after checking that it is above zero.
vec3 normal_in_eye(const vec4* attribs, const std_shader_uniforms& u)
{
    return mult_m3_v3(u.normal_matrix, {attribs[2].x, attribs[2].y, attribs[2].z});
}

/* max(0, cosine); anything that is not a positive number (a zero length makes NaN)
 * is no light. */
float light_factor(float cosine) { return cosine > 0.0f ? cosine : 0.0f; }

// A NaN component makes the length NaN, which fails the callers' greater-than-zero tests just as a
// zero length does.
float length3(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

/* Outputs 0..3: `color` scaled by the point light's diffuse factor at the vertex. */
void point_lit_color(float* out, const vec4* attribs, const std_shader_uniforms& u)
{
    const vec4 e = mult_m4_v4(u.modelview, attribs[0]);
    // Divides by w to get a real point before subtracting it from the light. If w is 0, the
    // infinities or NaNs end as no light, through the length test or light_factor.
    const vec3 eye = {e.x / e.w, e.y / e.w, e.z / e.w};
    const vec3 l = {u.light_pos.x - eye.x, u.light_pos.y - eye.y, u.light_pos.z - eye.z};
    const vec3 n = normal_in_eye(attribs, u);
    const float ln = length3(n), ll = length3(l);
    float d = 0.0f;
    // Guards the divisions below. With normal (0, 0, 2) and light vector (0, 4, 3), the lengths
    // are 2 and 5, the unit vectors (0, 0, 1) and (0, 0.8, 0.6), and the factor 0.6.
    if (ln > 0.0f && ll > 0.0f) {
        const vec3 nn = {n.x / ln, n.y / ln, n.z / ln}, lu = {l.x / ll, l.y / ll, l.z / ll};
        d = light_factor(nn.x * lu.x + nn.y * lu.y + nn.z * lu.z);
    }
    out[0] = u.color.x * d;
    out[1] = u.color.y * d;
    out[2] = u.color.z * d;
    // Alpha is not lit, so an unlit vertex turns black without changing its opacity.
    out[3] = u.color.w;
}

vec4 mul4(vec4 a, vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

} // namespace

extern "C" {

// The position passes through unchanged, so it must already be in clip space.
void std_vs_position(float*, vec4* attribs, shader_builtins* b, void*)
{
    b->gl_Position = attribs[0];
}

void std_vs_mvp(float*, vec4* attribs, shader_builtins* b, void* u)
{
    write_position(attribs, b, uniforms(u));
}

// Copies attribute 1 to the four outputs that std_fs_varying_color reads back in the same order.
void std_vs_mvp_color(float* out, vec4* attribs, shader_builtins* b, void* u)
{
    write_position(attribs, b, uniforms(u));
    out[0] = attribs[1].x;
    out[1] = attribs[1].y;
    out[2] = attribs[1].z;
    out[3] = attribs[1].w;
}

void std_vs_diffuse_directional(float* out, vec4* attribs, shader_builtins* b, void* uniform)
{
    const std_shader_uniforms& u = uniforms(uniform);
    write_position(attribs, b, u);
    const vec3 n = normal_in_eye(attribs, u);
    const float len = length3(n);
    // The light lies along +z in eye space, so the cosine is just the unit normal's z: (0, 3, 4)
    // has length 5 and gives 0.8, while a negative z gives 0.
    const float d = len > 0.0f ? light_factor(n.z / len) : 0.0f;
    out[0] = u.color.x * d;
    out[1] = u.color.y * d;
    out[2] = u.color.z * d;
    out[3] = u.color.w;
}

void std_vs_diffuse_point(float* out, vec4* attribs, shader_builtins* b, void* uniform)
{
    const std_shader_uniforms& u = uniforms(uniform);
    write_position(attribs, b, u);
    point_lit_color(out, attribs, u);
}

void std_vs_mvp_texcoord(float* out, vec4* attribs, shader_builtins* b, void* u)
{
    write_position(attribs, b, uniforms(u));
    out[0] = attribs[3].x;
    out[1] = attribs[3].y;
}

// The lit colour fills outputs 0 to 3, so the texture coordinates go to 4 and 5, where
// std_fs_lit_texture expects them.
void std_vs_diffuse_point_texcoord(float* out, vec4* attribs, shader_builtins* b, void* uniform)
{
    const std_shader_uniforms& u = uniforms(uniform);
    write_position(attribs, b, u);
    point_lit_color(out, attribs, u);
    out[4] = attribs[3].x;
    out[5] = attribs[3].y;
}

void std_fs_uniform_color(float*, shader_builtins* b, void* u)
{
    b->gl_FragColor = uniforms(u).color;
}

void std_fs_varying_color(float* in, shader_builtins* b, void*)
{
    b->gl_FragColor = {in[0], in[1], in[2], in[3]};
}

void std_fs_texture(float* in, shader_builtins* b, void* u)
{
    b->gl_FragColor = texture2D(uniforms(u).texture, in[0], in[1]);
}

// The tint multiplies alpha as well as colour, so a tint alpha of 0.5 halves the texel's alpha.
void std_fs_texture_tinted(float* in, shader_builtins* b, void* uniform)
{
    const std_shader_uniforms& u = uniforms(uniform);
    b->gl_FragColor = mul4(u.color, texture2D(u.texture, in[0], in[1]));
}

void std_fs_lit_texture(float* in, shader_builtins* b, void* u)
{
    b->gl_FragColor =
        mul4({in[0], in[1], in[2], in[3]}, texture2D(uniforms(u).texture, in[4], in[5]));
}

void std_fs_texture_rect(float* in, shader_builtins* b, void* u)
{
    b->gl_FragColor = texture_rect(uniforms(u).texture, in[0], in[1]);
}

// Fills the caller's array, which needs room for STD_SHADER_COUNT names; each name lands at the
// index of its row in the table.
void ugl_init_std_shaders(GLuint programs[STD_SHADER_COUNT])
{
    struct pair {
        vertex_shader_fn vs;
        fragment_shader_fn fs;
        GLsizei outputs;
    };
    // Row order fixes which index selects which program. The last column must equal the number of
    // floats the vertex shader writes, for example 4 colour + 2 coordinates = 6 for the lit
    // texture.
    static constexpr pair kPrograms[STD_SHADER_COUNT] = {
        {std_vs_position, std_fs_uniform_color, 0},
        {std_vs_mvp, std_fs_uniform_color, 0},
        {std_vs_mvp_color, std_fs_varying_color, 4},
        {std_vs_diffuse_directional, std_fs_varying_color, 4},
        {std_vs_diffuse_point, std_fs_varying_color, 4},
        {std_vs_mvp_texcoord, std_fs_texture, 2},
        {std_vs_mvp_texcoord, std_fs_texture_tinted, 2},
        {std_vs_diffuse_point_texcoord, std_fs_lit_texture, 6},
        {std_vs_mvp_texcoord, std_fs_texture_rect, 2},
    };
    // One array of the maximum length serves all the programs, whatever their output count.
    static constexpr GLint kSmooth[GL_MAX_VS_OUTPUTS] = {};
    for (int i = 0; i < STD_SHADER_COUNT; i++)
        programs[i] =
            uglCreateProgram(kPrograms[i].vs, kPrograms[i].fs, kPrograms[i].outputs, kSmooth, 0);
}

} // extern "C"
