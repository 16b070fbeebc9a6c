/* media_records.cpp - what every loader of a channel_source shares: releasing
 * a record, its preview texture and its title. */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "media/media.h"

extern "C" {

void channel_source_clear(channel_source* src)
{
    std::free(src->pixels);
    std::free(src->alt_pixels);
    if (src->preview_tex)
        SDL_DestroyTexture(src->preview_tex);
    *src = channel_source{};
}

int media_create_preview(channel_source* src, const uint32_t* pixels, int w, int h)
{
    SDL_Texture* t =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        gui_error("failed to create SDL texture: %s", SDL_GetError());
        return 0;
    }
    SDL_UpdateTexture(t, nullptr, pixels, w * 4);
    src->preview_tex = t;
    return 1;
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
    len = std::min<size_t>(len, 63);
    std::memcpy(title, name, len);
    title[len] = '\0';
}

} // extern "C"
