/* draw.h - the geometry path: draw calls, vertex stage, primitive assembly,
 * clipping, the viewport transform and face culling.
 *
 * A draw runs on the calling thread and returns when every primitive has been
 * handed to the rasterizers. Vertex-shader outputs live in the context's
 * vertex-output block, vs_out_count floats per vertex slot; processed_vertices
 * holds one glVertex per slot of the current draw.
 */
#ifndef LX_GL_DRAW_H
#define LX_GL_DRAW_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* ---- draw calls --------------------------------------------------------------
 * mode: GL_POINTS .. GL_TRIANGLE_FAN; any other mode shades the vertices and
 * draws nothing. Index types: GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, anything else
 * 32-bit. With an element buffer bound, indices is a byte offset into it; an
 * index list that does not lie inside that buffer draws nothing. */

LX_API void glDrawArrays(GLenum mode, GLint first, GLsizei count);
LX_API void glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count,
                              GLsizei drawcount);
LX_API void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
LX_API void glMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type,
                                const void* const* indices, GLsizei drawcount);
LX_API void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount);
LX_API void glDrawArraysInstancedBaseInstance(GLenum mode, GLint first, GLsizei count,
                                              GLsizei instancecount, GLuint baseinstance);
LX_API void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instancecount);
LX_API void glDrawElementsInstancedBaseInstance(GLenum mode, GLsizei count, GLenum type,
                                                const void* indices, GLsizei instancecount,
                                                GLuint baseinstance);

/* One draw of one instance. index_type 0: an array draw whose first vertex index
 * is (intptr_t)first_or_indices; otherwise an indexed draw of that index type.
 * Draws nothing when count x vs_out_count exceeds the vertex-output block or
 * vs_out_count lies outside 0..GL_MAX_VS_OUTPUTS. */
LX_API void execute_draw(GLenum mode, const void* first_or_indices, GLsizei count, GLint instance,
                         GLuint baseinstance, GLenum index_type);

/* ---- vertex stage ------------------------------------------------------------ */

/* out = (0, 0, 0, 1) with the attribute's first size (at most 4) components
 * replaced by the converted element. An element that does not lie inside the
 * attribute's GL buffer (or a buffer without storage) leaves the preset; a
 * client pointer (buffer 0) is the caller's to keep valid. */
LX_API void read_vertex_attribute(vec4* out, const glVertex_Attrib* attrib, GLint element);
/* Fetches the listed per-vertex attributes of vertex index, runs the vertex
 * shader of the program in use into slot's outputs and fills that slot of
 * processed_vertices (clip_pos, outcode, varyings). */
LX_API void shade_vertex(const glVertex_Array* array, const int* attribs, int attrib_count,
                         GLint vertex_index, int slot);

/* ---- clipping and set-up -------------------------------------------------------- */

/* Clips one line against the six planes and hands it to the line rasterizer. */
LX_API void clip_and_setup_line(glVertex* a, glVertex* b);
/* out0/out1 = the two vertices' varyings at t0/t1 along a to b (vs_out_count floats). */
LX_API void lerp_line_varyings(const glVertex* a, const glVertex* b, float* out0, float* out1,
                               float t0, float t1);
/* Viewport transform, culling and hand-over of one triangle inside the clip volume. */
LX_API void setup_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking);
/* Clips a triangle against planes first_plane..5 (outcode bit order) and sets up
 * every piece. */
LX_API void clip_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking, int first_plane);

/* Each returns t of the edge from a to b where it meets the plane and writes the
 * intersection to out, with the plane's coordinate set exactly onto the plane. */
LX_API float intersect_plane_z_neg(vec4* out, vec4 a, vec4 b);
LX_API float intersect_plane_z_pos(vec4* out, vec4 a, vec4 b);
LX_API float intersect_plane_x_neg(vec4* out, vec4 a, vec4 b);
LX_API float intersect_plane_x_pos(vec4* out, vec4 a, vec4 b);
LX_API float intersect_plane_y_neg(vec4* out, vec4 a, vec4 b);
LX_API float intersect_plane_y_pos(vec4* out, vec4 a, vec4 b);

/* The rasterizers this path hands triangles, points and lines to are in gl/raster.h. */

LX_END_DECLS

#endif
