/* Cube-map lookups: face selection, the seamless edge and corner rules, wrap
 * modes inside a face, level choice, sRGB decode, lookups on textures that are
 * not cube maps, and concurrent lookups. Every texel holds a number naming its
 * level, face, column and row, so a wrong read shows which texel it took. */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gl/lxgl.h"
#include "support/cube_faces.h"
#include "support/gl_fixture.h"

namespace {

constexpr int cube_type = GL_TEXTURE_CUBE_MAP - GL_TEXTURE_1D;

void expect_v4(vec4 got, vec4 want, float eps)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
    EXPECT_NEAR(got.w, want.w, eps);
}

constexpr vec4 no_texel = {0, 0, 0, 1};

/* The weights of a linear filter along one axis at texel-space u: indices
 * floor(u - 0.5) and floor(u + 0.499999), weight of the second the fractional
 * part of u + 0.5. */
struct Axis {
    int i0, i1;
    float f;
};
Axis axis(float u)
{
    Axis a{(int)std::floor(u - 0.5f), (int)std::floor(u + 0.499999f), 0};
    float whole;
    a.f = std::modf(u + 0.5f, &whole);
    if (a.f < 0)
        a.f += 1;
    return a;
}

/* Normalised coordinate whose texel-space value on an edge of n is u. */
float norm(float u, int n) { return u / ((float)n - 0.000001f); }

class Cube : public GlFixture {
  protected:
    Cube() : GlFixture(4, 4) {}

    std::vector<std::vector<float>> blocks; /* storage the test owns */
    int base_n = 0;

    glTexture& tex(GLuint name) { return texture(name); }

    /* The number stored in texel (col, row) of face f of level k; row counts
     * from the top of the picture whatever the storage order. */
    float id(int k, int f, int col, int row) const
    {
        return (float)(((k * 6 + f) * base_n + row) * base_n + col);
    }

    /* An n x n float RGBA cube map with `levels` levels (n halving), texel
     * (id, 0, 0, 1), nearest and clamp to edge, rows stored bottom-up when
     * render_target is set. */
    GLuint float_cube(int n, int levels = 1, bool render_target = false)
    {
        base_n = n;
        size_t texels = 0;
        for (int k = 0, m = n; k < levels; k++, m = std::max(1, m / 2))
            texels += 6 * (size_t)m * m;
        std::vector<float>& b = blocks.emplace_back(texels * 4);

        glTexture t = record(n, b.data(), GL_FLOAT);
        t.data_size = b.size() * sizeof(float);
        t.level_count = levels;
        t.render_target = render_target;
        float* p = b.data();
        for (int k = 0, m = n; k < levels; k++, m = std::max(1, m / 2)) {
            t.levels[k] = {m, m, p};
            for (int f = 0; f < 6; f++)
                for (int r = 0; r < m; r++)
                    for (int col = 0; col < m; col++, p += 4) {
                        const int row = render_target ? m - 1 - r : r;
                        p[0] = id(k, f, col, row);
                        p[1] = p[2] = 0;
                        p[3] = 1;
                    }
        }
        return add(t);
    }

    /* One level of six n x n RGBA faces over the test's storage, typed as a
     * cube map; nearest, clamp to edge. */
    static glTexture record(int n, void* data, GLenum type)
    {
        glTexture t = texture_record(n, n, 1, data, type, 4, cube_type, GL_CLAMP_TO_EDGE);
        t.data_size = 6 * (uint64_t)n * n * (type == GL_FLOAT ? 16 : 4);
        return t;
    }

    void filters(GLuint name, GLenum mag, GLenum min)
    {
        tex(name).mag_filter = mag;
        tex(name).min_filter = min;
    }
    void wrap(GLuint name, GLenum mode) { tex(name).wrap_s = tex(name).wrap_t = mode; }
};

/* ---- face selection ----------------------------------------------------------- */

