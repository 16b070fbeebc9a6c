/* Cost of the software GL's full-frame driver and of glClear, each beside the plain loop
 * or memset that bounds it: the gap is what the per-pixel shader call, state reads and
 * bottom-up addressing cost.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lumivex.h"

namespace {

/* A context drawing into a caller-owned w x h back buffer. */
struct Target {
    glContext gl{};
    std::vector<GLuint> pixels;

    Target(int w, int h) : pixels((size_t)w * h)
    {
        GLuint* p = pixels.data();
        init_glContext(&gl, &p, w, h);
    }
    ~Target() { free_glContext(&gl); }
};

struct Gradient {
    float inv_w, inv_h;
};

void constant_fs(float*, shader_builtins* b, void*) { b->gl_FragColor = {1.0f, 0.5f, 0.25f, 1.0f}; }

void gradient_fs(float*, shader_builtins* b, void* uniform)
{
    auto* g = static_cast<const Gradient*>(uniform);
    b->gl_FragColor = {b->gl_FragCoord.x * g->inv_w, b->gl_FragCoord.y * g->inv_h, 0.5f, 1.0f};
}

/* The packing the GL does, inlined for the reference loops. */
inline GLuint to_byte(float c) { return !(c > 0.0f) ? 0 : c >= 1.0f ? 255 : (GLuint)(c * 255.0f); }

inline GLuint pack(float r, float g, float b, float a)
{
    return to_byte(r) | to_byte(g) << 8 | to_byte(b) << 16 | to_byte(a) << 24;
}

void set_pixel_counters(benchmark::State& state, int w, int h)
{
    state.SetItemsProcessed(state.iterations() * w * h);
    state.counters["Mpixels/s"] =
        benchmark::Counter((double)state.iterations() * w * h / 1e6, benchmark::Counter::kIsRate);
}

void BM_DrawFrame2Constant(benchmark::State& state)
{
    int w = (int)state.range(0), h = (int)state.range(1);
    Target t(w, h);
    for (auto _ : state) {
        uglDrawFrame2(constant_fs, nullptr);
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, w, h);
}

/* Limit of the constant shader: the same words written straight into the buffer. */
void BM_ConstantLoopLimit(benchmark::State& state)
{
    int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<GLuint> pixels((size_t)w * h);
    for (auto _ : state) {
        GLuint c = pack(1.0f, 0.5f, 0.25f, 1.0f);
        benchmark::DoNotOptimize(c);
        for (GLuint& p : pixels)
            p = c;
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, w, h);
}

void BM_DrawFrame2Gradient(benchmark::State& state)
{
    int w = (int)state.range(0), h = (int)state.range(1);
    Target t(w, h);
    Gradient g = {1.0f / w, 1.0f / h};
    for (auto _ : state) {
        uglDrawFrame2(gradient_fs, &g);
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, w, h);
}

/* Limit of the gradient shader: the same colours computed and packed in a plain bottom-up
 * loop over the same buffer layout. */
void BM_GradientLoopLimit(benchmark::State& state)
{
    int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<GLuint> pixels((size_t)w * h);
    Gradient g = {1.0f / w, 1.0f / h};
    for (auto _ : state) {
        benchmark::DoNotOptimize(g);
        GLuint* lastrow = pixels.data() + (size_t)w * (h - 1);
        for (int y = 0; y < h; ++y) {
            GLuint* row = lastrow - (ptrdiff_t)y * w;
            float fy = ((float)y + 0.5f) * g.inv_h;
            for (int x = 0; x < w; ++x)
                row[x] = pack(((float)x + 0.5f) * g.inv_w, fy, 0.5f, 1.0f);
        }
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, w, h);
}

#define FRAME_SIZES Args({800, 450})->Args({1920, 1080})
BENCHMARK(BM_DrawFrame2Constant)->FRAME_SIZES;
BENCHMARK(BM_ConstantLoopLimit)->FRAME_SIZES;
BENCHMARK(BM_DrawFrame2Gradient)->FRAME_SIZES;
BENCHMARK(BM_GradientLoopLimit)->FRAME_SIZES;

constexpr int kClearW = 1920, kClearH = 1080;

void BM_ClearBackBuffer(benchmark::State& state)
{
    Target t(kClearW, kClearH);
    t.gl.clear_color = 0xFF996633u;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kClearW * kClearH * (int64_t)sizeof(GLuint));
}

void BM_ClearFloatAttachment(benchmark::State& state)
{
    Target t(kClearW, kClearH);
    std::vector<float> texels((size_t)kClearW * kClearH * 4);
    glContext& gl = t.gl;
    gl.attachment_views[0] = {texels.data(), texels.data() + (size_t)kClearW * (kClearH - 1) * 4,
                              kClearW,       kClearH,
                              GL_FLOAT,      4};
    gl.drawing_to_framebuffer = 1;
    gl.draw_buffers[0] = GL_COLOR_ATTACHMENT0;
    gl.draw_buffer_count = 1;
    t.gl.clear_color = 0xFF996633u;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(texels.size() * sizeof(float)));
}

/* Limit of both clears: memset over the same number of bytes. */
void BM_MemsetLimit(benchmark::State& state)
{
    std::vector<unsigned char> bytes((size_t)state.range(0));
    for (auto _ : state) {
        std::memset(bytes.data(), 0x33, bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ClearBackBuffer);
BENCHMARK(BM_ClearFloatAttachment);
BENCHMARK(BM_MemsetLimit)->Arg((int64_t)kClearW* kClearH * 4)->Arg((int64_t)kClearW* kClearH * 16);

} // namespace
