/* vector.cpp - the exported vector, colour and line functions.
 *
 * The float vectors share one set of componentwise templates; every sum runs
 * in component order starting from the first term, so results (and the sign
 * of zero) are those of the plain left-to-right expression, such as
 * (x1 * x2 + y1 * y2) + z1 * z2 for a dot product, bit for bit.
 */
#include "math/vector.h"

#include <array>
#include <bit>
#include <cmath>

namespace {

// Treats a float vector as an array of its components, so that one loop serves two, three and four
// dimensions. LX_FLOAT_VECTOR_OPS turns the templates below into one set of exported C functions
// per vector type; the functions written out after it handle construction, conversion, lines,
// segments and text. The component count is the type's size divided by that of a float, 12 bytes
// giving 3, so V must hold nothing but floats and no padding.
template <typename V> constexpr int vec_dim = sizeof(V) / sizeof(float);
template <typename V> using vec_arr = std::array<float, vec_dim<V>>;

// Works on a by-value copy, so the caller's vector stays as it was. std::bit_cast copies the bytes
// into the array and back, which avoids reading the struct through a float pointer beyond its
// first member.
template <typename V, typename F> V vec_map(V v, F f)
{
    auto a = std::bit_cast<vec_arr<V>>(v);
    for (float& x : a)
        x = f(x);
    return std::bit_cast<V>(a);
}

template <typename V, typename F> V vec_zip(V va, V vb, F f)
{
    auto a = std::bit_cast<vec_arr<V>>(va);
    auto b = std::bit_cast<vec_arr<V>>(vb);
    for (int i = 0; i < vec_dim<V>; i++)
        a[i] = f(a[i], b[i]);
    return std::bit_cast<V>(a);
}

template <typename V> float vec_dot(V va, V vb)
{
    auto a = std::bit_cast<vec_arr<V>>(va);
    auto b = std::bit_cast<vec_arr<V>>(vb);
    // Seeding with the first product instead of 0.0f matters when the products are all -0: adding
    // them to +0 would give +0.
    float s = a[0] * b[0];
    for (int i = 1; i < vec_dim<V>; i++)
        s += a[i] * b[i];
    return s;
}

template <typename V> float vec_len(V v) { return sqrtf(vec_dot(v, v)); }

// Divides each component by the length, so (3, 4) with length 5 becomes (0.6, 0.8). There is no
// test for a zero vector: its components become 0/0, which is NaN.
template <typename V> V vec_norm(V v)
{
    float l = vec_len(v);
    return vec_map(v, [l](float x) { return x / l; });
}

// Compares as floats, not as bytes: -0 equals +0, and a vector holding a NaN is not even equal to
// itself.
template <typename V> int vec_equal(V va, V vb)
{
    auto a = std::bit_cast<vec_arr<V>>(va);
    auto b = std::bit_cast<vec_arr<V>>(vb);
    for (int i = 0; i < vec_dim<V>; i++)
        if (!(a[i] == b[i]))
            return 0;
    return 1;
}

/* The negated test makes a NaN difference fail. */
template <typename V> int vec_equal_epsilon(V va, V vb, float epsilon)
{
    auto a = std::bit_cast<vec_arr<V>>(va);
    auto b = std::bit_cast<vec_arr<V>>(vb);
    // The bound is strict, so an epsilon of 0 rejects even identical vectors. Two equal infinities
    // fail as well, since their difference is NaN.
    for (int i = 0; i < vec_dim<V>; i++)
        if (!(fabsf(a[i] - b[i]) < epsilon))
            return 0;
    return 1;
}

// These are named functions so that the macro below can pass them to vec_map and vec_zip as F.
float neg(float x) { return -x; }
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
float dvd(float a, float b) { return a / b; }

} // namespace

