/* Cost of texture lookups as shader code sees them: nanoseconds per sample on
 * one thread for each filter and layout, and the wall time per pixel of a
 * full-frame pass that samples once per pixel, on one thread and on all. Each group has a plain
 * array read of the same texel beside it, the cost no lookup can go under. */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "lumivex.h"

namespace {

constexpr int tex_size = 1024;
constexpr int vol_size = 64;
constexpr int cube_size = 512;
constexpr int pass_w = 800, pass_h = 450;
constexpr int pass_pixels = pass_w * pass_h;
/* Lookups per benchmark iteration, so the loop's own cost stays negligible. */
constexpr int batch = 1024;

struct Coord {
    float s, t, r;
};

/* One context with every texture the benchmarks read, built on first use. */
struct Scene {
    glContext ctx;
    GLuint* back = nullptr;
    GLuint rgba8 = 0, rgbaf = 0, vol = 0, cube = 0;
    std::vector<GLuint> rgba8_texels;
    std::vector<float> float_texels;
    std::vector<GLuint> vol_texels;
    std::vector<GLuint> cube_texels;
    /* Pixel centres of an 800 x 450 pass spread over the texture, row by row. */
    std::vector<Coord> pixels;
    /* A direction per pixel sweeping the whole sphere, for the cube map. */
    std::vector<Coord> dirs;

    Scene()
    {
        init_glContext(&ctx, &back, 16, 16);
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };

        rgba8_texels.resize((size_t)tex_size * tex_size);
        float_texels.resize(rgba8_texels.size() * 4);
        for (size_t i = 0; i < rgba8_texels.size(); i++) {
            rgba8_texels[i] = next();
            for (int c = 0; c < 4; c++)
                float_texels[i * 4 + c] = (float)(rgba8_texels[i] >> (8 * c) & 0xFF) / 255.0f;
        }
        rgba8 = make_2d(GL_UNSIGNED_BYTE, rgba8_texels.data());
        rgbaf = make_2d(GL_FLOAT, float_texels.data());

        vol_texels.resize((size_t)vol_size * vol_size * vol_size);
        for (GLuint& v : vol_texels)
            v = next();
        glGenTextures(1, &vol);
        glBindTexture(GL_TEXTURE_3D, vol);
        uglTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, vol_size, vol_size, vol_size, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, vol_texels.data());
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        cube_texels.resize((size_t)cube_size * cube_size * 6);
        for (GLuint& v : cube_texels)
            v = next();
        glGenTextures(1, &cube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        uglTexImage2D(GL_TEXTURE_CUBE_MAP, 0, GL_RGBA, cube_size, cube_size, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, cube_texels.data());
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        pixels.resize(pass_pixels);
        dirs.resize(pass_pixels);
        for (int y = 0; y < pass_h; y++)
            for (int x = 0; x < pass_w; x++) {
                const float s = (x + 0.5f) / pass_w, t = (y + 0.5f) / pass_h;
                pixels[(size_t)y * pass_w + x] = {s, t, 0.5f * (s + t)};
                const float theta = s * 6.2831853f, phi = t * 3.1415927f;
                dirs[(size_t)y * pass_w + x] = {std::sin(phi) * std::cos(theta), std::cos(phi),
                                                std::sin(phi) * std::sin(theta)};
            }
    }
    ~Scene() { free_glContext(&ctx); }

    /* A 1024 x 1024 texture with a full trilinear mip chain. */
    GLuint make_2d(GLenum type, void* texels)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tex_size, tex_size, 0, GL_RGBA, type, texels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return name;
    }
};

Scene& scene()
{
    static Scene s;
    set_glContext(&s.ctx);
    return s;
}

/* Runs body(coord) for `batch` consecutive pass pixels per iteration and reports
 * the time per lookup as ns_per_sample (printed with an SI prefix: 9.1ns). */
