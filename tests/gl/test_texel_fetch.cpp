/* Texel fetch bounds, levels and row order, textureSize per level, and the
 * level-of-detail helpers against their formulas; also the same lookups from
 * many OpenMP threads at once. */
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumivex.h"
#include "support/gl_fixture.h"

namespace {

constexpr vec4 kNone = {0, 0, 0, 1};

uint32_t rgba(int r, int g, int b, int a)
{
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
}

/* What a packed RGBA8 texel with red byte r (others 0, alpha 255) decodes to. */
vec4 red(int r) { return {r / 255.0f, 0, 0, 1}; }

::testing::AssertionResult same(vec4 a, vec4 b)
{
    if (std::memcmp(&a, &b, sizeof a) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") != (" << b.x << ", "
           << b.y << ", " << b.z << ", " << b.w << ")";
}

bool same(ivec3 a, ivec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class TexelFetch : public GlFixture {
  protected:
    TexelFetch() : GlFixture(64, 32) {}

    /* A w x h packed 2D texture whose texel (x, y) in memory has red 10 y + x + 1. */
    GLuint make_2d(int w, int h)
    {
        GLuint name = make(GL_TEXTURE_2D);
        std::vector<uint32_t> px((size_t)w * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                px[(size_t)y * w + x] = rgba(10 * y + x + 1, 0, 0, 255);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return name;
    }
};

TEST_F(TexelFetch, TwoDimensionalBoundsAndRenderTargetRows)
{
    GLuint name = make_2d(3, 2);
    struct Case {
        int x, y, r; /* r < 0: outside the level */
    };
    const Case plain[] = {{0, 0, 1},   {2, 0, 3},  {0, 1, 11},  {2, 1, 13},      {3, 0, -1},
                          {-1, 0, -1}, {0, 2, -1}, {0, -1, -1}, {INT_MAX, 0, -1}};
    for (const Case& k : plain)
        EXPECT_TRUE(same(texelFetch2D(name, k.x, k.y, 0), k.r < 0 ? kNone : red(k.r)))
            << k.x << ", " << k.y;

    /* Drawn-into textures keep row 0 last in memory. */
    uglTextureAsRenderTarget(name);
    EXPECT_TRUE(same(texelFetch2D(name, 2, 0, 0), red(13)));
    EXPECT_TRUE(same(texelFetch2D(name, 0, 1, 0), red(1)));
    EXPECT_TRUE(same(texelFetch2D(name, 3, 0, 0), kNone));
}

TEST_F(TexelFetch, LevelsAreChosenByLodAndBoundedByTheTable)
{
    GLuint name = make_2d(4, 4);
    const uint32_t l1[4] = {rgba(101, 0, 0, 255), rgba(102, 0, 0, 255), rgba(103, 0, 0, 255),
                            rgba(104, 0, 0, 255)};
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, l1);
    ASSERT_EQ(c.textures.a[name].level_count, 2);

    EXPECT_TRUE(same(texelFetch2D(name, 1, 1, 1), red(104)));
    EXPECT_TRUE(same(texelFetch2D(name, 2, 0, 1), kNone)); /* inside level 0, not level 1 */
    EXPECT_TRUE(same(texelFetch2D(name, 3, 3, -5), red(34)));
    EXPECT_TRUE(same(texelFetch2D(name, 0, 0, INT_MIN), red(1)));
    /* Past the chain, and past the 15-entry level table. */
    for (int lod : {2, 14, 15, 16, 1000, INT_MAX})
        EXPECT_TRUE(same(texelFetch2D(name, 0, 0, lod), kNone)) << "lod " << lod;

    GLuint line = make(GL_TEXTURE_1D);
    const uint32_t row[3] = {rgba(7, 0, 0, 255), rgba(8, 0, 0, 255), rgba(9, 0, 0, 255)};
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, row);
    EXPECT_TRUE(same(texelFetch1D(line, 2, -5), red(9)));
    EXPECT_TRUE(same(texelFetch1D(line, 3, 0), kNone));
    EXPECT_TRUE(same(texelFetch1D(line, -1, 0), kNone));
    EXPECT_TRUE(same(texelFetch1D(line, 0, 15), kNone));
    /* 1D fetches never flip, even on a render target. */
    uglTextureAsRenderTarget(line);
    EXPECT_TRUE(same(texelFetch1D(line, 0, 0), red(7)));
}

TEST_F(TexelFetch, StorageLayoutsDecodeLikeTheLookups)
{
    const float rg[4] = {0.5f, -2.0f, 3.0f, 7.0f};
    GLuint f = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG, 2, 1, 0, GL_RG, GL_FLOAT, rg);
    EXPECT_TRUE(same(texelFetch2D(f, 1, 0, 0), vec4{3.0f, 7.0f, 0, 1}));

    const uint32_t s = rgba(255, 128, 0, 128);
    GLuint srgb = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB_ALPHA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &s);
    EXPECT_TRUE(same(texelFetch2D(srgb, 0, 0, 0),
                     vec4{1.0f, srgb_to_linear_table[128], 0.0f, 128 / 255.0f}));

