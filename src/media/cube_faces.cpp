/* cube_faces.cpp - cube maps from six face files or from an equirectangular
 * panorama: the face loader, the panorama sampler and the re-laid-out copy
 * that upright (vflip) cube channels read.
 */
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/app_state.h"
#include "media/media.h"

namespace {

constexpr int kFaces = CUBE_FACE_COUNT;

/* The direction through face coordinates (a, b) in -1..1, a across the face
 * from its left column, b up from its bottom row: +X, -X, +Y, -Y, +Z, -Z. */
void face_direction(int face, float a, float b, float d[3])
{
    switch (face) {
    case 0:
        d[0] = 1, d[1] = b, d[2] = -a;
        break;
    case 1:
        d[0] = -1, d[1] = b, d[2] = a;
        break;
    case 2:
        d[0] = a, d[1] = 1, d[2] = -b;
        break;
    case 3:
        d[0] = a, d[1] = -1, d[2] = b;
        break;
    case 4:
        d[0] = a, d[1] = b, d[2] = 1;
        break;
    default:
        d[0] = -a, d[1] = b, d[2] = -1;
        break;
    }
}

/* Where upright (vflip) cube channels find face f: +Y and -Y trade places. */
int relaid_face(int f) { return f == 2 ? 3 : (f == 3 ? 2 : f); }

float channel_of(uint32_t px, int c) { return (float)(px >> (8 * c) & 0xffu); }

/* Bilinear lookup at panorama texel coordinates (x, y): wraps around in
 * longitude, clamps at the poles. */
uint32_t pano_bilinear(const uint32_t* pano, int w, int h, float x, float y)
{
    const float xf = std::floor(x);
    const float fx = x - xf;
    int x0 = (int)xf % w;
    if (x0 < 0)
        x0 += w;
    const int x1 = x0 + 1 == w ? 0 : x0 + 1;
    int y0 = (int)std::floor(y);
    float fy;
    if (y0 < 0)
        y0 = 0, fy = 0;
    else if (y0 >= h)
        y0 = h - 1, fy = 0;
    else
        fy = y - (float)y0;
    const int y1 = std::min(y0 + 1, h - 1);
    const uint32_t p00 = pano[(size_t)y0 * w + x0], p01 = pano[(size_t)y0 * w + x1];
    const uint32_t p10 = pano[(size_t)y1 * w + x0], p11 = pano[(size_t)y1 * w + x1];
    uint32_t out = 0;
    for (int k = 0; k < 4; k++) {
        const float top = channel_of(p00, k) + fx * (channel_of(p01, k) - channel_of(p00, k));
        const float bot = channel_of(p10, k) + fx * (channel_of(p11, k) - channel_of(p10, k));
        const int v = std::clamp((int)(top + fy * (bot - top) + 0.5f), 0, 255);
        out |= (uint32_t)v << (8 * k);
    }
    return out;
}

/* True when s is exactly one UTF-8 character. */
bool one_character(const char* s)
{
    if (!s[0])
        return false;
    s++;
    while ((*s & 0xc0) == 0x80)
        s++;
    return !*s;
}

/* Title of a face set: the first face's stem without its "_N" suffix. */
void face_set_title(const char* face0, char title[64])
{
    media_title_from_path(face0, title);
    char* us = std::strrchr(title, '_');
    if (us && one_character(us + 1))
        *us = '\0';
}

/* Face f of a w-wide face set into both blocks: as the file has it into pixels,
 * and rows reversed into alt at the re-laid-out place (see cubemap_relayout_faces). */
void place_face(const uint32_t* face, int f, int w, uint32_t* pixels, uint32_t* alt)
{
    const size_t n = (size_t)w * w;
    std::memcpy(pixels + f * n, face, n * 4);
    uint32_t* out = alt + relaid_face(f) * n;
    for (int r = 0; r < w; r++)
        std::memcpy(out + (size_t)(w - 1 - r) * w, face + (size_t)r * w, (size_t)w * 4);
}

} // namespace