TEST_F(Cube, FaceSelectionFromMajorAxisWithTies)
{
    /* On a 4 x 4 face, s = 0.625 is column 2 and t = 0.875 row 3 (their
     * mirror images 1 and 0), so a sign error in sc or tc moves the texel. */
    struct Case {
        vec3 dir;
        int face, col, row;
    } cases[] = {
        {{2, -1.5f, -0.5f}, PX, 2, 3}, {{-2, -1.5f, 0.5f}, NX, 2, 3},
        {{0.5f, 2, 1.5f}, PY, 2, 3},   {{0.5f, -2, -1.5f}, NY, 2, 3},
        {{0.5f, -1.5f, 2}, PZ, 2, 3},  {{-0.5f, -1.5f, -2}, NZ, 2, 3},
        {{2, 0.5f, -0.5f}, PX, 2, 1}, /* s 0.625, t 0.375 */
        {{1, 1, 0}, PY, 3, 1},        /* Y wins a tie with X */
        {{-3, 3, 0}, PY, 0, 1},        {{-1, -1, 0}, NY, 0, 1},
        {{1, 0, 1}, PZ, 3, 1}, /* Z wins ties with X ... */
        {{0, 1, 1}, PZ, 1, 0}, /* ... and with Y */
        {{1, 1, 1}, PZ, 3, 0},         {{-1, 0, -1}, NZ, 3, 1},
        {{0, -1, 0}, NY, 1, 1}, /* centres: s = t = 0.5 is texel 1 */
        {{0, 0, -1}, NZ, 1, 1},        {{0, 0, 0}, PZ, 1, 1},
        {{0, 0, -0.0f}, PZ, 1, 1}, /* -0 equals its absolute value */
    };
    const GLuint name = float_cube(4);
    for (int seamless = 0; seamless < 2; seamless++) {
        c.cube_map_seamless = (uint8_t)seamless;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "dir (" << k.dir.x << ", " << k.dir.y << ", "
                                            << k.dir.z << ") seamless " << seamless);
            const vec4 want = {id(0, k.face, k.col, k.row), 0, 0, 1};
            const vec3 d = k.dir;
            expect_v4(texture_cubemap(name, d.x, d.y, d.z), want, 0);
            expect_v4(texture_cubemapLod(name, d.x, d.y, d.z, 2.0f), want, 0);
            expect_v4(texture_cubemapGrad(name, d.x, d.y, d.z, 0, 0, 0, 0, 0, 0), want, 0);
        }
    }
}

/* ---- sampling inside a face and across its edges ------------------------------- */

TEST_F(Cube, LinearAtFaceCentreWeighsFourTexelsEqually)
{
    const GLuint name = float_cube(2);
    filters(name, GL_LINEAR, GL_LINEAR);
    const float u = 0.5f * (2 - 0.000001f);
    const Axis a = axis(u);
    ASSERT_EQ(a.i0, 0);
    ASSERT_EQ(a.i1, 1);
    ASSERT_NEAR(a.f, 0.5f, 0.000001f);
    const float want = (1 - a.f) * (1 - a.f) * id(0, PX, 0, 0) + a.f * (1 - a.f) * id(0, PX, 1, 0) +
                       (1 - a.f) * a.f * id(0, PX, 0, 1) + a.f * a.f * id(0, PX, 1, 1);
    for (int seamless = 0; seamless < 2; seamless++) {
        c.cube_map_seamless = (uint8_t)seamless;
        const vec4 got = texture_cubemap(name, 1, 0, 0);
        EXPECT_NEAR(got.x, want, 1e-4f) << "seamless " << seamless;
        EXPECT_NEAR(got.x, (id(0, PX, 0, 0) + id(0, PX, 1, 1)) / 2, 1e-3f);
        EXPECT_NEAR(got.w, 1, 1e-6f);
    }
}

/* A linear lookup a quarter texel from the middle of each edge of each face
 * (on the edge texel at index 1 along it): three quarters of the edge texel and
 * one quarter of the texel one step beyond. Beyond is the neighbouring face's
 * texel with the seamless capability, the same texel with clamp to edge, and
 * the opposite edge of the same face with repeat. Storing the rows bottom-up
 * (a render target) must not change what is read, neighbours included. */
