/* vector.h - vector, colour and line value types and their free functions.
 *
 * Plain records passed by value. Suffixes name the type (v2..v4 float,
 * iv/uv/bv integer, unsigned and boolean); a trailing 's' means "vector op
 * vector", without it the second operand is a float scalar. All float
 * arithmetic is single precision and sums run in component order.
 */
#ifndef LX_MATH_VECTOR_H
#define LX_MATH_VECTOR_H

#include <stdint.h>
#include <stdio.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

typedef struct vec2 {
    float x, y;
} vec2;
typedef struct vec3 {
    float x, y, z;
} vec3;
typedef struct vec4 {
    float x, y, z, w;
} vec4;

typedef struct ivec2 {
    int32_t x, y;
} ivec2;
typedef struct ivec3 {
    int32_t x, y, z;
} ivec3;
typedef struct ivec4 {
    int32_t x, y, z, w;
} ivec4;

typedef struct uvec2 {
    uint32_t x, y;
} uvec2;
typedef struct uvec3 {
    uint32_t x, y, z;
} uvec3;
typedef struct uvec4 {
    uint32_t x, y, z, w;
} uvec4;

/* One byte per component; the make functions store 0 or 1. */
typedef struct bvec2 {
    uint8_t x, y;
} bvec2;
typedef struct bvec3 {
    uint8_t x, y, z;
} bvec3;
typedef struct bvec4 {
    uint8_t x, y, z, w;
} bvec4;

/* Read as a little-endian word: r | g << 8 | b << 16 | a << 24. */
typedef struct Color {
    uint8_t r, g, b, a;
} Color;

/* The points (x, y) with a*x + b*y + c = 0. */
typedef struct Line {
    float a, b, c;
} Line;

/* The layouts are part of the binary contract with shader libraries. */
LX_STATIC_ASSERT(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16,
                 "float vector layout");
LX_STATIC_ASSERT(sizeof(ivec2) == 8 && sizeof(ivec3) == 12 && sizeof(ivec4) == 16,
                 "int vector layout");
LX_STATIC_ASSERT(sizeof(uvec2) == 8 && sizeof(uvec3) == 12 && sizeof(uvec4) == 16,
                 "uint vector layout");
LX_STATIC_ASSERT(sizeof(bvec2) == 2 && sizeof(bvec3) == 3 && sizeof(bvec4) == 4,
                 "bool vector layout");
LX_STATIC_ASSERT(sizeof(Color) == 4 && sizeof(Line) == 12, "Color/Line layout");

/* ---- float vectors ------------------------------------------------------ */

LX_API vec2 make_v2(float x, float y);
LX_API vec2 neg_v2(vec2 v);
LX_API float len_v2(vec2 v);
LX_API vec2 norm_v2(vec2 v);
LX_API void normalize_v2(vec2* v);
LX_API vec2 add_v2s(vec2 a, vec2 b);
LX_API vec2 sub_v2s(vec2 a, vec2 b);
LX_API vec2 mult_v2s(vec2 a, vec2 b);
LX_API vec2 div_v2s(vec2 a, vec2 b);
LX_API float dot_v2s(vec2 a, vec2 b);
LX_API vec2 add_v2(vec2 v, float s);
LX_API vec2 scale_v2(vec2 v, float s);
LX_API int equal_v2s(vec2 a, vec2 b);
LX_API int equal_epsilon_v2s(vec2 a, vec2 b, float epsilon);
LX_API float cross_v2s(vec2 a, vec2 b);
LX_API float angle_v2s(vec2 a, vec2 b);

LX_API vec3 make_v3(float x, float y, float z);
LX_API vec3 neg_v3(vec3 v);
LX_API float len_v3(vec3 v);
LX_API vec3 norm_v3(vec3 v);
LX_API void normalize_v3(vec3* v);
LX_API vec3 add_v3s(vec3 a, vec3 b);
LX_API vec3 sub_v3s(vec3 a, vec3 b);
LX_API vec3 mult_v3s(vec3 a, vec3 b);
LX_API vec3 div_v3s(vec3 a, vec3 b);
LX_API float dot_v3s(vec3 a, vec3 b);
LX_API vec3 add_v3(vec3 v, float s);
LX_API vec3 scale_v3(vec3 v, float s);
LX_API int equal_v3s(vec3 a, vec3 b);
LX_API int equal_epsilon_v3s(vec3 a, vec3 b, float epsilon);
LX_API vec3 cross_v3s(vec3 a, vec3 b);
/* Expects unit vectors: no division by the lengths. */
LX_API float angle_v3s(vec3 a, vec3 b);

LX_API vec4 make_v4(float x, float y, float z, float w);
LX_API vec4 neg_v4(vec4 v);
LX_API float len_v4(vec4 v);
LX_API vec4 norm_v4(vec4 v);
LX_API void normalize_v4(vec4* v);
LX_API vec4 add_v4s(vec4 a, vec4 b);
LX_API vec4 sub_v4s(vec4 a, vec4 b);
LX_API vec4 mult_v4s(vec4 a, vec4 b);
LX_API vec4 div_v4s(vec4 a, vec4 b);
LX_API float dot_v4s(vec4 a, vec4 b);
LX_API vec4 add_v4(vec4 v, float s);
LX_API vec4 scale_v4(vec4 v, float s);
LX_API int equal_v4s(vec4 a, vec4 b);
LX_API int equal_epsilon_v4s(vec4 a, vec4 b, float epsilon);

