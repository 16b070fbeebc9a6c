/* The exported building blocks of the lookups (level samplers, mip selection,
 * cube-face texel reads) against the public lookups they make up: each pair
 * must give bit-identical results. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "support/cube_faces.h"
#include "support/gl_fixture.h"

namespace {

constexpr int kN = 64; /* above 32 texels, s * (n - 1e-6) is exactly s * n */

bool same_bits(vec4 a, vec4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* Distinct bytes per texel, so a read of the wrong texel or level shows. */
std::vector<uint8_t> pattern(int texels, int seed)
{
    std::vector<uint8_t> v((size_t)texels * 4);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (uint8_t)((i * 37 + (size_t)seed * 101) % 251);
    return v;
}

class SampleExports : public GlFixture {
  protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        t1 = make(GL_TEXTURE_1D);
        auto p1 = pattern(kN, 1);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, kN, 0, GL_RGBA, GL_UNSIGNED_BYTE, p1.data());
        glGenerateMipmap(GL_TEXTURE_1D);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        t2 = make(GL_TEXTURE_2D);
        auto p2 = pattern(kN * kN, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kN, kN, 0, GL_RGBA, GL_UNSIGNED_BYTE, p2.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

        cube = make(GL_TEXTURE_CUBE_MAP);
        for (int f = 0; f < 6; f++) {
            auto pf = pattern(kN * kN, 10 + f);
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, kN, kN, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pf.data());
        }
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }

    GLuint t1 = 0, t2 = 0, cube = 0;
};

TEST_F(SampleExports, EachExportReadsWhatItsLookupReads)
{
    struct Case {
        const char* what;
        std::function<vec4()> exported, lookup;
    };
    const float s = 0.3125f, t = 0.6875f;
    const vec3 d = direction_on(PY, s, t);
    const vec3 edge = direction_on(NZ, 0.0f, 5.5f / kN); /* on -Z's left edge, row 5 */
    auto lerp_half = [](vec4 a, vec4 b) {
        /* Bilinear weights 0.5, 0.5, 0, 0 in the lookup's order of summation. */
        return vec4{0.5f * a.x + 0.5f * b.x + 0.0f * a.x + 0.0f * b.x,
                    0.5f * a.y + 0.5f * b.y + 0.0f * a.y + 0.0f * b.y,
                    0.5f * a.z + 0.5f * b.z + 0.0f * a.z + 0.0f * b.z,
                    0.5f * a.w + 0.5f * b.w + 0.0f * a.w + 0.0f * b.w};
    };
    const Case cases[] = {
        // A level at or below 0 is the base level magnified (t1 nearest, t2 linear); a
        // whole lod of a linear-linear chain is that level alone, linearly filtered.
        {"1D level 0 nearest", [&] { return sample_texture1d_level(t1, 0, s, GL_NEAREST); },
         [&] { return texture1DLod(t1, s, -1.0f); }},
        {"1D level 2 linear", [&] { return sample_texture1d_level(t1, 2, s, GL_LINEAR); },
         [&] { return texture1DLod(t1, s, 2.0f); }},
        {"2D level 0 linear", [&] { return sample_texture2d_level(t2, 0, s, t, GL_LINEAR); },
         [&] { return texture2DLod(t2, s, t, -1.0f); }},
        {"2D level 1 linear", [&] { return sample_texture2d_level(t2, 1, s, t, GL_LINEAR); },
         [&] { return texture2DLod(t2, s, t, 1.0f); }},
        {"1D mip blend", [&] { return select_mip_1d(t1, s, 1.4f); },
         [&] { return texture1DLod(t1, s, 1.4f); }},
        {"2D mip blend", [&] { return select_mip_2d(t2, s, t, 2.7f); },
         [&] { return texture2DLod(t2, s, t, 2.7f); }},
        {"cube level 1", [&] { return sample_cube_face_level(cube, 1, PY, s, t, GL_LINEAR); },
         [&] { return texture_cubemapLod(cube, d.x, d.y, d.z, 1.0f); }},
        {"cube mip blend", [&] { return select_mip_cube(cube, PY, s, t, 1.3f); },
         [&] { return texture_cubemapLod(cube, d.x, d.y, d.z, 1.3f); }},
        // At a texel centre the bilinear weights are 1, 0, 0, 0.
        {"cube texel", [&] { return fetch_cube_texel(cube, 0, NZ, 6, 9); },
         [&] {
             const vec3 centre = direction_on(NZ, 6.5f / kN, 9.5f / kN);
             return texture_cubemapLod(cube, centre.x, centre.y, centre.z, -1.0f);
         }},
        // On the left edge the seamless filter takes half of the neighbour's texel.
        {"cube texel across the seam",
         [&] {
             return lerp_half(fetch_cube_texel_seamless(cube, 0, NZ, -1, 5),
                              fetch_cube_texel(cube, 0, NZ, 0, 5));
         },
         [&] { return texture_cubemapLod(cube, edge.x, edge.y, edge.z, -1.0f); }},
    };
    for (const Case& k : cases) {
        const vec4 a = k.exported(), b = k.lookup();
        EXPECT_TRUE(same_bits(a, b))
            << k.what << ": export (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
            << ") lookup (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    }
    // The seam read is a texel of -X, not a copy of -Z's own edge.
    EXPECT_FALSE(same_bits(fetch_cube_texel_seamless(cube, 0, NZ, -1, 5),
                           fetch_cube_texel(cube, 0, NZ, 0, 5)));
}

TEST_F(SampleExports, ArgumentsOutsideTheTextureReadOpaqueBlack)
{
    const vec4 none = {0, 0, 0, 1};
    const GLuint past = 999;
    const vec4 got[] = {
        sample_texture1d_level(t1, GL_MAX_TEXTURE_LEVELS, 0.5f, GL_LINEAR),
        sample_texture2d_level(t2, 7, 0.5f, 0.5f, GL_LINEAR), /* 64 x 64 has levels 0..6 */
        sample_texture2d_level(past, 0, 0.5f, 0.5f, GL_LINEAR),
        select_mip_2d(past, 0.5f, 0.5f, 1.0f),
        sample_cube_face_level(cube, 0, 6, 0.5f, 0.5f, GL_LINEAR),
        sample_cube_face_level(t2, 0, PX, 0.5f, 0.5f, GL_LINEAR), /* not a cube map */
        select_mip_cube(cube, -1, 0.5f, 0.5f, 1.0f),
        fetch_cube_texel(cube, 0, PX, kN, 0),
        fetch_cube_texel(cube, 0, PX, 0, -1),
        fetch_cube_texel_seamless(cube, 0, PX, -2, 0),
        fetch_cube_texel_seamless(cube, 0, PX, 0, kN + 1),
    };
    for (size_t i = 0; i < sizeof got / sizeof got[0]; i++)
        EXPECT_TRUE(same_bits(got[i], none)) << "case " << i;
}

} // namespace