    const float depth[2] = {1.7f, -0.5f};
    GLuint d = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_DEPTH_COMPONENT, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    EXPECT_TRUE(same(texelFetch1D(d, 0, 0), vec4{1, 0, 0, 1}));
    EXPECT_TRUE(same(texelFetch1D(d, 1, 0), vec4{0, 0, 0, 1}));
}

TEST_F(TexelFetch, VolumeFetchBoundsEveryAxisAndNeverFlips)
{
    /* 2 x 2 x 4: texel (x, y, z) has red 40 z + 10 y + x + 1. */
    GLuint name = make(GL_TEXTURE_3D);
    uint32_t px[16];
    for (int z = 0; z < 4; z++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++)
                px[(z * 2 + y) * 2 + x] = rgba(40 * z + 10 * y + x + 1, 0, 0, 255);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    uglTextureAsRenderTarget(name);

    EXPECT_TRUE(same(texelFetch3D(name, 1, 0, 3), red(122)));
    EXPECT_TRUE(same(texelFetch3D(name, 0, 1, 2), red(91)));
    const int outside[][3] = {{0, 0, 4}, {0, 0, -1}, {2, 0, 0}, {0, 2, 0}, {0, 0, INT_MAX}};
    for (const auto& p : outside)
        EXPECT_TRUE(same(texelFetch3D(name, p[0], p[1], p[2]), kNone))
            << p[0] << ", " << p[1] << ", " << p[2];
}