TEST_F(Cube, EdgeTexelsSeamlessClampedAndRepeated)
{
    enum Side { left, right, top, bottom };
    struct Case {
        int face;
        Side side;
        int nface, ncol, nrow; /* the texel beyond the edge, seamless */
    } cases[] = {
        {PX, left, PZ, 3, 1}, {PX, right, NZ, 0, 1}, {PX, top, PY, 3, 2}, {PX, bottom, NY, 3, 1},
        {NX, left, NZ, 3, 1}, {NX, right, PZ, 0, 1}, {NX, top, PY, 0, 1}, {NX, bottom, NY, 0, 2},
        {PY, left, NX, 1, 0}, {PY, right, PX, 2, 0}, {PY, top, NZ, 2, 0}, {PY, bottom, PZ, 1, 0},
        {NY, left, NX, 2, 3}, {NY, right, PX, 1, 3}, {NY, top, PZ, 1, 3}, {NY, bottom, NZ, 2, 3},
        {PZ, left, NX, 3, 1}, {PZ, right, PX, 0, 1}, {PZ, top, PY, 1, 3}, {PZ, bottom, NY, 1, 0},
        {NZ, left, PX, 3, 1}, {NZ, right, NX, 0, 1}, {NZ, top, PY, 2, 0}, {NZ, bottom, NY, 2, 3},
    };
    for (int rt = 0; rt < 2; rt++) {
        const GLuint name = float_cube(4, 1, rt);
        filters(name, GL_LINEAR, GL_LINEAR);
        for (const Case& k : cases) {
            const bool across_s = k.side == left || k.side == right;
            const float cross = (k.side == left || k.side == top) ? 0.25f : 3.75f;
            const float s = norm(across_s ? cross : 1.5f, 4), t = norm(across_s ? 1.5f : cross, 4);
            const int ecol = k.side == left ? 0 : k.side == right ? 3 : 1;
            const int erow = k.side == top ? 0 : k.side == bottom ? 3 : 1;
            const int ocol = k.side == left ? 3 : k.side == right ? 0 : 1;
            const int orow = k.side == top ? 3 : k.side == bottom ? 0 : 1;
            const float edge = id(0, k.face, ecol, erow);
            const vec3 d = direction_on(k.face, s, t);

            struct Mode {
                bool seamless;
                GLenum wrap;
                float want;
            } modes[] = {
                {true, GL_REPEAT, 0.75f * edge + 0.25f * id(0, k.nface, k.ncol, k.nrow)},
                {false, GL_CLAMP_TO_EDGE, edge},
                {false, GL_REPEAT, 0.75f * edge + 0.25f * id(0, k.face, ocol, orow)},
            };
            for (const Mode& m : modes) {
                SCOPED_TRACE(testing::Message()
                             << "face " << k.face << " side " << k.side << " seamless "
                             << m.seamless << " wrap " << m.wrap << " render target " << rt);
                c.cube_map_seamless = m.seamless;
                wrap(name, m.wrap);
                const vec4 got = texture_cubemapLod(name, d.x, d.y, d.z, 0);
                EXPECT_NEAR(got.x, m.want, 2e-3f);
                EXPECT_NEAR(got.w, 1, 1e-6f);
            }
        }
    }
}

/* In a corner texel the fourth texel of the bilinear square belongs to no
 * face: it is the mean of the corner texel and the two texels across the two
 * edges. */
TEST_F(Cube, SeamlessCornersAverageThreeFaces)
{
    c.cube_map_seamless = 1;
    for (int rt = 0; rt < 2; rt++) {
        const GLuint name = float_cube(4, 1, rt);
        filters(name, GL_LINEAR, GL_LINEAR);
        wrap(name, GL_REPEAT); /* ignored by seamless lookups */

        /* Top-left of +X at texel-space (0.25, 0.25): i0 = j0 = -1, weights
         * 0.75 on index 0. (-1, 0) is +Z (3, 0), (0, -1) is +Y (3, 3). */
        {
            const Axis a = axis(0.25f);
            ASSERT_EQ(a.i0, -1);
            const float corner = (id(0, PX, 0, 0) + id(0, PZ, 3, 0) + id(0, PY, 3, 3)) / 3;
            const float want = (1 - a.f) * (1 - a.f) * corner + a.f * (1 - a.f) * id(0, PY, 3, 3) +
                               (1 - a.f) * a.f * id(0, PZ, 3, 0) + a.f * a.f * id(0, PX, 0, 0);
            const vec3 d = direction_on(PX, norm(0.25f, 4), norm(0.25f, 4));
            const vec4 got = texture_cubemap(name, d.x, d.y, d.z);
            EXPECT_NEAR(got.x, want, 2e-3f) << "render target " << rt;
            EXPECT_NEAR(got.w, 1, 1e-6f);
        }
        /* Bottom-right of -Y at (3.75, 3.75): (4, 3) is +X (3, 3), (3, 4) is
         * -Z (0, 3); the corner mixes -Y (3, 3) with those two. */
        {
            const Axis a = axis(3.75f);
            ASSERT_EQ(a.i1, 4);
            const float corner = (id(0, NY, 3, 3) + id(0, PX, 3, 3) + id(0, NZ, 0, 3)) / 3;
            const float want = (1 - a.f) * (1 - a.f) * id(0, NY, 3, 3) +
                               a.f * (1 - a.f) * id(0, PX, 3, 3) +
                               (1 - a.f) * a.f * id(0, NZ, 0, 3) + a.f * a.f * corner;
            const vec3 d = direction_on(NY, norm(3.75f, 4), norm(3.75f, 4));
            const vec4 got = texture_cubemap(name, d.x, d.y, d.z);
            EXPECT_NEAR(got.x, want, 2e-3f) << "render target " << rt;
        }
    }
}

