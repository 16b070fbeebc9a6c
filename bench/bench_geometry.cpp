/* Geometry-path throughput: vertices per second through the vertex stage and
 * assembly when every triangle is culled, and a mix of triangles crossing the
 * near plane (each clipped into pieces). Rasterizer cases live in bench_raster. */
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

void position_vs(float* out, vec4* attribs, shader_builtins* b, void*)
{
    b->gl_Position = attribs[0];
    out[0] = attribs[0].x;
    out[1] = attribs[0].y;
}

void empty_fs(float*, shader_builtins*, void*) {}

/* A triangle function that draws nothing, so only the geometry is measured. */
void skip_triangle(glVertex*, glVertex*, glVertex*, int) {}

struct GeometryScene {
    glContext c;
    GLuint* back = nullptr;
    std::vector<vec4> pos;

    explicit GeometryScene(int triangles, bool cross_near)
    {
        init_glContext(&c, &back, 256, 256);
        const GLint interp[2] = {INTERP_SMOOTH, INTERP_SMOOTH};
        glUseProgram(uglCreateProgram(position_vs, empty_fs, 2, interp, 0));
        c.front_triangle_fn = c.back_triangle_fn = skip_triangle;
        for (int i = 0; i < triangles; i++) {
            const float x = -0.9f + 1.8f * (float)(i % 97) / 97.0f;
            const float y = -0.9f + 1.8f * (float)(i % 89) / 89.0f;
            /* Clockwise, so the default back-face culling drops every one. */
            pos.push_back({x, y, 0.0f, 1.0f});
            pos.push_back({x, y + 0.05f, 0.0f, 1.0f});
            pos.push_back({x + 0.05f, y, cross_near && (i % 2) ? -3.0f : 0.0f, 1.0f});
        }
        glVertexAttribPointer(0, 4, GL_FLOAT, 0, 0, pos.data());
        glEnableVertexAttribArray(0);
    }
    ~GeometryScene() { free_glContext(&c); }
};

void report(benchmark::State& state, int vertices)
{
    state.SetItemsProcessed(state.iterations() * vertices);
    state.counters["cores"] = (double)std::thread::hardware_concurrency();
}

void BM_VerticesAllCulled(benchmark::State& state)
{
    const int triangles = (int)state.range(0);
    GeometryScene scene(triangles, false);
    glEnable(GL_CULL_FACE);
    for (auto _ : state)
        glDrawArrays(GL_TRIANGLES, 0, triangles * 3);
    report(state, triangles * 3);
}
BENCHMARK(BM_VerticesAllCulled)->Arg(3000)->Arg(300000);

/* Half the triangles cross the near plane and are clipped; culling off. */
void BM_NearPlaneCrossingMix(benchmark::State& state)
{
    const int triangles = (int)state.range(0);
    GeometryScene scene(triangles, true);
    for (auto _ : state)
        glDrawArrays(GL_TRIANGLES, 0, triangles * 3);
    report(state, triangles * 3);
}
BENCHMARK(BM_NearPlaneCrossingMix)->Arg(3000)->Arg(300000);

} // namespace