extern "C" {

void equirect_fill_face_rows(int row, int n, float inv_n, uint32_t* faces, const uint32_t* pano,
                             int pano_w, int pano_h)
{
    const int face = row / n, l = row % n;
    uint32_t* out = faces + (size_t)face * n * n + (size_t)(n - 1 - l) * n;
    const float b = ((float)l + 0.5f) * 2.0f * inv_n - 1.0f;
    for (int j = 0; j < n; j++) {
        const float a = ((float)j + 0.5f) * 2.0f * inv_n - 1.0f;
        float d[3];
        face_direction(face, a, b, d);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float x = d[0] / len, y = d[1] / len, z = d[2] / len;
        /* The panorama's middle column looks down +X, a quarter to its right +Z;
         * its top row is the north pole (+Y). */
        float u = std::atan2(z, x) * 0.15915494f + 0.5f;
        u -= std::floor(u);
        if (u < 0)
            u += 1;
        const float v =
            std::clamp(std::asin(std::clamp(y, -1.0f, 1.0f)) * -0.31830987f + 0.5f, 0.0f, 1.0f);
        out[j] =
            pano_bilinear(pano, pano_w, pano_h, u * (float)pano_w - 0.5f, v * (float)pano_h - 0.5f);
    }
}

void cubemap_relayout_faces(channel_source* dst, int w, int h)
{
    const size_t face = (size_t)w * h;
    for (int f = 0; f < kFaces; f++) {
        const uint32_t* src = dst->pixels + f * face;
        uint32_t* out = dst->alt_pixels + relaid_face(f) * face;
        for (int r = 0; r < h; r++)
            std::memcpy(out + (size_t)(h - 1 - r) * w, src + (size_t)r * w, w * sizeof(uint32_t));
    }
}

int media_find_face_set(const char* dir, const char* base, const char* ext,
                        char out[CUBE_FACE_COUNT][LX_PATH_SIZE])
{
    for (int f = 0; f < kFaces; f++) {
        const int n = std::snprintf(out[f], LX_PATH_SIZE, "%s%s_%d%s", dir, base, f, ext);
        if (n < 0 || n >= LX_PATH_SIZE || !media_file_exists(out[f]))
            return 0;
    }
    return 1;
}

int load_cubemap(const char paths[CUBE_FACE_COUNT][LX_PATH_SIZE], channel_source* dst)
{
    /* Each face goes into both blocks as soon as it is decoded, while it is in
     * the cache, and is freed before the next one. A face that cannot be decoded
     * is told first, then a face of the wrong size, then a lack of memory, each
     * the first of its kind. The blocks are allocated before the old contents
     * go, so a failure changes nothing. */
    std::unique_ptr<uint32_t, decltype(&std::free)> pixels(nullptr, &std::free);
    std::unique_ptr<uint32_t, decltype(&std::free)> alt(nullptr, &std::free);
    int w = 0, h = 0, bad = -1, bad_w = 0, bad_h = 0;
    for (int f = 0; f < kFaces; f++) {
        int fw, fh, comp;
        const char* why;
        stbi_uc* face = media_decode_rgba8(paths[f], &fw, &fh, &comp, &why);
        if (!face) {
            std::printf("Error loading image %s\n\n", paths[f]);
            return 0;
        }
        if (f == 0) {
            /* The GL's cube faces are square and all of one size. */
            w = fw, h = fh;
            if (w == h) {
                const size_t bytes = kFaces * (size_t)w * h * 4;
                pixels.reset(static_cast<uint32_t*>(std::malloc(bytes)));
                alt.reset(static_cast<uint32_t*>(std::malloc(bytes)));
            }
        }
        if (bad < 0 && (fw != fh || fw != w))
            bad = f, bad_w = fw, bad_h = fh;
        if (bad < 0 && pixels && alt)
            place_face(reinterpret_cast<const uint32_t*>(face), f, w, pixels.get(), alt.get());
        stbi_image_free(face);
    }
    if (bad >= 0) {
        std::printf("Cubemap face %s is %d x %d; faces must be square and as large as "
                    "face 0 (%d x %d)\n",
                    paths[bad], bad_w, bad_h, w, h);
        return 0;
    }
    if (!pixels || !alt) {
        std::printf("Out of memory loading cubemap %s\n", paths[0]);
        return 0;
    }

    channel_source_free(dst);
    if (!media_create_preview(dst, pixels.get(), w, h))
        return 0;
    dst->pixels = pixels.release();
    dst->alt_pixels = alt.release();
    dst->width = w;
    dst->height = h;
    dst->depth = 1;
    dst->components = 4;
    face_set_title(paths[0], dst->title);
    return 1;
}

} // extern "C"
