/* Filtered texture lookups: texel decode, wrapping, nearest and linear filters,
 * level choice and mip blending, the render-target row flip, 3D, array and
 * rectangle lookups. Expected values are worked out by hand from the texel
 * values, the texel-space scale (size - 0.000001) and the linear weights. */
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "support/gl_fixture.h"

namespace {

constexpr float tol = 1e-5f;

void expect_v4(vec4 got, vec4 want, float eps = tol)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
    EXPECT_NEAR(got.w, want.w, eps);
}

/* A lone float channel reads back as (v, 0, 0, 1). */
vec4 red(float v) { return {v, 0, 0, 1}; }

GLuint rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | a << 24;
}

class Sample : public GlFixture {
  protected:
    /* A record over storage that the test owns: nearest, repeat, and one
     * float channel unless told otherwise. */
    static glTexture record(int w, int h, int d, void* data, GLenum type = GL_FLOAT,
                            int components = 1)
    {
        return texture_record(w, h, d, data, type, components, GL_TEXTURE_2D - GL_TEXTURE_1D,
                              GL_REPEAT);
    }

    void wrap(GLuint name, GLenum s, GLenum t, GLenum r = GL_REPEAT)
    {
        texture(name).wrap_s = s;
        texture(name).wrap_t = t;
        texture(name).wrap_r = r;
    }
    void filters(GLuint name, GLenum mag, GLenum min)
    {
        texture(name).mag_filter = mag;
        texture(name).min_filter = min;
    }
};

/* ---- texel decode ---------------------------------------------------------- */

TEST_F(Sample, DecodesEveryStorageLayout)
{
    float depth[] = {1.7f, -0.5f, 0.25f};
    GLuint dname = add(record(3, 1, 1, depth));
    texture(dname).is_depth = 1;
    expect_v4(texture1D(dname, 0.1f), {1, 0, 0, 1});
    expect_v4(texture1D(dname, 0.5f), {0, 0, 0, 1});
    expect_v4(texture1D(dname, 0.9f), {0.25f, 0, 0, 1});

    /* A depth texture that does not store floats has nothing to read. */
    GLuint bytes_depth[] = {rgba(200, 100, 50, 25)};
    GLuint bd = add(record(1, 1, 1, bytes_depth, GL_UNSIGNED_BYTE, 4));
    texture(bd).is_depth = 1;
    expect_v4(texture1D(bd, 0.5f), {0, 0, 0, 1});

    /* Two texels each; texel 1 must start components floats in. */
    struct FloatCase {
        int comps;
        vec4 want;
    } cases[] = {{1, {2, 0, 0, 1}},
                 {2, {3, 4, 0, 1}},
                 {3, {4, 5, 6, 1}},
                 {4, {5, 6, 7, 8}},
                 {5, {6, 7, 8, 9}}};
    float seq[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const FloatCase& fc : cases) {
        SCOPED_TRACE(fc.comps);
        GLuint n = add(record(2, 1, 1, seq, GL_FLOAT, fc.comps));
        /* A float texel comes back unclamped and never sRGB-decoded. */
        texture(n).srgb = 1;
        expect_v4(texture1D(n, 0.75f), fc.want);
    }

    GLuint packed[] = {rgba(255, 128, 0, 128)};
    GLuint lin = add(record(1, 1, 1, packed, GL_UNSIGNED_BYTE, 1));
    expect_v4(texture2D(lin, 0.5f, 0.5f), {1, 128 / 255.0f, 0, 128 / 255.0f}, 1e-7f);

    GLuint s = add(record(1, 1, 1, packed, GL_UNSIGNED_BYTE, 4));
    texture(s).srgb = 1;
    const float dec128 = std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f);
    expect_v4(texture2D(s, 0.5f, 0.5f), {1, dec128, 0, 128 / 255.0f}, 1e-6f);
}

