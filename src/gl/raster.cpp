/* raster.cpp - the triangle functions glPolygonMode chooses between.
 *
 * The geometry path that feeds them triangles is not part of this build, so
 * they draw nothing yet; they exist so that the context's triangle-function
 * state and glPolygonMode behave as they will with the rasterizers in place.
 */
#include "gl/gl_internal.hpp"

extern "C" {

void rasterize_filled_triangle(glVertex*, glVertex*, glVertex*, int) {}
void draw_triangle_as_lines(glVertex*, glVertex*, glVertex*, int) {}
void draw_triangle_as_points(glVertex*, glVertex*, glVertex*, int) {}

} // extern "C"
