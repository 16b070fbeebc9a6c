/* gl_internal.hpp - helpers shared by the software GL's own source files.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gl/lxgl.h"

namespace lx::gl {

inline glContext* ctx() { return current_glContext; }

/* Float colour component to byte: integer part of clamp(c, 0, 1) * 255.
 * Truncates (0.5 gives 127); NaN gives 0. */
inline uint8_t float_to_byte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return (uint8_t)(c * 255.0f);
}

/* Packed word R | G << 8 | B << 16 | A << 24 of a float colour. */
inline GLuint pack_color(vec4 c)
{
    return (GLuint)float_to_byte(c.x) | (GLuint)float_to_byte(c.y) << 8 |
           (GLuint)float_to_byte(c.z) << 16 | (GLuint)float_to_byte(c.w) << 24;
}

inline vec4 unpack_color(GLuint w)
{
    return {(w & 0xFF) / 255.0f, (w >> 8 & 0xFF) / 255.0f, (w >> 16 & 0xFF) / 255.0f,
            (w >> 24) / 255.0f};
}

/* The texture a target-taking image call acts on: the name bound to the
 * target's type, or that type's default texture when 0 is bound. */
inline glTexture* bound_texture(glContext* c, GLenum target)
{
    int type = (int)target - GL_TEXTURE_1D;
    GLuint name = c->bound_textures[type];
    return name ? &c->textures.a[name] : &c->default_textures[type];
}

/* Frees a texture's block unless it belongs to the caller. */
inline void texture_free_storage(glTexture* t)
{
    if (!t->user_owned)
        std::free(t->data);
}

/* Recomputes the texture's lastrow from data, w, h and render_target. */
void texture_update_lastrow(glTexture* t);

/* Gives a texture its type and the first-bind sampling defaults. */
void texture_first_bind(glTexture* t, GLenum target);

/* Makes the texture's block hold levels 0..n-1 (one GL-owned block, level 0
 * kept). Returns 1, or 0 with nothing changed (n outside 1..15, no memory). */
int reserve_mip_chain_1d(glTexture* t, unsigned n);
int reserve_mip_chain_2d(glTexture* t, unsigned n);
int reserve_mip_chain_cube(glTexture* t, unsigned n);

/* clip_rect from the live back buffer and the scissor state. */
void recompute_clip_rect(glContext* c);

/* Builds the viewport transform of the box (x, y, w, h) into m. */
void build_viewport_matrix(mat4 m, int x, int y, unsigned w, unsigned h);

} // namespace lx::gl
