/* user_textures.cpp - bringing a slot to life after its library changed, and
 * the loaders that turn a file named by a library into a channel source: 2D
 * images, cube maps (six faces or one panorama), volumes, videos and music.
 */
#include <SDL2/SDL.h>
#include <omp.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "core/channel_kinds.hpp"
#include "shaders/camera.h"
#include "shaders/channels.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

/* A local path for a user file (URLs are downloaded first); reports a failure as
 * "Failed to resolve <kind> path: <path>", a URL's password left out. */
bool resolve_user_path(const char* path, char local[LX_PATH_SIZE], const char* kind)
{
    if (resolve_media_path(path, local))
        return true;
    char shown[LX_PATH_SIZE];
    media_path_for_log(path, shown);
    gui_error("Failed to resolve %s path: %s", kind, shown);
    return false;
}

struct user_loader {
    int kind;
    int (*load)(const char*, channel_source*);
};

/* By channel kind: the file kinds. */
constexpr user_loader user_loaders[USER_KIND_COUNT] = {
    {CHANNEL_KIND_IMAGE, load_2D_image},     {CHANNEL_KIND_CUBE, load_user_cubemap},
    {CHANNEL_KIND_VOLUME, load_user_volume}, {CHANNEL_KIND_VIDEO, load_user_video},
    {CHANNEL_KIND_MUSIC, load_user_music},
};
static_assert(lx::rows_by_kind(user_loaders));

void load_named_user_files(shader_slot* s)
{
    user_textures t{};
    s->load_user_textures(&t);
    const char* paths[USER_KIND_COUNT * USER_SLOTS_PER_KIND];
    static_assert(sizeof paths == sizeof t);
    std::memcpy(paths, &t, sizeof paths);
    for (int k = 0; k < USER_KIND_COUNT; k++)
        for (int i = 0; i < USER_SLOTS_PER_KIND; i++) {
            const char* p = paths[k * USER_SLOTS_PER_KIND + i];
            if (!p || !p[0])
                continue;
            /* Channels of other slots may adopt the entry's pixels: the file is
             * loaded aside and the entry replaced with every reader moved over, so
             * a failure leaves it as it was. */
            const channel_user_kind& u = channel_user_kinds[k];
            const int code = u.first_code + i;
            /* A URL is fetched while the program goes on; the entry is filled
             * when its file arrives. */
            if (media_path_is_url(p)) {
                user_fetch_start(code, p, (int)(s - shader_slots));
                continue;
            }
            user_fetch_forget(code);
            channel_source fresh{};
            if (user_loaders[u.kind].load(p, &fresh)) {
                replace_user_source(code, &fresh);
            } else {
                channel_source_clear(&fresh);
                char shown[LX_PATH_SIZE];
                media_path_for_log(p, shown);
                gui_error("load_user_textures: failed %s %s%d (%s)", u.what, u.name, i, shown);
            }
        }
}

bool is_face_digit(char c) { return c >= '0' && c <= '5'; }

/* A panorama is accepted when its width is about twice its height: within
 * w / 50, or 2 pixels for narrow images. */
bool equirect_shape_ok(int w, int h)
{
    const int tol = w / 50 >= 3 ? w / 50 : 2;
    return w >= 2 && h >= 1 && std::abs(w - 2 * h) <= tol;
}

int load_equirect(const char* local, channel_source* dst)
{
    int w, h, comp;
    const char* why;
    stbi_uc* pano = media_decode_rgba8(local, &w, &h, &comp, &why);
    if (!pano) {
        gui_error("Failed loading equirect cubemap %s: %s", local, why);
        return 0;
    }
    if (!equirect_shape_ok(w, h)) {
        stbi_image_free(pano);
        gui_error("Equirect cubemap expected ~2:1 panorama (got %d x %d): %s", w, h, local);
        return 0;
    }
    const int opt = g->prefs.equirect_max_dim;
    const int limit =
        equirect_dims[opt >= 0 && opt < EQUIRECT_DIM_COUNT ? opt : EQUIRECT_DIM_DEFAULT];
    int n = w / 4 < limit ? w / 4 : limit;
    if (n < 1)
        n = 1;
    SDL_Log("Equirect cubemap %s (%d x %d) \xe2\x86\x92 %d\xc2\xb2 faces", local, w, h, n);

    channel_source_free(dst);
    const size_t bytes = (size_t)6 * n * n * 4;
    dst->pixels = static_cast<uint32_t*>(std::malloc(bytes));
    dst->alt_pixels = static_cast<uint32_t*>(std::malloc(bytes));
    if (!dst->pixels || !dst->alt_pixels) {
        channel_source_clear(dst);
        stbi_image_free(pano);
        gui_error("Out of memory converting equirect cubemap (%d\xc2\xb2 x 6)", n);
        return 0;
    }

    const float inv_n = 1.0f / (float)n;
    uint32_t* faces = dst->pixels;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pano);
#pragma omp parallel for num_threads(shader_thread_count()) schedule(runtime)
    for (int row = 0; row < CUBE_FACE_COUNT * n; row++)
        equirect_fill_face_rows(row, n, inv_n, faces, src, w, h);
    stbi_image_free(pano);

    cubemap_relayout_faces(dst, n, n);
    if (!media_create_preview(dst, dst->pixels, n, n)) {
        channel_source_clear(dst);
        return 0;
    }
    dst->width = dst->height = n;
    dst->depth = 1;
    dst->components = 4;
    media_title_from_path(local, dst->title);
    return 1;
}

} // namespace

