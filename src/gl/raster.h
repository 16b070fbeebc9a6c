/* raster.h - the rasterizers: filled triangles, points, lines and the polygon modes.
 *
 * The geometry path hands them primitives already clipped and (for triangles and
 * points) with win_pos set; they shade every covered pixel with the current
 * program's fragment shader, one fragment at a time in a fixed order, and pass
 * each kept fragment to route_fragment_output. Window positions that are not
 * finite or lie beyond +-2^22 pixels draw nothing.
 */
#ifndef LX_GL_RASTER_H
#define LX_GL_RASTER_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* The triangle functions glPolygonMode chooses between; provoking is the slot in
 * processed_vertices whose outputs flat inputs take. */
LX_API void rasterize_filled_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking);
LX_API void draw_triangle_as_lines(glVertex* a, glVertex* b, glVertex* c, int provoking);
LX_API void draw_triangle_as_points(glVertex* a, glVertex* b, glVertex* c, int provoking);

/* One square point of the current point size; a vertex with w <= 0 draws nothing. */
LX_API void rasterize_point(glVertex* v, float depth_offset);

/* a, b: window x, y and normalized depth of each end; w_a, w_b their window w;
 * out_a, out_b their vs_out_count outputs. depth_offset is added to the window depth. */
LX_API void rasterize_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                           const float* out_b, int provoking, float depth_offset);
/* The antialiased (one pixel wide) line: coverage scales gl_FragColor.a. */
LX_API void rasterize_smooth_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                                  const float* out_b, int provoking, float depth_offset);

LX_END_DECLS

#endif
