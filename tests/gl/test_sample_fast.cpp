/* The fast 2D lookups against the general samplers they stand in for: every
 * result must match bit for bit over random coordinates, wrap modes, filters,
 * sizes, row orders and levels of detail, also while the records change under
 * the per-thread caches and on every OpenMP worker at once. */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gl/sample_fast.hpp"
#include "support/gl_fixture.h"

namespace {

using lx::gl::LevelChoice;

bool same_bits(vec4 a, vec4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

GLuint rgba_word(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | a << 24;
}

/* The general sampler of a 2D lookup with its level chosen. */
vec4 general_2d(const glTexture* t, float s, float tc, const LevelChoice& c)
{
    if (c.use_mips)
        return lx::gl::mip_sample_2d(t, s, tc, c.lod);
    return lx::gl::level_sample_2d(t, t->data, t->w, t->h, s, tc, c.filter);
}

/* texture2D's level rule, with the logarithm taken afresh on every call. */
LevelChoice implicit_choice(const glTexture* t, float lod_scale)
{
    if (!lx::gl::is_mipmapped(t))
        return {false, 0.0f, t->mag_filter};
    const int m = std::max({t->w, t->h, 1});
    const float lod = lx::gl::lod_from_rho((float)m * lod_scale);
    return {!(lod <= 0.0f), lod, t->mag_filter};
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/* Coordinates mostly inside a few periods of the texture, with the edges and
 * the values that need clamping mixed in. */
float random_coord(std::mt19937& rng, int n)
{
    static constexpr float edge_values[] = {0.0f,   -0.0f, 1.0f, -1.0f, 0.5f,          1e10f,
                                            -1e10f, inf,   -inf, nan,   2147483648.0f, 8388608.5f};
    const unsigned pick = rng() % 16;
    if (pick < std::size(edge_values))
        return edge_values[pick];
    if (pick == 12) /* a texel edge or centre */
        return (float)((int)(rng() % (4 * n + 1)) - 2 * n) / (2.0f * (float)n);
    return std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng);
}

float random_lod(std::mt19937& rng)
{
    static constexpr float edge_values[] = {0.0f, -0.0f, 1.0f, 2.0f, nan, inf, -inf, 0.5f};
    const unsigned pick = rng() % 12;
    if (pick < std::size(edge_values))
        return edge_values[pick];
    return std::uniform_real_distribution<float>(-2.0f, 7.0f)(rng);
}

class SampleFast : public GlFixture {
  protected:
    struct Texture {
        GLuint name;
        std::vector<GLuint> words;
        std::vector<float> floats;
    };

    /* A w x h image of random texels with a full mip chain, RGBA8 or four
     * floats, given to texture `name` (a new one for 0). */
    Texture make_random(std::mt19937& rng, int w, int h, bool floats, GLuint name = 0)
    {
        Texture x;
        x.name = name ? name : make(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, x.name);
        x.words.resize((size_t)w * h);
        for (GLuint& v : x.words)
            v = rng();
        if (floats) {
            x.floats.resize(x.words.size() * 4);
            for (float& v : x.floats)
                v = std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_FLOAT, x.floats.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         x.words.data());
        }
        glGenerateMipmap(GL_TEXTURE_2D);
        return x;
    }

    /* New sampling state written straight into the record, as a shader library
     * may: wrap modes (an unknown one included), filters, row order, and now
     * and then a layout without a fast path. */
    void scramble(std::mt19937& rng, GLuint name)
    {
        static constexpr GLenum wraps[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER,
                                           GL_MIRRORED_REPEAT, 0x1234};
        static constexpr GLenum mins[] = {GL_NEAREST,
                                          GL_LINEAR,
                                          GL_NEAREST_MIPMAP_NEAREST,
                                          GL_LINEAR_MIPMAP_NEAREST,
                                          GL_NEAREST_MIPMAP_LINEAR,
                                          GL_LINEAR_MIPMAP_LINEAR};
        glTexture& t = texture(name);
        t.wrap_s = wraps[rng() % std::size(wraps)];
        t.wrap_t = wraps[rng() % std::size(wraps)];
        t.mag_filter = rng() % 2 ? GL_NEAREST : GL_LINEAR;
        t.min_filter = mins[rng() % std::size(mins)];
        t.render_target = rng() % 2;
        t.srgb = t.type != GL_FLOAT && rng() % 8 == 0;
    }

    /* Mismatches of every 2D lookup form at n random points of texture name. */
    int compare(std::mt19937& rng, GLuint name, int n)
    {
        const glTexture* t = &texture(name);
        int bad = 0;
        for (int i = 0; i < n; i++) {
            const float s = random_coord(rng, t->w), tc = random_coord(rng, t->h);
            const float lod = random_lod(rng);
            c.tex_lod_scale = rng() % 4 ? std::uniform_real_distribution<float>(0, 0.05f)(rng) : 0;
            bad += !same_bits(texture2D(name, s, tc),
                              general_2d(t, s, tc, implicit_choice(t, c.tex_lod_scale)));
            bad += !same_bits(texture2DLod(name, s, tc, lod),
                              general_2d(t, s, tc, lx::gl::choose_level_explicit(t, lod)));
            const float d[4] = {random_coord(rng, 64) / 8, random_coord(rng, 64) / 8,
                                random_coord(rng, 64) / 8, random_coord(rng, 64) / 8};
            const float glod =
                lx::gl::is_mipmapped(t)
                    ? lx::gl::lod_from_grad_2d((float)t->w, (float)t->h, d[0], d[1], d[2], d[3])
                    : 0.0f;
            bad += !same_bits(texture2DGrad(name, s, tc, d[0], d[1], d[2], d[3]),
                              general_2d(t, s, tc, lx::gl::choose_level_explicit(t, glod)));
        }
        return bad;
    }
};

/* Every byte decodes to exactly byte / 255.0f on every channel. */
TEST_F(SampleFast, EveryByteDecodesAsTheDivision)
{
    std::vector<GLuint> words(256);
    for (unsigned i = 0; i < 256; i++)
        words[i] = i | (255 - i) << 8 | (i ^ 0x5A) << 16 | ((i * 7) & 0xFF) << 24;
    const GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (unsigned i = 0; i < 256; i++) {
        const vec4 v = texture2D(name, (i + 0.5f) / 256.0f, 0.5f);
        const GLuint w = words[i];
        ASSERT_EQ(v.x, (float)(w & 0xFF) / 255.0f) << i;
        ASSERT_EQ(v.y, (float)(w >> 8 & 0xFF) / 255.0f) << i;
        ASSERT_EQ(v.z, (float)(w >> 16 & 0xFF) / 255.0f) << i;
        ASSERT_EQ(v.w, (float)(w >> 24) / 255.0f) << i;
    }
}

/* The lane forms of floor_to_int and of linear_axis's weight against the
 * scalar ones, on the values that need care (signed zeros, halves, the int
 * range's ends, 2^23, infinities, NaN) and on random values. */
TEST(SampleFastLanes, AxisArithmeticMatchesTheScalarRule)
{
    std::vector<float> xs = {0.0f,
                             -0.0f,
                             0.5f,
                             -0.5f,
                             1.0f,
                             -1.0f,
                             -1.5f,
                             2.5f,
                             8388607.5f,
                             -8388607.5f,
                             8388608.0f,
                             -8388608.0f,
                             2147483520.0f,
                             2147483648.0f,
                             -2147483648.0f,
                             -2147483904.0f,
                             1e-30f,
                             -1e-30f,
                             inf,
                             -inf,
                             nan,
                             -nan,
                             0.499999f,
                             -0.499999f};
    std::mt19937 rng(3);
    for (int i = 0; i < 4000; i++)
        xs.push_back(std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng));
    for (size_t i = 0; i + 4 <= xs.size(); i++) {
        const __m128 v = _mm_loadu_ps(&xs[i]);
        int ints[4];
        float fracs[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ints), lx::gl::fast::floor_to_int4(v));
        _mm_storeu_ps(fracs, lx::gl::fast::linear_fraction4(v));
        for (int k = 0; k < 4; k++) {
            const float x = xs[i + k];
            EXPECT_EQ(ints[k], lx::gl::floor_to_int(x)) << x;
            /* linear_axis's weight, before it adds 0.5 */
            float want = lx::gl::trunc_fraction(x);
            if (want < 0.0f)
                want += 1.0f;
            const float got = fracs[k];
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << x << ": " << got << " vs " << want;
        }
    }
}

