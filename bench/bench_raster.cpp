/* Throughput of the rasterizers called directly with window-space vertices: triangles per
 * second by size with a constant shader, fragments per second of a full-screen 1920 x 1080
 * quad with 0, 4 and 32 interpolated outputs beside the full-frame driver drawing the same
 * pixels, and lines per second.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <vector>

#include "lumivex.h"

namespace {

struct Target {
    glContext gl{};
    std::vector<GLuint> pixels;
    std::vector<float> outputs = std::vector<float>(3 * 32, 0.25f);
    glVertex v[3] = {};

    Target(int w, int h) : pixels((size_t)w * h)
    {
        GLuint* p = pixels.data();
        init_glContext(&gl, &p, w, h);
    }
    ~Target() { free_glContext(&gl); }

    void use(fragment_shader_fn fs, int outputs_count)
    {
        std::vector<GLint> modes(32, INTERP_SMOOTH);
        glUseProgram(uglCreateProgram(default_vs, fs, outputs_count, modes.data(), 0));
    }
    void set(int i, float x, float y)
    {
        v[i].win_pos = {x, y, 0.0f, 1.0f};
        v[i].varyings = &outputs[(size_t)i * 32];
        v[i].edge_visible = 1;
    }
};

void constant_fs(float*, shader_builtins* b, void*) { b->gl_FragColor = {1.0f, 0.5f, 0.25f, 1.0f}; }

/* Reads its inputs so that the interpolation is not dead work. */
void summing_fs(float* in, shader_builtins* b, void* uniform)
{
    int n = *static_cast<const int*>(uniform);
    float s = 0.0f;
    for (int k = 0; k < n; ++k)
        s += in[k];
    b->gl_FragColor = {s, 0.5f, 0.25f, 1.0f};
}

void add_cores(benchmark::State& state)
{
    state.counters["cores"] = (double)std::thread::hardware_concurrency();
}

/* Right triangles of about `area` pixels, placed around a 256 x 256 buffer. */
void BM_TrianglesBySize(benchmark::State& state)
{
    const double area = (double)state.range(0);
    Target t(256, 256);
    t.use(constant_fs, 0);
    const float leg = (float)std::sqrt(2.0 * area);
    float x = 0.0f, y = 0.0f;
    for (auto _ : state) {
        t.set(0, x, y);
        t.set(1, x + leg, y);
        t.set(2, x, y + leg);
        rasterize_filled_triangle(&t.v[0], &t.v[1], &t.v[2], 0);
        x += 7.3f;
        if (x + leg > 256.0f) {
            x = 0.0f;
            y += 5.1f;
            if (y + leg > 256.0f)
                y = 0.0f;
        }
    }
    state.counters["triangles/s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    add_cores(state);
}
BENCHMARK(BM_TrianglesBySize)->Arg(1)->Arg(16)->Arg(256)->Arg(4096);

constexpr int kFullW = 1920, kFullH = 1080;

void BM_FullScreenQuad(benchmark::State& state)
{
    Target t(kFullW, kFullH);
    int n = (int)state.range(0);
    t.use(n ? summing_fs : constant_fs, n);
    uglSetUniform(&n);
    for (auto _ : state) {
        t.set(0, 0, 0);
        t.set(1, kFullW, 0);
        t.set(2, kFullW, kFullH);
        rasterize_filled_triangle(&t.v[0], &t.v[1], &t.v[2], 0);
        t.set(1, kFullW, kFullH);
        t.set(2, 0, kFullH);
        rasterize_filled_triangle(&t.v[0], &t.v[1], &t.v[2], 0);
    }
    state.counters["fragments/s"] = benchmark::Counter((double)state.iterations() * kFullW * kFullH,
                                                       benchmark::Counter::kIsRate);
    add_cores(state);
}
BENCHMARK(BM_FullScreenQuad)->Arg(0)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

/* The same pixels through the full-frame driver, which interpolates nothing. */
void BM_FullFrameDriver(benchmark::State& state)
{
    Target t(kFullW, kFullH);
    for (auto _ : state)
        uglDrawFrame2(constant_fs, nullptr);
    state.counters["fragments/s"] = benchmark::Counter((double)state.iterations() * kFullW * kFullH,
                                                       benchmark::Counter::kIsRate);
    add_cores(state);
}
BENCHMARK(BM_FullFrameDriver)->Unit(benchmark::kMillisecond);

/* Lines of about 100 pixels in all directions, width 1, ordinary or antialiased. */
void BM_Lines(benchmark::State& state)
{
    Target t(256, 256);
    t.use(constant_fs, 4);
    const bool smooth = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        float ang = (float)(i++ % 64) * 0.0981748f;
        float a[3] = {128.0f, 128.0f, 0.0f};
        float b[3] = {128.0f + 100.0f * std::cos(ang), 128.0f + 100.0f * std::sin(ang), 0.0f};
        (smooth ? rasterize_smooth_line : rasterize_line)(a, b, 1.0f, 1.0f, t.outputs.data(),
                                                          t.outputs.data() + 32, 0, 0.0f);
    }
    state.counters["lines/s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    add_cores(state);
}
BENCHMARK(BM_Lines)->Arg(0)->Arg(1);

} // namespace