/* From 64 texels up, (n - 0.000001) rounds to n in single precision, so s = 1
 * lands one column past the face: repeat takes column 0, the seamless nearest
 * rule clamps to the last column whatever the wrap mode. */
TEST_F(Cube, SeamlessNearestClampsIntoTheFace)
{
    const GLuint name = float_cube(64);
    wrap(name, GL_REPEAT);
    ASSERT_EQ(64.0f - 0.000001f, 64.0f);
    struct Case {
        vec3 dir;
        int repeat_col, repeat_row, seamless_col, seamless_row;
    } cases[] = {
        {{1, 0, 1}, 0, 32, 63, 32},  /* +Z at s = 1, t = 0.5 */
        {{0, -1, 1}, 32, 0, 32, 63}, /* +Z at s = 0.5, t = 1 */
    };
    for (const Case& k : cases) {
        c.cube_map_seamless = 0;
        EXPECT_EQ(texture_cubemap(name, k.dir.x, k.dir.y, k.dir.z).x,
                  id(0, PZ, k.repeat_col, k.repeat_row));
        c.cube_map_seamless = 1;
        EXPECT_EQ(texture_cubemap(name, k.dir.x, k.dir.y, k.dir.z).x,
                  id(0, PZ, k.seamless_col, k.seamless_row));
    }
}

TEST_F(Cube, NonSquareFacesIgnoreTheSeams)
{
    /* 4 x 2 faces: the seams would address rows 2 and 3 of the last face, past the block. */
    std::vector<float> block(6 * 4 * 2 * 4);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = (float)i;
    glTexture t = record(4, block.data(), GL_FLOAT);
    t.h = 2;
    t.levels[0].h = 2;
    const GLuint name = add(t);
    filters(name, GL_LINEAR, GL_LINEAR);
    for (float s : {0.0f, 0.5f, 1.0f})
        for (float tc : {0.0f, 0.5f, 1.0f}) {
            c.cube_map_seamless = 0;
            const vec4 plain = sample_cube_face_level(name, 0, NZ, s, tc, GL_LINEAR);
            c.cube_map_seamless = 1;
            expect_v4(sample_cube_face_level(name, 0, NZ, s, tc, GL_LINEAR), plain, 0);
        }
}

/* ---- levels ------------------------------------------------------------------------ */

class CubeLevels : public Cube {
  protected:
    GLuint name = 0;
    void SetUp() override
    {
        Cube::SetUp();
        name = float_cube(4, 3); /* 4 x 4, 2 x 2, 1 x 1 */
    }
    /* Bilinear at the centre of face f of level k: the mean of its middle
     * four texels (one texel for 1 x 1). */
    float centre_linear(int k, int f) const
    {
        const int m = 4 >> k;
        if (m == 1)
            return id(k, f, 0, 0);
        const Axis a = axis(0.5f * ((float)m - 0.000001f));
        return (1 - a.f) * (1 - a.f) * id(k, f, a.i0, a.i0) +
               a.f * (1 - a.f) * id(k, f, a.i1, a.i0) + (1 - a.f) * a.f * id(k, f, a.i0, a.i1) +
               a.f * a.f * id(k, f, a.i1, a.i1);
    }
    /* Nearest at the centre: s = 0.5 is texel m/2 - 1 (texel 0 of 1 x 1). */
    float centre_nearest(int k, int f) const
    {
        const int m = 4 >> k, i = m > 1 ? m / 2 - 1 : 0;
        return id(k, f, i, i);
    }
};

