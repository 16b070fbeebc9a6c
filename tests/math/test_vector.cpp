/* Vector, colour, line and segment functions: values worked out by hand or
 * from the formulas in float, signed zeros and NaN rules included. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "lumivex.h"
#include "support/test_io.h"

namespace {

// Exercises the vector, colour, line, segment, random and text functions through small hand-worked
// inputs, mostly with exact comparison. Where the sign of a zero matters, results go through
// same_bits, because == treats 0 and -0 as equal. The text tests pass a callback to a capture or
// read helper, which supplies the FILE* or collects standard output. Tables of cases are walked by
// a loop that prints the input on failure where the value alone would not identify it.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Vector, ArithmeticFollowsComponentFormulas)
{
    vec3 a = make_v3(1, 2, 3), b = make_v3(4, -5, 0.5f);
    vec3 r = add_v3s(a, b);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.z, 3.5f);
    r = sub_v3s(a, b);
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.z, 2.5f);
    r = mult_v3s(a, b);
    EXPECT_EQ(r.y, -10);
    r = div_v3s(a, b);
    EXPECT_EQ(r.z, 6);
    // 1*4 + 2*(-5) + 3*0.5 = -4.5, exact in float.
    EXPECT_EQ(dot_v3s(a, b), 4 - 10 + 1.5f);
    vec4 s = scale_v4(make_v4(1, -2, 3, 0), 2);
    EXPECT_EQ(s.y, -4);
    // Works on the scaled vector from above: w was 0*2 = 0 and becomes 1, so the scalar is added
    // to w as well.
    s = add_v4(s, 1);
    EXPECT_EQ(s.w, 1);
    EXPECT_EQ(len_v2(make_v2(3, 4)), 5);
    EXPECT_EQ(len_v4(make_v4(1, 1, 1, 1)), 2);

    // x cross y gives +z, which fixes the right-handed sign; swapped operands would give -1.
    vec3 c = cross_v3s(make_v3(1, 0, 0), make_v3(0, 1, 0));
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.z, 1);
    EXPECT_EQ(cross_v2s(make_v2(2, 3), make_v2(5, 7)), 2 * 7 - 3 * 5);
}

TEST(Vector, DotSumsInComponentOrder)
{
    /* (1e8 + 1) - 1e8 in float is 0, while a sum from the other end gives 1. */
    vec3 a = make_v3(1e8f, 1, -1e8f), one = make_v3(1, 1, 1);
    // The expectation is written as the same float expression, left to right, and the next line
    // pins its value to 0.
    EXPECT_EQ(dot_v3s(a, one), (1e8f + 1.0f) + -1e8f);
    EXPECT_EQ(dot_v3s(a, one), 0.0f);
    /* The first product seeds the sum, so its sign of zero survives. */
    EXPECT_TRUE(same_bits(dot_v2s(make_v2(-0.0f, 0), make_v2(1, 0)), 0.0f));
    // -0 + -0 stays -0, but a sum started from a literal 0 would give +0. EXPECT_EQ could not tell
    // them apart.
    EXPECT_TRUE(same_bits(dot_v2s(make_v2(-0.0f, -0.0f), make_v2(1, 1)), -0.0f));
}

TEST(Vector, NegationAndNormalisation)
{
    vec2 n = neg_v2(make_v2(0, 1));
    // Negation must flip the sign bit; computing 0 - x would give +0 here.
    EXPECT_TRUE(same_bits(n.x, -0.0f));
    EXPECT_EQ(n.y, -1);

    vec3 u = norm_v3(make_v3(0, 3, 4));
    EXPECT_EQ(u.y, 3.0f / 5.0f);
    EXPECT_EQ(u.z, 4.0f / 5.0f);

    vec3 z = make_v3(0, 0, 0);
    // No guard for zero length: 0/0 leaves NaN in every component of the caller's vector.
    normalize_v3(&z);
    EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y) && std::isnan(z.z));

    vec4 v = make_v4(2, 0, 0, 0);
    normalize_v4(&v);
    EXPECT_EQ(v.x, 1);
}

