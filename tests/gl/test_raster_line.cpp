/* test_raster_line.cpp - the ordinary and antialiased line rasterizers called directly:
 * pixel sets of the four stepping cases and of wide lines, gl_FragCoord, interpolation at
 * the projected span centre, depth offset after the depth range, coverage in alpha, and
 * termination for infinite widths and far ends.
 */
#include <vector>

#include "gl/raster_fixture.h"

namespace {

class Line : public RasterFixture {
  protected:
    PixelSet draw(float ax, float ay, float bx, float by, bool smooth = false)
    {
        float a[3] = {ax, ay, 0.0f}, b[3] = {bx, by, 0.0f};
        rec.frags.clear();
        (smooth ? rasterize_smooth_line : rasterize_line)(a, b, 1.0f, 1.0f, zeros, zeros, 0, 0.0f);
        return pixels();
    }
    std::vector<Pixel> order() const
    {
        std::vector<Pixel> v;
        for (const Frag& f : rec.frags)
            v.push_back(pixel_of(f));
        return v;
    }
    /* Alpha byte written at a pixel (the shader writes alpha 1, so it is the coverage). */
    int alpha(int x, int y) { return (int)(at(x, y) >> 24); }

    float zeros[32] = {};
};

TEST_F(Line, StepsInAllFourCases)
{
    struct Case {
        const char* name;
        float a[2], b[2];
        std::vector<Pixel> want; /* in drawing order */
    };
    const Case cases[] = {
        {"horizontal", {0.5f, 0.5f}, {4.5f, 0.5f}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"shallow rising: ties at 1.5 and 3.5 keep the row",
         {0.5f, 0.5f},
         {4.5f, 2.5f},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"shallow falling", {0.5f, 2.5f}, {4.5f, 0.5f}, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}},
        {"steep falling", {0.5f, 4.5f}, {4.5f, 0.5f}, {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}}},
        {"steep rising", {0.5f, 0.5f}, {2.5f, 4.5f}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"ends given right to left",
         {2.5f, 4.5f},
         {0.5f, 0.5f},
         {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"vertical, upward", {2.5f, 0.5f}, {2.5f, 3.5f}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"vertical, downward", {2.5f, 3.5f}, {2.5f, 0.5f}, {{2, 3}, {2, 2}, {2, 1}, {2, 0}}},
        {"coinciding ends", {3.5f, 3.5f}, {3.5f, 3.5f}, {{3, 3}}},
        {"clipped at the buffer", {-3.5f, 1.5f}, {2.5f, 1.5f}, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& k : cases) {
        draw(k.a[0], k.a[1], k.b[0], k.b[1]);
        EXPECT_EQ(order(), k.want) << k.name;
    }
}

/* gl_FragCoord: the pixel centre on the stepping axis, the span position across it (the
 * pixel's lower edge for width 1, the centres either side of the line for width 2). */
TEST_F(Line, FragCoordAndWidth)
{
    draw(0.5f, 0.5f, 4.5f, 0.5f);
    for (size_t i = 0; i < rec.frags.size(); ++i) {
        EXPECT_EQ(rec.frags[i].coord.x, 0.5f + (float)i);
        EXPECT_EQ(rec.frags[i].coord.y, 0.0f);
    }
    struct Case {
        float width;
        int rows; /* rows 0..rows-1 of columns 0..4; row -1 is outside the buffer */
        float first_y;
    };
    const Case cases[] = {{3, 2, 0.0f},    {2.5f, 2, 0.0f}, {2, 1, 0.5f},
                          {0.4f, 1, 0.0f}, {0, 1, 0.0f},    {-1, 0, 0}};
    for (const Case& k : cases) {
        glLineWidth(k.width);
        EXPECT_EQ(draw(0.5f, 0.5f, 4.5f, 0.5f), rect_pixels(0, 0, 5, k.rows)) << k.width;
        if (k.rows) {
            EXPECT_EQ(rec.frags[0].coord.y, k.first_y) << k.width;
        }
    }
    glLineWidth(3);
    EXPECT_EQ(draw(2.5f, 0.5f, 2.5f, 3.5f), rect_pixels(1, 0, 4, 4)) << "steep: across x";
}

/* At x = 2.5 (t = 0.5) between w 1 and w 3: the smooth output is perspective-correct, the
 * noperspective one linear, and gl_FragCoord.w is 1 over the linearly interpolated w (not
 * perspective-correct, on purpose). Flat inputs come from the provoking slot. */
TEST_F(Line, InterpolatesAtTheProjectedCentre)
{
    use_outputs({INTERP_SMOOTH, INTERP_NOPERSPECTIVE, INTERP_FLAT});
    c.vs_out_buffer[4 * 3 + 2] = 9.0f;
    const float oa[3] = {0, 0, -1}, ob[3] = {1, 1, -2};
    for (bool reversed : {false, true}) {
        float a[3] = {0.5f, 0.5f, 0.0f}, b[3] = {4.5f, 0.5f, 0.0f};
        rec.frags.clear();
        if (!reversed)
            rasterize_line(a, b, 1.0f, 3.0f, oa, ob, 4, 0.0f);
        else
            rasterize_line(b, a, 3.0f, 1.0f, ob, oa, 4, 0.0f);
        ASSERT_EQ(rec.frags.size(), 5u);
        const Frag& f = rec.frags[2];
        EXPECT_EQ(f.coord.x, 2.5f);
        EXPECT_FLOAT_EQ(f.in[0], 0.25f) << reversed;
        EXPECT_FLOAT_EQ(f.in[1], 0.5f);
        EXPECT_EQ(f.in[2], 9.0f);
        EXPECT_FLOAT_EQ(f.coord.w, 0.5f);
    }
    /* A centre projecting before the first end or past the last clamps t to 0 or 1. */
    float a[3] = {0.9f, 0.5f, 0.0f}, b[3] = {4.2f, 0.5f, 0.0f};
    rec.frags.clear();
    rasterize_line(a, b, 1.0f, 1.0f, oa, ob, 4, 0.0f);
    ASSERT_EQ(rec.frags.size(), 5u);
    EXPECT_EQ(rec.frags[0].in[1], 0.0f);
    EXPECT_EQ(rec.frags[4].in[1], 1.0f);
}

/* The offset goes to the window depth after the depth range, unlike triangles and points. */
TEST_F(Line, DepthOffsetIsAddedAfterTheDepthRange)
{
    glDepthRange(0.0, 0.5);
    for (bool smooth : {false, true}) {
        float a[3] = {0.5f, 1.5f, 0.0f}, b[3] = {6.5f, 1.5f, 1.0f};
        rec.frags.clear();
        (smooth ? rasterize_smooth_line : rasterize_line)(a, b, 1, 1, zeros, zeros, 0, 0.25f);
        ASSERT_FALSE(rec.frags.empty());
        EXPECT_FLOAT_EQ(rec.frags[0].coord.z, 0.25f + 0.25f) << smooth;
        EXPECT_EQ(rec.frags[0].depth, rec.frags[0].coord.z);
    }
}

TEST_F(Line, InfiniteWidthsAndFarEndsTerminate)
{
    for (float w : {INFINITY, -INFINITY, NAN, 1e9f, 3e38f}) {
        glLineWidth(w);
        EXPECT_TRUE(draw(0.5f, 0.5f, 4.5f, 0.5f).empty()) << w;
    }
    glLineWidth(1e7f); /* exact stepping: every row of the columns drawn */
    EXPECT_EQ(draw(0.5f, 0.5f, 1.5f, 0.5f), rect_pixels(0, 0, 2, kH));
    glLineWidth(1);
    for (float x : {NAN, INFINITY, 5e6f, -3e38f}) {
        EXPECT_TRUE(draw(x, 0.5f, 4.5f, 0.5f).empty()) << x;
        EXPECT_TRUE(draw(0.5f, 0.5f, 4.5f, x, true).empty()) << x;
    }
    EXPECT_EQ(draw(-4e6f, 0.5f, 4e6f, 0.5f), rect_pixels(0, 0, kW, 1));
    EXPECT_EQ(draw(-4e6f, 0.5f, 4e6f, 0.5f, true), rect_pixels(0, 0, kW, 2));
}

/* Whole-number window coordinates are pixel centres for the antialiased line. Coverage
 * scales the alpha; pixels of zero coverage are still written. */
TEST_F(Line, SmoothCoverage)
{
    struct Case {
        const char* name;
        float a[2], b[2];
        std::vector<Pixel> order;
        std::vector<int> alpha; /* per pixel of order */
    };
    const Case cases[] = {
        {"centres",
         {1, 1},
         {5, 1},
         {{1, 1}, {1, 2}, {5, 1}, {5, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}},
         {127, 0, 127, 0, 255, 0, 255, 0, 255, 0}},
        {"half-pixel positions",
         {0.5f, 0.5f},
         {4.5f, 0.5f},
         {{1, 0}, {1, 1}, {5, 0}, {5, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}},
         {127, 127, 0, 0, 127, 127, 127, 127, 127, 127}},
        {"steep, right to left in x",
         {2, 5},
         {1, 1},
         {{1, 1}, {2, 1}, {2, 5}, {3, 5}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}},
         {127, 0, 127, 0, 191, 63, 127, 127, 63, 191}},
    };
    for (const Case& k : cases) {
        clear(0x11111111u);
        glLineWidth(7); /* not used by this line */
        draw(k.a[0], k.a[1], k.b[0], k.b[1], true);
        ASSERT_EQ(order(), k.order) << k.name;
        for (size_t i = 0; i < k.order.size(); ++i)
            EXPECT_EQ(alpha(k.order[i].first, k.order[i].second), k.alpha[i])
                << k.name << " pixel " << i;
    }
    EXPECT_TRUE(draw(3, 3, 3, 3, true).empty()) << "coinciding ends";
}

TEST_F(Line, SmoothDiscardIsNeitherScaledNorWritten)
{
    clear(0x11111111u);
    rec.discard_x = 3;
    draw(1, 1, 5, 1, true);
    EXPECT_EQ(at(3, 1), 0x11111111u);
    EXPECT_EQ(at(2, 1), 0xFFFFFFFFu);
}

} // namespace