TEST_F(CubeLevels, ExplicitLevelOfDetail)
{
    /* -Y: face 3 starts at a different place in each level. */
    struct Case {
        GLenum min;
        float lod;
        float want;
    };
    const float base_mag = centre_linear(0, NY);
    const Case cases[] = {
        {GL_NEAREST_MIPMAP_NEAREST, 0.4f, centre_nearest(0, NY)},
        {GL_NEAREST_MIPMAP_NEAREST, 0.6f, centre_nearest(1, NY)},
        {GL_NEAREST_MIPMAP_NEAREST, 7.0f, centre_nearest(2, NY)},
        {GL_NEAREST_MIPMAP_NEAREST, 0.0f, base_mag}, /* lod <= 0: base, magnified */
        {GL_NEAREST_MIPMAP_NEAREST, -3.0f, base_mag},
        {GL_LINEAR_MIPMAP_NEAREST, 0.6f, centre_linear(1, NY)},
        {GL_LINEAR_MIPMAP_LINEAR, 1.25f,
         0.75f * centre_linear(1, NY) + 0.25f * centre_linear(2, NY)},
        {GL_NEAREST_MIPMAP_LINEAR, 0.5f,
         0.5f * centre_nearest(0, NY) + 0.5f * centre_nearest(1, NY)},
        {GL_LINEAR_MIPMAP_LINEAR, 20.0f, centre_linear(2, NY)},
    };
    for (const Case& k : cases) {
        filters(name, GL_LINEAR, k.min);
        EXPECT_NEAR(texture_cubemapLod(name, 0, -1, 0, k.lod).x, k.want, 1e-3f)
            << "min " << k.min << " lod " << k.lod;
    }
}

TEST_F(CubeLevels, GradientMeasuredOnTheDirectionsFace)
{
    /* From +Z's centre, dPdy (1.5, 0, 0) points into +X but is projected on
     * +Z: s = 1.25, 0.75 of a face = 3 texels, LOD log2(3). Projected on its
     * own face, or with the smaller of the two derivatives, the LOD would be
     * below 1. dPdx (0, -2, 0) projected on +Z: t = 1.5, 4 texels, LOD 2. */
    struct Case {
        GLenum min;
        float dx[3], dy[3];
        float want;
    };
    const float l3 = std::log2(3.0f) - 1;
    const Case cases[] = {
        {GL_NEAREST_MIPMAP_NEAREST, {0.25f, 0, 0}, {1.5f, 0, 0}, centre_nearest(2, PZ)},
        {GL_LINEAR_MIPMAP_LINEAR,
         {0.25f, 0, 0},
         {1.5f, 0, 0},
         (1 - l3) * centre_linear(1, PZ) + l3 * centre_linear(2, PZ)},
        {GL_NEAREST_MIPMAP_NEAREST, {0, -2, 0}, {0, 0, 0}, centre_nearest(2, PZ)},
        {GL_NEAREST_MIPMAP_NEAREST, {0, 0.5f, 0}, {0, 0, 0}, centre_linear(0, PZ)}, /* LOD 0 */
        {GL_NEAREST_MIPMAP_NEAREST, {0, 0, 0}, {0, 0, 0}, centre_linear(0, PZ)},    /* -16 */
    };
    for (const Case& k : cases) {
        filters(name, GL_LINEAR, k.min);
        EXPECT_NEAR(
            texture_cubemapGrad(name, 0, 0, 1, k.dx[0], k.dx[1], k.dx[2], k.dy[0], k.dy[1], k.dy[2])
                .x,
            k.want, 1e-3f)
            << "min " << k.min << " dPdx (" << k.dx[0] << ", " << k.dx[1] << ")";
    }
}

TEST_F(CubeLevels, ImplicitLevelFromTheLodScale)
{
    filters(name, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST);
    struct Case {
        float scale, want;
    } cases[] = {
        {0.0f, centre_linear(0, NY)},  /* no triangle drawn: base, magnified */
        {0.25f, centre_linear(0, NY)}, /* 4 x 0.25 = 1: LOD 0 */
        {0.5f, centre_nearest(1, NY)}, /* LOD 1 */
        {1.0f, centre_nearest(2, NY)}, /* LOD 2 */
    };
    for (const Case& k : cases) {
        c.tex_lod_scale = k.scale;
        EXPECT_NEAR(texture_cubemap(name, 0, -1, 0).x, k.want, 1e-3f) << "scale " << k.scale;
    }
}