/* Random rounds over sizes from 1 x 1 up, both layouts; between rounds the
 * records get new sampling state, the texture list grows (moving every record)
 * and a texture is replaced by one of another size under the same name. */
TEST_F(SampleFast, MatchesTheGeneralSamplerBitForBit)
{
    std::mt19937 rng(20261216);
    static constexpr int sizes[][2] = {{1, 1},   {1, 7},   {5, 1},  {3, 5},
                                       {16, 16}, {37, 19}, {64, 32}};
    std::vector<Texture> textures;
    for (const auto& wh : sizes)
        for (bool floats : {false, true})
            textures.push_back(make_random(rng, wh[0], wh[1], floats));

    int bad = 0;
    for (int round = 0; round < 40; round++) {
        for (Texture& x : textures) {
            scramble(rng, x.name);
            bad += compare(rng, x.name, 60);
        }
        GLuint more[8];
        glGenTextures(8, more);
        Texture& x = textures[rng() % textures.size()];
        const int w = 1 + rng() % 40, h = 1 + rng() % 40;
        x = make_random(rng, w, h, rng() % 2, x.name);
    }
    EXPECT_EQ(bad, 0);
}

/* Name 0 reads the default texture, and a texture sampled with storage, then
 * emptied, then given other storage reads what each state holds. */
