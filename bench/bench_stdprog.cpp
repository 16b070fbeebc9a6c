/* A 10,000-triangle lit textured mesh drawn with the standard lit-texture program
 * into a 512 x 512 target: triangles per second. */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lumivex.h"

namespace {

// Builds the scene once ahead of the loop, so the timed part is one draw of 71 x 71 x 6 = 30,246
// unshared vertices. Nothing here clears the target or enables a depth test, so each draw paints
// over the last.
void BM_StdProgramLitTexturedMesh(benchmark::State& state)
{
    const int side = 512, grid = 71; /* 71 x 71 quads: 10,082 triangles */
    glContext c;
    GLuint* back = nullptr;
    init_glContext(&c, &back, side, side);
    GLuint programs[STD_SHADER_COUNT];
    ugl_init_std_shaders(programs);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    std::vector<uint32_t> texels(64 * 64);
    // Row plus column, tested for bit 8, gives diagonal stripes 8 texels wide: row 0 is coloured
    // at columns 0 to 7 and white at 8 to 15, and row 1 starts one column earlier.
    for (int i = 0; i < 64 * 64; i++)
        texels[i] = ((i / 64 + i) & 8) ? 0xFFFFFFFFu : 0xFF4080C0u;
    load_texture2D_from_mem(reinterpret_cast<unsigned char*>(texels.data()), 64, 64,
                            GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, false, false);

    std::vector<vec4> pos, col, nrm, tc;
    for (int j = 0; j < grid; j++)
        for (int i = 0; i < grid; i++) {
            // Two triangles with the same winding, split along the diagonal from (0, 0) to (1, 1).
            static const int corner[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
            for (const auto& k : corner) {
                const float u = (float)(i + k[0]) / grid, v = (float)(j + k[1]) / grid;
                pos.push_back({u * 2 - 1, v * 2 - 1, 0, 1});
                col.push_back({1, 1, 1, 1});
                nrm.push_back({0, 0, 1, 0});
                // Four repeats put 256 texels across 512 pixels, so the texture is magnified.
                tc.push_back({u * 4, v * 4, 0, 0});
            }
        }
    // These are raw pointers into the vectors, which must not grow or go away while draws use
    // them.
    const vec4* arrays[4] = {pos.data(), col.data(), nrm.data(), tc.data()};
    for (GLuint a = 0; a < 4; a++) {
        glVertexAttribPointer(a, 4, GL_FLOAT, 0, 0, arrays[a]);
        glEnableVertexAttribArray(a);
    }
    std_shader_uniforms u = {};
    // Indices 0, 5, 10 and 15 are the diagonal, giving identity matrices; the mesh then fills the
    // target exactly.
    for (int i = 0; i < 16; i++)
        u.mvp[i] = u.modelview[i] = u.third_matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    for (int i = 0; i < 9; i++)
        u.normal_matrix[i] = i % 4 == 0 ? 1.0f : 0.0f;
    u.color = {1, 1, 1, 1};
    u.texture = tex;
    u.light_pos = {0, 0, 1.5f};
    glUseProgram(programs[STD_SHADER_LIT_TEXTURE]);
    uglSetUniform(&u);

    const int triangles = (int)pos.size() / 3;
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)pos.size());
        benchmark::DoNotOptimize(back[side * side / 2]);
    }
    state.counters["triangles/s"] = benchmark::Counter(
        (double)triangles * (double)state.iterations(), benchmark::Counter::kIsRate);
    free_glContext(&c);
}
BENCHMARK(BM_StdProgramLitTexturedMesh)->Unit(benchmark::kMillisecond);

} // namespace
