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

LX_END_DECLS

#endif