TEST_F(Sample, LinearFilteringBlendsDecodedValues)
{
    /* sRGB texels blend after decoding: halfway between 0 and byte 188 is
     * half of decode(188), not the decode of byte 94. */
    GLuint px[] = {rgba(0, 0, 0, 0), rgba(188, 255, 255, 255)};
    GLuint n = add(record(2, 1, 1, px, GL_UNSIGNED_BYTE, 4));
    wrap(n, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    filters(n, GL_LINEAR, GL_LINEAR);
    texture(n).srgb = 1;
    const float d188 = std::pow((188 / 255.0f + 0.055f) / 1.055f, 2.4f);
    expect_v4(texture1D(n, 0.5f), {0.5f * d188, 0.5f, 0.5f, 0.5f}, 2e-6f);

    /* Depth texels blend as (d, 0, 0, 1) vectors. */
    float depth[] = {0.0f, 2.0f};
    GLuint d = add(record(2, 1, 1, depth));
    texture(d).is_depth = 1;
    filters(d, GL_LINEAR, GL_LINEAR);
    wrap(d, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    expect_v4(texture1D(d, 0.5f), {0.5f, 0, 0, 1});
}

/* ---- wrapping and filters, 1D ----------------------------------------------- */

struct Case1D {
    GLenum wrap;
    GLenum filter;
    float s;
    float want;
};

TEST_F(Sample, OneDimensionalWrapAndFilterTable)
{
    float vals[] = {1, 2, 4, 8};
    GLuint n = add(record(4, 1, 1, vals));
    /* u = s * 3.999999; linear reads floor(u - 0.5) and floor(u + 0.499999). */
    const Case1D cases[] = {
        {GL_REPEAT, GL_NEAREST, 1.0f, 8},       /* shrink keeps s = 1 in the last texel */
        {GL_REPEAT, GL_NEAREST, 0.25f, 1},      /* 0.9999998 */
        {GL_REPEAT, GL_NEAREST, 0.2500001f, 2}, /* just past 1 */
        {GL_REPEAT, GL_NEAREST, -0.1f, 8},      /* index -1 */
        {GL_REPEAT, GL_NEAREST, 1.3f, 2},       /* index 5 */
        {GL_CLAMP_TO_EDGE, GL_NEAREST, -0.1f, 1},
        {GL_CLAMP_TO_EDGE, GL_NEAREST, 1.3f, 8},
        {GL_CLAMP_TO_BORDER, GL_NEAREST, 1.3f, 8}, /* no border colour */
        {GL_CLAMP_TO_BORDER, GL_NEAREST, -7.0f, 1},
        {GL_MIRRORED_REPEAT, GL_NEAREST, -0.1f, 1}, /* index -1 -> 0 */
        {GL_MIRRORED_REPEAT, GL_NEAREST, 1.1f, 8},  /* index 4 -> 3 */
        {GL_MIRRORED_REPEAT, GL_NEAREST, 1.8f, 1},  /* index 7 -> 0 */
        {GL_MIRRORED_REPEAT, GL_NEAREST, 2.1f, 1},  /* index 8 -> 0 */
        {GL_MIRRORED_REPEAT, GL_NEAREST, -0.6f, 4}, /* index -3 -> 2 */
        {0, GL_NEAREST, 0.6f, 1},                   /* unknown wrap reads index 0 */
        {0, GL_LINEAR, 0.6f, 1},
        {GL_CLAMP_TO_EDGE, GL_LINEAR, 0.0f, 1},   /* edge texel with itself */
        {GL_REPEAT, GL_LINEAR, 0.0f, 4.5f},       /* texels 3 and 0 */
        {GL_MIRRORED_REPEAT, GL_LINEAR, 0.0f, 1}, /* -1 mirrors onto 0 */
        {GL_REPEAT, GL_LINEAR, 1.0f, 4.5f},       /* texels 3 and 4 -> 0 */
        {GL_CLAMP_TO_EDGE, GL_LINEAR, 1.0f, 8},
        {GL_MIRRORED_REPEAT, GL_LINEAR, 1.0f, 8},
        {GL_REPEAT, GL_LINEAR, 0.5f, 3},   /* between texels 1 and 2 */
        {GL_REPEAT, GL_LINEAR, 0.375f, 2}, /* centre of texel 1 */
        {GL_CLAMP_TO_EDGE, GL_LINEAR, 0.25f, 1.5f},
        {GL_REPEAT, GL_LINEAR, -0.125f, 8},    /* centre of texel -1 */
        {GL_REPEAT, GL_LINEAR, 0.4375f, 2.5f}, /* u = 1.75: a quarter of the way 1 -> 2 */
    };
    for (const Case1D& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wrap " << k.wrap << " filter " << k.filter << " s " << k.s);
        wrap(n, k.wrap, GL_REPEAT);
        filters(n, k.filter, k.filter);
        expect_v4(texture1D(n, k.s), red(k.want), 1e-5f);
    }
}

/* ---- wrapping and filters, 2D ----------------------------------------------- */

struct Case2D {
    GLenum wrap_s, wrap_t;
    GLenum filter;
    float s, t;
    float want;
};

TEST_F(Sample, TwoDimensionalWrapAndFilterTable)
{
    /* 3 x 2, value of (x, y) is 2^(3y + x): any blend shows which texels took part. */
    float vals[] = {1, 2, 4, 8, 16, 32};
    GLuint n = add(record(3, 2, 1, vals));
    const GLenum R = GL_REPEAT, C = GL_CLAMP_TO_EDGE, M = GL_MIRRORED_REPEAT,
                 B = GL_CLAMP_TO_BORDER, N = GL_NEAREST, L = GL_LINEAR;
    const Case2D cases[] = {
        /* nearest: u = s * 2.999999, v = t * 1.999999 */
        {R, R, N, 0.5f, 0.25f, 2},  /* texel (1, 0) */
        {R, R, N, 0.9f, 0.9f, 32},  /* (2, 1) */
        {R, R, N, -0.1f, 0.6f, 32}, /* (-1, 1) -> (2, 1) */
        {C, C, N, -0.1f, 0.6f, 8},  /* -> (0, 1) */
        {M, M, N, -0.1f, 0.6f, 8},  /* -> (0, 1) */
        {R, R, N, 1.2f, -0.3f, 8},  /* (3, -1) -> (0, 1) */
        {C, C, N, 1.2f, -0.3f, 4},  /* -> (2, 0) */
        {R, R, N, 1.5f, 1.7f, 16},  /* (4, 3) -> (1, 1) */
        {C, C, N, 1.5f, 1.7f, 32},  /* -> (2, 1) */
        {B, B, N, 1.5f, 1.7f, 32},  /* -> (2, 1) */
        {M, M, N, 1.5f, 1.7f, 2},   /* -> (1, 0) */
        {R, C, N, 1.5f, 1.7f, 16},  /* each axis its own mode: (1, 1) */
        {C, R, N, 1.5f, 1.7f, 32},  /* (2, 1) */
        {0, 0, N, 0.9f, 0.9f, 1},   /* unknown wraps read column 0, row 0 */
        {0, R, N, 0.9f, 0.9f, 8},   /* column 0, row 1 */
        /* bilinear at texel centres */
        {R, R, L, 0.5f, 0.25f, 2},
        {C, C, L, 5 / 6.0f, 0.75f, 32},
        /* corner (0, 0): columns -1 and 0, rows -1 and 0, weights 1/2 */
        {R, R, L, 0, 0, (1 + 4 + 8 + 32) / 4.0f},
        {C, C, L, 0, 0, 1},
        {M, M, L, 0, 0, 1},
        {R, C, L, 0, 0, (1 + 4) / 2.0f},
        {C, R, L, 0, 0, (1 + 8) / 2.0f},
        /* corner (1, 1): columns 2 and 3, rows 1 and 2 */
        {R, R, L, 1, 1, (32 + 8 + 4 + 1) / 4.0f},
        {C, C, L, 1, 1, 32},
        {M, M, L, 1, 1, 32},
        /* left edge, row 0's centre: columns -1 and 0 */
        {R, R, L, 0, 0.25f, (4 + 1) / 2.0f},
        {C, C, L, 0, 0.25f, 1},
        /* centre column, between the rows */
        {C, C, L, 0.5f, 0.5f, (2 + 16) / 2.0f},
        /* a quarter of the way: u = 1.25, v = 0.75 */
        {C, C, L, 1.25f / 2.999999f, 0.75f / 1.999999f,
         0.25f * 0.75f * 1 + 0.75f * 0.75f * 2 + 0.25f * 0.25f * 8 + 0.75f * 0.25f * 16},
    };
    for (const Case2D& k : cases) {
        SCOPED_TRACE(testing::Message() << "wraps " << k.wrap_s << "/" << k.wrap_t << " filter "
                                        << k.filter << " at " << k.s << ", " << k.t);
        wrap(n, k.wrap_s, k.wrap_t);
        filters(n, k.filter, k.filter);
        /* The weights stray from the ideal by about 1e-6 of the largest texel. */
        expect_v4(texture2D(n, k.s, k.t), red(k.want), 1e-4f);
    }
}

TEST_F(Sample, PackedTexelsBlendAllFourChannels)
{
    GLuint px[] = {rgba(0, 255, 20, 0), rgba(255, 0, 40, 255)};
    GLuint n = add(record(2, 1, 1, px, GL_UNSIGNED_BYTE, 4));
    wrap(n, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    filters(n, GL_LINEAR, GL_LINEAR);
    expect_v4(texture2D(n, 0.5f, 0.5f), {0.5f, 0.5f, 30 / 255.0f, 0.5f});
    filters(n, GL_NEAREST, GL_NEAREST);
    expect_v4(texture2D(n, 0.75f, 0.5f), {1, 0, 40 / 255.0f, 1}, 0);
}

/* ---- render-target rows ------------------------------------------------------- */

TEST_F(Sample, RenderTargetRowsAreReadBottomUp)
{
    /* Memory rows: first 1, then 2. */
    float col[] = {1, 2};
    GLuint n = add(record(1, 2, 1, col));
    expect_v4(texture2D(n, 0.5f, 0.25f), red(1));
    texture(n).render_target = 1;
    expect_v4(texture2D(n, 0.5f, 0.25f), red(2));
    expect_v4(texture2D(n, 0.5f, 0.75f), red(1));
    /* The flip applies after wrapping: row -1 repeats to row 1, stored first. */
    expect_v4(texture2D(n, 0.5f, -0.25f), red(1));
    expect_v4(texture_rect(n, 0.5f, 0.5f), red(2));
    expect_v4(texture2DArray(n, 0.5f, 0.25f, 0), red(2));
    /* Bilinear: v = 0.6 * 1.999999 reads rows 0 and 1 with weight ~0.7 on row 1. */
    filters(n, GL_LINEAR, GL_LINEAR);
    wrap(n, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    const float f = 0.6f * 1.999999f + 0.5f - 1.0f;
    expect_v4(texture2D(n, 0.5f, 0.6f), red((1 - f) * 2 + f * 1));

    /* 1D and 3D lookups never flip. */
    filters(n, GL_NEAREST, GL_NEAREST);
    expect_v4(texture1D(n, 0.5f), red(1));
    float vol[] = {1, 2, 3, 4};
    GLuint v = add(record(1, 2, 2, vol));
    texture(v).render_target = 1;
    expect_v4(texture3D(v, 0.5f, 0.25f, 0.75f), red(3));
}

/* ---- coordinates no texel index can hold ------------------------------------ */

struct FarCase {
    float s;
    GLenum wrap;
    float want; /* texel value; texels hold 1, 2, 3, 4 */
};

TEST_F(Sample, NonFiniteAndHugeCoordinatesReadDefinedTexels)
{
    /* NaN reads index 0; +-Inf and coordinates past the int range are held to
     * [-2^31, 2^31 - 128] in texel space (both multiples of 8) before wrapping:
     * repeat and mirrored repeat of 4 texels land on index 0, clamp on the end. */
    const float inf = INFINITY, nan = NAN;
    const FarCase cases[] = {
        {nan, GL_REPEAT, 1},          {nan, GL_CLAMP_TO_EDGE, 1},  {nan, GL_MIRRORED_REPEAT, 1},
        {inf, GL_REPEAT, 1},          {inf, GL_CLAMP_TO_EDGE, 4},  {inf, GL_MIRRORED_REPEAT, 1},
        {-inf, GL_REPEAT, 1},         {-inf, GL_CLAMP_TO_EDGE, 1}, {-inf, GL_MIRRORED_REPEAT, 1},
        {3e9f, GL_CLAMP_TO_EDGE, 4},  {-3e9f, GL_REPEAT, 1},       {1e30f, GL_MIRRORED_REPEAT, 1},
        {-1e30f, GL_CLAMP_TO_EDGE, 1}};
    float texels[] = {1, 2, 3, 4};
    GLuint n = add(record(4, 1, 1, texels));
    for (const FarCase& k : cases) {
        for (GLenum f : {GL_NEAREST, GL_LINEAR}) {
            SCOPED_TRACE(testing::Message()
                         << "s " << k.s << " wrap " << k.wrap << " filter " << f);
            wrap(n, k.wrap, k.wrap, k.wrap);
            filters(n, f, f);
            expect_v4(texture1D(n, k.s), red(k.want));
            expect_v4(texture2D(n, k.s, 0.5f), red(k.want));
            expect_v4(texture2D(n, 0.5f / 4, k.s), red(1)); /* one row: every t is row 0 */
            expect_v4(texture3D(n, k.s, 0.5f, 0.5f), red(k.want));
        }
    }
}

TEST_F(Sample, MirroredRepeatPeriodBeyondTheIntRange)
{
    /* Axes wider than 2^30 texels: twice the width leaves the int range. Index -1
     * mirrors onto 0, the only texel these one-texel blocks hold. */
    float texel = 7;
    for (int w : {(1 << 30) + 1, INT_MAX}) {
        SCOPED_TRACE(w);
        GLuint n = add(record(w, 1, 1, &texel));
        wrap(n, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT);
        expect_v4(texture2D(n, -1e-10f, 0.5f), red(7));
        expect_v4(texture1D(n, -1e-10f), red(7));
    }
}

/* ---- level choice and mip selection ------------------------------------------ */

class SampleMips : public Sample {
  protected:
    GLuint name = 0;

    /* A 4 x 4 RGBA8 chain uploaded level by level. Red bytes:
     * level 0: 16y + 4x, level 1: (100, 120 / 140, 160), level 2: 200.
     * At (0.5, 0.5) nearest reads level 0 -> 20, level 1 -> 100; bilinear
     * averages level 0 -> 30, level 1 -> 130; level 2 is 200 either way. */
    void SetUp() override
    {
        Sample::SetUp();
        std::vector<GLuint> l0(16), l1 = {rgba(100, 0, 0, 255), rgba(120, 0, 0, 255),
                                          rgba(140, 0, 0, 255), rgba(160, 0, 0, 255)};
        for (unsigned y = 0; y < 4; y++)
            for (unsigned x = 0; x < 4; x++)
                l0[y * 4 + x] = rgba(16 * y + 4 * x, 0, 0, 255);
        GLuint l2 = rgba(200, 0, 0, 255);
        name = make(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, l0.data());
        glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, l1.data());
        glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &l2);
        ASSERT_EQ(texture(name).level_count, 3);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    void min_filter(GLenum f) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)f); }
};

