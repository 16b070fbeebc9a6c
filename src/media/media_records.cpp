/* media_records.cpp - what every loader of a channel_source shares: releasing
 * a record, its preview texture and image, its title, and the one image decoder
 * call that refuses pictures larger than any texture can be. */
#include <SDL2/SDL.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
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

int media_create_preview(channel_source* src, const uint32_t* pixels, int w, int h)
{
    SDL_Texture* t =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        gui_error("failed to create SDL texture: %s", SDL_GetError());
        return 0;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_UpdateTexture(t, nullptr, pixels, w * 4);
    src->preview_tex = t;
    src->preview_img = media_preview_image(t, w, h);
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
    int iw, ih, ic;
    if (!stbi_info(path, &iw, &ih, &ic)) {
        *why = stbi_failure_reason();
        return nullptr;
    }
    /* The header is checked before the decoder allocates for it. */
    if (iw > MEDIA_MAX_IMAGE_SIDE || ih > MEDIA_MAX_IMAGE_SIDE) {
        *why = "image larger than 16384 texels on a side";
        return nullptr;
    }
    stbi_uc* px = stbi_load(path, w, h, comp, 4);
    if (!px)
        *why = stbi_failure_reason();
    return px;
}

} // extern "C"
