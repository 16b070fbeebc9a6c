/* texel_fetch.h - unfiltered texel reads, texture level sizes and level-of-
 * detail helpers for shader code.
 *
 * Read-only like every lookup: safe on all OpenMP workers at once.
 */
#ifndef LX_GL_TEXEL_FETCH_H
#define LX_GL_TEXEL_FETCH_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* One stored texel of level lod (negative reads level 0), no filter or wrap.
 * Name 0 reads the target's default texture. Outside the level, on a level
 * without storage (lod 15 and up included) or on a name past the texture
 * list: (0, 0, 0, 1). texelFetch2D addresses render targets bottom-up. */
LX_API vec4 texelFetch1D(GLuint texture, int x, int lod);
LX_API vec4 texelFetch2D(GLuint texture, int x, int y, int lod);
/* Base level of a 3D (or 2D-array, z the layer) texture. */
LX_API vec4 texelFetch3D(GLuint texture, int x, int y, int z);

/* (width, height, depth) of level lod of texture-list entry `texture` (name 0
 * is the list's entry 0, not a default texture). A level past the last one
 * reports the last; depth is 1 above level 0. A level the texture cannot have
 * (15 and up) or a name past the list reports (0, 0, 0). */
LX_API ivec3 textureSize(GLuint texture, int lod);

/* Levels of detail for the explicit-LOD lookups, from the list entry's size
 * (a size below 1 counts as 1; a name past the list has size 1 x 1). A scale
 * factor below 1e-10 gives -16. */
LX_API float ugl_lod_grad1D(GLuint texture, float dPdx, float dPdy);
/* Derivatives of (s, t) along x, then along y. */
LX_API float ugl_lod_grad(GLuint texture, float dPdx_s, float dPdx_t, float dPdy_s, float dPdy_t);
/* The texture drawn to fill the current draw buffer, or a w x h pixel area. */
LX_API float ugl_lod_screen(GLuint texture);
LX_API float ugl_lod_screen_wh(GLuint texture, float w, float h);
/* As the screen forms, plus log2 of a texture-coordinate scale (|scale|
 * below 1e-10 counts as 1e-10). */
LX_API float ugl_lod_uv_scale(GLuint texture, float scale);
LX_API float ugl_lod_uv_scale_wh(GLuint texture, float scale, float w, float h);

LX_END_DECLS

#endif
