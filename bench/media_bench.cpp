/* The media loaders beside the bare work they are built on: load_2D_image of a
 * 1024 x 1024 PNG and JPEG and load_cubemap of six 256 x 256 JPEG faces beside
 * stbi_load of the same files, load_volume of a 64^3 RGBA BIN file beside one
 * fread of it. A 2D image's upright copy is made when a texture first asks for
 * it, not by the load: its cost is timed on its own. Bytes processed are the RGBA texels delivered,
 * the same figure for a loader and its baseline, so their MB/s compare directly.
 *
 * With LX_BENCH_URL set (bench/download_bench.sh serves a file on loopback), a
 * download through resolve_media_path into a fresh cache folder beside the curl
 * command fetching the same URL to /dev/null, and to a file flushed to the disk
 * as the cache's copy is.
 */
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "media/media.h"
#include "shaders/channels.h"
#include "shaders/media_services.h"

namespace {

constexpr int kImageSide = 1024, kFaceSide = 256, kVolumeSide = 64;
constexpr int kRgba = 4;
constexpr int kJpegQuality = 90;

/* Picture content with smooth areas and fine detail, so neither codec sees a
 * trivial image. */
std::vector<uint32_t> make_picture(int side, uint32_t seed)
{
    std::vector<uint32_t> px((size_t)side * side);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t noise = seed >> 28;
            const uint32_t r = (uint32_t)(x * 255 / side) ^ noise;
            const uint32_t gch = (uint32_t)(y * 255 / side) + noise;
            const uint32_t b = (uint32_t)((x ^ y) & 0xff);
            px[(size_t)y * side + x] = 0xff000000u | b << 16 | (gch & 0xffu) << 8 | (r & 0xffu);
        }
    return px;
}

/* The files every benchmark reads, written once into a private temporary folder
 * that goes when the program ends. */
class MediaFiles {
  public:
    std::string png, jpeg, volume;
    char faces[CUBE_FACE_COUNT][LX_PATH_SIZE] = {};

    MediaFiles()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "lx_media_benchXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        const std::vector<uint32_t> picture = make_picture(kImageSide, 1);
        png = dir_ + "/picture.png";
        jpeg = dir_ + "/picture.jpg";
        if (!stbi_write_png(png.c_str(), kImageSide, kImageSide, kRgba, picture.data(),
                            kImageSide * kRgba) ||
            !stbi_write_jpg(jpeg.c_str(), kImageSide, kImageSide, kRgba, picture.data(),
                            kJpegQuality))
            std::abort();
        for (int f = 0; f < CUBE_FACE_COUNT; f++) {
            const std::vector<uint32_t> face = make_picture(kFaceSide, 2 + (uint32_t)f);
            std::snprintf(faces[f], LX_PATH_SIZE, "%s/sky_%d.jpg", dir_.c_str(), f);
            if (!stbi_write_jpg(faces[f], kFaceSide, kFaceSide, kRgba, face.data(), kJpegQuality))
                std::abort();
        }
        volume = dir_ + "/volume.bin";
        write_volume();
    }
    ~MediaFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::string dir_;

    void write_volume() const
    {
        const int32_t head[5] = {0x004E4942, kVolumeSide, kVolumeSide, kVolumeSide, kRgba};
        const size_t bytes = (size_t)kVolumeSide * kVolumeSide * kVolumeSide * kRgba;
        std::vector<unsigned char> voxels(bytes);
        uint32_t seed = 7;
        for (unsigned char& v : voxels)
            v = (unsigned char)((seed = seed * 1664525u + 1013904223u) >> 24);
        FILE* f = std::fopen(volume.c_str(), "wb");
        if (!f)
            std::abort();
        /* The header is little-endian, as this machine is. */
        const bool ok = std::fwrite(head, sizeof head, 1, f) == 1 &&
                        std::fwrite(voxels.data(), 1, bytes, f) == bytes;
        if (std::fclose(f) != 0 || !ok)
            std::abort();
    }
};

