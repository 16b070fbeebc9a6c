/* raster.cpp - the triangle functions glPolygonMode chooses between.
 *
 * With the point and line rasterizers the geometry path calls, they draw
 * nothing yet; they exist so that draws, the context's triangle-function state
 * and glPolygonMode behave as they will with the rasterizers in place.
 */
#include "gl/gl_internal.hpp"

extern "C" {

void rasterize_filled_triangle(glVertex*, glVertex*, glVertex*, int) {}
void draw_triangle_as_lines(glVertex*, glVertex*, glVertex*, int) {}
void draw_triangle_as_points(glVertex*, glVertex*, glVertex*, int) {}
void rasterize_point(glVertex*, float) {}
void rasterize_line(float*, float*, float, float, const float*, const float*, int, float) {}
void rasterize_smooth_line(float*, float*, float, float, const float*, const float*, int, float) {}

} // extern "C"
