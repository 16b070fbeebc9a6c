/* draw2d.h - 2D helpers that write straight into the colour buffer being drawn.
 *
 * They bypass the pipeline: no shaders, blending state, colour mask or depth;
 * only the triangle helpers keep to the clip rectangle. Pixel (x, y) is
 * pixels + y * width + x: row 0 is the first row in memory, the opposite of the
 * GL's own rasterizers. Writes that fall outside the buffer are dropped.
 * Blending helpers: channel = trunc(255 * (a * src + (1 - a) * dst / 255)) and
 * alpha = trunc(255 * (a + (1 - a) * dst_alpha / 255)), low 8 bits kept, so
 * values outside 0..1 wrap (a NaN or a value beyond the int range gives 0).
 */
#ifndef LX_GL_DRAW2D_H
#define LX_GL_DRAW2D_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

LX_API void put_pixel(Color c, int x, int y);
/* Blends (c.r, c.g, c.b) with factor c.a. */
LX_API void put_pixel_blend(vec4 c, int x, int y);
/* One-pixel midpoint line. */
LX_API void put_line(Color c, float x1, float y1, float x2, float y2);
/* Midpoint walk drawing spans of `width` pixels across the major axis. */
LX_API void put_wide_line_simple(Color c, float width, float x1, float y1, float x2, float y2);
/* Pixels whose centre lies within width / 2 of the segment and strictly between its
 * ends (flat ends); colour interpolated from the end with the smaller x, unblended. */
LX_API void put_wide_line(Color c1, Color c2, float width, float x1, float y1, float x2, float y2);

/* Filled triangles, either winding; a pixel centre on an edge belongs to the
 * triangle on the side of that edge where (-1, -1) lies. */
LX_API void put_triangle_uniform(vec4 c, vec2 p1, vec2 p2, vec2 p3);
LX_API void put_triangle(Color c1, Color c2, Color c3, vec2 p1, vec2 p2, vec2 p3);
/* Texels as texture2D reads them, blended with the texel's alpha. */
LX_API void put_triangle_tex(GLuint texture, vec2 uv1, vec2 uv2, vec2 uv3, vec2 p1, vec2 p2,
                             vec2 p3);
LX_API void put_triangle_tex_modulate(GLuint texture, vec2 uv1, vec2 uv2, vec2 uv3, vec2 p1,
                                      vec2 p2, vec2 p3, Color c1, Color c2, Color c3);

/* An indexed triangle list through the triangle helpers. Strides in bytes; index
 * size 1, 2 or 4 (anything else, or indices NULL, takes vertex k as index k). A
 * triangle naming a vertex at or past num_vertices is skipped. */
LX_API void ugl_draw_geometry_raw(GLuint texture, const float* xy, int xy_stride,
                                  const Color* colors, int color_stride, const float* uv,
                                  int uv_stride, int num_vertices, const void* indices,
                                  int num_indices, int size_indices);

/* Antialiased one-pixel lines: coverage is the blend factor, c.a plays no part. */
LX_API void put_aa_line(vec4 c, float x1, float y1, float x2, float y2);
LX_API void put_aa_line_interp(vec4 c1, vec4 c2, float x1, float y1, float x2, float y2);

LX_END_DECLS

#endif