struct LodCase {
    GLenum min;
    float lod;
    float red; /* byte value */
};

TEST_F(SampleMips, ExplicitLodTable)
{
    const LodCase cases[] = {
        {GL_NEAREST_MIPMAP_NEAREST, 0.4f, 20},  /* level 0, nearest */
        {GL_NEAREST_MIPMAP_NEAREST, 0.6f, 100}, /* level 1, nearest */
        {GL_NEAREST_MIPMAP_NEAREST, 0.0f, 30},  /* base level, magnification (linear) */
        {GL_NEAREST_MIPMAP_NEAREST, -3.0f, 30},
        {GL_LINEAR_MIPMAP_NEAREST, 0.6f, 130},
        {GL_LINEAR_MIPMAP_NEAREST, 1.4f, 130},
        {GL_LINEAR_MIPMAP_NEAREST, 7.0f, 200}, /* clamped to the last level */
        {GL_NEAREST_MIPMAP_LINEAR, 1.25f, 0.75f * 100 + 0.25f * 200},
        {GL_LINEAR_MIPMAP_LINEAR, 1.25f, 0.75f * 130 + 0.25f * 200},
        {GL_LINEAR_MIPMAP_LINEAR, 0.5f, 0.5f * 30 + 0.5f * 130},
        {GL_NEAREST_MIPMAP_LINEAR, 0.5f, 0.5f * 20 + 0.5f * 100},
        {GL_LINEAR_MIPMAP_LINEAR, 1.0f, 130}, /* whole level: no blend */
        {GL_LINEAR_MIPMAP_LINEAR, 2.0f, 200},
        {GL_LINEAR_MIPMAP_LINEAR, 20.0f, 200},
        /* lods no int holds: the last level, as any lod past it; NaN and -Inf magnify */
        {GL_NEAREST_MIPMAP_NEAREST, INFINITY, 200},
        {GL_NEAREST_MIPMAP_NEAREST, 2147483648.0f, 200},
        {GL_LINEAR_MIPMAP_NEAREST, 3e9f, 200},
        {GL_LINEAR_MIPMAP_LINEAR, INFINITY, 200},
        {GL_NEAREST_MIPMAP_NEAREST, NAN, 30},
        {GL_NEAREST_MIPMAP_NEAREST, -INFINITY, 30},
        /* not mipmapped: base level with the minification filter's own filter */
        {GL_NEAREST, 5.0f, 20},
        {GL_LINEAR, 5.0f, 30},
        {GL_LINEAR, -5.0f, 30},
    };
    for (const LodCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "min " << k.min << " lod " << k.lod);
        min_filter(k.min);
        expect_v4(texture2DLod(name, 0.5f, 0.5f, k.lod), {k.red / 255, 0, 0, 1});
    }

    /* A negative or zero lod on a mipmapped texture magnifies with mag_filter. */
    min_filter(GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    expect_v4(texture2DLod(name, 0.5f, 0.5f, 0.0f), {20 / 255.0f, 0, 0, 1});
}