TEST_F(SampleFast, FollowsStorageChangesUnderOneName)
{
    const GLuint red = rgba_word(255, 0, 0, 255), blue = rgba_word(0, 0, 255, 255);
    const GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &red);
    EXPECT_EQ(texture2D(name, 0.5f, 0.5f).x, 1.0f);

    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const vec4 empty = texture2D(name, 0.5f, 0.5f);
    EXPECT_TRUE(same_bits(empty, vec4{0, 0, 0, 1}));

    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &blue);
    EXPECT_EQ(texture2D(name, 0.5f, 0.5f).z, 1.0f);
    EXPECT_EQ(texture2D(name, 0.5f, 0.5f).x, 0.0f);

    float other[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    uglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_FLOAT, other);
    EXPECT_TRUE(same_bits(texture2D(name, 0.5f, 0.5f), vec4{0.25f, 0.5f, 0.75f, 1.0f}));
    other[0] = 0.125f; /* adopted: read in place */
    EXPECT_EQ(texture2D(name, 0.5f, 0.5f).x, 0.125f);

    /* The same block read as packed words after a direct write of the type:
     * the bytes of 0.125f, each over 255. */
    texture(name).type = GL_UNSIGNED_BYTE;
    unsigned char bytes[4];
    std::memcpy(bytes, &other[0], 4);
    EXPECT_TRUE(same_bits(texture2D(name, 0.5f, 0.5f), vec4{bytes[0] / 255.0f, bytes[1] / 255.0f,
                                                            bytes[2] / 255.0f, bytes[3] / 255.0f}));
    texture(name).type = GL_FLOAT;

    glDeleteTextures(1, &name);
    EXPECT_TRUE(same_bits(texture2D(name, 0.5f, 0.5f), vec4{0, 0, 0, 1}));
}

/* All workers at once, each with its own cache, on textures that alternate
 * between layouts: every worker's results match the general sampler. */
TEST_F(SampleFast, MatchesOnEveryWorker)
{
    std::mt19937 rng(7);
    std::vector<Texture> textures;
    for (int i = 0; i < 6; i++)
        textures.push_back(make_random(rng, 8 + i * 5, 13 - i, i % 2));
    for (Texture& x : textures)
        scramble(rng, x.name);

    int bad = 0;
#pragma omp parallel for reduction(+ : bad) schedule(dynamic, 4)
    for (int i = 0; i < 4000; i++) {
        std::mt19937 local(i);
        const GLuint name = textures[i % textures.size()].name;
        const glTexture* t = &texture(name);
        const float s = random_coord(local, t->w), tc = random_coord(local, t->h);
        const float lod = random_lod(local);
        bad += !same_bits(texture2DLod(name, s, tc, lod),
                          general_2d(t, s, tc, lx::gl::choose_level_explicit(t, lod)));
    }
    EXPECT_EQ(bad, 0);
}

} // namespace
