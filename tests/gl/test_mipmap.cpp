/* Mip-chain generation: level counts and sizes per layout, box averages of
 * packed, sRGB and float texels worked out by hand or from the encode formula,
 * cube faces, and the copy that keeps an adopted level 0 out of the chain. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumivex.h"
#include "support/gl_fixture.h"

namespace {

class Mipmap : public GlFixture {
  protected:
    glTexture* tex(GLuint name) { return &texture(name); }
};

/* Byte k of packed texel i of level l. */
uint8_t byte_at(const glTexture* t, int l, int i, int k)
{
    return static_cast<const uint8_t*>(t->levels[l].data)[4 * i + k];
}

uint32_t rgba(int r, int g, int b, int a)
{
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
}

/* The linear-to-sRGB byte encode, written out from its definition. */
int encode_srgb(float x)
{
    if (x <= 0.0f)
        return 0;
    if (x >= 1.0f)
        return 255;
    float s = x <= 0.0031308f ? 12.92f * x : 1.055f * powf(x, 0.41666666f) - 0.055f;
    int b = (int)(s * 255.0f + 0.5f);
    return b < 0 ? 0 : (b > 255 ? 255 : b);
}

TEST_F(Mipmap, LevelCountsAndSizesFollowTheLongestSide)
{
    struct Case {
        GLenum target;
        int w, h, levels, last_w, last_h;
    };
    const Case cases[] = {
        {GL_TEXTURE_2D, 1024, 512, 11, 1, 1},  {GL_TEXTURE_2D, 5, 3, 3, 1, 1},
        {GL_TEXTURE_2D, 1, 1024, 11, 1, 1},    {GL_TEXTURE_2D, 32768, 1, 15, 2, 1},
        {GL_TEXTURE_2D, 2, 2, 2, 1, 1},        {GL_TEXTURE_1D_ARRAY, 4, 8, 4, 1, 1},
        {GL_TEXTURE_RECTANGLE, 6, 2, 3, 1, 1}, {GL_TEXTURE_1D, 7, 1, 3, 1, 1},
        {GL_TEXTURE_1D, 16, 1, 5, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.target << ": " << k.w << " x " << k.h);
        GLuint name = make(k.target);
        if (k.target == GL_TEXTURE_1D)
            glTexImage1D(k.target, 0, GL_RGBA, k.w, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else
            glTexImage2D(k.target, 0, GL_RGBA, k.w, k.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenerateMipmap(k.target);
        const glTexture* t = tex(name);
        ASSERT_EQ(t->level_count, k.levels);
        for (int l = 0; l < k.levels; l++) {
            EXPECT_EQ(t->levels[l].w, k.w >> l ? k.w >> l : 1) << "level " << l;
            EXPECT_EQ(t->levels[l].h, k.h >> l ? k.h >> l : 1) << "level " << l;
        }
        EXPECT_EQ(t->levels[k.levels - 1].w, k.last_w);
        EXPECT_EQ(t->levels[k.levels - 1].h, k.last_h);
        for (int l = k.levels; l < GL_MAX_TEXTURE_LEVELS; l++)
            EXPECT_EQ(t->levels[l].data, nullptr) << "level " << l;
        /* Levels follow each other in the one block. */
        for (int l = 1; l < k.levels; l++)
            EXPECT_EQ(static_cast<uint8_t*>(t->levels[l].data),
                      static_cast<uint8_t*>(t->levels[l - 1].data) +
                          4 * t->levels[l - 1].w * t->levels[l - 1].h);
    }
}

TEST_F(Mipmap, SingleTexelTexturesKeepOneLevelAndTheirData)
{
    /* A 1 x 1 image that had been given levels 1..3 drops them again. */
    GLuint name = make(GL_TEXTURE_2D);
    const uint32_t px = rgba(9, 8, 7, 6);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    glTexImage2D(GL_TEXTURE_2D, 3, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    ASSERT_EQ(tex(name)->level_count, 4);
    void* data = tex(name)->data;
    glGenerateMipmap(GL_TEXTURE_2D);
    const glTexture* t = tex(name);
    EXPECT_EQ(t->level_count, 1);
    EXPECT_EQ(t->data, data);
    EXPECT_EQ(t->levels[0].data, data);
    EXPECT_EQ(t->levels[0].w, 1);
    for (int l = 1; l < GL_MAX_TEXTURE_LEVELS; l++)
        EXPECT_EQ(t->levels[l].data, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(t->data), px);

    /* A 1D texture of width 1 reads only its width, whatever its height says. */
    GLuint one = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    glGenerateMipmap(GL_TEXTURE_1D);
    EXPECT_EQ(tex(one)->level_count, 1);
    EXPECT_EQ(*static_cast<uint32_t*>(tex(one)->levels[0].data), px);

    /* No image at all: one empty level. */
    GLuint empty = make(GL_TEXTURE_2D);
    glGenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(tex(empty)->level_count, 1);
    EXPECT_EQ(tex(empty)->levels[0].data, nullptr);
}

TEST_F(Mipmap, PackedBoxAveragesRoundDownAndSkipTheOddColumnAndRow)
{
    /* 5 x 3: level 1 is 2 x 1 and reads columns 0..3 of rows 0..1; the 200s in
     * column 4 and the 99s in row 2 must not reach it. */
    // clang-format off
    const uint32_t img[15] = {
        rgba(0, 255, 7, 255),  rgba(10, 255, 7, 255), rgba(20, 1, 7, 255),  rgba(30, 2, 7, 255),
        rgba(200, 200, 200, 200),
        rgba(4, 0, 7, 255),    rgba(8, 0, 7, 255),    rgba(12, 1, 7, 255),   rgba(17, 2, 7, 255),
        rgba(200, 200, 200, 200),
        rgba(99, 99, 99, 99),  rgba(99, 99, 99, 99),  rgba(99, 99, 99, 99),  rgba(99, 99, 99, 99),
        rgba(99, 99, 99, 99),
    };
    // clang-format on
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, img);
    glGenerateMipmap(GL_TEXTURE_2D);
    const glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 3);

    /* R: (0+10+4+8)/4 = 5.5 -> 5, (20+30+12+17)/4 = 19.75 -> 19.
     * G: 255,255,0,0 -> 127; 1,2,1,2 -> 1. */
    EXPECT_EQ(byte_at(t, 1, 0, 0), 5);
    EXPECT_EQ(byte_at(t, 1, 1, 0), 19);
    EXPECT_EQ(byte_at(t, 1, 0, 1), 127);
    EXPECT_EQ(byte_at(t, 1, 1, 1), 1);
    EXPECT_EQ(byte_at(t, 1, 0, 2), 7);
    EXPECT_EQ(byte_at(t, 1, 1, 3), 255);
    /* Level 2 averages the two texels of level 1: R (5+19)/2, G (127+1)/2. */
    EXPECT_EQ(byte_at(t, 2, 0, 0), 12);
    EXPECT_EQ(byte_at(t, 2, 0, 1), 64);
    EXPECT_EQ(byte_at(t, 2, 0, 3), 255);

    /* A second run recomputes the chain from the current level 0 in place. */
    void* block = t->data;
    static_cast<uint8_t*>(t->data)[0] = 4; /* texel (0, 0) R: 0 -> 4 */
    glGenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(t->data, block);
    EXPECT_EQ(byte_at(t, 1, 0, 0), 6);
    EXPECT_EQ(byte_at(t, 2, 0, 0), 12);
}

TEST_F(Mipmap, OneDimensionalChainReducesPairs)
{
    /* Width 7: level 1 averages (0,1), (2,3), (4,5); texel 6 is never read. */
    uint32_t img[7];
    const int r[7] = {0, 2, 10, 20, 100, 101, 255};
    for (int i = 0; i < 7; i++)
        img[i] = rgba(r[i], 0, 0, 255);
    GLuint name = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 7, 0, GL_RGBA, GL_UNSIGNED_BYTE, img);
    glGenerateMipmap(GL_TEXTURE_1D);
    const glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 3);
    EXPECT_EQ(t->levels[1].w, 3);
    EXPECT_EQ(t->levels[1].h, 1);
    EXPECT_EQ(byte_at(t, 1, 0, 0), 1);
    EXPECT_EQ(byte_at(t, 1, 1, 0), 15);
    EXPECT_EQ(byte_at(t, 1, 2, 0), 100);
    EXPECT_EQ(byte_at(t, 2, 0, 0), 8); /* (1 + 15) / 2 */

    /* A 2D column one texel wide pairs rows instead: 1 x 4 -> 1 x 2 -> 1 x 1. */
    const uint32_t col[4] = {rgba(0, 0, 0, 255), rgba(10, 0, 0, 255), rgba(20, 0, 0, 255),
                             rgba(31, 0, 0, 255)};
    GLuint tall = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, col);
    glGenerateMipmap(GL_TEXTURE_2D);
    const glTexture* c2 = tex(tall);
    ASSERT_EQ(c2->level_count, 3);
    EXPECT_EQ(byte_at(c2, 1, 0, 0), 5);
    EXPECT_EQ(byte_at(c2, 1, 1, 0), 25);
    EXPECT_EQ(byte_at(c2, 2, 0, 0), 15);
}

