/* libFuzzer target for the image path: any bytes as an image file through
 * media_decode_rgba8, the door of images, cube faces, panoramas, downloads and
 * icons (the checks of gl/image_file.hpp, then stb_image). The decoder only takes
 * a path, so each input goes into one memory file opened through /proc.
 *
 * A decoded picture is RGBA8 of the size it reports (its block at least that
 * large: the JPEG decoder adds a byte), within the largest texture
 * side, and no larger than the loosest ratio lets a file of this size declare:
 * a few bytes never cost more than a small picture. */
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <stb/stb_image.h>

#include "gl/image_file.hpp"
#include "shaders/media_services.h"

namespace {

int g_fd = -1;
char g_path[64];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fd = memfd_create("fuzz.image", MFD_CLOEXEC);
    if (g_fd < 0)
        std::abort();
    std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != (ssize_t)size)
        std::abort();

    int w = 0, h = 0, comp = 0;
    const char* why = nullptr;
    uint8_t* px = media_decode_rgba8(g_path, &w, &h, &comp, &why);
    if (!px) {
        if (!why)
            std::abort();
        return 0;
    }
    const uint64_t most =
        std::max<uint64_t>(lx::gl::kImageAnyRatioPixels, lx::gl::kImageMostPixelsPerByte * size);
    if (w < 1 || h < 1 || w > MEDIA_MAX_IMAGE_SIDE || h > MEDIA_MAX_IMAGE_SIDE || comp < 1 ||
        comp > 4 || (uint64_t)w * (uint64_t)h > most ||
        __sanitizer_get_allocated_size(px) < (size_t)w * (size_t)h * 4)
        std::abort();
    stbi_image_free(px);
    return 0;
}
