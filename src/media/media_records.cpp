/* media_records.cpp - what every loader of a channel_source shares: releasing
 * a record, its preview texture and image, its title, and the one image decoder
 * call that refuses pictures larger than any texture can be.
 *
 * A preview is drawn a few hundred pixels across at most (the picker's 120-pixel
 * thumbnails, the Channels tab's cells, the Download Texture dialog's picture in
 * the window's height), so a larger picture is shrunk by a whole factor to at
 * most kPreviewSide on a side, each preview texel the mean of its block. The
 * toolkit draws an image by its whole region, so the GUI shows the same picture
 * whatever the texture's size. */
#include <SDL2/SDL.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/app_state.h"
#include "gl/image_file.hpp"
#include "media/media.h"
#include "shaders/frame.h"

namespace {

/* Buffers, preview and every size, rate and name; preview_img stays as it is
 * (it is never drawn while preview_tex is NULL). */
void record_release(channel_source* src)
{
    std::free(src->pixels);
    std::free(src->alt_pixels);
    if (src->preview_tex)
        SDL_DestroyTexture(src->preview_tex);
    const struct nk_image img = src->preview_img;
    *src = channel_source{};
    src->preview_img = img;
}

bool utf8_continuation(char c) { return ((unsigned char)c & 0xc0u) == 0x80u; }

constexpr int kPreviewSide = 512;
/* Preview rows made and uploaded at a time. */
constexpr int kPreviewBand = 16;

/* Rounded means x / n of a block's channel sums by a multiply: exact while n is
 * at most 4096 (a sum is below 256 n), else by a division. */
struct block_divisor {
    uint32_t n, half;
    uint64_t mul;
    explicit block_divisor(uint32_t count)
        : n(count), half(count / 2), mul(((uint64_t)1 << 32) / count + 1)
    {
    }
    uint32_t mean(uint32_t sum) const
    {
        return n <= 4096 ? (uint32_t)(((uint64_t)(sum + half) * mul) >> 32) : (sum + half) / n;
    }
};

/* Preview texels ox0 .. pw - 1 of the row whose blocks start at picture row
 * y0 and are bh rows tall: column sums first (cols, 4 a texel), then k of them
 * a block (sums, 4 a preview texel). */
void shrink_span(const uint32_t* px, int w, int k, int pw, int y0, int bh, int ox0, uint32_t* out,
                 uint32_t* cols, uint32_t* sums)
{
    const size_t first = (size_t)ox0 * k * 4, end = (size_t)w * 4;
    const auto* b = reinterpret_cast<const uint8_t*>(px + (size_t)y0 * w);
    for (size_t i = first; i < end; i++)
        cols[i] = b[i];
    for (int y = 1; y < bh; y++) {
        b += end;
        for (size_t i = first; i < end; i++)
            cols[i] += b[i];
    }
    const int last_w = w - (pw - 1) * k;
    for (int ox = ox0; ox < pw; ox++) {
        const int bw = ox == pw - 1 ? last_w : k;
        const uint32_t* c = cols + (size_t)ox * k * 4;
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int x = 0; x < bw; x++, c += 4)
            s0 += c[0], s1 += c[1], s2 += c[2], s3 += c[3];
        uint32_t* s = sums + (size_t)ox * 4;
        s[0] = s0, s[1] = s1, s[2] = s2, s[3] = s3;
    }
    const block_divisor full((uint32_t)(k * bh)), last((uint32_t)(last_w * bh));
    for (int ox = ox0; ox < pw; ox++) {
        const block_divisor& d = ox == pw - 1 ? last : full;
        const uint32_t* s = sums + (size_t)ox * 4;
        out[ox] = d.mean(s[0]) | d.mean(s[1]) << 8 | d.mean(s[2]) << 16 | d.mean(s[3]) << 24;
    }
}

/* Preview row oy: halving, the common case, takes each 2 x 2 block with the
 * channels in 16-bit lanes of two words; other factors, a short bottom row
 * and an odd right column go through shrink_span. */
void shrink_row(const uint32_t* px, int w, int h, int k, int pw, int oy, uint32_t* out,
                uint32_t* cols, uint32_t* sums)
{
    const int y0 = oy * k, bh = std::min(k, h - y0);
    if (k != 2 || bh != 2) {
        shrink_span(px, w, k, pw, y0, bh, 0, out, cols, sums);
        return;
    }
    const uint32_t* a = px + (size_t)y0 * w;
    const uint32_t* b = a + w;
    const int pairs = w / 2;
    for (int ox = 0; ox < pairs; ox++) {
        const uint32_t p0 = a[2 * ox], p1 = a[2 * ox + 1], p2 = b[2 * ox], p3 = b[2 * ox + 1];
        const uint32_t rb = (p0 & 0x00ff00ffu) + (p1 & 0x00ff00ffu) + (p2 & 0x00ff00ffu) +
                            (p3 & 0x00ff00ffu) + 0x00020002u;
        const uint32_t ga = (p0 >> 8 & 0x00ff00ffu) + (p1 >> 8 & 0x00ff00ffu) +
                            (p2 >> 8 & 0x00ff00ffu) + (p3 >> 8 & 0x00ff00ffu) + 0x00020002u;
        out[ox] = (rb >> 2 & 0x00ff00ffu) | (ga << 6 & 0xff00ff00u);
    }
    if (pairs < pw)
        shrink_span(px, w, k, pw, y0, bh, pairs, out, cols, sums);
}

