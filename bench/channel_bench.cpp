/* Rebinding four 1024 x 1024 image channels with mipmaps through set_channel_wrapper,
 * beside its floor: adopting the same pixels and building the same mip chains by hand.
 * Then the panorama-to-cube conversion of a 4096 x 2048 image on all threads, beside a
 * plain OpenMP loop of the same per-texel formula.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/channels.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"

namespace {

constexpr int kSide = 1024, kImages = 4;
// A cube face spans 90 degrees, a quarter of the panorama's width: 4096 / 4 = 1024.
constexpr int kPanoW = 4096, kPanoH = 2048, kFace = 1024;

void four_mipmapped_images(channel ch[4])
{
    // Channel i takes image code 1 + i, matching the sources that ChannelState fills.
    for (int i = 0; i < 4; i++)
        ch[i] = {1 + i, 1, TS_REPEAT, 1, 1, 0, 0};
}

/* A GL context, the shared handles 1..5 and four noisy 1024 x 1024 images at codes 1..4. */
class ChannelState {
  public:
    ChannelState()
    {
        GLuint* p = gl_pixels_.data();
        init_glContext(&gl_, &p, 4, 4);
        // Filling starts at slot 1, so the index of the last handle is also the number of names to
        // generate.
        glGenTextures(TEX_HANDLE_CUBE_A, &g->tex_handles[1]);
        uint32_t seed = 1;
        for (int k = 0; k < kImages; k++) {
            channel_source& s = g->channel_sources[1 + k];
            const size_t n = (size_t)kSide * kSide;
            s.width = s.height = kSide;
            s.depth = 1;
            s.components = 4;
            s.pixels = static_cast<uint32_t*>(std::malloc(n * 4));
            s.alt_pixels = static_cast<uint32_t*>(std::malloc(n * 4));
            // The seed carries on from one image to the next, so the four differ, while both
            // buffers of one image get the same values. Unsigned overflow wraps; the first texel
            // is 1664525 + 1013904223 = 1015568748.
            for (size_t i = 0; i < n; i++)
                s.pixels[i] = s.alt_pixels[i] = seed = seed * 1664525u + 1013904223u;
        }
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN); /* the creators log every texture */
    }
    ~ChannelState()
    {
        for (int k = 0; k < kImages; k++)
            channel_source_clear(&g->channel_sources[1 + k]);
        free_glContext(&gl_);
    }

  private:
    glContext gl_{};
    std::vector<GLuint> gl_pixels_ = std::vector<GLuint>(16);
};

// The slot and its callback are global state. The callback is installed before the first rebind,
// and the default goes back before env is destroyed, so the slot does not keep asking for images
// that are gone.
void BM_RebindFourMipmappedImages(benchmark::State& state)
{
    ChannelState env;
    shader_slot& s = shader_slots[PASS_A];
    s.set_channels = four_mipmapped_images;
    for (auto _ : state)
        set_channel_wrapper(&s);
    state.SetItemsProcessed(state.iterations() * kImages);
    s.set_channels = default_set_channels;
}
BENCHMARK(BM_RebindFourMipmappedImages)->Unit(benchmark::kMillisecond);

// The names are generated once and refilled on every pass, so name creation stays out of the
// timing. The textures work on the sources' own alt_pixels, which env must keep alive throughout.
void BM_AdoptAndMipmapByHand(benchmark::State& state)
{
    ChannelState env;
    GLuint names[kImages];
    glGenTextures(kImages, names);
    for (auto _ : state)
        for (int k = 0; k < kImages; k++) {
            // The first bind gives a fresh name its 2D target, before the calls below address it
            // by name.
            glBindTexture(GL_TEXTURE_2D, names[k]);
            uglTextureImage2D(names[k], 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              g->channel_sources[1 + k].alt_pixels);
            build_mipmaps(uglGetTexture(names[k]), GL_TEXTURE_2D);
        }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_AdoptAndMipmapByHand)->Unit(benchmark::kMillisecond);

// The low byte holds x and the next holds y, each modulo 256, with full alpha: x = 300, y = 2
// gives 0xff00022c.
std::vector<uint32_t> make_panorama()
{
    std::vector<uint32_t> p((size_t)kPanoW * kPanoH);
    for (int y = 0; y < kPanoH; y++)
        for (int x = 0; x < kPanoW; x++)
            p[(size_t)y * kPanoW + x] =
                0xff000000u | (uint32_t)(x & 255) | (uint32_t)(y & 255) << 8;
    return p;
}