// S is pasted into the names, and a trailing s marks an operation on two vectors: add_v2s adds two
// vectors, while add_v2 adds one scalar to each component. norm_ returns a normalized copy,
// normalize_ overwrites its argument.
#define LX_FLOAT_VECTOR_OPS(V, S)                                                                  \
    V neg_##S(V v) { return vec_map(v, neg); }                                                     \
    float len_##S(V v) { return vec_len(v); }                                                      \
    V norm_##S(V v) { return vec_norm(v); }                                                        \
    void normalize_##S(V* v) { *v = vec_norm(*v); }                                                \
    V add_##S##s(V a, V b) { return vec_zip(a, b, add); }                                          \
    V sub_##S##s(V a, V b) { return vec_zip(a, b, sub); }                                          \
    V mult_##S##s(V a, V b) { return vec_zip(a, b, mul); }                                         \
    V div_##S##s(V a, V b) { return vec_zip(a, b, dvd); }                                          \
    float dot_##S##s(V a, V b) { return vec_dot(a, b); }                                           \
    V add_##S(V v, float s)                                                                        \
    {                                                                                              \
        return vec_map(v, [s](float x) { return x + s; });                                         \
    }                                                                                              \
    V scale_##S(V v, float s)                                                                      \
    {                                                                                              \
        return vec_map(v, [s](float x) { return x * s; });                                         \
    }                                                                                              \
    int equal_##S##s(V a, V b) { return vec_equal(a, b); }                                         \
    int equal_epsilon_##S##s(V a, V b, float e) { return vec_equal_epsilon(a, b, e); }

