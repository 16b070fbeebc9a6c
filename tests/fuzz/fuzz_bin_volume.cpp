/* libFuzzer target for the BIN volume reader: any bytes as a volume file. The
 * reader only takes a path, so each input goes into one memory file opened
 * through /proc. A volume is taken exactly when its header is sound and its
 * body is all there; a taken volume is one RGBA block of w * h * d texels made
 * from the body, a refused one leaves the record empty. */
#include <SDL2/SDL.h>
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "shaders/media_services.h"

namespace {

int g_fd = -1;
char g_path[64];

void quiet_log(void*, int, SDL_LogPriority, const char*) {}

int32_t le32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

/* The texel the reader must make of voxel bytes v with c channels. */
uint32_t expected_texel(const uint8_t* v, int c)
{
    switch (c) {
    case 1:
        return 0xff000000u | v[0];
    case 2:
        return 0xff000000u | (uint32_t)v[1] << 8 | v[0];
    case 3:
        return 0xff000000u | (uint32_t)v[2] << 16 | (uint32_t)v[1] << 8 | v[0];
    default:
        return (uint32_t)v[3] << 24 | (uint32_t)v[2] << 16 | (uint32_t)v[1] << 8 | v[0];
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SDL_LogSetOutputFunction(quiet_log, nullptr);
    g_fd = memfd_create("fuzz.bin", MFD_CLOEXEC);
    if (g_fd < 0)
        std::abort();
    std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
    /* Previews go to a software renderer, as in the program without a window. */
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ABGR8888);
    g->renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!g->renderer)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != (ssize_t)size)
        std::abort();

    bool sound = size >= 20 && le32(data) == 0x004E4942;
    int32_t w = 0, h = 0, d = 0, c = 0;
    uint64_t texels = 0;
    if (sound) {
        w = le32(data + 4), h = le32(data + 8), d = le32(data + 12), c = le32(data + 16);
        sound = w > 0 && h > 0 && d > 0 && c >= 1 && c <= 4;
    }
    if (sound) {
        /* In doubles, which cannot wrap: every product at or below the limit is
         * exact, and one far above it cannot round down to it. */
        const double count = (double)w * (double)h * (double)d;
        sound = count * 4 < 2147483648.0;
        texels = sound ? (uint64_t)count : 0;
        sound = sound && size - 20 >= texels * (uint64_t)c;
    }

    channel_source dst{};
    const int ok = load_volume(g_path, &dst);
    if (ok != (sound ? 1 : 0))
        std::abort();
    if (!ok) {
        if (dst.pixels || dst.alt_pixels || dst.preview_tex || dst.width || dst.height ||
            dst.depth || dst.components)
            std::abort();
        return 0;
    }
    if (!dst.pixels || dst.alt_pixels || !dst.preview_tex || dst.width != w || dst.height != h ||
        dst.depth != d || dst.components != c ||
        __sanitizer_get_allocated_size(dst.pixels) != texels * 4)
        std::abort();
    for (uint64_t i = 0; i < texels; i++)
        if (dst.pixels[i] != expected_texel(data + 20 + i * (uint64_t)c, c))
            std::abort();
    channel_source_clear(&dst);
    return 0;
}