// The six faces are treated as one run of 6 x 1024 = 6144 rows shared out among the threads.
// schedule(runtime) takes the schedule from the OpenMP settings, and the rate uses wall time
// because the calling thread's CPU time would leave out the other workers.
void BM_PanoramaToCube(benchmark::State& state)
{
    const std::vector<uint32_t> pano = make_panorama();
    std::vector<uint32_t> faces((size_t)6 * kFace * kFace);
    const int threads = omp_get_num_procs();
    const float inv_n = 1.0f / kFace;
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(runtime)
        for (int row = 0; row < 6 * kFace; row++)
            equirect_fill_face_rows(row, kFace, inv_n, faces.data(), pano.data(), kPanoW, kPanoH);
        benchmark::DoNotOptimize(faces.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)faces.size());
}
BENCHMARK(BM_PanoramaToCube)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The same formula written out in one loop nest: face directions, longitude and
 * latitude, a wrapping and clamping bilinear read rounded to bytes. */
void BM_PanoramaToCubePlainLoop(benchmark::State& state)
{
    const std::vector<uint32_t> pano = make_panorama();
    std::vector<uint32_t> faces((size_t)6 * kFace * kFace);
    const int threads = omp_get_num_procs();
    const float inv_n = 1.0f / kFace;
    const float inv_two_pi = 0.5f / std::numbers::pi_v<float>,
                inv_pi = 1 / std::numbers::pi_v<float>;
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int row = 0; row < 6 * kFace; row++) {
            // With 1024 rows to a face, row 2500 is face 2, row 452.
            const int f = row / kFace, j = row % kFace;
            // Texel centres map into -1 to 1 without reaching the ends: j = 0 gives about -0.999
            // and j = 1023 about 0.999.
            const float tc = ((float)j + 0.5f) * inv_n * 2 - 1;
            for (int i = 0; i < kFace; i++) {
                const float sc = ((float)i + 0.5f) * inv_n * 2 - 1;
                // One direction per face in the usual cube map order: +X, -X, +Y, -Y, +Z, -Z.
                const float d[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc},
                                       {sc, -1, -tc}, {sc, -tc, 1},  {-sc, -tc, -1}};
                const float* v = d[f];
                const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // atan2 depends only on the ratio of its arguments, so the vector needs no
                // normalizing here, while asin below needs the division by len. Straight along -Z
                // gives u = 0.5, the middle of the panorama; straight up gives w = 0, its top row.
                const float u = std::atan2(v[0], -v[2]) * inv_two_pi + 0.5f;
                const float w = 0.5f - std::asin(v[1] / len) * inv_pi;
                // The half-texel shift puts whole numbers on texel centres, so fx and fy are the
                // weights of the right and lower neighbours.
                const float x = u * kPanoW - 0.5f, y = w * kPanoH - 0.5f;
                const float xf = std::floor(x), yf = std::floor(y), fx = x - xf, fy = y - yf;
                // Longitude wraps. At u = 0, x is -0.5 and xf is -1; C++ keeps the minus sign in
                // the remainder, so the width is added before the second one, giving x0 = 4095 and
                // x1 = 0.
                const int x0 = ((int)xf % kPanoW + kPanoW) % kPanoW, x1 = (x0 + 1) % kPanoW;
                // Latitude clamps instead: at the top edge yf = -1 makes both y0 and y1 row 0.
                const int y0 = std::clamp((int)yf, 0, kPanoH - 1);
                const int y1 = std::clamp((int)yf + 1, 0, kPanoH - 1);
                const uint32_t a = pano[(size_t)y0 * kPanoW + x0],
                               b = pano[(size_t)y0 * kPanoW + x1];
                const uint32_t c = pano[(size_t)y1 * kPanoW + x0],
                               e = pano[(size_t)y1 * kPanoW + x1];
                uint32_t out = 0;
                for (int k = 0; k < 32; k += 8) {
                    const float top = (float)(a >> k & 255) * (1 - fx) + (float)(b >> k & 255) * fx;
                    const float bot = (float)(c >> k & 255) * (1 - fx) + (float)(e >> k & 255) * fx;
                    // Adding 0.5 before truncating rounds to nearest. The weights sum to 1, so a
                    // full channel gives 255.5, cut to 255, and does not spill into the next byte.
                    out |= (uint32_t)(top * (1 - fy) + bot * fy + 0.5f) << k;
                }
                // The index equals row * kFace + i, so each row writes its own stretch and the
                // threads need no lock.
                faces[(size_t)f * kFace * kFace + (size_t)j * kFace + i] = out;
            }
        }
        benchmark::DoNotOptimize(faces.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)faces.size());
}
BENCHMARK(BM_PanoramaToCubePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
