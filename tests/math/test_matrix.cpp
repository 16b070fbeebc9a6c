/* test_matrix.cpp - matrix products, accessors, transform builders and text
 * forms. Expected values are worked out by hand from the column-major layout
 * (element (r, c) at c*N + r) unless a comment says otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>

#include "math/matrix.h"
#include "support/test_io.h"

namespace {

// Checks the matrix functions on flat float arrays, comparing exactly where the inputs let the
// expected floats be worked out by hand, and with a tolerance where sines, cosines or longer
// chains of rounding come in. A builder test typically fills its target with NaN through poison,
// calls the builder and passes the result to expect_matrix, so an entry left unwritten fails. The
// accessor tests start from iota instead, whose distinct values reveal which flat index was read
// or written. The tests share no mutable state, so they can run in any order.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fills a matrix with NaN so that a builder that skips an entry shows up.
template <std::size_t N> void poison(float (&m)[N])
{
    for (float& x : m)
        x = kNaN;
}

// Compares exactly: a leftover NaN fails because NaN equals nothing, while 0 and -0 count as
// equal, so the sign of a zero is not checked here. N is deduced from both arguments, so an
// expected list of the wrong length does not compile. The failures are non-fatal, and one run
// reports every wrong entry.
template <std::size_t N> void expect_matrix(const float (&actual)[N], const float (&expected)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "entry " << i;
}

// Gives entry i the value start + i. With start 0 an entry's value is its own flat index, which is
// what the getter tables rely on.
template <std::size_t N> void iota(float (&m)[N], float start)
{
    for (std::size_t i = 0; i < N; ++i)
        m[i] = start + static_cast<float>(i);
}

} // namespace

// ---- products ----------------------------------------------------------------

TEST(MatrixProducts, MatrixVectorReadsColumns)
{
    const mat2 m2 = {1, 2, 3, 4};
    // The columns are (1, 2) and (3, 4), so x = 1*5 + 3*6 = 23 and y = 2*5 + 4*6 = 34. Reading the
    // array as rows would give 17 and 39.
    const vec2 r2 = mult_m2_v2(m2, vec2{5, 6});
    EXPECT_EQ(r2.x, 23.0f);
    EXPECT_EQ(r2.y, 34.0f);

    const mat3 m3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Row 0 is entries 0, 3 and 6: 1*1 + 4*2 + 7*3 = 30. A transposed read would give 14.
    const vec3 r3 = mult_m3_v3(m3, vec3{1, 2, 3});
    EXPECT_EQ(r3.x, 30.0f);
    EXPECT_EQ(r3.y, 36.0f);
    EXPECT_EQ(r3.z, 42.0f);

    mat4 m4;
    iota(m4, 1);
    // Row 0 is 1, 5, 9, 13, so x = 1 + 10 + 27 + 52 = 90. The vector sums to 10 and the next row
    // is larger by 1 throughout, hence the steps of 10.
    const vec4 r4 = mult_m4_v4(m4, vec4{1, 2, 3, 4});
    EXPECT_EQ(r4.x, 90.0f);
    EXPECT_EQ(r4.y, 100.0f);
    EXPECT_EQ(r4.z, 110.0f);
    EXPECT_EQ(r4.w, 120.0f);
}

// With 1e8 (float spacing 8 there) a 1 is absorbed or kept depending on the
// order of the additions; a product sums its terms left to right, column by
// column, and only that order gives 1.
TEST(MatrixProducts, SumsRunInColumnOrder)
{
    const float big = 1e8f;
    // Row 0 is (1e8, -1e8, 1). The large terms must cancel before the 1 arrives; adding -1e8 + 1
    // first would lose it and give 0.
    const mat3 m3 = {big, 0, 0, -big, 0, 0, 1, 0, 0};
    EXPECT_EQ(mult_m3_v3(m3, vec3{1, 1, 1}).x, 1.0f);

    // Row 0 is (1e8, 1, -1e8, 1): the first 1 is absorbed, the big terms cancel and the last 1
    // survives. Summing in pairs, (0 + 1) + (2 + 3), would give 0, and exact arithmetic would give
    // 2.
    const mat4 m4 = {big, 0, 0, 0, 1, 0, 0, 0, -big, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(mult_m4_v4(m4, vec4{1, 1, 1, 1}).x, 1.0f);

    mat4 ones;
    for (float& x : ones)
        x = 1.0f;
    mat4 c;
    // With ones on the right, a result column repeats the matrix-vector sum above. Checking row 0
    // of the first and last columns shows that the matrix product keeps the same order of
    // additions.
    mult_m4_m4(c, m4, ones);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[12], 1.0f);
}

// Non-commuting operands, so a swapped product is caught.
TEST(MatrixProducts, MatrixMatrixIsLeftTimesRight)
{
    const mat2 a2 = {1, 2, 3, 4};
    const mat2 b2 = {5, 6, 7, 8};
    mat2 c2;
    poison(c2);
    // A result column is a2 times the matching column of b2: (1*5 + 3*6, 2*5 + 4*6) = (23, 34),
    // then (31, 46). The swapped product would start with 5*1 + 7*2 = 19.
    mult_m2_m2(c2, a2, b2);
    expect_matrix(c2, {23, 34, 31, 46});

    // Right-multiplying by a permutation swaps columns 1 and 2 of a.
    const mat3 a3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The permutation is symmetric, so its own layout cannot matter; only the side it is applied
    // from does. On the left it would swap rows and give 1, 3, 2 as the first column.
    const mat3 swap12 = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    mat3 c3;
    poison(c3);
    mult_m3_m3(c3, a3, swap12);
    expect_matrix(c3, {1, 2, 3, 7, 8, 9, 4, 5, 6});

    // Translate after scaling: the translation is not scaled.
    mat4 t, s, c4;
    translation_m4(t, 1, 2, 3);
    scale_m4(s, 2, 3, 4);
    poison(c4);
    mult_m4_m4(c4, t, s);
    expect_matrix(c4, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    // In the other order the translation column is scaled as well: (1*2, 2*3, 3*4) = (2, 6, 12).
    mult_m4_m4(c4, s, t);
    expect_matrix(c4, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});
}

// ---- accessors ---------------------------------------------------------------

TEST(MatrixAccessors, GettersReadRowsAndColumns)
{
    mat2 m2;
    iota(m2, 0);
    // The x and y getters return rows, whose entries lie N apart in the array, while the c1 and c2
    // getters return adjacent entries. Row 0 of a mat2 is therefore entries 0 and 2.
    EXPECT_EQ(x_m2(m2).x, 0.0f);
    EXPECT_EQ(x_m2(m2).y, 2.0f);
    EXPECT_EQ(y_m2(m2).x, 1.0f);
    EXPECT_EQ(y_m2(m2).y, 3.0f);
    EXPECT_EQ(c1_m2(m2).y, 1.0f);
    EXPECT_EQ(c2_m2(m2).x, 2.0f);

    mat3 m3;
    iota(m3, 0);
    // Pairs a getter with the flat indices it must read. The pointer type has to match the
    // getters' signature exactly, so a changed parameter or return type stops the table from
    // compiling.
    struct Get3 {
        vec3 (*get)(const float*);
        float x, y, z;
    };
    const Get3 gets3[] = {
        {x_m3, 0, 3, 6},  {y_m3, 1, 4, 7},  {z_m3, 2, 5, 8},
        {c1_m3, 0, 1, 2}, {c2_m3, 3, 4, 5}, {c3_m3, 6, 7, 8},
    };
    for (std::size_t i = 0; i < std::size(gets3); ++i) {
        const vec3 v = gets3[i].get(m3);
        EXPECT_EQ(v.x, gets3[i].x) << "getter " << i;
        EXPECT_EQ(v.y, gets3[i].y) << "getter " << i;
        EXPECT_EQ(v.z, gets3[i].z) << "getter " << i;
    }

    mat4 m4;
    iota(m4, 0);
    struct Get4 {
        vec4 (*get)(const float*);
        float x, y, z, w;
    };
    const Get4 gets4[] = {
        {x_m4, 0, 4, 8, 12}, {y_m4, 1, 5, 9, 13}, {z_m4, 2, 6, 10, 14},  {w_m4, 3, 7, 11, 15},
        {c1_m4, 0, 1, 2, 3}, {c2_m4, 4, 5, 6, 7}, {c3_m4, 8, 9, 10, 11}, {c4_m4, 12, 13, 14, 15},
    };
    for (std::size_t i = 0; i < std::size(gets4); ++i) {
        // The matrix decays to const float*, so the getter sees no length; the table must pair
        // mat4 getters with a 16-entry array.
        const vec4 v = gets4[i].get(m4);
        EXPECT_EQ(v.x, gets4[i].x) << "getter " << i;
        EXPECT_EQ(v.y, gets4[i].y) << "getter " << i;
        EXPECT_EQ(v.z, gets4[i].z) << "getter " << i;
        EXPECT_EQ(v.w, gets4[i].w) << "getter " << i;
    }
}

// Each setter starts from a matrix of distinct values and must change exactly
// the four (three, two) entries listed and nothing else.
TEST(MatrixAccessors, SettersWriteOnlyTheirRowOrColumn)
{
    struct Set2 {
        void (*set)(float*, vec2);
        // Flat indices in the order of the vector's components, so a setter that writes the right
        // entries in the wrong order fails too.
        int idx[2];
    };
    const Set2 sets2[] = {
        {setx_m2, {0, 2}}, {sety_m2, {1, 3}}, {setc1_m2, {0, 1}}, {setc2_m2, {2, 3}}};
    for (const Set2& s : sets2) {
        mat2 m, want;
        // Starting at 10 keeps the old values apart from the negative ones written below, so an
        // entry that was skipped or hit by mistake cannot match by chance.
        iota(m, 10);
        iota(want, 10);
        s.set(m, vec2{-1, -2});
        want[s.idx[0]] = -1;
        want[s.idx[1]] = -2;
        expect_matrix(m, want);
    }

    struct Set3 {
        void (*set)(float*, vec3);
        int idx[3];
    };
    const Set3 sets3[] = {
        {setx_m3, {0, 3, 6}},  {sety_m3, {1, 4, 7}},  {setz_m3, {2, 5, 8}},
        {setc1_m3, {0, 1, 2}}, {setc2_m3, {3, 4, 5}}, {setc3_m3, {6, 7, 8}},
    };
    for (const Set3& s : sets3) {
        mat3 m, want;
        iota(m, 10);
        iota(want, 10);
        s.set(m, vec3{-1, -2, -3});
        // Produces -1, -2, -3, the components passed to the setter, and puts them at the listed
        // indices of the expected matrix.
        for (int k = 0; k < 3; ++k)
            want[s.idx[k]] = static_cast<float>(-1 - k);
        expect_matrix(m, want);
    }

    struct Set4 {
        void (*set)(float*, vec4);
        int idx[4];
    };
    const Set4 sets4[] = {
        {setc1_m4v4, {0, 1, 2, 3}},     {setc2_m4v4, {4, 5, 6, 7}},  {setc3_m4v4, {8, 9, 10, 11}},
        {setc4_m4v4, {12, 13, 14, 15}}, {setx_m4v4, {0, 4, 8, 12}},  {sety_m4v4, {1, 5, 9, 13}},
        {setz_m4v4, {2, 6, 10, 14}},    {setw_m4v4, {3, 7, 11, 15}},
    };
    for (const Set4& s : sets4) {
        mat4 m, want;
        iota(m, 10);
        iota(want, 10);
        s.set(m, vec4{-1, -2, -3, -4});
        for (int k = 0; k < 4; ++k)
            want[s.idx[k]] = static_cast<float>(-1 - k);
        expect_matrix(m, want);
    }

    // The vec3 forms complete the fourth entry: 1 for column 4 and row w.
    struct Set43 {
        void (*set)(float*, vec3);
        int idx[4];
        // Value the setter must store at idx[3], for which the vec3 argument has no component.
        float fourth;
    };
    const Set43 sets43[] = {
        {setc1_m4v3, {0, 1, 2, 3}, 0},   {setc2_m4v3, {4, 5, 6, 7}, 0},
        {setc3_m4v3, {8, 9, 10, 11}, 0}, {setc4_m4v3, {12, 13, 14, 15}, 1},
        {setx_m4v3, {0, 4, 8, 12}, 0},   {sety_m4v3, {1, 5, 9, 13}, 0},
        {setz_m4v3, {2, 6, 10, 14}, 0},  {setw_m4v3, {3, 7, 11, 15}, 1},
    };
    for (const Set43& s : sets43) {
        mat4 m, want;
        iota(m, 10);
        iota(want, 10);
        s.set(m, vec3{-1, -2, -3});
        for (int k = 0; k < 3; ++k)
            want[s.idx[k]] = static_cast<float>(-1 - k);
        // The old values run from 10 to 25, so a fourth entry left alone cannot pass for 0 or 1.
        // With setc4_m4v3, entry 15 must go from 25 to 1.
        want[s.idx[3]] = s.fourth;
        expect_matrix(m, want);
    }
}

// ---- scale, translation, rotation extraction --------------------------------

TEST(MatrixBuilders, ScaleAndTranslationWriteEveryEntry)
{
    mat3 s3;
    poison(s3);
    scale_m3(s3, 2, 3, 4);
    expect_matrix(s3, {2, 0, 0, 0, 3, 0, 0, 0, 4});

    mat4 s4;
    poison(s4);
    scale_m4(s4, 2, 3, 4);
    expect_matrix(s4, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});

    mat4 t;
    poison(t);
    translation_m4(t, 1, 2, 3);
    expect_matrix(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // With w = 1 the product picks up column 4, so the origin lands on the translation itself. A
    // translation stored in row w would leave x, y and z at 0.
    const vec4 p = mult_m4_v4(t, vec4{0, 0, 0, 1});
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(p.w, 1.0f);
}

TEST(MatrixBuilders, ExtractRotationTakesUpperBlockAndStripsScale)
{
    mat4 s;
    scale_m4(s, 2, 3, 4);
    mat3 r;
    poison(r);
    // A zero last argument copies the upper 3x3 block with its scale still in it.
    extract_rotation_m4(r, s, 0);
    expect_matrix(r, {2, 0, 0, 0, 3, 0, 0, 0, 4});
    // A nonzero last argument divides each column by its own length, here 2, 3 and 4, which leaves
    // the identity.
    extract_rotation_m4(r, s, 1);
    expect_matrix(r, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    // Row w and the translation column must not take part in the lengths.
    const mat4 src = {3, 0, 4, 9, 0, 0, -2, 9, 1, 1, 1, 9, 5, 5, 5, 1};
    // Column 0 is (3, 0, 4) with length 5, giving 3/5 and 4/5. Had the 9 in row w been counted,
    // the length would be the square root of 106.
    extract_rotation_m4(r, src, 1);
    // Column 2 is (1, 1, 1), whose length is the square root of 3. The exact comparison holds only
    // if the root and the division are both done in float, as here.
    const float third = 1.0f / std::sqrt(3.0f);
    expect_matrix(r, {3.0f / 5.0f, 0, 4.0f / 5.0f, 0, 0, -1, third, third, third});

    const mat4 flat = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column 1 has length 0, so its entries become 0/0 = NaN. The columns are normalised
    // independently, so the other two stay valid; a caller asking for normalisation must not pass
    // a collapsed axis.
    extract_rotation_m4(r, flat, 1);
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_TRUE(std::isnan(r[3]) && std::isnan(r[4]) && std::isnan(r[5]));
    EXPECT_EQ(r[8], 1.0f);
}

// ---- rotations -----------------------------------------------------------------

TEST(MatrixRotation, TwoDimensionalIsCounterClockwise)
{
    mat2 m;
    // pi/2 is not exact in float, so the cosine comes out tiny rather than 0 and the checks need a
    // tolerance.
    load_rotation_m2(m, std::numbers::pi_v<float> / 2);
    const vec2 a = mult_m2_v2(m, vec2{1, 0});
    EXPECT_NEAR(a.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.y, 1.0f, 1e-6f);
    // The second column is (-sin, cos), so (0, 1) goes to (-1, 0). A clockwise matrix would flip
    // this sign and the one checked above.
    const vec2 b = mult_m2_v2(m, vec2{0, 1});
    EXPECT_NEAR(b.x, -1.0f, 1e-6f);
    EXPECT_NEAR(b.y, 0.0f, 1e-6f);
}

// Quarter turns about each coordinate axis pin both the orientation and the
// layout (a transposed block turns the wrong way).
TEST(MatrixRotation, QuarterTurnsAboutCoordinateAxes)
{
    struct Case {
        // The axes have lengths 2, 3, 0.5 and 1, so the loaders have to normalise for the results
        // to be rotations. The last one points along -z and reverses the turn.
        vec3 axis;
        vec3 from;
        vec3 to;
    };
    const Case cases[] = {
        {{0, 0, 2}, {1, 0, 0}, {0, 1, 0}},
        {{3, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0.5f, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    for (const Case& c : cases) {
        // The loader writes the normalised axis back through the pointer, so each call gets its
        // own copy; otherwise the mat3 loader would be handed an axis that is already of unit
        // length.
        vec3 axis4 = c.axis;
        mat4 m4;
        poison(m4);
        load_rotation_m4(m4, &axis4, quarter);
        const vec4 r = mult_m4_v4(m4, vec4{c.from.x, c.from.y, c.from.z, 0});
        EXPECT_NEAR(r.x, c.to.x, 1e-6f);
        EXPECT_NEAR(r.y, c.to.y, 1e-6f);
        EXPECT_NEAR(r.z, c.to.z, 1e-6f);
        // Exact, because the input w is 0 and the bottom row of a rotation is (0, 0, 0, 1).
        EXPECT_EQ(r.w, 0.0f);

        vec3 axis3 = c.axis;
        mat3 m3;
        poison(m3);
        load_rotation_m3(m3, &axis3, quarter);
        const vec3 r3 = mult_m3_v3(m3, c.from);
        EXPECT_NEAR(r3.x, c.to.x, 1e-6f);
        EXPECT_NEAR(r3.y, c.to.y, 1e-6f);
        EXPECT_NEAR(r3.z, c.to.z, 1e-6f);
    }

    vec3 axis = {0, 0, 2};
    mat4 m;
    // Checks the write-back itself: (0, 0, 2) must return as (0, 0, 1) in the caller's variable.
    load_rotation_m4(m, &axis, quarter);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 1.0f);
}

TEST(MatrixRotation, GeneralAxisIsProperRotationAndFixesAxis)
{
    vec3 axis3 = {1, 2, 3};
    vec3 axis4 = axis3;
    mat3 m3;
    mat4 m4;
    poison(m4);
    load_rotation_m3(m3, &axis3, 1.0f);
    load_rotation_m4(m4, &axis4, 1.0f);

    // 1 + 4 + 9 = 14. The components are compared exactly with a division by this float length;
    // multiplying by a rounded reciprocal could differ in the last bit.
    const float len = std::sqrt(14.0f);
    EXPECT_EQ(axis3.x, 1.0f / len);
    EXPECT_EQ(axis3.y, 2.0f / len);
    EXPECT_EQ(axis3.z, 3.0f / len);

    // Both orders share the same 3x3 block; the mat4 border is (0, 0, 0, 1).
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(m4[c * 4 + r], m3[c * 3 + r]) << "row " << r << " col " << c;
    // Entries 3, 7 and 11 are row w under the block, and 12 to 14 are the translation column.
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(m4[i], 0.0f) << "entry " << i;
    EXPECT_EQ(m4[15], 1.0f);

    // A rotation leaves its own axis in place. axis3 already has unit length here, because the
    // loader above overwrote it.
    const vec3 fixed = mult_m3_v3(m3, axis3);
    EXPECT_NEAR(fixed.x, axis3.x, 1e-6f);
    EXPECT_NEAR(fixed.y, axis3.y, 1e-6f);
    EXPECT_NEAR(fixed.z, axis3.z, 1e-6f);

    // Orthonormal columns, and the rotation angle shows in the trace.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Dot product of columns i and j. Working in double keeps the check's own rounding out
            // of the 1e-6 tolerance.
            const double d = double(m3[i * 3]) * m3[j * 3] + double(m3[i * 3 + 1]) * m3[j * 3 + 1] +
                             double(m3[i * 3 + 2]) * m3[j * 3 + 2];
            EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
        }
    }
    // The trace of a rotation by angle t is 1 + 2*cos(t) about any axis; for 1 radian that is
    // about 2.0806. It pins the angle, which orthonormal columns alone do not.
    EXPECT_NEAR(m3[0] + m3[4] + m3[8], 1.0 + 2.0 * std::cos(1.0), 1e-6);
}

TEST(MatrixRotation, ZeroAxisGivesNaN)
{
    // Normalising a zero axis divides 0 by 0. There is no fallback to the identity: the NaN goes
    // into both the caller's axis and the matrix, so callers must rule out a zero axis first.
    vec3 axis = {0, 0, 0};
    mat3 m;
    load_rotation_m3(m, &axis, 1.0f);
    EXPECT_TRUE(std::isnan(axis.x) && std::isnan(axis.y) && std::isnan(axis.z));
    EXPECT_TRUE(std::isnan(m[0]));
}

// ---- viewport ------------------------------------------------------------------

struct ViewportCase {
    // The origin is signed and may be negative; the size is unsigned, so widths above INT_MAX can
    // be passed.
    int x, y;
    unsigned w, h;
    // Nonzero selects the bounds described in the test below. With 0 the range is [x - 0.5, x + w
    // - 0.5]: for x = 10 and w = 100 the scale is 50 and the offset 10 + 50 - 0.5 = 59.5.
    int opengl;
    float sx, tx, sy, ty; // m[0], m[12], m[5], m[13]
};

TEST(MatrixViewport, ScaleAndOffsetPerConvention)
{
    // GL bounds: [x, x + w - 0.01] with the 0.01 taken off in double, so
    // 640 - 0.01 rounds to 639.989990234375 before halving.
    const ViewportCase cases[] = {
        {0, 0, 640, 480, 1, 319.9949951171875f, 319.9949951171875f, 239.9949951171875f,
         239.9949951171875f},
        {0, 0, 640, 480, 0, 320, 319.5f, 240, 239.5f},
        {10, 20, 100, 50, 0, 50, 59.5f, 25, 44.5f},
        {-5, -7, 4, 2, 0, 2, -3.5f, 1, -6.5f},
        // Width above INT_MAX: converted as unsigned. -0.5 + 3e9 rounds to
        // 3e9 in float.
        {0, 0, 3000000000u, 2, 0, 1.5e9f, 1.5e9f, 1, 0.5f},
    };
    for (const ViewportCase& c : cases) {
        mat4 m;
        poison(m);
        make_viewport_m4(m, c.x, c.y, c.w, c.h, c.opengl);
        // In column order: scales on the diagonal, offsets in entries 12 and 13, and z passed
        // through unchanged.
        const float want[16] = {c.sx, 0, 0, 0, 0, c.sy, 0, 0, 0, 0, 1, 0, c.tx, c.ty, 0, 1};
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " " << c.w << "x" << c.h << " gl=" << c.opengl);
        expect_matrix(m, want);
    }
}

TEST(MatrixViewport, GlBoundsWithOffsetRoundOnce)
{
    // r = float(double(10.0f + 100.0f) - 0.01), l = 10.
    const float r = static_cast<float>(110.0 - 0.01);
    mat4 m;
    make_viewport_m4(m, 10, 20, 100, 50, 1);
    EXPECT_EQ(m[0], (r - 10.0f) * 0.5f);
    EXPECT_EQ(m[12], (10.0f + r) * 0.5f);

    // Corners of normalized device space land on the bounds.
    const vec4 lo = mult_m4_v4(m, vec4{-1, -1, 0.25f, 1});
    // At -1 the scale term takes the offset back to the lower bound: (10 + r)/2 - (r - 10)/2 = 10.
    EXPECT_NEAR(lo.x, 10.0f, 1e-4f);
    EXPECT_NEAR(lo.y, 20.0f, 1e-4f);
    EXPECT_EQ(lo.z, 0.25f);
    const vec4 hi = mult_m4_v4(m, vec4{1, 1, 0, 1});
    EXPECT_NEAR(hi.x, 109.99f, 1e-4f);
    EXPECT_NEAR(hi.y, 69.99f, 1e-4f);
}

// ---- projections ---------------------------------------------------------------

TEST(MatrixProjection, PerspectivePart)
{
    mat4 m;
    poison(m);
    // The arguments 2 and 5 give 2 on the x and y diagonal, 2 + 5 = 7 and 2*5 = 10. After the
    // divide by w = -z, depths at both planes are kept: z = -2 gives (-14 + 10)/2 = -2, and z = -5
    // gives (-35 + 10)/5 = -5.
    make_pers_m4(m, 2, 5);
    expect_matrix(m, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 7, -1, 0, 0, 10, 0});
}

TEST(MatrixProjection, FrustumEntries)
{
    mat4 m;
    poison(m);
    // With near 1 and far 3, entry 10 is -(3 + 1)/(3 - 1) = -2 and entry 14 is -2*3*1/(3 - 1) =
    // -3. The -1 in entry 11 makes w equal to -z.
    make_perspective_proj_m4(m, -1, 1, -1, 1, 1, 3);
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});

    // Off-centre: column 2 picks up (r + l)/(r - l) and (t + b)/(t - b).
    make_perspective_proj_m4(m, 0, 2, 1, 3, 1, 2);
    // (2 + 0)/2 = 1 and (3 + 1)/2 = 2 fill column 2. The depth terms are -(2 + 1)/1 = -3 and
    // -2*2*1/1 = -4.
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 1, 2, -3, -1, 0, 0, -4, 0});
}

TEST(MatrixProjection, FrustumMapsNearAndFarCorners)
{
    const float l = -2, r = 3, b = -1, t = 4, n = 0.5f, f = 10;
    mat4 m;
    make_perspective_proj_m4(m, l, r, b, t, n, f);
    // The camera looks down -z, so the near plane lies at z = -n although n is passed as a
    // positive number. The result reaches the [-1, 1] cube only after the division by w.
    const vec4 near_hi = mult_m4_v4(m, vec4{r, t, -n, 1});
    EXPECT_NEAR(near_hi.x / near_hi.w, 1.0f, 1e-6f);
    EXPECT_NEAR(near_hi.y / near_hi.w, 1.0f, 1e-6f);
    EXPECT_NEAR(near_hi.z / near_hi.w, -1.0f, 1e-6f);
    const float k = f / n; // the far plane's corner lies on the same ray
    // k is 20, so the corner is (-40, -20, -10). The larger numbers carry more rounding, hence the
    // wider tolerance.
    const vec4 far_lo = mult_m4_v4(m, vec4{l * k, b * k, -f, 1});
    EXPECT_NEAR(far_lo.x / far_lo.w, -1.0f, 1e-5f);
    EXPECT_NEAR(far_lo.y / far_lo.w, -1.0f, 1e-5f);
    EXPECT_NEAR(far_lo.z / far_lo.w, 1.0f, 1e-5f);
}

TEST(MatrixProjection, SymmetricPerspective)
{
    mat4 m;
    poison(m);
    make_perspective_m4(m, std::numbers::pi_v<float> / 2, 2.0f, 1, 3);
    // tan(45 degrees) = 1: the half-width at the near plane is 2, the
    // half-height 1.
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[5], 1.0f);
    // Entries 0 and 5 are copied from the result because they were checked above with a tolerance;
    // the tangent may be off in the last bits. The other fourteen are still compared exactly.
    const float want_rest[16] = {m[0], 0, 0, 0, 0, m[5], 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    expect_matrix(m, want_rest);
}

TEST(MatrixProjection, OrthographicKeepsZDirection)
{
    mat4 m;
    poison(m);
    make_orthographic_m4(m, -1, 1, -1, 1, 1, 3);
    // Entry 10 is 2/(3 - 1) = 1 and entry 14 is -(3 + 1)/(3 - 1) = -2. Entry 10 is positive, so z
    // is not negated: depths from +1 to +3 map to -1 to 1, unlike the frustum, which expects
    // negative z.
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.0f, -0.0f, -2, 1});
    EXPECT_EQ(mult_m4_v4(m, vec4{0, 0, 1, 1}).z, -1.0f);
    EXPECT_EQ(mult_m4_v4(m, vec4{0, 0, 3, 1}).z, 1.0f);

    make_orthographic_m4(m, 0, 4, -2, 6, 1, 3);
    // 2/4 = 0.5 and 2/8 = 0.25 are the scales; the offsets are -(4 + 0)/4 = -1 and -(6 - 2)/8 =
    // -0.5.
    expect_matrix(m, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, -1, -0.5f, -2, 1});
}

// ---- view matrix ---------------------------------------------------------------

TEST(MatrixLookAt, StandardViewAndTranslation)
{
    mat4 m;
    poison(m);
    lookAt(m, vec3{0, 0, 5}, vec3{0, 0, 0}, vec3{0, 1, 0});
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1});

    lookAt(m, vec3{1, 2, 3}, vec3{1, 2, 0}, vec3{0, 1, 0});
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1});
    // Whatever the orientation, a view matrix must send the eye to the origin, which ties the
    // translation column to the rotation.
    const vec4 eye = mult_m4_v4(m, vec4{1, 2, 3, 1});
    EXPECT_EQ(eye.x, 0.0f);
    EXPECT_EQ(eye.y, 0.0f);
    EXPECT_EQ(eye.z, 0.0f);
}

// Looking along +x with an up vector that is not unit length: the side
// vector is world +z and the view direction becomes -z.
TEST(MatrixLookAt, SideViewWithLongUp)
{
    mat4 m;
    poison(m);
    lookAt(m, vec3{0, 0, 0}, vec3{4, 0, 0}, vec3{0, 2, 0});
    // The rows are side (0, 0, 1), up (0, 1, 0) and the negated view direction (-1, 0, 0). Without
    // normalisation, the up vector of length 2 would leave a 2 in the side or up row.
    expect_matrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
}

TEST(MatrixLookAt, EyeAtCenterGivesNaN)
{
    mat4 m;
    // The view direction is the zero vector, and normalising it gives NaN that reaches the
    // rotation and the translation. Callers must keep the eye and the centre apart.
    lookAt(m, vec3{1, 1, 1}, vec3{1, 1, 1}, vec3{0, 1, 0});
    EXPECT_TRUE(std::isnan(m[0]));
    EXPECT_TRUE(std::isnan(m[14]));
}

// ---- text forms ----------------------------------------------------------------

TEST(MatrixText, WritesRowByRow)
{
    const mat2 m2 = {1, 2, 3, 4};
    int n = 0;
    // The callback's return value is taken out through n, since capture_stream itself returns the
    // text. The count includes the suffix: 45 characters here with the exclamation mark.
    std::string s = capture_stream([&](FILE* f) { n = fprint_m2(f, m2, "!"); });
    EXPECT_EQ(s, "[(1.000000, 3.000000)\n (2.000000, 4.000000)]!");
    EXPECT_EQ(n, static_cast<int>(s.size()));

    const mat3 m3 = {1, 2, 3, 4, 5, 6, 7, 8, -9.5f};
    s = capture_stream([&](FILE* f) { n = fprint_m3(f, m3, ""); });
    EXPECT_EQ(s, "[(1.000000, 4.000000, 7.000000)\n"
                 " (2.000000, 5.000000, 8.000000)\n"
                 " (3.000000, 6.000000, -9.500000)]");
    EXPECT_EQ(n, static_cast<int>(s.size()));

    mat4 m4;
    iota(m4, 0);
    // The 4x4 form starts its later rows without the leading space that the 2x2 and 3x3 forms
    // write, so the three layouts are not interchangeable.
    s = capture_stream([&](FILE* f) { n = fprint_m4(f, m4, "\n"); });
    EXPECT_EQ(s, "[(0.000000, 4.000000, 8.000000, 12.000000)\n"
                 "(1.000000, 5.000000, 9.000000, 13.000000)\n"
                 "(2.000000, 6.000000, 10.000000, 14.000000)\n"
                 "(3.000000, 7.000000, 11.000000, 15.000000)]\n");
    EXPECT_EQ(n, static_cast<int>(s.size()));
}

TEST(MatrixText, PrintGoesToStdout)
{
    const mat2 identity = {1, 0, 0, 1};
    EXPECT_EQ(capture_stdout([&] { print_m2(identity, "\n"); }),
              "[(1.000000, 0.000000)\n (0.000000, 1.000000)]\n");

    mat3 s3;
    scale_m3(s3, 2, 3, 4);
    EXPECT_EQ(capture_stdout([&] { print_m3(s3, "|"); }),
              "[(2.000000, 0.000000, 0.000000)\n (0.000000, 3.000000, 0.000000)\n (0.000000, "
              "0.000000, 4.000000)]|");

    mat4 t;
    // Printing by rows puts the translation at the end of the first three lines, although it is
    // contiguous in memory.
    translation_m4(t, 1, 2, 3);
    EXPECT_EQ(
        capture_stdout([&] { print_m4(t, ""); }),
        "[(1.000000, 0.000000, 0.000000, 1.000000)\n(0.000000, 1.000000, 0.000000, 2.000000)\n"
        "(0.000000, 0.000000, 1.000000, 3.000000)\n(0.000000, 0.000000, 0.000000, 1.000000)]");
}
