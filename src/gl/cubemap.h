/* cubemap.h - cube-map lookups for shader code: a direction picks a face and a
 * point on it, sampled with the texture's filters, optionally seamlessly across
 * face edges (GL_TEXTURE_CUBE_MAP_SEAMLESS).
 *
 * Lookups only read GL state and may run on every OpenMP worker at once. Name 0
 * reads the default cube map. A texture without storage, a name past the
 * texture list, and a texture that is not a cube map (another target, or a
 * GL-owned block too small for six faces) read (0, 0, 0, 1).
 */
#ifndef LX_GL_CUBEMAP_H
#define LX_GL_CUBEMAP_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* Level of detail from the context's texture LOD scale (set per triangle). */
LX_API vec4 texture_cubemap(GLuint texture, float x, float y, float z);
LX_API vec4 texture_cubemapLod(GLuint texture, float x, float y, float z, float lod);
/* Derivatives of the direction along x, then along y. */
LX_API vec4 texture_cubemapGrad(GLuint texture, float x, float y, float z, float dPdx_x,
                                float dPdx_y, float dPdx_z, float dPdy_x, float dPdy_y,
                                float dPdy_z);

/* The building blocks of the cube lookups, on face 0..5 (+X, -X, +Y, -Y, +Z,
 * -Z) at face coordinates (s, t). Names resolve as above; a level without
 * storage, or a face outside 0..5, reads (0, 0, 0, 1).
 * One level, nearest for GL_NEAREST and bilinear otherwise, seamless when
 * GL_TEXTURE_CUBE_MAP_SEAMLESS is on. */
LX_API vec4 sample_cube_face_level(GLuint texture, int level, int face, float s, float t,
                                   GLenum filter);
/* The levels the minification filter picks at lod and their blend. */
LX_API vec4 select_mip_cube(GLuint texture, int face, float s, float t, float lod);
/* Stored texel (i, j) of a face, j counted from the face's first row as drawn
 * (render targets bottom-up); outside the face (0, 0, 0, 1). */
LX_API vec4 fetch_cube_texel(GLuint texture, int level, int face, int i, int j);
/* As fetch_cube_texel, i and j also one step outside the face: such a texel is
 * read from the neighbouring face, a corner is the mean of the three texels
 * that meet there. */
LX_API vec4 fetch_cube_texel_seamless(GLuint texture, int level, int face, int i, int j);

LX_END_DECLS

#endif