TEST_F(CubeLevels, WithoutMipFilterOnlyTheBaseLevelIsRead)
{
    /* Not mipmapped: the implicit form magnifies and minifies with the
     * magnification filter, the explicit forms use the minification filter on
     * the base level. */
    filters(name, GL_NEAREST, GL_LINEAR);
    c.tex_lod_scale = 8;
    EXPECT_EQ(texture_cubemap(name, 0, -1, 0).x, centre_nearest(0, NY));
    EXPECT_NEAR(texture_cubemapLod(name, 0, -1, 0, 5).x, centre_linear(0, NY), 1e-3f);
    EXPECT_NEAR(texture_cubemapGrad(name, 0, -1, 0, 4, 0, 0, 0, 0, 4).x, centre_linear(0, NY),
                1e-3f);
}

/* ---- decode and storage -------------------------------------------------------------- */

TEST_F(Cube, PackedTexelsDecodeThroughTheSrgbTable)
{
    /* 2 x 2 RGBA8 faces; face -Y texel (0, 0) is (255, 128, 0, 128). */
    std::vector<GLuint> block(6 * 4, 0xFF000000u);
    block[NY * 4] = 255u | 128u << 8 | 0u << 16 | 128u << 24;
    block[NY * 4 + 1] = 64u | 0u << 8 | 0u << 16 | 255u << 24;
    const GLuint name = add(record(2, block.data(), GL_UNSIGNED_BYTE));
    const vec3 d = direction_on(NY, 0.25f, 0.25f);

    expect_v4(texture_cubemap(name, d.x, d.y, d.z), {1.0f, 128 / 255.0f, 0, 128 / 255.0f}, 1e-6f);
    tex(name).srgb = 1;
    const float* lin = srgb_to_linear_table;
    expect_v4(texture_cubemap(name, d.x, d.y, d.z), {1.0f, lin[128], 0, 128 / 255.0f}, 1e-6f);

    /* Seamless bilinear decodes each texel before blending: a quarter texel
     * left of -Y (1, 0) takes 0.75 of it and 0.25 of (0, 0). */
    c.cube_map_seamless = 1;
    tex(name).mag_filter = GL_LINEAR;
    const vec3 e = direction_on(NY, norm(1.25f, 2), norm(0.5f, 2));
    const vec4 got = texture_cubemap(name, e.x, e.y, e.z);
    EXPECT_NEAR(got.x, 0.25f * lin[255] + 0.75f * lin[64], 1e-5f);
    EXPECT_NEAR(got.y, 0.25f * lin[128], 1e-5f);
    EXPECT_NEAR(got.w, 0.25f * (128 / 255.0f) + 0.75f, 1e-5f);
}

TEST_F(Cube, DefaultAndImageCallCubesAreRead)
{
    /* Name 0 without storage, then the default cube map set up by the GL. */
    expect_v4(texture_cubemap(0, 0, 0, -1), no_texel, 0);
    setup_default_textures();
    expect_v4(texture_cubemap(0, 0, 0, -1), {1, 1, 1, 1}, 0);
    expect_v4(texture_cubemapLod(0, 1, 0, 0, 3), {1, 1, 1, 1}, 0);

    /* A GL-owned cube with a second level given face by face. */
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int f = 0; f < 6; f++) {
        const unsigned char l0[2 * 2 * 4] = {
            (unsigned char)(10 * f), 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        const unsigned char l1[4] = {(unsigned char)(10 * f + 5), 0, 0, 255};
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 2, 2, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, l0);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 1, GL_RGBA8, 1, 1, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, l1);
    }
    glTexture& t = tex(name);
    ASSERT_EQ(t.level_count, 2);
    t.mag_filter = GL_NEAREST;
    t.min_filter = GL_NEAREST_MIPMAP_NEAREST;
    const vec3 d = direction_on(NZ, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(texture_cubemapLod(name, d.x, d.y, d.z, 0).x, 50 / 255.0f);
    EXPECT_FLOAT_EQ(texture_cubemapLod(name, d.x, d.y, d.z, 1).x, 55 / 255.0f);

    /* Six faces adopted by name into a cube map, as the runtime's Cube A is. */
    std::vector<GLuint> faces(6 * 4, 0xFF000000u);
    faces[NZ * 4] = 0xFF000000u | 77u;
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    uglTextureImage2D(name, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, faces.data());
    tex(name).mag_filter = GL_NEAREST;
    EXPECT_FLOAT_EQ(texture_cubemap(name, d.x, d.y, d.z).x, 77 / 255.0f);
}