/* ---- integer and boolean vectors ---------------------------------------- */

LX_API ivec2 make_iv2(int32_t x, int32_t y);
LX_API ivec3 make_iv3(int32_t x, int32_t y, int32_t z);
LX_API ivec4 make_iv4(int32_t x, int32_t y, int32_t z, int32_t w);
LX_API uvec2 make_uv2(uint32_t x, uint32_t y);
LX_API uvec3 make_uv3(uint32_t x, uint32_t y, uint32_t z);
LX_API uvec4 make_uv4(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
/* Nonzero arguments become 1. */
LX_API bvec2 make_bv2(int x, int y);
LX_API bvec3 make_bv3(int x, int y, int z);
LX_API bvec4 make_bv4(int x, int y, int z, int w);

/* ---- conversions -------------------------------------------------------- */

LX_API vec2 v3_to_v2(vec3 v);
LX_API vec2 v4_to_v2(vec4 v);
LX_API vec3 v4_to_v3(vec4 v);
/* Homogeneous divide by w. */
LX_API vec2 v4_to_v2h(vec4 v);
LX_API vec3 v4_to_v3h(vec4 v);

/* ---- colour ------------------------------------------------------------- */

LX_API Color make_Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
LX_API vec4 Color_to_v4(Color c);
/* Truncates: 0.5 gives 127. Components are expected in [0, 1]. */
LX_API Color v4_to_Color(vec4 v);
LX_API int print_Color(Color c, const char* append);

/* ---- lines, points and segments ----------------------------------------- */

LX_API Line make_Line(float x1, float y1, float x2, float y2);
LX_API void normalize_line(Line* line);
LX_API float line_func(Line line, float x, float y);
LX_API float line_findy(Line line, float x);
LX_API float line_findx(Line line, float y);

LX_API float sq_dist_pt_segment2d(vec2 a, vec2 b, vec2 c);
LX_API void closest_pt_pt_segment(vec2 c, vec2 a, vec2 b, float* t, vec2* d);
LX_API float closest_pt_pt_segment_t(vec2 c, vec2 a, vec2 b);

/* ---- random numbers and linear mapping ---------------------------------- */
/* Defined in src/ovo_math.cpp, which the OVO flavour also builds into its shaders. */

/* In [0, 32767/32768]; the generator is never seeded, so runs repeat. */
LX_API float ovo_randf(void);
LX_API float ovo_randf_range(float min, float max);
/* Maps x from [a, b] onto [c, d] without clamping. */
LX_API double ovo_map(double x, double a, double b, double c, double d);
LX_API float ovo_mapf(float x, float a, float b, float c, float d);

/* ---- text forms ----------------------------------------------------------
 * fprint_* write "(x, y, ...)" then `append`; print_* write the same to
 * stdout. fread_* skip leading white space and return 1 when every component
 * was read, else 0 (components read before a mismatch stay written).
 */

LX_API int fprint_v2(FILE* f, vec2 v, const char* append);
LX_API int fprint_v3(FILE* f, vec3 v, const char* append);
LX_API int fprint_v4(FILE* f, vec4 v, const char* append);
LX_API int print_v2(vec2 v, const char* append);
LX_API int print_v3(vec3 v, const char* append);
LX_API int print_v4(vec4 v, const char* append);
LX_API int fprint_iv2(FILE* f, ivec2 v, const char* append);
LX_API int fprint_iv3(FILE* f, ivec3 v, const char* append);
LX_API int fprint_iv4(FILE* f, ivec4 v, const char* append);
LX_API int fprint_uv2(FILE* f, uvec2 v, const char* append);
LX_API int fprint_uv3(FILE* f, uvec3 v, const char* append);
LX_API int fprint_uv4(FILE* f, uvec4 v, const char* append);
LX_API int fprint_bv2(FILE* f, bvec2 v, const char* append);
LX_API int fprint_bv3(FILE* f, bvec3 v, const char* append);
LX_API int fprint_bv4(FILE* f, bvec4 v, const char* append);

LX_API int fread_v2(FILE* f, vec2* v);
LX_API int fread_v3(FILE* f, vec3* v);
LX_API int fread_v4(FILE* f, vec4* v);
LX_API int fread_iv2(FILE* f, ivec2* v);
LX_API int fread_iv3(FILE* f, ivec3* v);
LX_API int fread_iv4(FILE* f, ivec4* v);
LX_API int fread_uv2(FILE* f, uvec2* v);
LX_API int fread_uv3(FILE* f, uvec3* v);
LX_API int fread_uv4(FILE* f, uvec4* v);
/* Components are stored as read: "(2, 0)" stores 2. */
LX_API int fread_bv2(FILE* f, bvec2* v);
LX_API int fread_bv3(FILE* f, bvec3* v);
LX_API int fread_bv4(FILE* f, bvec4* v);

LX_END_DECLS

#endif
