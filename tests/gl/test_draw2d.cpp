/* The 2D helpers on a guarded 16 x 12 target: the rows they address, byte wrapping,
 * the blend, tie rules between triangles, and that nothing lands outside the buffer
 * however far off (or NaN, or huge) the coordinates and widths are. */
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "support/gl_fixture.h"

namespace {

constexpr int W = 16, H = 12, kGuard = 64;
constexpr uint32_t kGuardWord = 0xDEADBEEFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using PixelSet = std::set<std::pair<int, int>>;

/* The helpers' blend of one channel, written out from its rule. */
uint32_t ref_blend(float a, float src, uint32_t dst)
{
    return (uint32_t)(int)(255.0f * (a * src + (1.0f - a) * (float)dst / 255.0f)) & 0xFF;
}

class Draw2D : public GlFixture {
  protected:
    Draw2D() : GlFixture(W, H) {}

    void SetUp() override
    {
        GlFixture::SetUp();
        mem.assign(W * H + 2 * kGuard, kGuardWord);
        uglSetBackBuffer(px(), W, H, 1);
        fill(0);
    }
    void TearDown() override
    {
        for (int i = 0; i < kGuard; i++) {
            ASSERT_EQ(mem[i], kGuardWord) << "before the buffer, word " << i;
            ASSERT_EQ(mem[kGuard + W * H + i], kGuardWord) << "after the buffer, word " << i;
        }
        GlFixture::TearDown();
    }

    GLuint* px() { return mem.data() + kGuard; }
    uint32_t at(int x, int y) { return px()[y * W + x]; }
    void fill(uint32_t word) { std::fill(px(), px() + W * H, word); }
    /* The pixels that differ from `background`. */
    PixelSet drawn(uint32_t background = 0)
    {
        PixelSet s;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (at(x, y) != background)
                    s.insert({x, y});
        return s;
    }
    static PixelSet box(int x0, int x1, int y0, int y1)
    {
        PixelSet s;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                s.insert({x, y});
        return s;
    }

