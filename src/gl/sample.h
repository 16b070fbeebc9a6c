/* sample.h - filtered texture lookups for shader code: 1D, 2D, 3D, 2D-array
 * and rectangle textures, with implicit, explicit and gradient level of detail.
 *
 * Lookups only read GL state and may run on every OpenMP worker at once. Name 0
 * reads the target's default texture; a texture without storage, or a name past
 * the texture list, reads (0, 0, 0, 1).
 */
#ifndef LX_GL_SAMPLE_H
#define LX_GL_SAMPLE_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* Level of detail from the context's texture LOD scale (set per triangle). */
LX_API vec4 texture1D(GLuint texture, float s);
LX_API vec4 texture1DLod(GLuint texture, float s, float lod);
LX_API vec4 texture1DGrad(GLuint texture, float s, float dPdx, float dPdy);

LX_API vec4 texture2D(GLuint texture, float s, float t);
LX_API vec4 texture2DLod(GLuint texture, float s, float t, float lod);
/* Derivatives of (s, t) along x, then along y. */
LX_API vec4 texture2DGrad(GLuint texture, float s, float t, float dPdx_s, float dPdx_t,
                          float dPdy_s, float dPdy_t);

/* Base level only, filtered with the magnification filter. */
LX_API vec4 texture3D(GLuint texture, float s, float t, float r);
/* Layers outside 0 .. depth - 1 read the nearest layer. */
LX_API vec4 texture2DArray(GLuint texture, float s, float t, int layer);
/* s and t in texels, not normalised. */
LX_API vec4 texture_rect(GLuint texture, float s, float t);

/* The building blocks of the 1D and 2D lookups. Names resolve as above.
 * Level `level` alone, nearest for GL_NEAREST and linear for any other filter,
 * with the texture's wrap modes; a level without storage reads (0, 0, 0, 1). */
LX_API vec4 sample_texture1d_level(GLuint texture, int level, float s, GLenum filter);
LX_API vec4 sample_texture2d_level(GLuint texture, int level, float s, float t, GLenum filter);
/* The levels the minification filter picks at lod and their blend: what the Lod
 * lookups read for lod > 0 on a mipmapped texture. */
LX_API vec4 select_mip_1d(GLuint texture, float s, float lod);
LX_API vec4 select_mip_2d(GLuint texture, float s, float t, float lod);

LX_END_DECLS

#endif
