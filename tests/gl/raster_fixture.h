/* A context with a recording fragment shader for the rasterizer tests: every call is kept
 * (gl_FragCoord, gl_PointCoord, depth, inputs, the pixel it names) in call order, and the
 * shader writes a colour chosen by the test. Vertices are built by hand at window positions.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "lumivex.h"

struct Frag {
    vec4 coord;
    vec2 point_coord;
    float depth;
    float in[4];
    int front_facing;
    int instance;
};

/* The shader's uniform: what it records and what it writes. */
struct Recorder {
    std::vector<Frag> frags;
    vec4 color = {1.0f, 1.0f, 1.0f, 1.0f};
    int inputs = 0;     /* inputs to record, at most 4 */
    int discard_x = -1; /* discards the fragments of this pixel column */
};

inline void recording_fs(float* in, shader_builtins* b, void* uniform)
{
    auto* r = static_cast<Recorder*>(uniform);
    Frag f = {b->gl_FragCoord,   b->gl_PointCoord, b->gl_FragDepth, {},
              b->gl_FrontFacing, b->gl_InstanceID};
    for (int k = 0; k < r->inputs; ++k)
        f.in[k] = in[k];
    r->frags.push_back(f);
    b->gl_FragColor = r->color;
    if ((int)b->gl_FragCoord.x == r->discard_x)
        b->discard = 1;
}

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

class RasterFixture : public ::testing::Test {
  protected:
    static constexpr int kW = 16, kH = 16;

    void SetUp() override
    {
        ASSERT_TRUE(init_glContext(&c, &back, kW, kH));
        use_outputs({});
    }
    void TearDown() override { free_glContext(&c); }

    /* A program with these interpolation modes, its uniform the recorder. */
    void use_outputs(std::vector<GLint> modes)
    {
        GLuint p = uglCreateProgram(default_vs, recording_fs, (GLsizei)modes.size(),
                                    modes.empty() ? nullptr : modes.data(), 0);
        glUseProgram(p);
        uglSetUniform(&rec);
        rec.inputs = (int)std::min<size_t>(modes.size(), 4);
    }

    /* A vertex at window (x, y, z) with window w, outputs copied into storage of its own. */
    glVertex vertex(float x, float y, float z = 0.0f, float w = 1.0f, std::vector<float> out = {})
    {
        outputs.push_back(std::move(out));
        outputs.back().resize(32);
        glVertex v{};
        v.win_pos = {x * w, y * w, z * w, w};
        v.varyings = outputs.back().data();
        v.edge_visible = 1;
        return v;
    }

    /* The pixel a recorded fragment names: every rasterizer's gl_FragCoord lies inside it. */
    static Pixel pixel_of(const Frag& f) { return {(int)f.coord.x, (int)f.coord.y}; }

    PixelSet pixels() const
    {
        PixelSet s;
        for (const Frag& f : rec.frags)
            s.insert(pixel_of(f));
        return s;
    }

    GLuint& at(int x, int y) { return back[(size_t)(kH - 1 - y) * kW + x]; }

    void clear(GLuint value)
    {
        for (int i = 0; i < kW * kH; ++i)
            back[i] = value;
        rec.frags.clear();
    }

    glContext c{};
    GLuint* back = nullptr;
    Recorder rec;
    std::vector<std::vector<float>> outputs = std::vector<std::vector<float>>();

  public:
    RasterFixture() { outputs.reserve(64); }
};

inline PixelSet rect_pixels(int x0, int y0, int x1, int y1)
{
    PixelSet s;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            s.insert({x, y});
    return s;
}
