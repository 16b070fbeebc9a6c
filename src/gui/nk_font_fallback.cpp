/* nk_font_fallback.cpp - weak stand-ins for the font atlas calls, so that the
 * toolkit and its backend link before the real atlas is part of the build.
 *
 * Every definition here is weak: the atlas module's definitions replace them.
 * The stand-in bake adds no font and hands out a small opaque white block, so a
 * caller can still create and replace the font texture.
 */
#include "gui/nk_internal.hpp"

namespace {

constexpr int stand_in_size = 8;

} // namespace

extern "C" {

__attribute__((weak)) LX_API void nk_font_atlas_init(struct nk_font_atlas* atlas,
                                                     const struct nk_allocator* alloc)
{
    if (!atlas || !alloc)
        return;
    std::memset(atlas, 0, sizeof(*atlas));
    atlas->permanent = *alloc;
    atlas->temporary = *alloc;
}

__attribute__((weak)) LX_API void nk_font_atlas_begin(struct nk_font_atlas* atlas)
{
    if (!atlas || !atlas->pixel || !atlas->permanent.free)
        return;
    atlas->permanent.free(atlas->permanent.userdata, atlas->pixel);
    atlas->pixel = nullptr;
}

__attribute__((weak)) LX_API const void* nk_font_atlas_bake(struct nk_font_atlas* atlas, int* width,
                                                            int* height,
                                                            enum nk_font_atlas_format fmt)
{
    if (!atlas || !width || !height || !atlas->permanent.alloc)
        return nullptr;
    int bpp = fmt == NK_FONT_ATLAS_RGBA32 ? 4 : 1;
    size_t bytes = (size_t)stand_in_size * stand_in_size * (size_t)bpp;
    nk_font_atlas_begin(atlas);
    atlas->pixel = atlas->permanent.alloc(atlas->permanent.userdata, nullptr, bytes);
    if (!atlas->pixel)
        return nullptr;
    std::memset(atlas->pixel, 0xFF, bytes);
    atlas->tex_width = *width = stand_in_size;
    atlas->tex_height = *height = stand_in_size;
    atlas->custom = {0, 0, 2, 2};
    return atlas->pixel;
}

__attribute__((weak)) LX_API void nk_font_atlas_end(struct nk_font_atlas* atlas, nk_handle tex,
                                                    struct nk_draw_null_texture* tex_null)
{
    if (!atlas)
        return;
    if (tex_null && atlas->tex_width && atlas->tex_height) {
        tex_null->texture = tex;
        tex_null->uv = {(atlas->custom.x + 0.5f) / (float)atlas->tex_width,
                        (atlas->custom.y + 0.5f) / (float)atlas->tex_height};
    }
    nk_font_atlas_begin(atlas);
    atlas->tex_width = atlas->tex_height = 0;
    atlas->custom = {0, 0, 0, 0};
}

__attribute__((weak)) LX_API void nk_font_atlas_clear(struct nk_font_atlas* atlas)
{
    if (!atlas)
        return;
    nk_font_atlas_begin(atlas);
    std::memset(atlas, 0, sizeof(*atlas));
}

} // extern "C"