TEST_F(Mipmap, SrgbAveragesColourInLinearLightAndAlphaAsBytes)
{
    GLuint name = make(GL_TEXTURE_2D);
    const uint32_t img[2] = {rgba(0, 255, 128, 0), rgba(255, 255, 128, 255)};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB_ALPHA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, img);
    ASSERT_EQ(tex(name)->srgb, 1);
    glGenerateMipmap(GL_TEXTURE_2D);
    const glTexture* t = tex(name);
    /* Linear 0.5 encodes to 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, byte 188. */
    EXPECT_EQ(byte_at(t, 1, 0, 0), 188);
    EXPECT_EQ(byte_at(t, 1, 0, 1), 255);
    EXPECT_EQ(byte_at(t, 1, 0, 2), 128);
    EXPECT_EQ(byte_at(t, 1, 0, 3), 127);
}

TEST_F(Mipmap, SrgbEncodeMatchesItsFormulaAndInvertsTheDecodeTable)
{
    glTexture t = {};
    t.type = GL_UNSIGNED_BYTE;
    t.srgb = 1;
    /* Boxes of 1, 2 (in a row or a column) and 4 texels of one value must give
     * that value back: the encode inverts every table entry. */
    for (int v = 0; v < 256; v++) {
        const uint32_t px = rgba(v, 255 - v, v, v);
        const uint32_t quad[4] = {px, px, px, px};
        uint32_t out[4] = {};
        box_downsample_level(&t, quad, 1, 1, &out[0], 1, 1);
        box_downsample_level(&t, quad, 2, 1, &out[1], 1, 1);
        box_downsample_level(&t, quad, 1, 2, &out[2], 1, 1);
        box_downsample_level(&t, quad, 2, 2, &out[3], 1, 1);
        for (int k = 0; k < 4; k++)
            ASSERT_EQ(out[k], px) << "value " << v << ", box " << k;
    }
    /* Pairs of different bytes: the mean of the two decoded values, encoded. */
    std::vector<uint32_t> row(512), out(256);
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            row[2 * b] = rgba(a, b, 0, 0);
            row[2 * b + 1] = rgba(b, a, 0, 0);
        }
        box_downsample_level(&t, row.data(), 512, 1, out.data(), 256, 1);
        for (int b = 0; b < 256; b++) {
            const float mean = (srgb_to_linear_table[a] + srgb_to_linear_table[b]) * 0.5f;
            const int want = encode_srgb(mean);
            ASSERT_EQ(out[b] & 0xFF, (uint32_t)want) << a << ", " << b;
            ASSERT_EQ(out[b] >> 8 & 0xFF, (uint32_t)want) << a << ", " << b;
        }
    }
}