TEST_F(SampleMips, ImplicitLodFollowsTheContextScale)
{
    struct Case {
        GLenum min;
        float scale;
        float red;
    } cases[] = {
        {GL_LINEAR_MIPMAP_LINEAR, 0.0f, 30},   /* no triangle drawn: base level */
        {GL_LINEAR_MIPMAP_LINEAR, 0.125f, 30}, /* 4 * 0.125 -> lod -1 */
        {GL_LINEAR_MIPMAP_LINEAR, 0.25f, 30},  /* lod 0 */
        {GL_LINEAR_MIPMAP_LINEAR, 0.5f, 130},  /* lod 1 */
        {GL_LINEAR_MIPMAP_LINEAR, std::sqrt(2.0f) / 2, 0.5f * 130 + 0.5f * 200},
        {GL_LINEAR_MIPMAP_LINEAR, 1.0f, 200}, /* lod 2 */
        {GL_NEAREST_MIPMAP_NEAREST, 0.5f, 100},
        /* not mipmapped: magnification filter at any scale */
        {GL_NEAREST, 1.0f, 30},
        {GL_LINEAR, 4.0f, 30},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "min " << k.min << " scale " << k.scale);
        min_filter(k.min);
        c.tex_lod_scale = k.scale;
        expect_v4(texture2D(name, 0.5f, 0.5f), {k.red / 255, 0, 0, 1});
    }

    /* LOD <= 0 on a mipmapped texture magnifies: a nearest magnification
     * filter reads texel (1, 1) of level 0, not level 0's bilinear blend. */
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    min_filter(GL_LINEAR_MIPMAP_LINEAR);
    for (float scale : {0.2f, 0.25f}) {
        c.tex_lod_scale = scale;
        expect_v4(texture2D(name, 0.5f, 0.5f), {20 / 255.0f, 0, 0, 1});
    }
}

