/* Read-back and blit throughput against the plain loops they replace: glReadPixels of a
 * 1920 x 1080 RGBA8 buffer beside a memcpy of the same bytes, and a nearest blit from
 * 1920 x 1080 to 960 x 540 beside a hand-written nearest loop over the same pixels.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lumivex.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Frame {
    glContext gl{};
    std::vector<GLuint> pixels = std::vector<GLuint>((size_t)kW * kH);

    Frame()
    {
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = (GLuint)(i * 2654435761u);
        GLuint* p = pixels.data();
        init_glContext(&gl, &p, kW, kH);
    }
    ~Frame() { free_glContext(&gl); }
};

void set_bytes(benchmark::State& state, int64_t per_iteration)
{
    state.SetBytesProcessed(state.iterations() * per_iteration);
}

void BM_ReadPixelsRGBA8(benchmark::State& state)
{
    Frame f;
    std::vector<uint8_t> out((size_t)kW * kH * 4);
    for (auto _ : state) {
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, (int64_t)out.size());
}
BENCHMARK(BM_ReadPixelsRGBA8)->Unit(benchmark::kMicrosecond);

void BM_MemcpyRGBA8(benchmark::State& state)
{
    Frame f;
    std::vector<uint8_t> out((size_t)kW * kH * 4);
    for (auto _ : state) {
        std::memcpy(out.data(), f.pixels.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, (int64_t)out.size());
}
BENCHMARK(BM_MemcpyRGBA8)->Unit(benchmark::kMicrosecond);

/* A 1920 x 1080 texture in a framebuffer bound for reading; the 960 x 540 default buffer
 * is the destination. */
struct BlitScene {
    glContext gl{};
    std::vector<GLuint> dst = std::vector<GLuint>((size_t)(kW / 2) * (kH / 2));
    GLuint tex = 0, fb = 0;

    BlitScene()
    {
        GLuint* p = dst.data();
        init_glContext(&gl, &p, kW / 2, kH / 2);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glFramebufferTexture(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, 0);
        auto* src = static_cast<GLuint*>(gl.textures.a[tex].data);
        for (size_t i = 0; i < (size_t)kW * kH; i++)
            src[i] = (GLuint)(i * 2654435761u);
    }
    ~BlitScene() { free_glContext(&gl); }
};

void BM_BlitNearestHalf(benchmark::State& state)
{
    BlitScene s;
    for (auto _ : state) {
        glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW / 2, kH / 2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        benchmark::DoNotOptimize(s.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)s.dst.size());
}
BENCHMARK(BM_BlitNearestHalf)->Unit(benchmark::kMicrosecond);

/* The same copy as a plain loop: every second texel of every second row. */
void BM_PlainNearestHalf(benchmark::State& state)
{
    BlitScene s;
    const GLuint* src = static_cast<const GLuint*>(s.gl.textures.a[s.tex].data);
    const int w = kW / 2, h = kH / 2;
    for (auto _ : state) {
        for (int y = 0; y < h; y++) {
            const GLuint* row = src + (size_t)(2 * y + 1) * kW;
            GLuint* out = s.dst.data() + (size_t)y * w;
            for (int x = 0; x < w; x++)
                out[x] = row[2 * x + 1];
        }
        benchmark::DoNotOptimize(s.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)s.dst.size());
}
BENCHMARK(BM_PlainNearestHalf)->Unit(benchmark::kMicrosecond);

} // namespace
