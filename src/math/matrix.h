/* matrix.h - square float matrices of order 2, 3 and 4 and their builders.
 *
 * Matrices are plain column-major float arrays: element (row r, column c)
 * sits at index c*N + r, so a mat4 keeps its translation in 12, 13, 14.
 * Every operation takes matrices by address and writes a produced matrix
 * into the caller's first argument; all arithmetic is single precision.
 */
#ifndef LX_MATH_MATRIX_H
#define LX_MATH_MATRIX_H

#include <stdio.h>

#include "base/lx_export.h"
#include "math/vector.h"

LX_BEGIN_DECLS

typedef float mat2[4];
typedef float mat3[9];
typedef float mat4[16];

/* Shader libraries index these arrays directly. */
LX_STATIC_ASSERT(sizeof(mat2) == 16 && sizeof(mat3) == 36 && sizeof(mat4) == 64, "matrix layout");

/* ---- products ------------------------------------------------------------
 * Sums run in column order (matrix-vector) or in order of the inner index
 * (matrix-matrix). The matrix products write c while still reading a and b,
 * so c must not alias either operand.
 */

LX_API vec2 mult_m2_v2(const mat2 m, vec2 v);
LX_API vec3 mult_m3_v3(const mat3 m, vec3 v);
LX_API vec4 mult_m4_v4(const mat4 m, vec4 v);
LX_API void mult_m2_m2(mat2 c, const mat2 a, const mat2 b);
LX_API void mult_m3_m3(mat3 c, const mat3 a, const mat3 b);
LX_API void mult_m4_m4(mat4 c, const mat4 a, const mat4 b);

/* ---- rows (x, y, z, w) and columns (c1..c4) ------------------------------ */

LX_API vec2 x_m2(const mat2 m);
LX_API vec2 y_m2(const mat2 m);
LX_API vec2 c1_m2(const mat2 m);
LX_API vec2 c2_m2(const mat2 m);
LX_API void setx_m2(mat2 m, vec2 v);
LX_API void sety_m2(mat2 m, vec2 v);
LX_API void setc1_m2(mat2 m, vec2 v);
LX_API void setc2_m2(mat2 m, vec2 v);

LX_API vec3 x_m3(const mat3 m);
LX_API vec3 y_m3(const mat3 m);
LX_API vec3 z_m3(const mat3 m);
LX_API vec3 c1_m3(const mat3 m);
LX_API vec3 c2_m3(const mat3 m);
LX_API vec3 c3_m3(const mat3 m);
LX_API void setx_m3(mat3 m, vec3 v);
LX_API void sety_m3(mat3 m, vec3 v);
LX_API void setz_m3(mat3 m, vec3 v);
LX_API void setc1_m3(mat3 m, vec3 v);
LX_API void setc2_m3(mat3 m, vec3 v);
LX_API void setc3_m3(mat3 m, vec3 v);

LX_API vec4 x_m4(const mat4 m);
LX_API vec4 y_m4(const mat4 m);
LX_API vec4 z_m4(const mat4 m);
LX_API vec4 w_m4(const mat4 m);
LX_API vec4 c1_m4(const mat4 m);
LX_API vec4 c2_m4(const mat4 m);
LX_API vec4 c3_m4(const mat4 m);
LX_API vec4 c4_m4(const mat4 m);
LX_API void setc1_m4v4(mat4 m, vec4 v);
LX_API void setc2_m4v4(mat4 m, vec4 v);
LX_API void setc3_m4v4(mat4 m, vec4 v);
LX_API void setc4_m4v4(mat4 m, vec4 v);
LX_API void setx_m4v4(mat4 m, vec4 v);
LX_API void sety_m4v4(mat4 m, vec4 v);
LX_API void setz_m4v4(mat4 m, vec4 v);
LX_API void setw_m4v4(mat4 m, vec4 v);
/* The vec3 setters fill the fourth entry with 0, or with 1 for column 4 and
 * row w, so a point or a direction can be dropped straight in. */
LX_API void setc1_m4v3(mat4 m, vec3 v);
LX_API void setc2_m4v3(mat4 m, vec3 v);
LX_API void setc3_m4v3(mat4 m, vec3 v);
LX_API void setc4_m4v3(mat4 m, vec3 v);
LX_API void setx_m4v3(mat4 m, vec3 v);
LX_API void sety_m4v3(mat4 m, vec3 v);
LX_API void setz_m4v3(mat4 m, vec3 v);
LX_API void setw_m4v3(mat4 m, vec3 v);

/* ---- builders ------------------------------------------------------------
 * Each writes all entries of m. Angles are radians.
 */

LX_API void scale_m3(mat3 m, float x, float y, float z);
LX_API void scale_m4(mat4 m, float x, float y, float z);
LX_API void translation_m4(mat4 m, float x, float y, float z);
/* Upper-left 3x3 block of src; with normalize set each column is divided by
 * its length, which strips a scale (a zero column gives NaN). */
LX_API void extract_rotation_m4(mat3 m, const mat4 src, int normalize);
/* Counter-clockwise rotation. */
LX_API void load_rotation_m2(mat2 m, float angle);
/* Rotation about `axis`, counter-clockwise when the axis points at the
 * viewer. The caller's axis is normalized in place. */
LX_API void load_rotation_m3(mat3 m, vec3* axis, float angle);
LX_API void load_rotation_m4(mat4 m, vec3* axis, float angle);
/* Maps normalized device x, y in [-1, 1] onto the window. With `opengl` set
 * the bounds are [x, x + width - 0.01] (kept just inside the last pixel),
 * otherwise [x - 0.5, x - 0.5 + width]. z and w pass through. */
LX_API void make_viewport_m4(mat4 m, int x, int y, unsigned int width, unsigned int height,
                             int opengl);
/* The bare perspective part: diag(n, n, n + f, 0), n*f at (2, 3), -1 at (3, 2). */
LX_API void make_pers_m4(mat4 m, float n, float f);
/* Symmetric frustum; fov is the full vertical angle, aspect is width/height. */
LX_API void make_perspective_m4(mat4 m, float fov, float aspect, float n, float f);
/* Frustum with near-plane bounds l, r, b, t; the eye looks down -z, and
 * z = -n, z = -f land on -1, +1 after the divide by w. */
LX_API void make_perspective_proj_m4(mat4 m, float l, float r, float b, float t, float n, float f);
/* Maps z = n to -1 and z = f to +1 (no flip of z, unlike the frustum). */
LX_API void make_orthographic_m4(mat4 m, float l, float r, float b, float t, float n, float f);
/* View matrix of an eye at `eye` looking at `center`; `up` need not be
 * perpendicular to the view direction nor of unit length. */
LX_API void lookAt(mat4 m, vec3 eye, vec3 center, vec3 up);

/* ---- text forms ----------------------------------------------------------
 * Row by row through %f, then `append`. The 2x2 and 3x3 forms indent the
 * rows after the first by one blank, the 4x4 form does not. Return the
 * character count of the formatted write.
 */

LX_API int fprint_m2(FILE* f, const mat2 m, const char* append);
LX_API int fprint_m3(FILE* f, const mat3 m, const char* append);
LX_API int fprint_m4(FILE* f, const mat4 m, const char* append);
LX_API int print_m2(const mat2 m, const char* append);
LX_API int print_m3(const mat3 m, const char* append);
LX_API int print_m4(const mat4 m, const char* append);

LX_END_DECLS

#endif
