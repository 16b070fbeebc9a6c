/* The nine standard programs drawing a full-target quad on a 4 x 4 buffer, each
 * checked against the colour its formula gives, and the lighting vertex shaders
 * called directly on the vectors where a division could go wrong. */
#include <cmath>
#include <cstdlib>

#include "math/pixel_pack.hpp"
#include "support/gl_fixture.h"

namespace {

constexpr int kVerts = 6;

class StdPrograms : public GlFixture {
  protected:
    StdPrograms() : GlFixture(4, 4) {}

    void SetUp() override
    {
        GlFixture::SetUp();
        ugl_init_std_shaders(programs);
        const vec4 corners[kVerts] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1},
                                      {-1, -1, 0, 1}, {1, 1, 0, 1},  {-1, 1, 0, 1}};
        for (int i = 0; i < kVerts; i++) {
            pos[i] = corners[i];
            col[i] = {0.25f, 0.75f, 0.5f, 0.5f};
            nrm[i] = {0, 0, 1, 0};
            tc[i] = {0.5f, 0.5f, 0, 0};
        }
        const vec4* arrays[4] = {pos, col, nrm, tc};
        for (GLuint a = 0; a < 4; a++) {
            glVertexAttribPointer(a, 4, GL_FLOAT, 0, 0, arrays[a]);
            glEnableVertexAttribArray(a);
        }
        identity(u.mvp);
        identity(u.modelview);
        identity(u.third_matrix);
        for (int i = 0; i < 9; i++)
            u.normal_matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;
        u.color = {0.5f, 0.25f, 0.75f, 0.5f};
        u.light_pos = {0, 0, 5};
    }

    static void identity(mat4 m)
    {
        for (int i = 0; i < 16; i++)
            m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }

    /* Draws the quad with program i and returns the pixel at (1, 2). */
    uint32_t draw(int i)
    {
        std::fill(back, back + 16, 0u);
        glUseProgram(programs[i]);
        uglSetUniform(&u);
        glDrawArrays(GL_TRIANGLES, 0, kVerts);
        for (int k = 0; k < 16; k++)
            EXPECT_NE(back[k], 0u) << "program " << i << " left pixel " << k;
        return back[5];
    }

    /* Interpolated constants may be an ulp off, so a byte may be one below. */
    static void expect_colour(uint32_t got, vec4 want, int program)
    {
        const uint32_t w = lx::pixel::pack_color(want);
        for (int s = 0; s < 32; s += 8)
            EXPECT_LE(std::abs((int)(got >> s & 0xFF) - (int)(w >> s & 0xFF)), 1)
                << "program " << program << " channel " << s / 8 << ": " << std::hex << got
                << " vs " << w;
    }

    static vec4 mul(vec4 a, vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

    GLuint programs[STD_SHADER_COUNT];
    vec4 pos[kVerts], col[kVerts], nrm[kVerts], tc[kVerts];
    std_shader_uniforms u = {};
};

TEST_F(StdPrograms, EachProgramsColourOnATinyTarget)
{
    GLuint tex = make(GL_TEXTURE_2D);
    const uint32_t texel = 64u | 128u << 8 | 192u << 16 | 255u << 24;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    GLuint rect = make(GL_TEXTURE_RECTANGLE);
    const uint32_t rect_texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rect_texels);
    const vec4 t = texture2D(tex, 0.5f, 0.5f);

    /* The point light sees every vertex at the eye-space origin: a zero modelview
     * with w = 1 puts it there, so the light along +z gives d = 1 exactly. */
    for (float& m : u.modelview)
        m = 0.0f;
    u.modelview[15] = 1.0f;

    u.texture = tex;
    const struct {
        int program;
        vec4 colour;
    } cases[] = {
        {STD_SHADER_POSITION, u.color},
        {STD_SHADER_MVP, u.color},
        {STD_SHADER_MVP_COLOR, col[0]},
        {STD_SHADER_DIFFUSE_DIR, u.color},
        {STD_SHADER_DIFFUSE_POINT, u.color},
        {STD_SHADER_TEXTURE, t},
        {STD_SHADER_TEXTURE_TINTED, mul(u.color, t)},
        {STD_SHADER_LIT_TEXTURE, mul(u.color, t)},
    };
    for (const auto& k : cases)
        expect_colour(draw(k.program), k.colour, k.program);

    /* Program 0 ignores mvp; program 1 applies it (a zero mvp draws nothing). */
    for (float& m : u.mvp)
        m = 0.0f;
    expect_colour(draw(STD_SHADER_POSITION), u.color, 0);
    std::fill(back, back + 16, 0u);
    glUseProgram(programs[STD_SHADER_MVP]);
    glDrawArrays(GL_TRIANGLES, 0, kVerts);
    EXPECT_EQ(back[5], 0u);
    identity(u.mvp);

    /* Tinted with white is the plain texture. */
    u.color = {1, 1, 1, 1};
    EXPECT_EQ(draw(STD_SHADER_TEXTURE_TINTED), draw(STD_SHADER_TEXTURE));

    /* Rectangle coordinates are texels: (1.5, 0.5) is the second texel of the first row. */
    u.texture = rect;
    for (vec4& v : tc)
        v = {1.5f, 0.5f, 0, 0};
    EXPECT_EQ(draw(STD_SHADER_TEXTURE_RECT), rect_texels[1]);
}

TEST_F(StdPrograms, DiffuseLightingNeverDividesByZero)
{
    float out[6];
    shader_builtins b = {};
    vec4 attribs[4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0.25f, 0.75f, 0, 0}};
    using vs_fn = void (*)(float*, vec4*, shader_builtins*, void*);
    const vs_fn lit[] = {std_vs_diffuse_directional, std_vs_diffuse_point,
                         std_vs_diffuse_point_texcoord};

    const struct {
        vec3 normal;
        vec3 light;
        float d_directional, d_point;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 5}, 1.0f, 1.0f},       /* facing the light */
        {{0, 0, -2}, {0, 0, 5}, 0.0f, 0.0f},      /* facing away: no negative colour */
        {{0, 0, 0}, {0, 0, 5}, 0.0f, 0.0f},       /* zero-length normal */
        {{0, 0, 1}, {0, 0, 0}, 1.0f, 0.0f},       /* light at the vertex */
        {{0, 0.6f, 0.8f}, {0, 0, 5}, 0.8f, 0.8f}, /* tilted */
    };
    for (const auto& k : cases) {
        attribs[2] = {k.normal.x, k.normal.y, k.normal.z, 0};
        u.light_pos = k.light;
        for (int f = 0; f < 3; f++) {
            std::fill(out, out + 6, -1.0f);
            lit[f](out, attribs, &b, &u);
            const float d = f == 0 ? k.d_directional : k.d_point;
            EXPECT_NEAR(out[0], u.color.x * d, 1e-6f) << f << " " << k.normal.z;
            EXPECT_NEAR(out[1], u.color.y * d, 1e-6f) << f;
            EXPECT_NEAR(out[2], u.color.z * d, 1e-6f) << f;
            EXPECT_EQ(out[3], u.color.w);
        }
        EXPECT_EQ(out[4], 0.25f);
        EXPECT_EQ(out[5], 0.75f);
    }
    /* With the identity normal matrix and normal (0, 0, 1) program 3 gives exactly `color`. */
    attribs[2] = {0, 0, 1, 0};
    std_vs_diffuse_directional(out, attribs, &b, &u);
    EXPECT_EQ(out[0], u.color.x);
    EXPECT_EQ(out[2], u.color.z);
}

} // namespace
