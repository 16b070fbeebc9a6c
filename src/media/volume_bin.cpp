/* volume_bin.cpp - 3D textures in the program's "BIN" file: a 20-byte header
 * ('B' 'I' 'N' 0, then width, height, depth and channels as little-endian
 * int32) and the voxel bytes, channels interleaved, x fastest, then y, then z.
 * Nothing here writes such a file.
 */
#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "media/media.h"
#include "platform/lx_files.h"

namespace {

constexpr uint32_t kBinMagic = 0x004E4942u;
/* The RGBA block stays addressable by the GL's int arithmetic. */
constexpr uint64_t kMaxVolumeBytes = (uint64_t)1 << 31;

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

int32_t read_le32(const unsigned char* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

/* Texels of 1..3 bytes (red, green, blue) at src to RGBA8 at dst, the missing
 * colours 0 and alpha 255. src may be the last texels * channels bytes of dst's
 * block: texel i is read before it is written, and its four bytes end at or
 * before texel i + 1 starts in src. */
void spread_to_rgba(uint32_t* dst, const unsigned char* src, size_t texels, int channels)
{
    for (size_t i = 0; i < texels; i++, src += channels) {
        uint32_t p = 0xff000000u | src[0];
        if (channels > 1)
            p |= (uint32_t)src[1] << 8;
        if (channels > 2)
            p |= (uint32_t)src[2] << 16;
        dst[i] = p;
    }
}

} // namespace

extern "C" {

int load_volume(const char* path, channel_source* dst)
{
    const int fd = lx_open_regular_file(path);
    std::unique_ptr<FILE, file_closer> f(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (!f) {
        if (fd >= 0)
            close(fd);
        SDL_Log("Failed to open volume: %s%s", path,
                fd < 0 && errno == ENXIO ? " (not a regular file)" : "");
        return 0;
    }
    unsigned char head[20];
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    if (got < 4 || (uint32_t)read_le32(head) != kBinMagic) {
        SDL_Log("Unrecognized volume filetype, missing 'BIN' magic header");
        return 0;
    }
    if (got < sizeof head) {
        SDL_Log("Volume %s ends inside its header", path);
        return 0;
    }
    const int w = read_le32(head + 4), h = read_le32(head + 8), d = read_le32(head + 12);
    const int channels = read_le32(head + 16);
    if (w <= 0 || h <= 0 || d <= 0 || channels < 1 || channels > 4) {
        SDL_Log("Volume %s has an invalid size %d x %d x %d with %d channels", path, w, h, d,
                channels);
        return 0;
    }
    /* Each side is below 2^31, so w * h cannot wrap, and a plane already past
     * the limit is refused before the third factor could wrap. */
    const uint64_t max_texels = kMaxVolumeBytes / 4;
    const uint64_t plane = (uint64_t)w * (uint64_t)h;
    const uint64_t texels = plane < max_texels ? plane * (uint64_t)d : max_texels;
    if (texels >= max_texels) {
        SDL_Log("Volume %s is too large: %d x %d x %d", path, w, h, d);
        return 0;
    }

    const size_t bytes = (size_t)texels * (size_t)channels;
    /* A header that promises more than the file holds is refused before the
     * block is allocated. */
    struct stat st;
    if (fstat(fileno(f.get()), &st) == 0 && (uint64_t)st.st_size < sizeof head + (uint64_t)bytes) {
        SDL_Log("Volume %s is shorter than its header declares", path);
        return 0;
    }
    /* The voxels are read straight into the RGBA block: whole, or packed at its
     * end and spread to four bytes a texel in place. */
    std::unique_ptr<uint32_t, decltype(&std::free)> block(
        static_cast<uint32_t*>(std::malloc((size_t)texels * 4)), &std::free);
    if (!block) {
        SDL_Log("Out of memory loading volume %s", path);
        return 0;
    }
    unsigned char* bytes_at =
        reinterpret_cast<unsigned char*>(block.get()) + (size_t)texels * 4 - bytes;
    if (std::fread(bytes_at, 1, bytes, f.get()) != bytes) {
        SDL_Log("Volume %s is shorter than its header declares", path);
        return 0;
    }
    if (channels < 4)
        spread_to_rgba(block.get(), bytes_at, (size_t)texels, channels);
    uint32_t* pixels = block.release();
    dst->pixels = pixels;
    if (!media_create_preview(dst, pixels, w, h)) {
        std::free(pixels);
        dst->pixels = nullptr;
        return 0;
    }
    dst->alt_pixels = nullptr;
    dst->width = w;
    dst->height = h;
    dst->depth = d;
    dst->components = channels;
    return 1;
}

} // extern "C"