/* The smallest whole factor that brings both sides to kPreviewSide or less. */
int preview_factor(int w, int h)
{
    const int side = std::max(w, h);
    return side > kPreviewSide ? (side + kPreviewSide - 1) / kPreviewSide : 1;
}

/* Fills the pw x ph texture t with the k-shrunk picture, a band of rows at a time. */
bool upload_shrunk(SDL_Texture* t, const uint32_t* px, int w, int h, int k, int pw, int ph)
{
    const size_t band_px = (size_t)pw * kPreviewBand, cols = (size_t)w * 4, sums = (size_t)pw * 4;
    std::unique_ptr<uint32_t[]> scratch(new (std::nothrow) uint32_t[band_px + cols + sums]);
    if (!scratch)
        return false;
    uint32_t* band = scratch.get();
    for (int oy = 0; oy < ph; oy += kPreviewBand) {
        const int rows = std::min(kPreviewBand, ph - oy);
        for (int r = 0; r < rows; r++)
            shrink_row(px, w, h, k, pw, oy + r, band + (size_t)r * pw, band + band_px,
                       band + band_px + cols);
        const SDL_Rect rect = {0, oy, pw, rows};
        SDL_UpdateTexture(t, &rect, band, pw * 4);
    }
    return true;
}

} // namespace

extern "C" {

void channel_source_clear(channel_source* src)
{
    record_release(src);
    src->preview_img = {};
}

void channel_source_free(channel_source* src)
{
    if (!src || !src->pixels)
        return;
    /* Textures sample these buffers in place: no frame may be reading them. */
    frame_wait_idle();
    record_release(src);
}

uint32_t* channel_source_flipped(channel_source* src)
{
    if (src->alt_pixels)
        return src->alt_pixels;
    /* The buffers', Cube A's and the live inputs' records (the kinds from
     * CHANNEL_KIND_BUFFER on) lend out pixels that are not theirs; a volume has
     * slices, not rows. */
    const auto at = (uintptr_t)src, first = (uintptr_t)g->channel_sources,
               end = (uintptr_t)(g->channel_sources + CHANNEL_SOURCE_COUNT);
    const bool borrowed = at >= first && at < end &&
                          channel_kind_of((int)(src - g->channel_sources)) >= CHANNEL_KIND_BUFFER;
    if (!src->pixels || borrowed || src->depth > 1 || src->width < 1 || src->height < 2)
        return src->pixels;
    const size_t row = (size_t)src->width * 4, h = (size_t)src->height;
    auto* out = static_cast<uint8_t*>(std::malloc(row * h));
    if (!out) {
        gui_error("Out of memory for the flipped copy of image %s", src->title);
        return nullptr;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(src->pixels);
    for (size_t r = 0; r < h; r++)
        std::memcpy(out + (h - 1 - r) * row, in + r * row, row);
    src->alt_pixels = reinterpret_cast<uint32_t*>(out);
    return src->alt_pixels;
}

int media_create_preview(channel_source* src, const uint32_t* pixels, int w, int h)
{
    const int k = preview_factor(w, h);
    const int pw = (w + k - 1) / k, ph = (h + k - 1) / k;
    SDL_Texture* t =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, pw, ph);
    if (!t) {
        gui_error("failed to create SDL texture: %s", SDL_GetError());
        return 0;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    if (k == 1) {
        SDL_UpdateTexture(t, nullptr, pixels, w * 4);
    } else if (!upload_shrunk(t, pixels, w, h, k, pw, ph)) {
        SDL_DestroyTexture(t);
        gui_error("failed to create SDL texture: out of memory");
        return 0;
    }
    src->preview_tex = t;
    src->preview_img = media_preview_image(t, pw, ph);
    return 1;
}

struct nk_image media_preview_image(SDL_Texture* tex, int w, int h)
{
    struct nk_image img = {};
    img.handle.ptr = tex;
    img.w = (nk_ushort)w;
    img.h = (nk_ushort)h;
    img.region[2] = (nk_ushort)w;
    img.region[3] = (nk_ushort)h;
    return img;
}

void media_title_from_path(const char* path, char title[64])
{
    if (!path || !path[0])
        return;
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    const char* dot = std::strrchr(name, '.');
    size_t len = dot ? (size_t)(dot - name) : std::strlen(name);
    if (len > 63) {
        /* Cut before the character that would be split, not inside it. */
        len = 63;
        while (len > 0 && utf8_continuation(name[len]))
            len--;
    }
    std::memcpy(title, name, len);
    title[len] = '\0';
}

void set_image_title_from_path(channel_source* src, const char* path)
{
    if (src)
        media_title_from_path(path, src->title);
}

int media_file_exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

uint8_t* media_decode_rgba8(const char* path, int* w, int* h, int* comp, const char** why)
{
    lx::gl::image_file f;
    stbi_uc* px = nullptr;
    if (!lx::gl::image_file_read(path, &f)) {
        *why = stbi_failure_reason();
    } else if (f.w > MEDIA_MAX_IMAGE_SIDE || f.h > MEDIA_MAX_IMAGE_SIDE) {
        /* The header is checked before the decoder allocates for it. */
        *why = "image larger than 16384 texels on a side";
    } else if (!(px = lx::gl::image_file_decode(f, w, h, comp, 4))) {
        *why = stbi_failure_reason();
    }
    return px;
}

} // extern "C"
