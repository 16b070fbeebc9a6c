/* gl_internal.hpp - helpers shared by the software GL's own source files.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gl/lxgl.h"
#include "math/pixel_pack.hpp"

namespace lx::gl {

inline glContext* ctx() { return current_glContext; }

using lx::pixel::float_to_byte;
using lx::pixel::pack_color;
using lx::pixel::unpack_color;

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
