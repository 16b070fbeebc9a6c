/* screenshot.cpp - the displayed pass and the six Cube A faces as PNG files in the
 * screenshot directory, named after the slot, iTime and iFrame, and the request
 * the Controls bar's buttons make for them.
 *
 * It is also the one place the PNG encoder's code is compiled; the rest of the
 * program and the tests use it through <stb/stb_image_write.h>.
 */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <SDL2/SDL.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actions/actions.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"

namespace {

constexpr int kCubeFaceCount = 6;
constexpr int kBytesPerPixel = 4;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u; /* RGBA8 words keep R in the low byte */
/* A screenshot file, and a face file when the index is not kNoFace. */
constexpr int kNoFace = -1;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint32_t[], FreeDeleter>;

/* The encoder holds a filtered copy of (width * 4 + 1) * height bytes in an int,
 * so larger pictures are refused before it overflows. */
bool shot_size_fits(int w, int h)
{
    return w > 0 && h > 0 && ((int64_t)w * kBytesPerPixel + 1) * h <= INT_MAX;
}

/* The file name for the slot at the current iTime and iFrame. A name that does not
 * fit is refused (and reported) rather than written cut short. */
bool shot_file_name(char (&out)[LX_PATH_SIZE], const char* dir, const char* name, int face)
{
    output_name n{};
    n.kind = face == kNoFace ? OUTPUT_SCREENSHOT : OUTPUT_CUBE_FACE;
    n.slot = name;
    n.time = (double)iTime;
    n.frame = iFrame;
    n.face = face;
    if (!output_path_make(out, sizeof out, dir, &n)) {
        gui_error("Screenshot path in %s is too long", dir);
        return false;
    }
    return true;
}

enum class ShotResult { saved, not_encoded, not_written };

/* Encodes w x h RGBA8 words, first row first, and writes them to path. Only a file
 * that was written whole and closed cleanly is announced; a failed one is reported
 * and removed so that no truncated PNG is left. An encoding failure (out of memory)
 * is only logged. */
ShotResult shot_write_png(const char* path, const uint32_t* pixels, int w, int h)
{
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(reinterpret_cast<const unsigned char*>(pixels),
                                               w * kBytesPerPixel, w, h, kBytesPerPixel, &len);
    if (!png || len <= 0) {
        std::free(png);
        SDL_Log("Failed to encode %s", path);
        return ShotResult::not_encoded;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        gui_error("Failed to save %s: %s", path, std::strerror(errno));
        std::free(png);
        return ShotResult::not_written;
    }
    const size_t written = std::fwrite(png, 1, (size_t)len, f);
    int err = written == (size_t)len ? 0 : errno;
    if (std::fclose(f) != 0 && err == 0)
        err = errno;
    const bool ok = written == (size_t)len && err == 0;
    std::free(png);
    if (!ok) {
        std::remove(path);
        gui_error("Failed to save %s: %s", path, std::strerror(err ? err : EIO));
        return ShotResult::not_written;
    }
    SDL_Log("Saved %s", path);
    return ShotResult::saved;
}

void shot_copy_opaque(uint32_t* dst, const uint32_t* src, size_t count)
{
    for (size_t i = 0; i < count; i++)
        dst[i] = src[i] | kOpaqueAlpha;
}

/* Checks that a w x h picture can be encoded and, with force-opaque on, allocates
 * the opaque copy of one picture; false (reported) when either fails. */
bool shot_prepare(int w, int h, Buffer* opaque)
{
    if (!shot_size_fits(w, h)) {
        gui_error("Screenshot of %dx%d pixels is too large to encode", w, h);
        return false;
    }
    if (g->prefs.screenshot_force_opaque) {
        opaque->reset(
            static_cast<uint32_t*>(std::malloc((size_t)w * (size_t)h * sizeof(uint32_t))));
        if (!*opaque) {
            gui_error("Failed to allocate screenshot buffer");
            return false;
        }
    }
    return true;
}

/* iResolution as whole pixels; false when it holds no picture size an int can take. */
bool shot_resolution(int* w, int* h)
{
    const float x = iResolution.x, y = iResolution.y;
    if (!(x >= 1.0f && y >= 1.0f && x < (float)INT_MAX && y < (float)INT_MAX))
        return false;
    *w = (int)x;
    *h = (int)y;
    return true;
}

} // namespace

extern "C" {

void save_screenshot(const char* dir, const char* name, const uint32_t* pixels)
{
    int w = 0, h = 0;
    if (!dir || !name || !pixels || !shot_resolution(&w, &h)) {
        SDL_Log("save_screenshot: no picture to save");
        return;
    }
    Buffer opaque;
    if (!shot_prepare(w, h, &opaque))
        return;
    if (opaque)
        shot_copy_opaque(opaque.get(), pixels, (size_t)w * (size_t)h);
    char path[LX_PATH_SIZE];
    if (!shot_file_name(path, dir, name, kNoFace))
        return;
    shot_write_png(path, opaque ? opaque.get() : pixels, w, h);
}

void save_cubemap_faces(const char* dir, const char* name)
{
    const channel_source& cube = g->channel_sources[CH_CUBE_A];
    const int n = cube.width;
    if (!dir || !name || !cube.pixels || n <= 0 || cube.height != n) {
        SDL_Log("save_cubemap_faces: Cube A has no faces to save");
        return;
    }
    Buffer opaque;
    if (!shot_prepare(n, n, &opaque))
        return;
    const size_t face_count = (size_t)n * (size_t)n;
    for (int face = 0; face < kCubeFaceCount; face++) {
        const uint32_t* pixels = cube.pixels + (size_t)face * face_count;
        if (opaque) {
            shot_copy_opaque(opaque.get(), pixels, face_count);
            pixels = opaque.get();
        }
        char path[LX_PATH_SIZE];
        /* A name too long or a file that cannot be written fails the same way for
         * every face: one report is enough. */
        if (!shot_file_name(path, dir, name, face))
            return;
        if (shot_write_png(path, pixels, n, n) == ShotResult::not_written)
            return;
    }
}

void screenshot_request(int cube_faces)
{
    if (cube_faces) {
        g->req_cube_faces = 1;
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Save Cube A\n");
    } else {
        g->req_screenshot = 1;
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Screenshot\n");
    }
}

void screenshot_serve(void)
{
    if (g->req_screenshot) {
        save_screenshot(g->screenshot_dir, g->cur_slot->name, pass_display_rgba8_pixels());
        g->req_screenshot = 0;
    }
    if (g->req_cube_faces) {
        save_cubemap_faces(g->screenshot_dir, g->cur_slot->name);
        g->req_cube_faces = 0;
    }
}

} // extern "C"