TEST_F(TexelFetch, NamesResolveToDefaultTexturesOrNothing)
{
    /* Name 0 fetches read the target's default texture. */
    glBindTexture(GL_TEXTURE_2D, 0);
    const uint32_t white = rgba(255, 255, 255, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    EXPECT_TRUE(same(texelFetch2D(0, 0, 0, 0), vec4{1, 1, 1, 1}));
    EXPECT_TRUE(same(texelFetch1D(0, 0, 0), kNone)); /* default 1D has no image */
    EXPECT_TRUE(same(texelFetch3D(0, 0, 0, 0), kNone));

    /* A name past the list reads nothing and has no size. */
    const GLuint past = (GLuint)c.textures.size + 1000;
    EXPECT_TRUE(same(texelFetch1D(past, 0, 0), kNone));
    EXPECT_TRUE(same(texelFetch2D(past, 0, 0, 0), kNone));
    EXPECT_TRUE(same(texelFetch3D(past, 0, 0, 0), kNone));
    EXPECT_TRUE(same(textureSize(past, 0), ivec3{0, 0, 0}));
    EXPECT_TRUE(same(textureSize(UINT32_MAX, 0), ivec3{0, 0, 0}));
    /* ... and counts as 1 x 1 for the LOD helpers. */
    EXPECT_EQ(ugl_lod_screen_wh(past, 1, 1), 0.0f);
    EXPECT_EQ(ugl_lod_grad1D(past, 0.25f, 0), -2.0f);
}

TEST_F(TexelFetch, TextureSizeReportsLevelsOfTheListEntry)
{
    /* 16 x 8 with its chain: 16x8, 8x4, 4x2, 2x1, 1x1. */
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenerateMipmap(GL_TEXTURE_2D);
    ASSERT_EQ(c.textures.a[name].level_count, 5);
    struct Case {
        int lod;
        ivec3 size;
    };
    const Case chain[] = {{0, {16, 8, 1}}, {2, {4, 2, 1}},       {4, {1, 1, 1}},  {7, {1, 1, 1}},
                          {15, {1, 1, 1}}, {INT_MAX, {1, 1, 1}}, {-3, {16, 8, 1}}};
    for (const Case& k : chain)
        EXPECT_TRUE(same(textureSize(name, k.lod), k.size)) << "lod " << k.lod;

    /* Depth is reported for level 0 only. */
    c.textures.a[name].d = 3;
    EXPECT_TRUE(same(textureSize(name, 0), ivec3{16, 8, 3}));
    EXPECT_TRUE(same(textureSize(name, 1), ivec3{8, 4, 1}));

    GLuint vol = make(GL_TEXTURE_3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 3, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_TRUE(same(textureSize(vol, 0), ivec3{2, 3, 4}));
    EXPECT_TRUE(same(textureSize(vol, 1), ivec3{2, 3, 4})); /* past its single level */

    /* No levels yet: the empty table is read as it is, up to its end. */
    GLuint bare = make(GL_TEXTURE_2D);
    const int bare_d = c.textures.a[bare].d;
    EXPECT_TRUE(same(textureSize(bare, 0), ivec3{0, 0, bare_d}));
    EXPECT_TRUE(same(textureSize(bare, 3), ivec3{0, 0, 1}));
    EXPECT_TRUE(same(textureSize(bare, 14), ivec3{0, 0, 1}));
    EXPECT_TRUE(same(textureSize(bare, 15), ivec3{0, 0, 0}));
    EXPECT_TRUE(same(textureSize(bare, INT_MAX), ivec3{0, 0, 0}));

    /* Name 0 is the list's placeholder, not a default texture. */
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_TRUE(same(textureSize(0, 0), ivec3{0, 0, 0}));
}

TEST_F(TexelFetch, LodHelpersFollowTheirFormulas)
{
    GLuint big = make(GL_TEXTURE_2D);
    uglTextureImage2D(big, 0, GL_RGBA, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint bare = make(GL_TEXTURE_2D); /* no image: counts as 1 x 1 */

    /* Screen forms: log2(max(w / area_w, h / area_h)), areas below 1 count as 1. */
    EXPECT_EQ(ugl_lod_screen_wh(big, 256, 256), 2.0f);
    EXPECT_EQ(ugl_lod_screen_wh(big, 1024, 128), 2.0f);
    EXPECT_EQ(ugl_lod_screen_wh(big, 0, 0), 10.0f);
    EXPECT_EQ(ugl_lod_screen_wh(big, 0.25f, -7), 10.0f);
    EXPECT_EQ(ugl_lod_screen_wh(big, 3, 3), log2f(1024.0f / 3.0f));
    EXPECT_EQ(ugl_lod_screen_wh(bare, 4, 4), -2.0f);
    EXPECT_EQ(ugl_lod_screen_wh(bare, 1e12f, 1e12f), -16.0f);
    /* The back buffer is 64 x 32: max(16, 16). */
    EXPECT_EQ(ugl_lod_screen(big), 4.0f);

    /* Scale forms add log2 |scale|, with |scale| at least 1e-10. */
    EXPECT_EQ(ugl_lod_uv_scale_wh(big, 0.5f, 256, 256), 1.0f);
    EXPECT_EQ(ugl_lod_uv_scale_wh(big, -2.0f, 256, 256), 3.0f);
    EXPECT_EQ(ugl_lod_uv_scale_wh(big, 0.0f, 256, 256), log2f(1e-10f) + 2.0f);
    EXPECT_NEAR(ugl_lod_uv_scale_wh(big, 0.0f, 256, 256), -31.2193f, 1e-3f);
    EXPECT_EQ(ugl_lod_uv_scale(big, 4.0f), 6.0f);

    /* Gradient forms: rho scaled by the texture's size, -16 below 1e-10. */
    EXPECT_EQ(ugl_lod_grad1D(big, 0, 0), -16.0f);
    EXPECT_EQ(ugl_lod_grad1D(big, 1.0f / 256, -1.0f / 128), 3.0f);
    EXPECT_EQ(ugl_lod_grad1D(bare, 0.5f, 0), -1.0f);
    EXPECT_EQ(ugl_lod_grad(big, 1.0f / 512, 0, 0, 1.0f / 128), 2.0f);
    EXPECT_EQ(ugl_lod_grad(big, 3.0f / 1024, 4.0f / 512, 0, 0), log2f(5.0f));
    EXPECT_EQ(ugl_lod_grad(big, 0, 0, -8.0f / 1024, 6.0f / 512), log2f(10.0f));
    EXPECT_EQ(ugl_lod_grad(big, 0, 0, 0, 0), -16.0f);
    EXPECT_EQ(ugl_lod_grad(bare, 0.25f, 0, 0, 0), -2.0f);
}

TEST_F(TexelFetch, ConcurrentLookupsMatchTheSingleThreadedResults)
{
    GLuint name = make_2d(7, 5);
    glGenerateMipmap(GL_TEXTURE_2D);
    uglTextureAsRenderTarget(name);
    GLuint vol = make(GL_TEXTURE_3D);
    std::vector<uint32_t> px(3 * 3 * 3);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = rgba((int)i * 9, 255 - (int)i, (int)i, 255);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 3, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());

    /* One entry per (x, y, lod) probe, inside and outside every level. */
    const int n = 9 * 7 * 5;
    auto probe = [&](int i) {
        const int x = i % 9 - 1, y = i / 9 % 7 - 1, lod = i / 63 - 1;
        vec4 a = texelFetch2D(name, x, y, lod);
        vec4 b = texelFetch3D(vol, x, y, lod);
        ivec3 s = textureSize(name, lod);
        float l = ugl_lod_grad(name, x * 0.01f, y * 0.02f, lod * 0.03f, 0.01f);
        return std::vector<float>{a.x, a.y, a.z,        a.w,        b.x,        b.y,
                                  b.z, b.w, (float)s.x, (float)s.y, (float)s.z, l};
    };
    std::vector<std::vector<float>> want(n), got(n);
    for (int i = 0; i < n; i++)
        want[i] = probe(i);
    for (int round = 0; round < 20; round++) {
#pragma omp parallel for num_threads(8) schedule(dynamic, 3)
        for (int i = 0; i < n; i++)
            got[i] = probe(i);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

} // namespace
