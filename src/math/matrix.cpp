/* matrix.cpp - column-major matrix products, accessors, transform builders
 * and text forms. The evaluation order of every sum is part of the contract
 * (results must match bit for bit), so expressions are written out in full.
 */
#include "math/matrix.h"

#include <math.h>

#include <cstdio>

namespace {

// Lengths and dot products summed in component order; kept local so the
// builders do not depend on how the vector module evaluates them.
float length3(float x, float y, float z) { return sqrtf(x * x + y * y + z * z); }

// The terms are added strictly left to right; lookAt takes its translation entries from this sum,
// so regrouping it could change their last bits.
float dot3(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Operand order sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them gives
// (0,0,-1). Parallel or zero inputs give a zero vector, which cannot be normalized afterwards.
vec3 cross3(vec3 a, vec3 b)
{
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides each component directly, because multiplying by 1/d would round twice and could alter
// the last bit. There is no check on d: normalizing a zero vector computes 0/0 and yields NaN in
// all three components.
vec3 divided(vec3 v, float d) { return vec3{v.x / d, v.y / d, v.z / d}; }

// count is in floats, not bytes: 9 for a mat3 and 16 for a mat4. The builders call this first and
// then store only their nonzero entries.
void zero(float* m, int count)
{
    for (int i = 0; i < count; ++i)
        m[i] = 0.0f;
}

// Upper-left 3x3 rotation block for a unit axis, written with column stride
// `stride` (3 for a mat3, 4 for a mat4).
void rotation_block(float* m, int stride, vec3* axis, float angle)
{
    // The angle is in radians, as sinf and cosf expect.
    const float s = sinf(angle);
    const float c = cosf(angle);
    *axis = divided(*axis, length3(axis->x, axis->y, axis->z));
    // Read only after the division above, since the formulas below hold for a unit axis. That
    // division writes through the pointer, so the caller's own vector is left normalized.
    const float x = axis->x, y = axis->y, z = axis->z;
    const float g = 1.0f - c;

    // Each pointer starts one column. With stride 4 the fourth float of each column is skipped, so
    // load_rotation_m4 has to fill it in.
    float* c0 = m;
    float* c1 = m + stride;
    float* c2 = m + 2 * stride;
    // For axis (0,0,1) and a quarter turn, s = 1, c = 0 and g = 1 (up to rounding), giving columns
    // (0,1,0), (-1,0,0) and (0,0,1): x turns towards y. The s terms change sign across the
    // diagonal, so transposing the block reverses the turn.
    c0[0] = c + g * x * x;
    c0[1] = g * x * y + s * z;
    c0[2] = g * x * z - s * y;
    c1[0] = g * x * y - s * z;
    c1[1] = c + g * y * y;
    c1[2] = g * y * z + s * x;
    c2[0] = g * x * z + s * y;
    c2[1] = g * y * z - s * x;
    c2[2] = c + g * z * z;
}

} // namespace

extern "C" {

// ---- products ---------------------------------------------------------------

vec2 mult_m2_v2(const mat2 m, vec2 v)
{
    // With m = {1, 2, 3, 4} and v = (5, 6) this gives (1*5 + 3*6, 2*5 + 4*6) = (23, 34).
    return vec2{m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y};
}

vec3 mult_m3_v3(const mat3 m, vec3 v)
{
    return vec3{v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

vec4 mult_m4_v4(const mat4 m, vec4 v)
{
    // All four components take part: m[12] to m[14] are scaled by v.w, so a translation moves
    // points with w = 1 and leaves directions with w = 0 alone.
    return vec4{v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
                v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
                v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
                v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
}

// The first term starts each sum instead of a 0 accumulator, so an entry whose
// products are all -0 stays -0.
void mult_m2_m2(mat2 c, const mat2 a, const mat2 b)
{
    // Column k of c is a applied to column k of b, so the product applies b first and a second.
    // Entries are stored while later sums still read a and b, so c must be separate storage from
    // both.
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 2; ++r)
            c[k * 2 + r] = a[r] * b[k * 2] + a[2 + r] * b[k * 2 + 1];
}

void mult_m3_m3(mat3 c, const mat3 a, const mat3 b)
{
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r)
            c[k * 3 + r] = a[r] * b[k * 3] + a[3 + r] * b[k * 3 + 1] + a[6 + r] * b[k * 3 + 2];
}

void mult_m4_m4(mat4 c, const mat4 a, const mat4 b)
{
    // For k = 3, r = 0 this stores c[12] = a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15]. As
    // in the smaller products, c must not overlap a or b.
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 4; ++r)
            c[k * 4 + r] = a[r] * b[k * 4] + a[4 + r] * b[k * 4 + 1] + a[8 + r] * b[k * 4 + 2] +
                           a[12 + r] * b[k * 4 + 3];
}

// ---- 2x2 accessors ----------------------------------------------------------

vec2 x_m2(const mat2 m) { return vec2{m[0], m[2]}; }
vec2 y_m2(const mat2 m) { return vec2{m[1], m[3]}; }
vec2 c1_m2(const mat2 m) { return vec2{m[0], m[1]}; }
vec2 c2_m2(const mat2 m) { return vec2{m[2], m[3]}; }

// The x and y forms address rows, whose elements lie two floats apart here; the c1 and c2 forms
// address columns, which are contiguous.
void setx_m2(mat2 m, vec2 v)
{
    m[0] = v.x;
    m[2] = v.y;
}
void sety_m2(mat2 m, vec2 v)
{
    m[1] = v.x;
    m[3] = v.y;
}
void setc1_m2(mat2 m, vec2 v)
{
    m[0] = v.x;
    m[1] = v.y;
}
void setc2_m2(mat2 m, vec2 v)
{
    m[2] = v.x;
    m[3] = v.y;
}

// ---- 3x3 accessors ----------------------------------------------------------

static vec3 row3(const float* m, int i) { return vec3{m[i], m[3 + i], m[6 + i]}; }
// i and j in these helpers count from 0 and are not range checked, while the public column names
// count from 1: c1_m3 passes 0 and c3_m3 passes 2.
static vec3 col3(const float* m, int j) { return vec3{m[3 * j], m[3 * j + 1], m[3 * j + 2]}; }
static void set_row3(float* m, int i, vec3 v)
{
    m[i] = v.x;
    m[3 + i] = v.y;
    m[6 + i] = v.z;
}
static void set_col3(float* m, int j, vec3 v)
{
    m[3 * j] = v.x;
    m[3 * j + 1] = v.y;
    m[3 * j + 2] = v.z;
}

vec3 x_m3(const mat3 m) { return row3(m, 0); }
vec3 y_m3(const mat3 m) { return row3(m, 1); }
vec3 z_m3(const mat3 m) { return row3(m, 2); }
vec3 c1_m3(const mat3 m) { return col3(m, 0); }
vec3 c2_m3(const mat3 m) { return col3(m, 1); }
vec3 c3_m3(const mat3 m) { return col3(m, 2); }

void setx_m3(mat3 m, vec3 v) { set_row3(m, 0, v); }
void sety_m3(mat3 m, vec3 v) { set_row3(m, 1, v); }
void setz_m3(mat3 m, vec3 v) { set_row3(m, 2, v); }
void setc1_m3(mat3 m, vec3 v) { set_col3(m, 0, v); }
void setc2_m3(mat3 m, vec3 v) { set_col3(m, 1, v); }
void setc3_m3(mat3 m, vec3 v) { set_col3(m, 2, v); }

// ---- 4x4 accessors ----------------------------------------------------------

static vec4 row4(const float* m, int i) { return vec4{m[i], m[4 + i], m[8 + i], m[12 + i]}; }
static vec4 col4(const float* m, int j)
{
    return vec4{m[4 * j], m[4 * j + 1], m[4 * j + 2], m[4 * j + 3]};
}

// A row is spread over all four columns, so element k of row i sits at 4 * k + i; row 1 occupies
// m[1], m[5], m[9] and m[13].
static void set_row4(float* m, int i, vec4 v)
{
    m[i] = v.x;
    m[4 + i] = v.y;
    m[8 + i] = v.z;
    m[12 + i] = v.w;
}

static void set_col4(float* m, int j, vec4 v)
{
    m[4 * j] = v.x;
    m[4 * j + 1] = v.y;
    m[4 * j + 2] = v.z;
    m[4 * j + 3] = v.w;
}

vec4 x_m4(const mat4 m) { return row4(m, 0); }
vec4 y_m4(const mat4 m) { return row4(m, 1); }
vec4 z_m4(const mat4 m) { return row4(m, 2); }
vec4 w_m4(const mat4 m) { return row4(m, 3); }
vec4 c1_m4(const mat4 m) { return col4(m, 0); }
vec4 c2_m4(const mat4 m) { return col4(m, 1); }
vec4 c3_m4(const mat4 m) { return col4(m, 2); }
vec4 c4_m4(const mat4 m) { return col4(m, 3); }

void setc1_m4v4(mat4 m, vec4 v) { set_col4(m, 0, v); }
void setc2_m4v4(mat4 m, vec4 v) { set_col4(m, 1, v); }
void setc3_m4v4(mat4 m, vec4 v) { set_col4(m, 2, v); }
void setc4_m4v4(mat4 m, vec4 v) { set_col4(m, 3, v); }
void setx_m4v4(mat4 m, vec4 v) { set_row4(m, 0, v); }
void sety_m4v4(mat4 m, vec4 v) { set_row4(m, 1, v); }
void setz_m4v4(mat4 m, vec4 v) { set_row4(m, 2, v); }
void setw_m4v4(mat4 m, vec4 v) { set_row4(m, 3, v); }

// The vec3 forms also overwrite the fourth element of the row or column. It becomes 0, except in
// setc4_m4v3 and setw_m4v3, where it becomes 1 so that m[15] keeps the value an affine matrix
// needs.
void setc1_m4v3(mat4 m, vec3 v) { set_col4(m, 0, vec4{v.x, v.y, v.z, 0.0f}); }
void setc2_m4v3(mat4 m, vec3 v) { set_col4(m, 1, vec4{v.x, v.y, v.z, 0.0f}); }
void setc3_m4v3(mat4 m, vec3 v) { set_col4(m, 2, vec4{v.x, v.y, v.z, 0.0f}); }
void setc4_m4v3(mat4 m, vec3 v) { set_col4(m, 3, vec4{v.x, v.y, v.z, 1.0f}); }
void setx_m4v3(mat4 m, vec3 v) { set_row4(m, 0, vec4{v.x, v.y, v.z, 0.0f}); }
void sety_m4v3(mat4 m, vec3 v) { set_row4(m, 1, vec4{v.x, v.y, v.z, 0.0f}); }
void setz_m4v3(mat4 m, vec3 v) { set_row4(m, 2, vec4{v.x, v.y, v.z, 0.0f}); }
void setw_m4v3(mat4 m, vec3 v) { set_row4(m, 3, vec4{v.x, v.y, v.z, 1.0f}); }

// ---- builders ---------------------------------------------------------------

void scale_m3(mat3 m, float x, float y, float z)
{
    zero(m, 9);
    m[0] = x;
    m[4] = y;
    m[8] = z;
}

void scale_m4(mat4 m, float x, float y, float z)
{
    // m[15] stays 1 whatever the scale, so w passes through unchanged.
    zero(m, 16);
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

void translation_m4(mat4 m, float x, float y, float z)
{
    zero(m, 16);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void extract_rotation_m4(mat3 m, const mat4 src, int normalize)
{
    // Takes the upper-left 3x3 and drops the translation and bottom row. Normalizing divides each
    // column by its own length, so (0, 2, 0) becomes (0, 1, 0); this removes scale per column but
    // does not make skewed columns perpendicular. A zero column turns into NaN.
    for (int j = 0; j < 3; ++j) {
        vec3 col{src[4 * j], src[4 * j + 1], src[4 * j + 2]};
        if (normalize)
            col = divided(col, length3(col.x, col.y, col.z));
        set_col3(m, j, col);
    }
}

void load_rotation_m2(mat2 m, float angle)
{
    const float s = sinf(angle);
    const float c = cosf(angle);
    // A positive angle turns x towards y: a quarter turn stores about {0, 1, -1, 0}, which sends
    // (1, 0) to (0, 1).
    m[0] = c;
    m[1] = s;
    m[2] = -s;
    m[3] = c;
}

void load_rotation_m3(mat3 m, vec3* axis, float angle) { rotation_block(m, 3, axis, angle); }

void load_rotation_m4(mat4 m, vec3* axis, float angle)
{
    // rotation_block writes nine of the sixteen entries and the lines below set the other seven,
    // so m may be uninitialised on entry.
    rotation_block(m, 4, axis, angle);
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void make_viewport_m4(mat4 m, int x, int y, unsigned int width, unsigned int height, int opengl)
{
    float l, r, b, t;
    if (opengl) {
        l = static_cast<float>(x);
        b = static_cast<float>(y);
        // The far edge is pulled in by 0.01 in double, then rounded once.
        r = static_cast<float>(static_cast<double>(l + static_cast<float>(width)) - 0.01);
        t = static_cast<float>(static_cast<double>(b + static_cast<float>(height)) - 0.01);
    } else {
        // The half-pixel shift puts pixel centres on whole coordinates: x = 0 and width = 800 give
        // l = -0.5 and r = 799.5. In the other branch the same input gives 0 and about 799.99.
        l = static_cast<float>(x) - 0.5f;
        b = static_cast<float>(y) - 0.5f;
        r = l + static_cast<float>(width);
        t = b + static_cast<float>(height);
    }
    zero(m, 16);
    // Scale is half the extent and m[12], m[13] hold the midpoint, so -1 maps to l or b and 1 to r
    // or t. With l = -0.5 and r = 799.5, x becomes 400 * x + 399.5. Depth passes through
    // unchanged.
    m[0] = (r - l) * 0.5f;
    m[5] = (t - b) * 0.5f;
    m[10] = 1.0f;
    m[12] = (l + r) * 0.5f;
    m[13] = (b + t) * 0.5f;
    m[15] = 1.0f;
}

void make_pers_m4(mat4 m, float n, float f)
{
    zero(m, 16);
    // Only the perspective step, without scaling to a unit cube. w becomes -z, and after the
    // divide the planes z = -n and z = -f keep their depth: for z = -n, (-(n + f) * n + n * f) / n
    // = -n.
    m[0] = n;
    m[5] = n;
    m[10] = n + f;
    m[11] = -1.0f;
    m[14] = n * f;
}

void make_perspective_proj_m4(mat4 m, float l, float r, float b, float t, float n, float f)
{
    zero(m, 16);
    // The bounds are measured on the near plane, and each pair must differ or the divisions break
    // down. m[8] and m[9] are zero for a frustum centred on the view axis.
    m[0] = (n + n) / (r - l);
    m[5] = (n + n) / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    // Depth -n maps to -1 and -f to 1 after dividing by w = -z. With n = 1 and f = 3, m[10] = -2
    // and m[14] = -3: z = -1 gives -1/1 and z = -3 gives 3/3.
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = (n * f * -2.0f) / (f - n);
}

void make_perspective_m4(mat4 m, float fov, float aspect, float n, float f)
{
    // fov is the full vertical angle in radians, and aspect is width over height. For a 90 degree
    // fov, n = 1 and aspect = 2, t is about 1 and the horizontal bounds are about -2 and 2.
    const float t = n * tanf(fov * 0.5f);
    const float b = -t;
    const float l = aspect * b;
    const float r = -l;
    make_perspective_proj_m4(m, l, r, b, t, n, f);
}

void make_orthographic_m4(mat4 m, float l, float r, float b, float t, float n, float f)
{
    zero(m, 16);
    // In x and y the box edges map to -1 and 1: l = 0 and r = 10 give scale 0.2 and offset -1, so
    // x = 10 lands on 1. The bottom row leaves w unchanged, so no perspective divide is needed.
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = 2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
}

void lookAt(mat4 m, vec3 eye, vec3 center, vec3 up)
{
    vec3 f{center.x - eye.x, center.y - eye.y, center.z - eye.z};
    // eye and center must differ, otherwise the length is 0 and the whole view basis becomes NaN.
    f = divided(f, length3(f.x, f.y, f.z));
    // up need not be unit length or perpendicular to f, but it must not be parallel to it, as the
    // cross product would then be zero. u needs no normalizing because s and f are already
    // perpendicular unit vectors.
    vec3 s = cross3(f, up);
    s = divided(s, length3(s.x, s.y, s.z));
    const vec3 u = cross3(s, f);

    // The basis vectors go in as rows, which inverts the camera's rotation, and the last column
    // moves eye to the origin. With eye (0,0,5), center at the origin and up (0,1,0), the third
    // row is (0,0,1,-5), so center lands at z = -5, in front of a camera looking down -z.
    set_row4(m, 0, vec4{s.x, s.y, s.z, -dot3(s, eye)});
    set_row4(m, 1, vec4{u.x, u.y, u.z, -dot3(u, eye)});
    set_row4(m, 2, vec4{-f.x, -f.y, -f.z, dot3(f, eye)});
    set_row4(m, 3, vec4{0.0f, 0.0f, 0.0f, 1.0f});
}

// ---- text forms -------------------------------------------------------------

int fprint_m2(FILE* f, const mat2 m, const char* append)
{
    // Arguments are picked across the columns so that each printed line is a matrix row. append
    // goes through %s, so percent signs in it are printed literally; it must be a string, possibly
    // empty. The result is fprintf's character count, negative on an output error.
    return std::fprintf(f, "[(%f, %f)\n (%f, %f)]%s", m[0], m[2], m[1], m[3], append);
}

int fprint_m3(FILE* f, const mat3 m, const char* append)
{
    return std::fprintf(f, "[(%f, %f, %f)\n (%f, %f, %f)\n (%f, %f, %f)]%s", m[0], m[3], m[6], m[1],
                        m[4], m[7], m[2], m[5], m[8], append);
}

int fprint_m4(FILE* f, const mat4 m, const char* append)
{
    // Unlike the smaller forms, the rows after the first have no leading space, which matters to
    // anything comparing or parsing the text.
    return std::fprintf(
        f, "[(%f, %f, %f, %f)\n(%f, %f, %f, %f)\n(%f, %f, %f, %f)\n(%f, %f, %f, %f)]%s", m[0], m[4],
        m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15],
        append);
}

int print_m2(const mat2 m, const char* append) { return fprint_m2(stdout, m, append); }
int print_m3(const mat3 m, const char* append) { return fprint_m3(stdout, m, append); }
int print_m4(const mat4 m, const char* append) { return fprint_m4(stdout, m, append); }

} // extern "C"