TEST_F(Mipmap, FloatTexelsAverageEveryComponentWithoutClamping)
{
    /* RGB floats, 2 x 2 -> 1 x 1: each component (sum of 4) * 0.25. */
    const float rgb[12] = {1, -8, 1e30f, 2, 0, 1e30f, 3, 4, -2e30f, 6, 0.5f, 4};
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_FLOAT, rgb);
    glGenerateMipmap(GL_TEXTURE_2D);
    const float* l1 = static_cast<const float*>(tex(name)->levels[1].data);
    EXPECT_EQ(l1[0], 3.0f);
    EXPECT_EQ(l1[1], -0.875f);
    EXPECT_EQ(l1[2], 1.0f); /* 1e30 + 1e30 - 2e30 + 4, in order */

    /* One component, c = 2: 1 and 2 give 1.5; the level is 1 float per texel. */
    const float red[4] = {1, 2, -5, 7};
    GLuint r = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RED, 4, 0, GL_RED, GL_FLOAT, red);
    glGenerateMipmap(GL_TEXTURE_1D);
    const float* r1 = static_cast<const float*>(tex(r)->levels[1].data);
    EXPECT_EQ(r1[0], 1.5f);
    EXPECT_EQ(r1[1], 1.0f);
    EXPECT_EQ(static_cast<const float*>(tex(r)->levels[2].data)[0], 1.25f);

    /* A depth image has one float per texel, averaged unclamped like colour. */
    const float depth[4] = {0.25f, 3.0f, -1.0f, 0.75f};
    GLuint d = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 depth);
    ASSERT_EQ(tex(d)->is_depth, 1);
    glGenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(static_cast<const float*>(tex(d)->levels[1].data)[0], 0.75f);
}

