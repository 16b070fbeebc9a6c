/* cube_faces.cpp - cube maps from six face files or from an equirectangular
 * panorama: the face loader, the panorama sampler and the re-laid-out copy
 * that upright (vflip) cube channels read.
 */
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "core/app_state.h"
#include "media/media.h"

namespace {

constexpr int kFaces = CUBE_FACE_COUNT;

/* Direction through face coordinates (sc, tc) in -1..1, the inverse of the GL's
 * face projection: +X, -X, +Y, -Y, +Z, -Z. */
void face_direction(int face, float sc, float tc, float d[3])
{
    switch (face) {
    case 0:
        d[0] = 1, d[1] = -tc, d[2] = -sc;
        break;
    case 1:
        d[0] = -1, d[1] = -tc, d[2] = sc;
        break;
    case 2:
        d[0] = sc, d[1] = 1, d[2] = tc;
        break;
    case 3:
        d[0] = sc, d[1] = -1, d[2] = -tc;
        break;
    case 4:
        d[0] = sc, d[1] = -tc, d[2] = 1;
        break;
    default:
        d[0] = -sc, d[1] = -tc, d[2] = -1;
        break;
    }
}

uint32_t channel_of(uint32_t px, int c) { return px >> (8 * c) & 0xffu; }

/* Bilinear lookup at panorama texel coordinates (x, y): wraps around in
 * longitude, clamps at the poles. Bytes are rounded to nearest. */
uint32_t pano_bilinear(const uint32_t* pano, int w, int h, float x, float y)
{
    const float xf = std::floor(x), yf = std::floor(y);
    const float fx = x - xf, fy = y - yf;
    int x0 = (int)xf % w;
    if (x0 < 0)
        x0 += w;
    const int x1 = x0 + 1 == w ? 0 : x0 + 1;
    const int yi = (int)yf;
    const int y0 = yi < 0 ? 0 : (yi >= h ? h - 1 : yi);
    const int y1 = yi + 1 < 0 ? 0 : (yi + 1 >= h ? h - 1 : yi + 1);
    const uint32_t a = pano[(size_t)y0 * w + x0], b = pano[(size_t)y0 * w + x1];
    const uint32_t c = pano[(size_t)y1 * w + x0], d = pano[(size_t)y1 * w + x1];
    uint32_t out = 0;
    for (int k = 0; k < 4; k++) {
        const float top = (float)channel_of(a, k) * (1 - fx) + (float)channel_of(b, k) * fx;
        const float bot = (float)channel_of(c, k) * (1 - fx) + (float)channel_of(d, k) * fx;
        const float v = top * (1 - fy) + bot * fy;
        out |= (uint32_t)(v + 0.5f) << (8 * k);
    }
    return out;
}

/* Title of a face set: the first face's name without its "_N" suffix. */
void face_set_title(const char* face0, char title[64])
{
    media_title_from_path(face0, title);
    const size_t len = std::strlen(title);
    if (len >= 2 && title[len - 2] == '_' && title[len - 1] >= '0' && title[len - 1] <= '5')
        title[len - 2] = '\0';
}

} // namespace

extern "C" {

const char* const image_exts[IMAGE_EXT_COUNT] = {".jpg", ".jpeg", ".gif", ".png", ".bmp", ".ppm",
                                                 ".pgm", ".tga",  ".hdr", ".pic", ".psd"};

void equirect_fill_face_rows(int row, int n, float inv_n, uint32_t* faces, const uint32_t* pano,
                             int pano_w, int pano_h)
{
    constexpr float inv_two_pi = 0.5f / std::numbers::pi_v<float>;
    constexpr float inv_pi = 1.0f / std::numbers::pi_v<float>;
    const int face = row / n, j = row % n;
    uint32_t* out = faces + (size_t)face * n * n + (size_t)j * n;
    const float tc = ((float)j + 0.5f) * inv_n * 2.0f - 1.0f;
    for (int i = 0; i < n; i++) {
        const float sc = ((float)i + 0.5f) * inv_n * 2.0f - 1.0f;
        float d[3];
        face_direction(face, sc, tc, d);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        /* Longitude 0 looks down -Z; the panorama's top row is the north pole. */
        const float lon = std::atan2(d[0], -d[2]);
        const float lat = std::asin(d[1] / len);
        const float u = lon * inv_two_pi + 0.5f;
        const float v = 0.5f - lat * inv_pi;
        out[i] =
            pano_bilinear(pano, pano_w, pano_h, u * (float)pano_w - 0.5f, v * (float)pano_h - 0.5f);
    }
}

void cubemap_relayout_faces(channel_source* dst, int w, int h)
{
    const size_t face = (size_t)w * h;
    for (int f = 0; f < kFaces; f++) {
        const int to = f == 2 ? 3 : (f == 3 ? 2 : f);
        const uint32_t* src = dst->pixels + f * face;
        uint32_t* out = dst->alt_pixels + to * face;
        for (int r = 0; r < h; r++)
            std::memcpy(out + (size_t)(h - 1 - r) * w, src + (size_t)r * w, w * sizeof(uint32_t));
    }
}

int load_cubemap(const char paths[CUBE_FACE_COUNT][LX_PATH_SIZE], channel_source* dst)
{
    stbi_uc* face[kFaces] = {};
    int w = 0, h = 0;
    bool ok = true;
    for (int f = 0; f < kFaces && ok; f++) {
        int fw, fh, comp;
        face[f] = stbi_load(paths[f], &fw, &fh, &comp, 4);
        if (!face[f]) {
            gui_error("Failed loading cubemap face %s: %s", paths[f], stbi_failure_reason());
            ok = false;
        } else if (f == 0) {
            w = fw, h = fh;
        } else if (fw != w || fh != h) {
            gui_error("Cubemap face %s is %d x %d, face 0 is %d x %d", paths[f], fw, fh, w, h);
            ok = false;
        }
    }

    const size_t face_px = (size_t)w * h;
    uint32_t *pixels = nullptr, *alt = nullptr;
    if (ok) {
        pixels = static_cast<uint32_t*>(std::malloc(kFaces * face_px * 4));
        alt = static_cast<uint32_t*>(std::malloc(kFaces * face_px * 4));
        if (!pixels || !alt) {
            gui_error("Out of memory loading cubemap %s", paths[0]);
            ok = false;
        }
    }
    if (ok)
        for (int f = 0; f < kFaces; f++)
            std::memcpy(pixels + f * face_px, face[f], face_px * 4);
    for (stbi_uc* p : face)
        stbi_image_free(p);
    if (!ok) {
        std::free(pixels);
        std::free(alt);
        return 0;
    }

    channel_source_clear(dst);
    dst->pixels = pixels;
    dst->alt_pixels = alt;
    cubemap_relayout_faces(dst, w, h);
    if (!media_create_preview(dst, pixels, w, h)) {
        channel_source_clear(dst);
        return 0;
    }
    dst->width = w;
    dst->height = h;
    dst->depth = 1;
    dst->components = 4;
    std::snprintf(dst->path, sizeof dst->path, "%s", paths[0]);
    face_set_title(paths[0], dst->title);
    return 1;
}

} // extern "C"