TEST(Vector, EqualityRules)
{
    // The first row shows 0 equal to -0 and the second NaN unequal to itself. In the third, the
    // values are one float step apart, so the plain equality has no tolerance.
    struct Case {
        vec2 a, b;
        int equal;
    } cases[] = {
        {{0, 1}, {-0.0f, 1}, 1},
        {{NAN, 1}, {NAN, 1}, 0},
        {{1, 2}, {1, 2.0000002f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equal_v2s(c.a, c.b), c.equal) << c.a.x << "," << c.a.y;

    EXPECT_EQ(equal_epsilon_v2s(make_v2(0, 0), make_v2(0.5f, 0), 0.5f), 0); /* strict */
    EXPECT_EQ(equal_epsilon_v2s(make_v2(0, 0), make_v2(0.5f, 0), 0.5001f), 1);
    // A comparison with NaN is false, so even a huge epsilon does not make the vectors equal.
    EXPECT_EQ(equal_epsilon_v3s(make_v3(0, NAN, 0), make_v3(0, 0, 0), 1e9f), 0);
    EXPECT_EQ(equal_v4s(make_v4(1, 2, 3, 4), make_v4(1, 2, 3, 4)), 1);
    EXPECT_EQ(equal_epsilon_v4s(make_v4(1, 2, 3, 4), make_v4(1, 2, 3, 5), 0.5f), 0);
}

TEST(Vector, Angles)
{
    EXPECT_FLOAT_EQ(angle_v3s(make_v3(1, 0, 0), make_v3(0, 1, 0)), (float)M_PI / 2);
    /* angle_v3s assumes unit vectors: acosf(4) is NaN. */
    EXPECT_TRUE(std::isnan(angle_v3s(make_v3(2, 0, 0), make_v3(2, 0, 0))));
    // The 2D form does not need unit vectors: inputs of length 2 still give 0, where the 3D form
    // gives NaN.
    EXPECT_EQ(angle_v2s(make_v2(2, 0), make_v2(2, 0)), 0);
}

TEST(Vector, IntegerBooleanAndConversions)
{
    // The constructor turns any nonzero value into 1, negative ones included.
    bvec3 b = make_bv3(5, 0, -1);
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.z, 1);
    bvec4 b4 = make_bv4(0, 0, 7, 0);
    EXPECT_EQ(b4.z, 1);
    uvec3 u = make_uv3(0xffffffffu, 1, 2);
    EXPECT_EQ(u.x, 0xffffffffu);
    ivec4 i = make_iv4(-1, 2, -3, 4);
    EXPECT_EQ(i.z, -3);

    vec4 h = make_v4(2, 4, 6, 2);
    vec3 h3 = v4_to_v3h(h);
    // The h forms divide by w: (2, 4, 6) / 2 = (1, 2, 3). The plain form checked further down
    // drops w without dividing.
    EXPECT_EQ(h3.x, 1);
    EXPECT_EQ(h3.z, 3);
    // w = 0 is not guarded, and 1/0 gives infinity.
    vec2 h2 = v4_to_v2h(make_v4(1, 1, 1, 0));
    EXPECT_TRUE(std::isinf(h2.x));
    EXPECT_EQ(v4_to_v3(h).z, 6);
    EXPECT_EQ(v3_to_v2(make_v3(7, 8, 9)).y, 8);
}

/* Components are clamped to [0, 1] before the truncating scale; NaN gives 0. Every value
 * in range converts as plain truncation would. */
TEST(Color, ConversionClampsOutOfRangeAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int out;
    } cases[] = {
        {1.5f, 255},   {1.0000001f, 255}, {256.0f, 255}, {1e30f, 255}, {inf, 255}, {-0.5f, 0},
        {-1e30f, 0},   {-inf, 0},         {nan, 0},      {-nan, 0},    {-0.0f, 0}, {0.0f, 0},
        {0.999f, 254}, {1.0f / 255, 1},   {0.5f, 127},   {1.0f, 255},
    };
    for (const Case& c : cases) {
        // The tested value goes into r and b between two fixed channels, so a bad conversion that
        // spills into a neighbour shows. 0.25*255 = 63.75 truncates to 63, and 0.75*255 = 191.25
        // to 191.
        const Color col = v4_to_Color(make_v4(c.in, 0.25f, c.in, 0.75f));
        EXPECT_EQ(col.r, c.out) << c.in;
        EXPECT_EQ(col.g, 63) << c.in;
        EXPECT_EQ(col.b, c.out) << c.in;
        EXPECT_EQ(col.a, 191) << c.in;
    }
    for (int k = 0; k <= 1000; k++) {
        const float f = (float)k / 1000;
        // The cast is well defined because f stays within [0, 1]. The sweep shows that clamping
        // leaves in-range values unchanged.
        EXPECT_EQ(v4_to_Color(make_v4(f, f, f, f)).g, (uint8_t)(f * 255)) << f;
    }
}