const MediaFiles& files()
{
    static const MediaFiles m;
    return m;
}

/* The application's renderer that the loaders make previews on: software, on a
 * small surface, for the life of one benchmark. */
class PreviewRenderer {
  public:
    PreviewRenderer()
    {
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ABGR8888);
        if (surface_)
            g->renderer = SDL_CreateSoftwareRenderer(surface_);
        if (!g->renderer)
            std::abort();
    }
    ~PreviewRenderer()
    {
        SDL_DestroyRenderer(g->renderer);
        g->renderer = nullptr;
        SDL_FreeSurface(surface_);
    }
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  private:
    SDL_Surface* surface_ = nullptr;
};

int64_t image_bytes(int side) { return (int64_t)side * side * kRgba; }

/* ---- 2D images ------------------------------------------------------------ */

void run_load_2D_image(benchmark::State& state, const std::string& path)
{
    PreviewRenderer renderer;
    channel_source src{};
    for (auto _ : state) {
        if (!load_2D_image(path.c_str(), &src))
            state.SkipWithError("load_2D_image failed");
        channel_source_clear(&src);
    }
    state.SetBytesProcessed(state.iterations() * image_bytes(kImageSide));
}

void run_stbi_load(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        int w, h, comp;
        stbi_uc* px = stbi_load(path.c_str(), &w, &h, &comp, kRgba);
        if (!px)
            state.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    state.SetBytesProcessed(state.iterations() * image_bytes(kImageSide));
}