    std::vector<GLuint> mem;
};

const Color kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kWhite = {255, 255, 255, 255};

TEST_F(Draw2D, PixelsAreAddressedTopDownAndOutsideOnesAreDropped)
{
    put_pixel({1, 2, 3, 4}, 2, 1);
    EXPECT_EQ(px()[1 * W + 2], 0x04030201u);
    px()[5] = 0xFF000000u; /* opaque black */
    put_pixel_blend({1, 0, 0, 0.5f}, 5, 0);
    EXPECT_EQ(at(5, 0), ref_blend(0.5f, 1, 0) | 255u << 24);
    EXPECT_EQ(at(5, 0), 127u | 255u << 24);

    const int outside[][2] = {
        {-1, 0}, {W, 0}, {0, -1}, {0, H}, {W, H - 1}, {-1, 1}, {1 << 30, 1 << 30}, {-(1 << 30), 3}};
    for (const auto& p : outside) {
        put_pixel(kWhite, p[0], p[1]);
        put_pixel_blend({1, 1, 1, 1}, p[0], p[1]);
    }
    EXPECT_EQ(drawn(), (PixelSet{{2, 1}, {5, 0}}));
}

TEST_F(Draw2D, BlendedChannelsWrapToTheirLowByte)
{
    /* With factor 1 a channel is trunc(255 v) with its low 8 bits kept; NaN and
     * values past the int range give 0. */
    const struct {
        float v;
        uint32_t byte;
    } cases[] = {
        {0.5f, 127},        {1.0f, 255},           {1.5f, 126}, /* 382 */
        {-0.25f, 193},      /* -63 */ {2.0f, 254}, {kNaN, 0},
        {1e10f, 0},         {-1e10f, 0},           {std::numeric_limits<float>::infinity(), 0},
        {8421504.0f, 0x80}, /* 2147483520: the largest float below 2^31 */};
    for (const auto& k : cases) {
        fill(0);
        put_pixel_blend({k.v, 0.25f, k.v, 1.0f}, 3, 4);
        EXPECT_EQ(at(3, 4), k.byte | 63u << 8 | k.byte << 16 | 255u << 24) << k.v;
    }
    /* The alpha result is a + (1 - a) x destination alpha: the source alpha is not
     * multiplied in twice. */
    fill(0x80102030u);
    put_pixel_blend({0.2f, 0.4f, 0.6f, 0.25f}, 0, 0);
    EXPECT_EQ(at(0, 0), ref_blend(0.25f, 0.2f, 0x30) | ref_blend(0.25f, 0.4f, 0x20) << 8 |
                            ref_blend(0.25f, 0.6f, 0x10) << 16 |
                            (uint32_t)(int)(255.0f * (0.25f + 0.75f * 128.0f / 255.0f)) << 24);
}

TEST_F(Draw2D, ThinLinePixelSets)
{
    put_line(kRed, 10.2f, 5.7f, 10.2f, 5.7f);
    EXPECT_EQ(drawn(), (PixelSet{{10, 5}}));

    fill(0);
    put_line(kRed, 1.2f, 3.6f, 6.8f, 3.6f);
    EXPECT_EQ(drawn(), box(1, 6, 3, 3));
    EXPECT_EQ(at(1, 3), 0xFF0000FFu);

    /* Either order of ends at different x draws the same pixels, in every slope case. */
    const float segments[][4] = {{1.3f, 1.1f, 12.7f, 4.2f},
                                 {2.5f, 9.9f, 14.1f, 2.2f},
                                 {3.1f, 0.4f, 5.9f, 10.6f},
                                 {9.6f, 0.7f, 4.2f, 11.3f}};
    for (const auto& s : segments) {
        fill(0);
        put_line(kRed, s[0], s[1], s[2], s[3]);
        const PixelSet forward = drawn();
        fill(0);
        put_line(kRed, s[2], s[3], s[0], s[1]);
        EXPECT_EQ(drawn(), forward) << s[0] << "," << s[1];
        EXPECT_GE(forward.size(), 5u);
    }
}

TEST_F(Draw2D, LinesLeavingTheBufferLoseOnlyTheOutsidePixels)
{
    /* A steep walk whose column runs past the right edge: the pixels it would put
     * at x >= W must not wrap into the next row's first columns. */
    put_line(kRed, 14.2f, 0.2f, 17.9f, 11.7f);
    for (const auto& p : drawn())
        EXPECT_GE(p.first, 13) << p.first << "," << p.second;
    EXPECT_FALSE(drawn().empty());

    fill(0);
    put_wide_line_simple(kRed, 3.0f, 13.0f, 1.0f, 30.0f, 40.0f);
    for (const auto& p : drawn())
        EXPECT_GE(p.first, 11) << p.first << "," << p.second;

    /* Far off, huge, infinite and NaN ends and widths: finish, stay inside. */
    const float far = 1e30f, inf = std::numeric_limits<float>::infinity();
    const float ends[][4] = {{-far, 5, far, 6},       {5, -far, 6, far},  {-far, -far, far, far},
                             {kNaN, 1, 5, 5},         {1, 1, kNaN, kNaN}, {-inf, 3, inf, 4},
                             {2e9f, 2e9f, 3e9f, 3e9f}};
    for (const auto& e : ends) {
        put_line(kRed, e[0], e[1], e[2], e[3]);
        put_wide_line_simple(kRed, 4.0f, e[0], e[1], e[2], e[3]);
        put_wide_line(kRed, kBlue, 4.0f, e[0], e[1], e[2], e[3]);
        put_aa_line({1, 0, 0, 1}, e[0], e[1], e[2], e[3]);
        put_aa_line_interp({1, 0, 0, 1}, {0, 0, 1, 1}, e[0], e[1], e[2], e[3]);
    }
    for (float width : {1e9f, 1e30f, inf, kNaN, -5.0f}) {
        put_wide_line_simple(kRed, width, 2, 5, 10, 6);
        put_wide_line(kRed, kBlue, width, 2, 5, 10, 6);
    }
}

TEST_F(Draw2D, WideSimpleLineSpansAcrossTheMajorAxis)
{
    /* Horizontal from x 2 to 10 at y 5: spans are vertical, positions 5 - w/2 + k. */
    const struct {
        float width;
        int y0, y1;
    } cases[] = {{1.0f, 4, 4}, {3.0f, 3, 5}, {2.0f, 4, 5}, {1e9f, 0, H - 1}};
    for (const auto& k : cases) {
        fill(0);
        put_wide_line_simple(kRed, k.width, 2.0f, 5.0f, 10.0f, 5.0f);
        EXPECT_EQ(drawn(), box(2, 10, k.y0, k.y1)) << k.width;
    }
    fill(0);
    put_wide_line_simple(kRed, 0.0f, 2.0f, 5.0f, 10.0f, 5.0f);
    EXPECT_TRUE(drawn().empty());
    /* Vertical: spans are horizontal around column 7. */
    put_wide_line_simple(kRed, 3.0f, 7.0f, 2.0f, 7.0f, 8.0f);
    EXPECT_EQ(drawn(), box(5, 7, 2, 8));
}

TEST_F(Draw2D, WideLineHasFlatEndsAndInterpolatesFromTheLeftEnd)
{
    put_wide_line(kRed, kBlue, 4.0f, 3.0f, 6.0f, 12.0f, 6.0f);
    EXPECT_EQ(drawn(), box(3, 11, 4, 7));
    /* t = 0.5 * 9 / 81 at the first column. */
    const float t = 4.5f / 81.0f;
    const uint32_t r = (uint32_t)(int)(255.0f * (1.0f * (1.0f - t) + 0.0f * t));
    const uint32_t b = (uint32_t)(int)(255.0f * (0.0f * (1.0f - t) + 1.0f * t));
    EXPECT_EQ(at(3, 5), r | b << 16 | 255u << 24);

    /* The colour belongs to its end, whichever end is given first. */
    const PixelSet forward = drawn();
    const uint32_t first = at(3, 5), last = at(11, 5);
    fill(0);
    put_wide_line(kBlue, kRed, 4.0f, 12.0f, 6.0f, 3.0f, 6.0f);
    EXPECT_EQ(drawn(), forward);
    EXPECT_EQ(at(3, 5), first);
    EXPECT_EQ(at(11, 5), last);

    fill(0);
    put_wide_line(kRed, kBlue, 4.0f, 5.0f, 5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Draw2D, AdjacentTrianglesShareEdgePixelsExactlyOnce)
{
    /* Square (1, 0)-(9, 8) split along y = x - 1, which misses (-1, -1) and runs
     * through pixel centres. Each triangle adds half coverage: a pixel drawn twice
     * would read 191. */
    const vec4 half = {1, 1, 1, 0.5f};
    const vec2 a = {1, 0}, b = {9, 0}, cc = {9, 8}, d = {1, 8};
    for (int winding = 0; winding < 2; winding++) {
        fill(0);
        if (winding == 0) {
            put_triangle_uniform(half, a, b, cc);
            put_triangle_uniform(half, a, cc, d);
        } else {
            put_triangle_uniform(half, cc, b, a);
            put_triangle_uniform(half, d, cc, a);
        }
        EXPECT_EQ(drawn(), box(1, 8, 0, 7));
        for (const auto& p : drawn())
            EXPECT_EQ(at(p.first, p.second) & 0xFF, 127u) << p.first << "," << p.second;
    }
}

TEST_F(Draw2D, TrianglesKeepToTheClipRectangle)
{
    glScissor(2, 3, 4, 5);
    glEnable(GL_SCISSOR_TEST);
    put_triangle(kRed, kRed, kRed, {-50, -50}, {100, -50}, {-50, 100});
    EXPECT_EQ(drawn(), box(2, 5, 3, 7));
    glDisable(GL_SCISSOR_TEST);

    /* A stale clip rectangle larger than the buffer, huge or NaN corners. */
    c.clip_rect = {-10, -10, W + 10, H + 10};
    put_triangle(kRed, kRed, kRed, {-1e30f, -1e30f}, {1e30f, -1e30f}, {0, 1e30f});
    put_triangle_uniform({1, 1, 1, 1}, {kNaN, 0}, {5, 5}, {0, 5});
    put_triangle_tex(0, {0, 0}, {1, 0}, {0, 1}, {-1e9f, -1e9f}, {1e9f, 0}, {0, 1e9f});
}

TEST_F(Draw2D, TriangleShadingRules)
{
    /* Barycentric colours truncated, alpha 255, unblended. */
    fill(0x40404040u);
    put_triangle({200, 0, 0, 0}, {0, 200, 0, 0}, {0, 0, 200, 0}, {0, 0}, {12, 0}, {0, 12});
    const uint32_t p = at(2, 2);
    EXPECT_EQ(p >> 24, 255u);
    const uint32_t sum = (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
    EXPECT_GE(sum, 198u);
    EXPECT_LE(sum, 200u);

    /* Textured: the texel as texture2D reads it, blended by its alpha; modulated:
     * times the vertex colour / 255, alpha times the colour's alpha. */
    GLuint tex = make(GL_TEXTURE_2D);
    const uint32_t texel = 200u | 100u << 8 | 50u << 16 | 128u << 24;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    const vec4 s = texture2D(tex, 0.5f, 0.5f);
    const uint32_t dst = 0x10203040u;
    fill(dst);
    put_triangle_tex(tex, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {12, 0}, {0, 12});
    EXPECT_EQ(at(1, 1), ref_blend(s.w, s.x, 0x40) | ref_blend(s.w, s.y, 0x30) << 8 |
                            ref_blend(s.w, s.z, 0x20) << 16 |
                            (uint32_t)(int)(255.0f * (s.w + (1 - s.w) * 16.0f / 255.0f)) << 24);

    fill(dst);
    const Color tint = {255, 0, 255, 255};
    put_triangle_tex_modulate(tex, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {12, 0}, {0, 12}, tint, tint,
                              tint);
    EXPECT_EQ(at(1, 1) >> 8 & 0xFF, ref_blend(s.w, 0.0f, 0x30));
    EXPECT_EQ(at(1, 1) & 0xFF, ref_blend(s.w, s.x, 0x40));
}

TEST_F(Draw2D, GeometryListDrawsWholeValidTriangles)
{
    /* Vertex 5 lies past num_vertices (5) but in memory: drawing it would show. */
    const float xy[] = {0, 0, 8, 0, 0, 8, 8, 8, 15, 11, 15, 0};
    const Color col[] = {kRed, kRed, kRed, kRed, kRed, kRed};
    /* Four indices: one triangle, the trailing index is ignored. */
    const uint16_t four[] = {0, 1, 2, 3};
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 5, four, 4, 2);
    const PixelSet one = drawn();
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one.count({7, 7}), 0u);

    /* A triangle naming a vertex past num_vertices is skipped, the others drawn. */
    fill(0);
    const uint32_t bad[] = {0, 1, 5, 0, 1, 2, 3, 4, 0xFFFFFFFFu};
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 5, bad, 9, 4);
    EXPECT_EQ(drawn(), one);
    fill(0);
    const uint8_t bytes[] = {2, 1, 0, 9, 9, 9};
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 5, bytes, 6, 1);
    EXPECT_EQ(drawn(), one);
    /* No index list: vertices 0, 1, 2 in order; fewer than three vertices: nothing. */
    fill(0);
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 3, nullptr, 0, 0);
    EXPECT_EQ(drawn(), one);
    fill(0);
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 2, four, 3, 2);
    /* An unknown index size takes vertex k as index k, so k >= num_vertices skips. */
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 3, four, 6, 3);
    EXPECT_EQ(drawn(), one);

    /* Equal uv and white vertices: one flat blended colour, the texel's. */
    GLuint tex = make(GL_TEXTURE_2D);
    const uint32_t texel = 0xFF3366CCu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    const Color white[] = {kWhite, kWhite, kWhite};
    const float uv[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    fill(0);
    ugl_draw_geometry_raw(tex, xy, 8, white, 4, uv, 8, 3, nullptr, 0, 0);
    EXPECT_EQ(drawn(), one);
    const vec4 s = texture2D(tex, 0.5f, 0.5f);
    for (const auto& p : one)
        ASSERT_EQ(at(p.first, p.second), ref_blend(s.w, s.x, 0) | ref_blend(s.w, s.y, 0) << 8 |
                                             ref_blend(s.w, s.z, 0) << 16 | 255u << 24);
}