TEST_F(SampleMips, GradientLodUsesTheLongerDerivative)
{
    min_filter(GL_LINEAR_MIPMAP_LINEAR);
    struct Case {
        float dxs, dxt, dys, dyt;
        float red;
    } cases[] = {
        {0, 0, 0, 0, 30},                            /* rho 0 -> lod -16: base */
        {0.5f, 0, 0, 0, 130},                        /* rho 2 -> lod 1 */
        {0, 0.25f, 0, 0.5f, 130},                    /* the y pair is longer: rho 2 */
        {0.5f, 0.5f, 0, 0, 0.5f * 130 + 0.5f * 200}, /* rho 2 sqrt 2 -> lod 1.5 */
        {-1, 0, 0, 0, 200},                          /* rho 4 -> lod 2 */
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dxs << " " << k.dxt << " " << k.dys << " " << k.dyt);
        expect_v4(texture2DGrad(name, 0.5f, 0.5f, k.dxs, k.dxt, k.dys, k.dyt),
                  {k.red / 255, 0, 0, 1});
    }
}

TEST_F(Sample, OneDimensionalLevelChoice)
{
    const GLuint n = make(GL_TEXTURE_1D);
    /* Red bytes: level 0 (10, 20, 30, 40), level 1 (100, 140), level 2 (200). */
    GLuint l0[] = {rgba(10, 0, 0, 0), rgba(20, 0, 0, 0), rgba(30, 0, 0, 0), rgba(40, 0, 0, 0)};
    GLuint l1[] = {rgba(100, 0, 0, 0), rgba(140, 0, 0, 0)};
    GLuint l2[] = {rgba(200, 0, 0, 0)};
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, l0);

    /* One level, min linear, mag nearest: the implicit form always magnifies,
     * the explicit and gradient forms always minify. At s = 0.5 nearest reads
     * texel 1 of level 0 (20), linear blends texels 1 and 2 (25). */
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (float scale : {0.0f, 1.0f, 100.0f}) {
        c.tex_lod_scale = scale;
        expect_v4(texture1D(n, 0.5f), {20 / 255.0f, 0, 0, 0});
    }
    for (float lod : {-2.0f, 0.0f, 3.0f})
        expect_v4(texture1DLod(n, 0.5f, lod), {25 / 255.0f, 0, 0, 0});
    expect_v4(texture1DGrad(n, 0.5f, 0, 0), {25 / 255.0f, 0, 0, 0});

    glTexImage1D(GL_TEXTURE_1D, 1, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, l1);
    glTexImage1D(GL_TEXTURE_1D, 2, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, l2);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    /* Level 1 at s = 0.5 blends 100 and 140. */
    expect_v4(texture1DLod(n, 0.5f, 1.5f), {(0.5f * 120 + 0.5f * 200) / 255, 0, 0, 0});
    c.tex_lod_scale = 0.5f; /* 4 * 0.5 -> lod 1 */
    expect_v4(texture1D(n, 0.5f), {120 / 255.0f, 0, 0, 0});
    /* rho = max(|0.25 * 4|, |-1 * 4|) = 4 -> lod 2 */
    expect_v4(texture1DGrad(n, 0.5f, 0.25f, -1.0f), {200 / 255.0f, 0, 0, 0});
    expect_v4(texture1DGrad(n, 0.5f, 0, 0), {20 / 255.0f, 0, 0, 0});
}