/* A channel bound to an image that is not a cube map must not be read as six
 * faces: such lookups, and names past the texture list, read (0, 0, 0, 1). */
TEST_F(Cube, LookupsOnNonCubeTexturesReadOpaqueBlack)
{
    /* A 2D image of one 4 x 4 face, exactly as large as its block. */
    std::vector<float> one_face(4 * 4 * 4, 0.5f);
    glTexture t = record(4, one_face.data(), GL_FLOAT);
    t.type_index = GL_TEXTURE_2D - GL_TEXTURE_1D;
    t.data_size = one_face.size() * sizeof(float);
    t.mag_filter = t.min_filter = GL_LINEAR;
    const GLuint flat = add(t);

    /* A cube-typed name rebound to the 2D target and given a one-face GL image:
     * the bind made it a 2D texture. */
    GLuint typed;
    glGenTextures(1, &typed);
    glBindTexture(GL_TEXTURE_CUBE_MAP, typed);
    glBindTexture(GL_TEXTURE_2D, typed);
    const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(tex(typed).type_index, GL_TEXTURE_2D - GL_TEXTURE_1D);
    ASSERT_NE(tex(typed).data, nullptr);

    /* The runtime publishing a pass into a handle a library first bound as a cube
     * map: bind to 2D, adopt one face by name. */
    std::vector<uint32_t> pass(4 * 4, 0xFFFFFFFFu);
    GLuint published;
    glGenTextures(1, &published);
    glBindTexture(GL_TEXTURE_CUBE_MAP, published);
    glBindTexture(GL_TEXTURE_2D, published);
    uglTextureImage2D(published, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pass.data());
    ASSERT_EQ(tex(published).data, pass.data());

    /* A cube map whose declared six-face extent is shorter than its faces: a
     * hand-made record, as adoption never makes one. */
    std::vector<float> short_block(6 * 4 * 4 * 4 - 4, 0.5f);
    glTexture cut = record(4, short_block.data(), GL_FLOAT);
    cut.data_size = short_block.size() * sizeof(float);
    const GLuint truncated = add(cut);

    const GLuint beyond = (GLuint)c.textures.size + 7;
    for (GLuint name : {flat, typed, published, truncated, beyond})
        for (int seamless = 0; seamless < 2; seamless++) {
            c.cube_map_seamless = (uint8_t)seamless;
            for (int f = 0; f < 6; f++) {
                SCOPED_TRACE(testing::Message()
                             << "name " << name << " face " << f << " seamless " << seamless);
                const vec3 d = direction_on(f, 0.9f, 0.9f);
                expect_v4(texture_cubemap(name, d.x, d.y, d.z), no_texel, 0);
                expect_v4(texture_cubemapLod(name, d.x, d.y, d.z, 1), no_texel, 0);
                expect_v4(texture_cubemapGrad(name, d.x, d.y, d.z, 1, 0, 0, 0, 1, 0), no_texel, 0);
            }
        }
}

/* ---- concurrency ------------------------------------------------------------------------ */

TEST_F(Cube, ConcurrentLookupsMatchSingleThreaded)
{
    const GLuint name = float_cube(8, 4, true);
    filters(name, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    wrap(name, GL_MIRRORED_REPEAT);
    c.tex_lod_scale = 0.3f;

    constexpr int count = 6000;
    std::vector<float> args(count * 4);
    uint32_t state = 12345;
    for (float& a : args) {
        state = state * 1664525u + 1013904223u;
        a = (float)(state >> 8) / (float)(1u << 24) * 4 - 2;
    }
    auto lookup = [&](int i) {
        const float* a = &args[4 * i];
        switch (i % 3) {
        case 0:
            return texture_cubemap(name, a[0], a[1], a[2]);
        case 1:
            return texture_cubemapLod(name, a[0], a[1], a[2], a[3] + 1.5f);
        default:
            return texture_cubemapGrad(name, a[0], a[1], a[2], a[3] * 0.2f, 0.1f, 0, 0, a[3] * 0.3f,
                                       0.05f);
        }
    };
    for (int seamless = 0; seamless < 2; seamless++) {
        c.cube_map_seamless = (uint8_t)seamless;
        SCOPED_TRACE(seamless ? "seamless" : "not seamless");
        expect_same_on_threads(count, lookup);
    }
}

} // namespace