TEST_F(Draw2D, AntialiasedLines)
{
    put_aa_line({1, 0.5f, 0.25f, 0}, 2.0f, 3.0f, 6.0f, 3.0f);
    for (int x = 3; x <= 5; x++) {
        EXPECT_EQ(at(x, 3), 255u | 127u << 8 | 63u << 16 | 255u << 24) << x;
        EXPECT_EQ(at(x, 4), 0u) << x;
    }
    /* The end pixels get half coverage (gap 0.5 at x.0 + 0.5). */
    EXPECT_EQ(at(2, 3) & 0xFF, 127u);

    /* Interpolated: the ends take their own colour whichever is given first; the
     * middle is half of each. */
    for (int order = 0; order < 2; order++) {
        fill(0);
        if (order == 0)
            put_aa_line_interp({1, 0, 0, 1}, {0, 0, 1, 1}, 2.0f, 3.0f, 10.0f, 3.0f);
        else
            put_aa_line_interp({0, 0, 1, 1}, {1, 0, 0, 1}, 10.0f, 3.0f, 2.0f, 3.0f);
        EXPECT_EQ(at(2, 3), 127u | 127u << 24) << order;
        EXPECT_EQ(at(10, 3), 127u << 16 | 127u << 24) << order;
        EXPECT_EQ(at(6, 3), 127u | 127u << 16 | 255u << 24) << order;
    }
}

