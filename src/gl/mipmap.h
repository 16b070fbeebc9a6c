/* mipmap.h - mip-chain generation by 2 x 2 box reduction.
 *
 * Plain C: shader libraries and the application fill a texture's levels from
 * its level 0 through these calls.
 */
#ifndef LX_GL_MIPMAP_H
#define LX_GL_MIPMAP_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* Builds the whole chain of the texture bound to target (its default texture
 * when name 0 is bound). */
LX_API void glGenerateMipmap(GLenum target);
/* As glGenerateMipmap for texture `texture`, laid out by its own type. */
LX_API void glGenerateTextureMipmap(GLuint texture);

/* Builds levels 1..n-1 from level 0; target picks the layout (cube map, 1D,
 * everything else 2D). An adopted level 0 is first copied into a GL block, so
 * the caller's memory is never written. 3D and 2D-array textures are left as
 * they are: their slices occupy the space a chain would use. */
LX_API void build_mipmaps(glTexture* texture, GLenum target);
/* Writes dst_w x dst_h texels of one level (or one cube face of it) from the
 * src_w x src_h level above, each the average of its 2 x 2 box (1 or 2
 * texels where the source has a single column or row). */
LX_API void box_downsample_level(glTexture* texture, const void* src, int src_w, int src_h,
                                 void* dst, int dst_w, int dst_h);

LX_END_DECLS

#endif