extern "C" {

// Expanded inside extern "C" to give the functions C linkage. The templates have to stay outside
// this block, because a template cannot have C linkage.
LX_FLOAT_VECTOR_OPS(vec2, v2)
LX_FLOAT_VECTOR_OPS(vec3, v3)
LX_FLOAT_VECTOR_OPS(vec4, v4)

vec2 make_v2(float x, float y) { return {x, y}; }
vec3 make_v3(float x, float y, float z) { return {x, y, z}; }
vec4 make_v4(float x, float y, float z, float w) { return {x, y, z, w}; }

// The z component of the 3D cross product: (1, 0) with (0, 1) gives 1, and swapping the operands
// flips the sign. Zero means parallel vectors or a zero operand.
float cross_v2s(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

vec3 cross_v3s(vec3 a, vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unsigned angle in radians, 0 to pi. Dividing by both lengths lets the inputs have any nonzero
// length; a zero vector leads to 0/0 and a NaN.
float angle_v2s(vec2 a, vec2 b) { return acosf(vec_dot(a, b) / (vec_len(a) * vec_len(b))); }
// Unlike angle_v2s this does not divide by the lengths, so both vectors must already be of unit
// length.
float angle_v3s(vec3 a, vec3 b) { return acosf(vec_dot(a, b)); }

ivec2 make_iv2(int32_t x, int32_t y) { return {x, y}; }
ivec3 make_iv3(int32_t x, int32_t y, int32_t z) { return {x, y, z}; }
ivec4 make_iv4(int32_t x, int32_t y, int32_t z, int32_t w) { return {x, y, z, w}; }
uvec2 make_uv2(uint32_t x, uint32_t y) { return {x, y}; }
uvec3 make_uv3(uint32_t x, uint32_t y, uint32_t z) { return {x, y, z}; }
uvec4 make_uv4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {x, y, z, w}; }
// The comparison folds any nonzero int to 1, so 256 becomes 1 rather than losing its high bits in
// a narrow component.
bvec2 make_bv2(int x, int y) { return {x != 0, y != 0}; }
bvec3 make_bv3(int x, int y, int z) { return {x != 0, y != 0, z != 0}; }
bvec4 make_bv4(int x, int y, int z, int w) { return {x != 0, y != 0, z != 0, w != 0}; }

vec2 v3_to_v2(vec3 v) { return {v.x, v.y}; }
vec2 v4_to_v2(vec4 v) { return {v.x, v.y}; }
vec3 v4_to_v3(vec4 v) { return {v.x, v.y, v.z}; }
// Homogeneous divide: (2, 4, 6, 2) becomes (1, 2). A w of 0 is not caught and yields infinities or
// NaN.
vec2 v4_to_v2h(vec4 v) { return {v.x / v.w, v.y / v.w}; }
vec3 v4_to_v3h(vec4 v) { return {v.x / v.w, v.y / v.w, v.z / v.w}; }

Color make_Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

vec4 Color_to_v4(Color c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

/* Truncates 255 * c after clamping c to [0, 1]; NaN gives 0. Converting an unclamped
 * product would be undefined outside the byte range. */
static uint8_t unit_to_byte(float c)
{
    if (!(c > 0.0f))
        return 0;
    // Only an input of 1 or more reaches 255: 0.999 * 255 is about 254.7 and truncates to 254.
    return (uint8_t)((c < 1.0f ? c : 1.0f) * 255);
}

Color v4_to_Color(vec4 v)
{
    return {unit_to_byte(v.x), unit_to_byte(v.y), unit_to_byte(v.z), unit_to_byte(v.w)};
}

int print_Color(Color c, const char* append)
{
    return printf("(%d, %d, %d, %d)%s", c.r, c.g, c.b, c.a, append);
}

// Coefficients of a*x + b*y + c = 0 through both points. (0, 1) and (2, 1) give a = 0, b = 2, c =
// -2, which vanishes wherever y is 1. Two identical points give all zeros, which describes no
// line.
Line make_Line(float x1, float y1, float x2, float y2)
{
    return {y1 - y2, x2 - x1, x1 * y2 - y1 * x2};
}

// Scales (a, b) to unit length, after which line_func returns a signed distance. c is divided too,
// so the line itself stays put: (0, 2, -2) becomes (0, 1, -1), and the point (0, 3) evaluates to
// 2.
void normalize_line(Line* line)
{
    float len = sqrtf(line->a * line->a + line->b * line->b);
    line->a /= len;
    line->b /= len;
    line->c /= len;
}

// Zero on the line; with y pointing up, positive to the left of the direction from make_Line's
// first point to its second.
float line_func(Line line, float x, float y) { return line.a * x + line.b * y + line.c; }
// Solves the line equation for y, so b must not be 0, as it is for a vertical line; line_findx
// likewise needs a nonzero a.
float line_findy(Line line, float x) { return -(line.a * x + line.c) / line.b; }
float line_findx(Line line, float y) { return -(line.b * y + line.c) / line.a; }

// Squared distance from point c to the segment a-b, without a square root. e is the projection of
// ac on ab, scaled by the length of ab. For a = (0, 0), b = (4, 0), c = (1, 2): e = 4 and f = 16,
// so the result is 5 - 16/16 = 4.
float sq_dist_pt_segment2d(vec2 a, vec2 b, vec2 c)
{
    vec2 ab = sub_v2s(b, a), ac = sub_v2s(c, a);
    float e = vec_dot(ac, ab);
    // The projection falls at or before a, so a is nearest. Coincident a and b also end here with
    // e = 0, which keeps the division below away from a zero f.
    if (e <= 0)
        return vec_dot(ac, ac);
    float f = vec_dot(ab, ab);
    if (e >= f)
        return (c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y);
    // Pythagoras: e * e / f is the squared length of ac's part along ab, and what remains is the
    // squared perpendicular distance.
    return vec_dot(ac, ac) - e * e / f;
}

// Position along a-b of the point nearest to c, 0 at a and 1 at b. The point comes first here,
// whereas sq_dist_pt_segment2d takes it last.
float closest_pt_pt_segment_t(vec2 c, vec2 a, vec2 b)
{
    vec2 ab = sub_v2s(b, a);
    float t = vec_dot(sub_v2s(c, a), ab) / vec_dot(ab, ab);
    /* Two separate tests so that a NaN t (degenerate segment) passes through. */
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    return t;
}

void closest_pt_pt_segment(vec2 c, vec2 a, vec2 b, float* t, vec2* d)
{
    // Both t and d are written, so neither may be null. With c = (1, 2), a = (0, 0), b = (4, 0), t
    // is 0.25 and d is (1, 0). If a equals b, the NaN in t carries over into d.
    vec2 ab = sub_v2s(b, a);
    *t = closest_pt_pt_segment_t(c, a, b);
    *d = {ab.x * *t + a.x, ab.y * *t + a.y};
}

/* ---- text forms ---------------------------------------------------------- */

int fprint_v2(FILE* f, vec2 v, const char* s) { return fprintf(f, "(%f, %f)%s", v.x, v.y, s); }
// The suffix goes through %s, so percent signs in it print literally. %f keeps six decimals, so
// 0.0000001 is written as 0.000000.
int fprint_v3(FILE* f, vec3 v, const char* s)
{
    return fprintf(f, "(%f, %f, %f)%s", v.x, v.y, v.z, s);
}
int fprint_v4(FILE* f, vec4 v, const char* s)
{
    return fprintf(f, "(%f, %f, %f, %f)%s", v.x, v.y, v.z, v.w, s);
}
int print_v2(vec2 v, const char* s) { return fprint_v2(stdout, v, s); }
int print_v3(vec3 v, const char* s) { return fprint_v3(stdout, v, s); }
int print_v4(vec4 v, const char* s) { return fprint_v4(stdout, v, s); }

int fprint_iv2(FILE* f, ivec2 v, const char* s) { return fprintf(f, "(%d, %d)%s", v.x, v.y, s); }
int fprint_iv3(FILE* f, ivec3 v, const char* s)
{
    return fprintf(f, "(%d, %d, %d)%s", v.x, v.y, v.z, s);
}
int fprint_iv4(FILE* f, ivec4 v, const char* s)
{
    return fprintf(f, "(%d, %d, %d, %d)%s", v.x, v.y, v.z, v.w, s);
}
int fprint_uv2(FILE* f, uvec2 v, const char* s) { return fprintf(f, "(%u, %u)%s", v.x, v.y, s); }
int fprint_uv3(FILE* f, uvec3 v, const char* s)
{
    return fprintf(f, "(%u, %u, %u)%s", v.x, v.y, v.z, s);
}
int fprint_uv4(FILE* f, uvec4 v, const char* s)
{
    return fprintf(f, "(%u, %u, %u, %u)%s", v.x, v.y, v.z, v.w, s);
}
int fprint_bv2(FILE* f, bvec2 v, const char* s)
{
    return fprintf(f, "(%u, %u)%s", (unsigned)v.x, (unsigned)v.y, s);
}
int fprint_bv3(FILE* f, bvec3 v, const char* s)
{
    return fprintf(f, "(%u, %u, %u)%s", (unsigned)v.x, (unsigned)v.y, (unsigned)v.z, s);
}
int fprint_bv4(FILE* f, bvec4 v, const char* s)
{
    return fprintf(f, "(%u, %u, %u, %u)%s", (unsigned)v.x, (unsigned)v.y, (unsigned)v.z,
                   (unsigned)v.w, s);
}

// Reads the form fprint_v2 writes. The leading blank skips whitespace, including a newline left by
// the previous record. Returns 1 only if both numbers were converted; on failure or end of file it
// returns 0, and x may already have been overwritten.
int fread_v2(FILE* f, vec2* v) { return fscanf(f, " (%f, %f)", &v->x, &v->y) == 2; }
int fread_v3(FILE* f, vec3* v) { return fscanf(f, " (%f, %f, %f)", &v->x, &v->y, &v->z) == 3; }
int fread_v4(FILE* f, vec4* v)
{
    return fscanf(f, " (%f, %f, %f, %f)", &v->x, &v->y, &v->z, &v->w) == 4;
}
int fread_iv2(FILE* f, ivec2* v) { return fscanf(f, " (%d, %d)", &v->x, &v->y) == 2; }
int fread_iv3(FILE* f, ivec3* v) { return fscanf(f, " (%d, %d, %d)", &v->x, &v->y, &v->z) == 3; }
int fread_iv4(FILE* f, ivec4* v)
{
    return fscanf(f, " (%d, %d, %d, %d)", &v->x, &v->y, &v->z, &v->w) == 4;
}
int fread_uv2(FILE* f, uvec2* v) { return fscanf(f, " (%u, %u)", &v->x, &v->y) == 2; }
int fread_uv3(FILE* f, uvec3* v) { return fscanf(f, " (%u, %u, %u)", &v->x, &v->y, &v->z) == 3; }
int fread_uv4(FILE* f, uvec4* v)
{
    return fscanf(f, " (%u, %u, %u, %u)", &v->x, &v->y, &v->z, &v->w) == 4;
}
// %hhu stores a single byte; a plain %u would write a whole unsigned int and run over the
// neighbouring components.
int fread_bv2(FILE* f, bvec2* v) { return fscanf(f, " (%hhu, %hhu)", &v->x, &v->y) == 2; }
int fread_bv3(FILE* f, bvec3* v)
{
    return fscanf(f, " (%hhu, %hhu, %hhu)", &v->x, &v->y, &v->z) == 3;
}
int fread_bv4(FILE* f, bvec4* v)
{
    return fscanf(f, " (%hhu, %hhu, %hhu, %hhu)", &v->x, &v->y, &v->z, &v->w) == 4;
}

} // extern "C"