extern "C" {

const int equirect_dims[EQUIRECT_DIM_COUNT] = {128, 256, 512, 1024, 2048};

void reinit_shader(int slot, int full)
{
    void* lib = g->lib_handles[slot];
    shader_slot* s = &shader_slots[slot];
    if (s->load_user_textures)
        load_named_user_files(s);
    set_channel_wrapper(s);

    if (full) {
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            if (k != slot && g->lib_handles[k] == lib)
                reinit_shader(k, 0);
        /* Runs set_pass_config (a buffer slot's settings move from entry 0 to
         * its own), clamps the iterations and reallocates the passes. A pass
         * whose blocks cannot be had at this size keeps the size and format it
         * had, and the program goes on: a smaller size may fit. */
        if (!pass_apply_config(s->set_pass_config, slot))
            gui_error("Couldn't allocate the passes of %s at %dx%d; choose a smaller resolution",
                      s->name, g->shader_w, g->shader_h);
        pass_sync_display_size();
        init_freefly_camera();
    }

    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (g->lib_handles[k] && shader_slots[k].icon_texture) {
            SDL_DestroyTexture(shader_slots[k].icon_texture);
            shader_slots[k].icon_texture = nullptr;
        }
    g->icon_state = 0;
}

int load_2D_image(const char* path, channel_source* dst)
{
    char local[LX_PATH_SIZE];
    if (!resolve_user_path(path, local, "image"))
        return 0;
    int w, h, comp;
    const char* why;
    stbi_uc* px = media_decode_rgba8(local, &w, &h, &comp, &why);
    if (!px) {
        gui_error("Failed loading image %s: %s", local, why);
        return 0;
    }
    /* No flipped copy yet: the first texture that wants one makes it
     * (channel_source_flipped). */
    channel_source_free(dst);
    if (!media_create_preview(dst, reinterpret_cast<uint32_t*>(px), w, h)) {
        stbi_image_free(px);
        return 0;
    }
    dst->pixels = reinterpret_cast<uint32_t*>(px);
    dst->width = w;
    dst->height = h;
    dst->depth = 1;
    dst->components = comp;
    media_title_from_path(local, dst->title);
    return 1;
}

int load_user_cubemap(const char* path, channel_source* dst)
{
    char local[LX_PATH_SIZE];
    if (!resolve_user_path(path, local, "cubemap"))
        return 0;
    const char* name = local;
    for (const char* c = local; *c; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    const char* dot = std::strrchr(name, '.');
    const size_t dir_len = (size_t)(name - local);
    const size_t stem_len = dot ? (size_t)(dot - name) : std::strlen(name);
    const char* ext = dot ? dot : "";

    char dir[LX_PATH_SIZE], stem[LX_PATH_SIZE];
    const bool short_names = dir_len < LX_PATH_SIZE && stem_len < LX_PATH_SIZE;
    if (short_names) {
        std::memcpy(dir, local, dir_len);
        dir[dir_len] = '\0';
        std::memcpy(stem, name, stem_len);
        stem[stem_len] = '\0';
    }
    const bool digit_suffix =
        stem_len >= 2 && name[stem_len - 2] == '_' && is_face_digit(name[stem_len - 1]);

    if (short_names) {
        /* sky_3.png names the same set as sky.png. */
        char base[LX_PATH_SIZE];
        std::memcpy(base, stem, stem_len + 1);
        if (digit_suffix)
            base[stem_len - 2] = '\0';
        char faces[CUBE_FACE_COUNT][LX_PATH_SIZE];
        if (ext[0] && media_find_face_set(dir, base, ext, faces))
            return load_cubemap(faces, dst);
        for (const char* e : image_exts)
            if (media_find_face_set(dir, base, e, faces))
                return load_cubemap(faces, dst);
    }

    if (digit_suffix) {
        gui_error("Incomplete cubemap faces (need name_0 .. name_5): %s", path);
        return 0;
    }
    return load_equirect(local, dst);
}

int load_user_volume(const char* path, channel_source* dst)
{
    char local[LX_PATH_SIZE];
    if (!resolve_user_path(path, local, "volume"))
        return 0;
    channel_source_free(dst);
    const int ok = load_volume(local, dst);
    if (ok)
        media_title_from_path(local, dst->title);
    return ok;
}

int load_user_source(int code, const char* path, channel_source* dst)
{
    if (const channel_user_kind* u = channel_user_kind_of(code))
        return user_loaders[u->kind].load(path, dst);
    gui_error("ERROR: %d is not a user texture slot", code);
    return 0;
}

int load_user_video(const char* path, channel_source* dst)
{
    char local[LX_PATH_SIZE];
    if (!resolve_user_path(path, local, "video"))
        return 0;
    return load_video(local, dst);
}

int load_user_music(const char* path, channel_source* dst)
{
    char local[LX_PATH_SIZE];
    if (!resolve_user_path(path, local, "music"))
        return 0;
    return load_music_entry(local, dst);
}

} // extern "C"

const char* user_kind_what(int code)
{
    const channel_user_kind* u = channel_user_kind_of(code);
    return u ? u->what : "user";
}

const char* user_kind_name(int code)
{
    const channel_user_kind* u = channel_user_kind_of(code);
    return u ? u->name : "USER";
}

int user_kind_index(int code)
{
    const channel_user_kind* u = channel_user_kind_of(code);
    return u ? code - u->first_code : 0;
}