template <class Body>
void per_sample(benchmark::State& state, const std::vector<Coord>& coords, Body body)
{
    size_t at = 0;
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; i++) {
            const vec4 v = body(coords[at]);
            sink += v.x + v.w;
            if (++at == coords.size())
                at = 0;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * batch,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* The floor: the nearest texel's word or floats read straight from level 0. */
vec4 word_to_v4(GLuint w)
{
    return {(w & 0xFF) / 255.0f, (w >> 8 & 0xFF) / 255.0f, (w >> 16 & 0xFF) / 255.0f,
            (w >> 24) / 255.0f};
}

vec4 raw_rgba8(const Scene& sc, const Coord& c)
{
    const int x = (int)(c.s * tex_size), y = (int)(c.t * tex_size);
    return word_to_v4(sc.rgba8_texels[(size_t)y * tex_size + x]);
}

vec4 raw_float(const Scene& sc, const Coord& c)
{
    const int x = (int)(c.s * tex_size), y = (int)(c.t * tex_size);
    const float* p = &sc.float_texels[((size_t)y * tex_size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

vec4 raw_vol(const Scene& sc, const Coord& c)
{
    const int x = (int)(c.s * vol_size), y = (int)(c.t * vol_size), z = (int)(c.r * vol_size);
    return word_to_v4(sc.vol_texels[((size_t)z * vol_size + y) * vol_size + x]);
}

enum Layout { layout_rgba8, layout_float, layout_volume };
enum Filter { filter_nearest, filter_bilinear, filter_trilinear };

/* Arg: the layout whose plain read to time. */
void BM_ArrayRead(benchmark::State& state)
{
    Scene& sc = scene();
    switch (state.range(0)) {
    case layout_rgba8:
        per_sample(state, sc.pixels, [&](const Coord& c) { return raw_rgba8(sc, c); });
        break;
    case layout_float:
        per_sample(state, sc.pixels, [&](const Coord& c) { return raw_float(sc, c); });
        break;
    default:
        per_sample(state, sc.pixels, [&](const Coord& c) { return raw_vol(sc, c); });
    }
}

/* Args: layout (RGBA8 or float) and filter. Trilinear reads LOD 1.5 through
 * the implicit rule (1024 x scale = 2^1.5), so it pays for the logarithm too. */
void BM_Texture2D(benchmark::State& state)
{
    Scene& sc = scene();
    const GLuint name = state.range(0) == layout_rgba8 ? sc.rgba8 : sc.rgbaf;
    const auto filter = (Filter)state.range(1);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    filter == filter_nearest ? GL_NEAREST : GL_LINEAR);
    sc.ctx.tex_lod_scale = filter == filter_trilinear ? 2.8284271f / tex_size : 0.0f;
    per_sample(state, sc.pixels, [&](const Coord& c) { return texture2D(name, c.s, c.t); });
    sc.ctx.tex_lod_scale = 0;
}

void BM_BilinearCube(benchmark::State& state)
{
    Scene& sc = scene();
    if (state.range(0))
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    else
        glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    sc.ctx.tex_lod_scale = 0;
    per_sample(state, sc.dirs,
               [&](const Coord& d) { return texture_cubemap(sc.cube, d.s, d.t, d.r); });
    glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

void BM_Trilinear3D_RGBA8(benchmark::State& state)
{
    Scene& sc = scene();
    per_sample(state, sc.pixels, [&](const Coord& c) { return texture3D(sc.vol, c.s, c.t, c.r); });
}

/* An 800 x 450 pass, one lookup per pixel, as the pass loop runs it: one
 * parallel loop over the flattened pixel index writing a float image. Arg: the
 * thread count, 0 for all of OpenMP's. ns_per_sample is the frame's wall time
 * over its pixels. */
template <class Body> void full_pass(benchmark::State& state, Body body)
{
    Scene& sc = scene();
    const int threads = state.range(0) > 0 ? (int)state.range(0) : omp_get_max_threads();
    std::vector<vec4> out(pass_pixels);
    for (auto _ : state) {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int i = 0; i < pass_pixels; i++)
            out[i] = body(sc, sc.pixels[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * pass_pixels,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threads"] = threads;
}

void BM_Pass_ArrayRead(benchmark::State& state)
{
    full_pass(state, [](const Scene& sc, const Coord& c) { return raw_rgba8(sc, c); });
}

/* Arg 1: the filter, as BM_Texture2D's, on the RGBA8 texture. */
void BM_Pass_Texture2D(benchmark::State& state)
{
    Scene& sc = scene();
    const auto filter = (Filter)state.range(1);
    glBindTexture(GL_TEXTURE_2D, sc.rgba8);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    filter == filter_nearest ? GL_NEAREST : GL_LINEAR);
    sc.ctx.tex_lod_scale = filter == filter_trilinear ? 2.8284271f / tex_size : 0.0f;
    full_pass(state, [](const Scene& s, const Coord& c) { return texture2D(s.rgba8, c.s, c.t); });
    sc.ctx.tex_lod_scale = 0;
}

} // namespace

BENCHMARK(BM_ArrayRead)
    ->ArgName("layout")
    ->Arg(layout_rgba8)
    ->Arg(layout_float)
    ->Arg(layout_volume);
BENCHMARK(BM_Texture2D)
    ->ArgNames({"layout", "filter"})
    ->ArgsProduct({{layout_rgba8, layout_float},
                   {filter_nearest, filter_bilinear, filter_trilinear}});
BENCHMARK(BM_BilinearCube)->ArgName("seamless")->Arg(0)->Arg(1);
BENCHMARK(BM_Trilinear3D_RGBA8);
BENCHMARK(BM_Pass_ArrayRead)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_Pass_Texture2D)
    ->ArgNames({"threads", "filter"})
    ->ArgsProduct({{1, 0}, {filter_nearest, filter_bilinear, filter_trilinear}})
    ->UseRealTime();