TEST(Color, ConversionTruncatesAndPacksRFirst)
{
    Color c = v4_to_Color(make_v4(1, 0.5f, 0, 1));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 255);
    vec4 v = Color_to_v4(c);
    EXPECT_EQ(v.x, 1.0f);
    // The round trip is lossy: 0.5 became 127 and returns as 127/255, about 0.498.
    EXPECT_EQ(v.y, 127 / 255.0f);
    EXPECT_FLOAT_EQ(v.y, 0.49803922f);

    Color w = make_Color(0x11, 0x22, 0x33, 0x44);
    uint32_t word;
    std::memcpy(&word, &w, 4);
    // On a little-endian machine the first byte in memory is the lowest of the word, so r = 0x11
    // ends up last in the hex value.
    EXPECT_EQ(word, 0x44332211u);
}

TEST(Line, ThroughTwoPoints)
{
    Line l = make_Line(0, 0, 1, 1);
    // The coefficients satisfy a*x + b*y + c = 0 with a = y0 - y1 and b = x1 - x0. For (0, 0) to
    // (1, 1) that is -x + y = 0.
    EXPECT_EQ(l.a, -1);
    EXPECT_EQ(l.b, 1);
    EXPECT_EQ(l.c, 0);
    EXPECT_EQ(line_findy(l, 3), 3);
    EXPECT_EQ(line_findx(l, -2), -2);
    EXPECT_EQ(line_func(l, 0, 1), 1);

    Line m = make_Line(0, 2, 4, 2); /* y = 2: a 0, b 4, c -8 */
    // Divides the coefficients by the length of (a, b), here 4, so b = 1 and c = -2.
    normalize_line(&m);
    EXPECT_EQ(m.b, 1);
    EXPECT_EQ(m.c, -2);
    // A horizontal line has a = 0, so solving for x divides by zero and gives infinity.
    EXPECT_TRUE(std::isinf(line_findx(m, 0)));
}

TEST(Segment, DistanceAndClosestPoint)
{
    vec2 a = make_v2(0, 0), b = make_v2(2, 0);
    struct Case {
        vec2 p;
        // Expected squared distance and clamped parameter. For (3, 4) the projection is 3/2,
        // clamped to 1, so the distance is measured to (2, 0): 1 + 16 = 17.
        float sq_dist, t;
    } cases[] = {
        {{1, 1}, 1, 0.5f}, /* above the middle */
        {{3, 4}, 17, 1},   /* beyond b */
        {{-1, 0}, 1, 0},   /* behind a */
        {{5, 1}, 10, 1},
    };
    for (const Case& c : cases) {
        // The argument order differs between the two functions: here the segment comes first, in
        // the next call the point does.
        EXPECT_EQ(sq_dist_pt_segment2d(a, b, c.p), c.sq_dist) << c.p.x << "," << c.p.y;
        EXPECT_EQ(closest_pt_pt_segment_t(c.p, a, b), c.t) << c.p.x << "," << c.p.y;
        // -1 lies outside [0, 1], so a t that was never written fails below.
        float t = -1;
        vec2 d;
        closest_pt_pt_segment(c.p, a, b, &t, &d);
        EXPECT_EQ(t, c.t);
        // The point is a + t*(b - a), which for this segment is (2t, 0).
        EXPECT_EQ(d.x, 2 * c.t);
        EXPECT_EQ(d.y, 0);
    }
    /* A degenerate segment: t is NaN, the distance is the one to a. */
    EXPECT_TRUE(std::isnan(closest_pt_pt_segment_t(make_v2(1, 1), a, a)));
    // The distance does not pass through the NaN parameter: with both ends at the origin it is 1 +
    // 1 = 2.
    EXPECT_EQ(sq_dist_pt_segment2d(a, a, make_v2(1, 1)), 2);
}

TEST(Random, StaysBelowOne)
{
    /* The C library's generator reaches 2^31 - 1; results must still be < 1. */
    for (int i = 0; i < 200000; i++) {
        // ASSERT stops at the first bad value, which keeps a broken generator from printing
        // thousands of failures.
        float r = ovo_randf();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 32767.0f / 32768.0f);
        /* Multiples of 2^-15 exactly. */
        ASSERT_EQ(r * 32768.0f, std::floor(r * 32768.0f));
    }
    for (int i = 0; i < 1000; i++) {
        float r = ovo_randf_range(10, 20);
        ASSERT_GE(r, 10);
        ASSERT_LT(r, 20);
    }
}