TEST_F(Mipmap, CubeMapReducesEachFaceOnItsOwn)
{
    /* Face f of 2 x 2 holds R = 10f + {0, 4, 8, 12}: level 1 face f is 10f + 6.
     * Laid out as one block of the six faces, then mipmapped by name. */
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    for (int f = 0; f < 6; f++) {
        uint32_t face[4];
        for (int i = 0; i < 4; i++)
            face[i] = rgba(10 * f + 4 * i, 50 + f, 0, 255);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, 2, 2, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, face);
    }
    glGenerateTextureMipmap(name);
    const glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 2);
    EXPECT_EQ(static_cast<uint8_t*>(t->levels[1].data), static_cast<uint8_t*>(t->data) + 6 * 4 * 4);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(byte_at(t, 1, f, 0), 10 * f + 6) << "face " << f;
        EXPECT_EQ(byte_at(t, 1, f, 1), 50 + f) << "face " << f;
    }
    /* Level 0 stays as given. */
    EXPECT_EQ(byte_at(t, 0, 5 * 4 + 3, 0), 62);
}

TEST_F(Mipmap, AdoptedLevelZeroIsCopiedAndTheCallersMemoryLeftAlone)
{
    std::vector<uint32_t> pixels = {rgba(10, 0, 0, 255), rgba(20, 0, 0, 255), rgba(30, 0, 0, 255),
                                    rgba(40, 0, 0, 255)};
    const std::vector<uint32_t> before = pixels;
    GLuint name = make(GL_TEXTURE_2D);
    uglTextureImage2D(name, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(tex(name)->user_owned, 1);
    glGenerateMipmap(GL_TEXTURE_2D);

    const glTexture* t = tex(name);
    EXPECT_EQ(t->user_owned, 0);
    EXPECT_NE(t->data, pixels.data());
    EXPECT_EQ(pixels, before);
    EXPECT_EQ(byte_at(t, 1, 0, 0), 25);
    /* Later writes by the owner no longer reach the texture. */
    pixels[0] = rgba(99, 99, 99, 99);
    EXPECT_EQ(byte_at(t, 0, 0, 0), 10);
    /* The vector frees its own block: a GL free would show under the sanitizer. */
}

TEST_F(Mipmap, UnknownTargetsAndNamesPastTheListFillNothing)
{
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (GLenum target : {GLenum{0}, GLenum{GL_TEXTURE_1D - 1},
                          GLenum{GL_TEXTURE_1D + GL_TEXTURE_TYPES}, GLenum{0xFFFFFFFFu}})
        glGenerateMipmap(target);
    glGenerateTextureMipmap(name + 1000);
    EXPECT_EQ(tex(name)->level_count, 1);
}

TEST_F(Mipmap, NeverBoundNameTakesTheTwoDimensionalPath)
{
    /* Adopted by name without a bind: type index unbound, reduced as 4 x 2. */
    GLuint name = 0;
    glGenTextures(1, &name);
    std::vector<uint32_t> px(8);
    for (int i = 0; i < 8; i++)
        px[i] = rgba(8 * i, 0, 0, 255);
    uglTextureImage2D(name, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    ASSERT_EQ(tex(name)->type_index, GL_TEXTURE_UNBOUND);
    glGenerateTextureMipmap(name);
    const glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 3);
    EXPECT_EQ(t->levels[1].w, 2);
    EXPECT_EQ(t->levels[1].h, 1);
    EXPECT_EQ(byte_at(t, 1, 0, 0), 20); /* (0 + 8 + 32 + 40) / 4 */
    EXPECT_EQ(byte_at(t, 1, 1, 0), 36); /* (16 + 24 + 48 + 56) / 4 */
    EXPECT_EQ(byte_at(t, 2, 0, 0), 28);
}

TEST_F(Mipmap, VolumeAndArrayTexturesKeepTheirSlices)
{
    for (GLenum target : {GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY}) {
        SCOPED_TRACE(target);
        uint32_t img[2 * 2 * 3];
        for (int i = 0; i < 12; i++)
            img[i] = rgba(i, i, i, i);
        GLuint name = make(target);
        glTexImage3D(target, 0, GL_RGBA, 2, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, img);
        void* block = tex(name)->data;
        glGenerateMipmap(target);
        const glTexture* t = tex(name);
        EXPECT_EQ(t->level_count, 1);
        EXPECT_EQ(t->data, block);
        EXPECT_EQ(t->d, 3);
        EXPECT_EQ(std::memcmp(t->data, img, sizeof img), 0);
    }
}

} // namespace