TEST(Draw2DNoBuffer, EveryHelperDoesNothingWithoutAColourBuffer)
{
    glContext ctx;
    GLuint* none = nullptr;
    init_glContext(&ctx, &none, 0, 0);
    ASSERT_EQ(ctx.back_buffer.pixels, nullptr);
    /* A stale clip rectangle must not let the triangles through either. */
    ctx.clip_rect = {0, 0, 8, 8};
    const float xy[] = {0, 0, 8, 0, 0, 8};
    const Color col[] = {kRed, kRed, kRed};
    put_pixel(kRed, 0, 0);
    put_pixel_blend({1, 1, 1, 1}, 0, 0);
    put_line(kRed, 0, 0, 5, 5);
    put_wide_line_simple(kRed, 3, 0, 0, 5, 5);
    put_wide_line(kRed, kBlue, 3, 0, 0, 5, 5);
    put_triangle_uniform({1, 1, 1, 1}, {0, 0}, {8, 0}, {0, 8});
    put_triangle(kRed, kRed, kRed, {0, 0}, {8, 0}, {0, 8});
    put_triangle_tex(0, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {8, 0}, {0, 8});
    put_triangle_tex_modulate(0, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {8, 0}, {0, 8}, kRed, kRed, kRed);
    ugl_draw_geometry_raw(0, xy, 8, col, 4, nullptr, 0, 3, nullptr, 0, 0);
    put_aa_line({1, 1, 1, 1}, 0, 0, 5, 5);
    put_aa_line_interp({1, 1, 1, 1}, {0, 0, 0, 1}, 0, 0, 5, 5);
    free_glContext(&ctx);
}

} // namespace