TEST(Random, MapDoesNotClamp)
{
    EXPECT_EQ(ovo_mapf(5, 0, 10, 100, 200), 150);
    // An input of 20 is twice the source range, so the result is 100 + 2*100 = 300, beyond the
    // target range.
    EXPECT_EQ(ovo_mapf(20, 0, 10, 100, 200), 300);
    EXPECT_EQ(ovo_map(-10, 0, 10, 100, 200), 0);
}

TEST(TextForm, WriteFormats)
{
    struct Case {
        std::string got, want;
    } cases[] = {
        {capture_stream([](FILE* f) { fprint_v2(f, make_v2(1, 2), "\n"); }),
         "(1.000000, 2.000000)\n"},
        {capture_stream([](FILE* f) { fprint_v4(f, make_v4(-0.5f, 0, 1e-7f, 3), "!"); }),
         "(-0.500000, 0.000000, 0.000000, 3.000000)!"},
        {capture_stream([](FILE* f) { fprint_iv3(f, make_iv3(-1, 0, 7), ""); }), "(-1, 0, 7)"},
        {capture_stream([](FILE* f) { fprint_uv2(f, make_uv2(4000000000u, 1), ";"); }),
         "(4000000000, 1);"},
        {capture_stream([](FILE* f) {
             // Built as an aggregate, bypassing make_bv4, so the 2 is kept and the printer shows
             // the raw value.
             fprint_bv4(f, bvec4{1, 0, 2, 1}, "");
         }),
         "(1, 0, 2, 1)"},
        {capture_stdout([] { print_v3(make_v3(1, 2, 3), "\n"); }),
         "(1.000000, 2.000000, 3.000000)\n"},
        {capture_stdout([] { print_Color(make_Color(255, 127, 0, 1), "x"); }), "(255, 127, 0, 1)x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TextForm, ReadFormats)
{
    vec2 v = {9, 9};
    // Leading spaces are skipped. The result is 1 for success, not the number of components
    // converted.
    EXPECT_EQ(read_from("  (1.5, -2)", [&](FILE* f) { return fread_v2(f, &v); }), 1);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2);

    /* A mismatch returns 0 and keeps what was already converted. */
    vec3 w = {9, 9, 9};
    // The comma after 5 is missing, so x and y are already stored while z keeps its 9. After a 0
    // the target may be half updated.
    EXPECT_EQ(read_from("(4, 5 6)", [&](FILE* f) { return fread_v3(f, &w); }), 0);
    EXPECT_EQ(w.x, 4);
    EXPECT_EQ(w.y, 5);
    EXPECT_EQ(w.z, 9);

    EXPECT_EQ(read_from("1.5, -2)", [&](FILE* f) { return fread_v2(f, &v); }), 0);
    // Empty input also returns 0, not the negative EOF that scanf would report.
    EXPECT_EQ(read_from("", [&](FILE* f) { return fread_v2(f, &v); }), 0);

    bvec2 b = {};
    EXPECT_EQ(read_from("(2, 0)", [&](FILE* f) { return fread_bv2(f, &b); }), 1);
    // Reading stores the number as it stands; only make_bv2's relatives above reduce values to 0
    // or 1.
    EXPECT_EQ(b.x, 2);
    EXPECT_EQ(b.y, 0);

    ivec4 i = {};
    EXPECT_EQ(read_from("\n(1, -2, 3, -4)", [&](FILE* f) { return fread_iv4(f, &i); }), 1);
    EXPECT_EQ(i.w, -4);
    uvec3 u = {};
    EXPECT_EQ(read_from("(1, 2, 3)", [&](FILE* f) { return fread_uv3(f, &u); }), 1);
    EXPECT_EQ(u.z, 3u);

    /* What fprint writes, fread reads back. */
    vec4 out = make_v4(0.25f, -1, 1000, 0.5f), in = {};
    // These values are exact in six decimals. One such as 1e-7 would be written as 0.000000 and
    // not survive the trip.
    std::string text = capture_stream([&](FILE* f) { fprint_v4(f, out, ""); });
    EXPECT_EQ(read_from(text, [&](FILE* f) { return fread_v4(f, &in); }), 1);
    EXPECT_EQ(equal_v4s(in, out), 1);
}

} // namespace