/* ---- 3D, array and rectangle ------------------------------------------------ */

TEST_F(Sample, VolumeLookups)
{
    /* 3 x 2 x 4, each texel holding its own index (z * 2 + y) * 3 + x. */
    std::vector<float> idx(24);
    for (int i = 0; i < 24; i++)
        idx[i] = (float)i;
    GLuint n = add(record(3, 2, 4, idx.data()));
    expect_v4(texture3D(n, 2.5f / 3, 0.75f, 3.5f / 4), red(23));
    expect_v4(texture3D(n, 1.5f / 3, 0.25f, 2.5f / 4), red(13));
    /* r wraps with wrap_r: slice -1 repeats to 3, clamps to 0. */
    expect_v4(texture3D(n, 0.5f / 3, 0.25f, -0.1f), red(18));
    wrap(n, GL_REPEAT, GL_REPEAT, GL_CLAMP_TO_EDGE);
    expect_v4(texture3D(n, 0.5f / 3, 0.25f, -0.1f), red(0));
    /* Trilinear on the same non-cubic block: near a texel centre the weight
     * sits on that texel; between columns 0 and 1 of slice 1, row 0. */
    filters(n, GL_LINEAR, GL_NEAREST);
    expect_v4(texture3D(n, 2.5f / 3, 0.75f, 3.5f / 4), red(23), 1e-4f);
    expect_v4(texture3D(n, 1 / 2.999999f, 0.25f, 1.5f / 3.999999f), red(6.5f), 1e-4f);

    /* 2 x 2 x 2 of powers of two: trilinear weights are visible per texel. */
    float pw[] = {1, 2, 4, 8, 16, 32, 64, 128};
    GLuint v = add(record(2, 2, 2, pw));
    filters(v, GL_LINEAR, GL_NEAREST);
    expect_v4(texture3D(v, 0.5f, 0.5f, 0.5f), red(255 / 8.0f), 1e-4f);
    expect_v4(texture3D(v, 0, 0, 0), red(255 / 8.0f), 1e-4f); /* repeat wraps all three */
    expect_v4(texture3D(v, 0.25f, 0.25f, 0.75f), red(16), 1e-4f);
    /* Slices -1 and 0 at q = 0 (1 and 2 at q = 2): repeat blends slices 1
     * and 0, a clamped r (alone) reads the edge slice twice. */
    expect_v4(texture3D(v, 0.25f, 0.25f, 0), red((1 + 16) / 2.0f), 1e-4f);
    wrap(v, GL_REPEAT, GL_REPEAT, GL_CLAMP_TO_EDGE);
    expect_v4(texture3D(v, 0.25f, 0.25f, 0), red(1), 1e-4f);
    expect_v4(texture3D(v, 0.25f, 0.25f, 1), red(16), 1e-4f);
    /* u = 0.75, v = 0.5 (centre rows), q = 1.25 with r clamped. */
    wrap(v, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    /* x: columns 0 and 1 with f = 0.25; y: row 0 only; z: slices 0 and 1 with 0.75. */
    const float want = 0.75f * 1 * 0.25f * 1 + 0.25f * 1 * 0.25f * 2 + 0.75f * 1 * 0.75f * 16 +
                       0.25f * 1 * 0.75f * 32;
    expect_v4(texture3D(v, 0.75f / 1.999999f, 0.25f, 1.25f / 1.999999f), red(want), 1e-4f);
}

TEST_F(Sample, ArrayLayersAndOutOfRangeLayers)
{
    /* 2 x 2 x 3 layers, texel value = its index; layer L starts at 4L. */
    float idx[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    GLuint n = add(record(2, 2, 3, idx));
    struct Case {
        int layer;
        float want;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {-1, 0}, {3, 8}, {INT_MAX, 8}, {INT_MIN, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.layer);
        expect_v4(texture2DArray(n, 0.25f, 0.25f, k.layer), red(k.want));
    }
    /* Bilinear stays inside the layer: repeat reaches column 1 of the same layer. */
    filters(n, GL_LINEAR, GL_NEAREST);
    expect_v4(texture2DArray(n, 0.5f, 0.5f, 1), red(5.5f));
    expect_v4(texture2DArray(n, 0.0f, 0.25f, 2), red(8.5f), 1e-4f);
    /* wrap_r plays no part. */
    wrap(n, GL_REPEAT, GL_REPEAT, 0);
    expect_v4(texture2DArray(n, 0.0f, 0.25f, 2), red(8.5f), 1e-4f);

    /* A texture of one layer reads that layer for any index; one of no layers
     * has nothing to read. */
    float one[] = {7};
    GLuint s = add(record(1, 1, 1, one));
    expect_v4(texture2DArray(s, 0.5f, 0.5f, 5), red(7));
    texture(s).d = 0;
    expect_v4(texture2DArray(s, 0.5f, 0.5f, -5), {0, 0, 0, 1});
}

TEST_F(Sample, RectangleCoordinatesAreTexels)
{
    float idx[] = {0, 1, 2, 3, 4, 5}; /* 3 x 2 */
    GLuint n = add(record(3, 2, 1, idx));
    expect_v4(texture_rect(n, 2.5f, 0.5f), red(2));
    expect_v4(texture_rect(n, 3.0f, 0.5f), red(0)); /* no shrink: 3.0 is column 3 */
    expect_v4(texture_rect(n, -0.5f, 0.5f), red(2));
    wrap(n, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    expect_v4(texture_rect(n, -0.5f, 0.5f), red(0));
    filters(n, GL_LINEAR, GL_NEAREST);
    expect_v4(texture_rect(n, 1.0f, 0.5f), red(0.5f));
    expect_v4(texture_rect(n, 1.5f, 1.0f), red(2.5f));
    expect_v4(texture_rect(n, 1.25f, 1.5f), red(0.25f * 3 + 0.75f * 4));
    /* min_filter and levels never matter. */
    texture(n).min_filter = GL_LINEAR_MIPMAP_LINEAR;
    texture(n).level_count = 3;
    c.tex_lod_scale = 100;
    expect_v4(texture_rect(n, 1.5f, 1.0f), red(2.5f));
}

/* ---- names ------------------------------------------------------------------ */

TEST_F(Sample, NamesResolveToTheirTextureOrNoStorage)
{
    const vec4 none = {0, 0, 0, 1};
    /* Default textures start without storage. */
    expect_v4(texture1D(0, 0.5f), none, 0);
    expect_v4(texture2D(0, 0.5f, 0.5f), none, 0);
    expect_v4(texture_rect(0, 0.5f, 0.5f), none, 0);

    /* Name 0 reads the default texture of the function's own target. */
    float vals[GL_TEXTURE_TYPES];
    for (int i = 0; i < GL_TEXTURE_TYPES; i++) {
        vals[i] = (float)(i + 1);
        c.default_textures[i] = record(1, 1, 1, &vals[i]);
    }
    expect_v4(texture1D(0, 0.5f), red(1), 0);
    expect_v4(texture1DLod(0, 0.5f, 0), red(1), 0);
    expect_v4(texture1DGrad(0, 0.5f, 0, 0), red(1), 0);
    expect_v4(texture2D(0, 0.5f, 0.5f), red(2), 0);
    expect_v4(texture2DLod(0, 0.5f, 0.5f, 0), red(2), 0);
    expect_v4(texture2DGrad(0, 0.5f, 0.5f, 0, 0, 0, 0), red(2), 0);
    expect_v4(texture3D(0, 0.5f, 0.5f, 0.5f), red(3), 0);
    expect_v4(texture2DArray(0, 0.5f, 0.5f, 0), red(5), 0);
    expect_v4(texture_rect(0, 0.5f, 0.5f), red(6), 0);

    /* A deleted texture and names past the list read as no storage. */
    GLuint n = add(record(1, 1, 1, &vals[0]));
    glDeleteTextures(1, &n);
    for (GLuint name : {n, n + 1, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(name);
        expect_v4(texture1D(name, 0.5f), none, 0);
        expect_v4(texture1DLod(name, 0.5f, 1), none, 0);
        expect_v4(texture1DGrad(name, 0.5f, 1, 1), none, 0);
        expect_v4(texture2D(name, 0.5f, 0.5f), none, 0);
        expect_v4(texture2DLod(name, 0.5f, 0.5f, 1), none, 0);
        expect_v4(texture2DGrad(name, 0.5f, 0.5f, 1, 1, 1, 1), none, 0);
        expect_v4(texture3D(name, 0.5f, 0.5f, 0.5f), none, 0);
        expect_v4(texture2DArray(name, 0.5f, 0.5f, 0), none, 0);
        expect_v4(texture_rect(name, 0.5f, 0.5f), none, 0);
    }
}

/* A texture with a zero dimension has no texel: every lookup and fetch reads as
 * no storage (wrapping onto an empty axis would divide by zero or read index -1),
 * textureSize reports the size as recorded, and no mip chain grows from it. A
 * minimised window gives the Main pass such a 0 x 0 render target. */
TEST_F(Sample, ZeroSizedTexturesReadAsNoStorage)
{
    const vec4 none = {0, 0, 0, 1};
    const uint32_t px[16] = {0xFFFFFFFFu};
    uint32_t block[16] = {0xFFFFFFFFu};
    struct Case {
        const char* what;
        GLenum target;
        std::function<void(GLuint)> image;
        ivec3 size;
    };
    const Case cases[] = {
        {"2d 0 x 0",
         GL_TEXTURE_2D,
         [&](GLuint) {
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
         },
         {0, 0, 1}},
        {"2d 0 x 3",
         GL_TEXTURE_2D,
         [&](GLuint) {
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
         },
         {0, 3, 1}},
        {"2d 3 x 0 floats",
         GL_TEXTURE_2D,
         [&](GLuint) { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 0, 0, GL_RGBA, GL_FLOAT, px); },
         {3, 0, 1}},
        {"1d of width 0",
         GL_TEXTURE_1D,
         [&](GLuint) {
             glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
         },
         {0, 1, 1}},
        {"3d of depth 0",
         GL_TEXTURE_3D,
         [&](GLuint) {
             glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 3, 2, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
         },
         {3, 2, 0}},
        {"2d array of no layers",
         GL_TEXTURE_2D_ARRAY,
         [&](GLuint n) {
             uglTextureImage3D(n, 0, GL_RGBA8, 2, 2, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
         },
         {2, 2, 0}},
        {"adopted 0 x 0 render target",
         GL_TEXTURE_2D,
         [&](GLuint n) {
             uglTextureImage2D(n, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
             uglTextureAsRenderTarget(n);
         },
         {0, 0, 1}},
        {"adopted 0 x 4",
         GL_TEXTURE_RECTANGLE,
         [&](GLuint n) {
             uglTextureImage2D(n, 0, GL_RGBA, 0, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
         },
         {0, 4, 1}},
        {"cube of 0 x 0 faces",
         GL_TEXTURE_CUBE_MAP,
         [&](GLuint) {
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 0, 0, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, px);
         },
         {0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const GLuint n = make(k.target);
        k.image(n);
        ASSERT_NE(texture(n).data, nullptr);
        glGenerateMipmap(k.target);
        EXPECT_LE(texture(n).level_count, 1);
        const ivec3 size = textureSize(n, 0);
        EXPECT_EQ(size.x, k.size.x);
        EXPECT_EQ(size.y, k.size.y);
        EXPECT_EQ(size.z, k.size.z);
        for (GLenum mode : {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE})
            for (GLenum filter : {GL_NEAREST, GL_LINEAR}) {
                SCOPED_TRACE(testing::Message() << "wrap " << mode << " filter " << filter);
                wrap(n, mode, mode, mode);
                filters(n, filter, filter);
                expect_v4(texture1D(n, 0.3f), none, 0);
                expect_v4(texture1DLod(n, 0.3f, 0), none, 0);
                expect_v4(texture2D(n, 0.3f, -0.6f), none, 0);
                expect_v4(texture2DLod(n, 0.3f, 0.6f, 0), none, 0);
                expect_v4(texture2DGrad(n, 0.3f, 0.6f, 1, 0, 0, 1), none, 0);
                expect_v4(texture3D(n, 0.3f, 0.6f, 0.2f), none, 0);
                expect_v4(texture2DArray(n, 0.3f, 0.6f, 0), none, 0);
                expect_v4(texture_rect(n, 1.5f, 0.5f), none, 0);
                expect_v4(texture_cubemap(n, 1, 0.2f, 0.1f), none, 0);
                expect_v4(texture_cubemapLod(n, 0.1f, 1, 0.2f, 0), none, 0);
                expect_v4(sample_texture2d_level(n, 0, 0.3f, 0.6f, filter), none, 0);
                expect_v4(select_mip_2d(n, 0.3f, 0.6f, 0), none, 0);
                expect_v4(texelFetch2D(n, 0, 0, 0), none, 0);
                expect_v4(texelFetch3D(n, 0, 0, 0), none, 0);
            }
    }
}

/* ---- concurrency ------------------------------------------------------------- */

TEST_F(SampleMips, ManyThreadsSeeTheSingleThreadResults)
{
    min_filter(GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    texture(name).srgb = 1;
    c.tex_lod_scale = 0.6f;
    float vol[27];
    for (int i = 0; i < 27; i++)
        vol[i] = (float)(i * i);
    GLuint v = add(record(3, 3, 3, vol));
    filters(v, GL_LINEAR, GL_LINEAR);

    constexpr int count = 4096;
    auto lookup = [&](int i) {
        const float s = (float)(i % 64) / 37.0f - 0.3f, t = (float)(i / 64) / 41.0f - 0.2f;
        const vec4 a = texture2D(name, s, t);
        const vec4 b = texture2DLod(name, s, t, (float)(i % 7) * 0.4f);
        const vec4 d = texture3D(v, s, t, s * t);
        const vec4 e = texture2DArray(v, s, t, i % 3);
        return vec4{a.x + b.y, b.x + a.w, d.x + e.y, e.x + d.w};
    };
    expect_same_on_threads(count, lookup);
}

} // namespace
