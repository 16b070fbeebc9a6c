/* test_raster_point.cpp - square points: pixel sets, gl_FragCoord at the sample position,
 * gl_PointCoord under both origins, clipping, points behind the eye, and termination for
 * sizes whose sample loop a float counter could never finish.
 */
#include <random>

#include "gl/raster_fixture.h"
#include "gl/raster_internal.hpp"

namespace {

class Point : public RasterFixture {
  protected:
    PixelSet draw(float x, float y, float size, float z = 0.0f, float w = 1.0f)
    {
        rec.frags.clear();
        glPointSize(size);
        glVertex v = vertex(x, y, z, w);
        rasterize_point(&v, 0.0f);
        return pixels();
    }
};

TEST_F(Point, SizeOneAndTwoCoverTheirSquares)
{
    EXPECT_EQ(draw(10.0f, 12.0f, 1.0f), (PixelSet{{10, 12}}));
    /* The sample position itself, the pixel's lower-left corner here, not its centre. */
    EXPECT_EQ(rec.frags[0].coord.x, 10.0f);
    EXPECT_EQ(rec.frags[0].coord.y, 12.0f);
    EXPECT_EQ(rec.frags[0].point_coord.x, 1.0f);
    EXPECT_EQ(rec.frags[0].point_coord.y, 0.0f);

    EXPECT_EQ(draw(10.0f, 12.0f, 2.0f), rect_pixels(9, 11, 11, 13));
    for (const Frag& f : rec.frags) {
        const Pixel p = pixel_of(f);
        EXPECT_EQ(f.point_coord.x, p.first == 9 ? 0.25f : 0.75f);
        EXPECT_EQ(f.point_coord.y, p.second == 11 ? 0.75f : 0.25f) << "grows downward";
    }
    glPointParameteri(0, GL_LOWER_LEFT);
    draw(10.0f, 12.0f, 2.0f);
    for (const Frag& f : rec.frags)
        EXPECT_EQ(f.point_coord.y, pixel_of(f).second == 11 ? 0.25f : 0.75f);
}

TEST_F(Point, SizesAndClipping)
{
    struct Case {
        float x, y, size;
        PixelSet want;
    };
    const Case cases[] = {
        {4, 4, 3, rect_pixels(3, 3, 6, 6)},
        {4.3f, 4.3f, 2.5f, rect_pixels(3, 3, 6, 6)}, /* samples at 3.55, 4.55, 5.55 */
        {4, 4, 0.5f, {{4, 4}}},
        {4, 4, 0, {}},
        {4, 4, -3, {}},
        {4, 4, NAN, {}},
        {-0.6f, 4, 1, {}},                        /* centre left of the buffer: dropped */
        {0, 0, 4, rect_pixels(0, 0, 2, 2)},       /* partly outside: clipped */
        {15, 15, 4, rect_pixels(13, 13, 16, 16)}, /* and at the far corner */
    };
    for (const Case& k : cases)
        EXPECT_EQ(draw(k.x, k.y, k.size), k.want) << k.x << " " << k.y << " " << k.size;
}

/* Inputs are the vertex's own outputs whatever their modes; depth follows the depth range
 * with the offset added to z first, and is never clamped (z beyond the far plane gives a
 * depth beyond 1). */
TEST_F(Point, InputsAndDepth)
{
    use_outputs({INTERP_SMOOTH, INTERP_FLAT, INTERP_NOPERSPECTIVE});
    glVertex v = vertex(3, 3, 3.0f, 2.0f, {1.5f, 2.5f, 3.5f});
    rasterize_point(&v, 0.0f);
    ASSERT_EQ(rec.frags.size(), 1u);
    EXPECT_EQ(rec.frags[0].in[0], 1.5f);
    EXPECT_EQ(rec.frags[0].in[1], 2.5f);
    EXPECT_EQ(rec.frags[0].in[2], 3.5f);
    EXPECT_EQ(rec.frags[0].coord.z, 2.0f);
    EXPECT_EQ(rec.frags[0].coord.w, 0.5f);

    rec.frags.clear();
    glDepthRange(0.0, 0.5);
    glVertex u = vertex(3, 3, 0.0f);
    rasterize_point(&u, 0.5f);
    EXPECT_EQ(rec.frags[0].coord.z, 0.375f);
}

TEST_F(Point, BehindTheEyeOrFarAwayDrawsNothing)
{
    EXPECT_TRUE(draw(4, 4, 1, 0, 0.0f).empty());
    EXPECT_TRUE(draw(4, 4, 1, 0, -1.0f).empty());
    EXPECT_TRUE(draw(4, 4, 1, 0, NAN).empty());
    EXPECT_TRUE(draw(NAN, 4, 1).empty());
    EXPECT_TRUE(draw(4, 5e6f, 40).empty());
    EXPECT_TRUE(draw(-4e6f, 4, 40).empty());
}

/* A loop stepping a float sample by 1 never ends for these sizes (the sum stops growing);
 * the point still returns. Where the float steps exactly the whole buffer is covered. */
TEST_F(Point, HugeSizesTerminate)
{
    EXPECT_TRUE(draw(4, 4, INFINITY).empty());
    EXPECT_TRUE(draw(4, 4, 1e9f).empty());
    EXPECT_TRUE(draw(4, 4, 3e38f).empty());
    EXPECT_EQ(draw(4, 4, 3e7f), rect_pixels(0, 0, kW, kH));
    EXPECT_EQ(draw(-3e6f, 4, 7e6f), rect_pixels(0, 0, kW, kH));
}

/* The clipped stepping against a plain float loop: the same values are visited, including
 * starts whose fraction rounds when the sum crosses zero or a power of two. The plain loop
 * is cut where it can visit nothing more (at hi, or once its sum stops growing). */
TEST(UnitStep, VisitsWhatAFloatLoopVisits)
{
    using lx::gl::raster::for_each_unit_step;
    auto plain = [](float v0, float end, float lo, float hi) {
        std::vector<float> seen;
        for (float v = v0; v < end && v < hi;) {
            if (v >= lo)
                seen.push_back(v);
            float next = v + 1.0f;
            if (next == v)
                break;
            v = next;
        }
        return seen;
    };
    auto check = [&](float v0, float lo, float hi, float len) {
        std::vector<float> got;
        for_each_unit_step(v0, v0 + len, lo, hi, [&](float x) { got.push_back(x); });
        ASSERT_EQ(got, plain(v0, v0 + len, lo, hi))
            << v0 << " len " << len << " in [" << lo << "," << hi << ")";
    };

    std::mt19937 rng(99);
    std::vector<float> starts = {-0.3f, -1e-7f, -0.49999997f, 0.3f,  1.9999999f, 3.9999998f,
                                 -2.5f, 0.0f,   -0.0f,        7.75f, -3.0f};
    for (int i = 0; i < 300; ++i) {
        float mag = std::ldexp(1.0f, (int)(rng() % 14) - 4);
        starts.push_back(std::uniform_real_distribution<float>(-mag, mag)(rng));
    }
    const float ranges[][2] = {{0, 16}, {3, 9}, {0, 1920}, {-5, 5}, {100, 101}, {7, 7}};
    for (float v0 : starts)
        for (const auto& r : ranges)
            for (float len : {0.5f, 3.0f, 40.0f, 5000.0f, 4e7f, INFINITY})
                check(v0, r[0], r[1], len);

    /* Far starts: jumped over where stepping is exact, stalled where it is not. */
    for (float v0 : {-16777216.0f, -16777218.0f, -16777220.0f, -16777215.5f, -1e6f + 0.37f,
                     -8388607.75f, -3e7f, -INFINITY})
        for (float len : {3e6f, 4e7f, INFINITY})
            check(v0, 0.0f, 16.0f, len);
}

} // namespace