void BM_Load2DImagePng(benchmark::State& state) { run_load_2D_image(state, files().png); }
void BM_StbiLoadPng(benchmark::State& state) { run_stbi_load(state, files().png); }
void BM_Load2DImageJpeg(benchmark::State& state) { run_load_2D_image(state, files().jpeg); }
void BM_StbiLoadJpeg(benchmark::State& state) { run_stbi_load(state, files().jpeg); }
BENCHMARK(BM_Load2DImagePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbiLoadPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load2DImageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbiLoadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

/* What the first channel with vflip on pays for a loaded image: the copy made,
 * and released again for the next round. */
void BM_UprightCopyFirstUse(benchmark::State& state)
{
    PreviewRenderer renderer;
    channel_source src{};
    if (!load_2D_image(files().jpeg.c_str(), &src)) {
        state.SkipWithError("load_2D_image failed");
        return;
    }
    for (auto _ : state) {
        if (!channel_source_flipped(&src))
            state.SkipWithError("channel_source_flipped failed");
        std::free(src.alt_pixels);
        src.alt_pixels = nullptr;
    }
    channel_source_clear(&src);
    state.SetBytesProcessed(state.iterations() * image_bytes(kImageSide));
}
BENCHMARK(BM_UprightCopyFirstUse)->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---- cube maps ------------------------------------------------------------ */

void BM_LoadCubemapJpeg(benchmark::State& state)
{
    PreviewRenderer renderer;
    channel_source src{};
    for (auto _ : state) {
        if (!load_cubemap(files().faces, &src))
            state.SkipWithError("load_cubemap failed");
        channel_source_clear(&src);
    }
    state.SetBytesProcessed(state.iterations() * CUBE_FACE_COUNT * image_bytes(kFaceSide));
}
BENCHMARK(BM_LoadCubemapJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StbiLoadSixFacesJpeg(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* face : files().faces) {
            int w, h, comp;
            stbi_uc* px = stbi_load(face, &w, &h, &comp, kRgba);
            if (!px)
                state.SkipWithError("stbi_load failed");
            benchmark::DoNotOptimize(px);
            stbi_image_free(px);
        }
    state.SetBytesProcessed(state.iterations() * CUBE_FACE_COUNT * image_bytes(kFaceSide));
}
BENCHMARK(BM_StbiLoadSixFacesJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---- volumes -------------------------------------------------------------- */

constexpr int64_t kVolumeBytes = (int64_t)kVolumeSide * kVolumeSide * kVolumeSide * kRgba;

void BM_LoadVolumeBin(benchmark::State& state)
{
    PreviewRenderer renderer;
    channel_source src{};
    for (auto _ : state) {
        if (!load_volume(files().volume.c_str(), &src))
            state.SkipWithError("load_volume failed");
        channel_source_clear(&src);
    }
    state.SetBytesProcessed(state.iterations() * kVolumeBytes);
}
BENCHMARK(BM_LoadVolumeBin)->Unit(benchmark::kMicrosecond)->UseRealTime();

/* Open, header, voxels into a fresh buffer, close: what any loader must do. */
void BM_FreadVolumeBin(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* f = std::fopen(files().volume.c_str(), "rb");
        unsigned char head[20];
        auto* voxels = static_cast<unsigned char*>(std::malloc((size_t)kVolumeBytes));
        if (!f || !voxels || std::fread(head, 1, sizeof head, f) != sizeof head ||
            std::fread(voxels, 1, (size_t)kVolumeBytes, f) != (size_t)kVolumeBytes)
            state.SkipWithError("fread failed");
        benchmark::DoNotOptimize(voxels);
        std::free(voxels);
        if (f)
            std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * kVolumeBytes);
}
BENCHMARK(BM_FreadVolumeBin)->Unit(benchmark::kMicrosecond)->UseRealTime();

/* ---- downloads ------------------------------------------------------------ */

/* The served file's size, read from disk once per benchmark: the URL's last
 * segment is the file's name in LX_BENCH_SERVED_DIR. */
int64_t served_bytes(const std::string& url)
{
    const char* dir = std::getenv("LX_BENCH_SERVED_DIR");
    if (!dir)
        return 0;
    struct stat st;
    const std::string path = std::string(dir) + url.substr(url.rfind('/'));
    return stat(path.c_str(), &st) == 0 ? (int64_t)st.st_size : 0;
}

/* A fresh download each time: the cached copy is removed, untimed, after each. */
void BM_DownloadToCache(benchmark::State& state, const std::string& url)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lx_dl_benchXXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
    char* const saved_cache = g->cache_dir;
    g->cache_dir = tmpl.data();
    for (auto _ : state) {
        char local[LX_PATH_SIZE];
        if (!resolve_media_path(url.c_str(), local)) {
            state.SkipWithError("download failed");
            break;
        }
        state.PauseTiming();
        unlink(local);
        state.ResumeTiming();
    }
    g->cache_dir = saved_cache;
    state.SetBytesProcessed(state.iterations() * served_bytes(url));
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

/* The curl command, its process start included, as a user would run it. */
void BM_CurlCommand(benchmark::State& state, const std::string& url)
{
    const std::string cmd = "curl -s -f --noproxy '*' -o /dev/null '" + url + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * served_bytes(url));
}

/* The same work as the cache does: the body into a file on the same file system,
 * flushed to the disk before it counts as there; removed untimed, as above. */
void BM_CurlCommandToFileSynced(benchmark::State& state, const std::string& url)
{
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("lx_dl_bench_curl_" + std::to_string(getpid()) + ".bin"))
                                 .string();
    const std::string cmd =
        "curl -s -f --noproxy '*' '" + url + "' -o '" + file + "' && sync '" + file + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.PauseTiming();
        unlink(file.c_str());
        state.ResumeTiming();
    }
    unlink(file.c_str());
    state.SetBytesProcessed(state.iterations() * served_bytes(url));
}

[[maybe_unused]] const bool download_benchmarks_registered = [] {
    const char* url = std::getenv("LX_BENCH_URL");
    if (!url || !url[0])
        return false;
    const std::string u = url;
    benchmark::RegisterBenchmark("BM_DownloadToCache", BM_DownloadToCache, u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CurlCommand", BM_CurlCommand, u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CurlCommandToFileSynced", BM_CurlCommandToFileSynced, u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
