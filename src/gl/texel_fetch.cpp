/* texel_fetch.cpp - texelFetch*, textureSize and the LOD helpers: single
 * texel reads by integer coordinates and level-of-detail arithmetic that
 * shaders feed to the explicit-LOD lookups.
 */
#include <cmath>

#include "gl/sample_internal.hpp"
#include "gl/texel_fetch.h"

using namespace lx::gl;

namespace {

/* Texel (x, y, z) of a level of w x h x d texels; flip honours the bottom-up
 * rows of render targets. */
vec4 fetch(const glTexture* t, const void* data, int w, int h, int d, int x, int y, int z,
           bool flip)
{
    if (!data || x < 0 || y < 0 || z < 0 || x >= w || y >= h || z >= d)
        return no_storage_texel;
    const int row = flip ? stored_row(t, y, h) : y;
    return read_texel(t, data, ((ptrdiff_t)z * h + row) * w + x);
}

/* Level lod of a 1D or 2D fetch: negative reads level 0, 15 and up nothing. */
const glTexture_Level* fetch_level(const glTexture* t, int lod)
{
    static constexpr glTexture_Level none{};
    const int l = lod < 0 ? 0 : lod;
    return l < GL_MAX_TEXTURE_LEVELS ? &t->levels[l] : &none;
}

/* A size below 1 (no image yet) counts as 1. */
float size_or_one(int n) { return n > 0 ? (float)n : 1.0f; }

float uv_scale_lod(float scale) { return std::log2(std::fmax(1e-10f, std::fabs(scale))); }

} // namespace

extern "C" {

vec4 texelFetch1D(GLuint texture, int x, int lod)
{
    const glTexture* t = resolve_texture(texture, texture_type_index(GL_TEXTURE_1D));
    const glTexture_Level* l = fetch_level(t, lod);
    return fetch(t, l->data, l->w, 1, 1, x, 0, 0, false);
}

vec4 texelFetch2D(GLuint texture, int x, int y, int lod)
{
    const glTexture* t = resolve_texture(texture, texture_type_index(GL_TEXTURE_2D));
    const glTexture_Level* l = fetch_level(t, lod);
    return fetch(t, l->data, l->w, l->h, 1, x, y, 0, true);
}

vec4 texelFetch3D(GLuint texture, int x, int y, int z)
{
    const glTexture* t = resolve_texture(texture, texture_type_index(GL_TEXTURE_3D));
    return fetch(t, t->data, t->w, t->h, t->d, x, y, z, false);
}

ivec3 textureSize(GLuint texture, int lod)
{
    const glTexture* t = resolve_list_entry(texture);
    const int n = t->level_count;
    const int l = (n <= 0 || lod < n) ? (lod > 0 ? lod : 0) : n - 1;
    if (l >= GL_MAX_TEXTURE_LEVELS)
        return {0, 0, 0};
    return {t->levels[l].w, t->levels[l].h, l == 0 ? t->d : 1};
}

float ugl_lod_grad1D(GLuint texture, float dPdx, float dPdy)
{
    return lod_from_grad_1d(size_or_one(resolve_list_entry(texture)->w), dPdx, dPdy);
}

float ugl_lod_grad(GLuint texture, float dPdx_s, float dPdx_t, float dPdy_s, float dPdy_t)
{
    const glTexture* t = resolve_list_entry(texture);
    return lod_from_grad_2d(size_or_one(t->w), size_or_one(t->h), dPdx_s, dPdx_t, dPdy_s, dPdy_t);
}

float ugl_lod_screen_wh(GLuint texture, float w, float h)
{
    const glTexture* t = resolve_list_entry(texture);
    return lod_from_rho(
        std::fmax(size_or_one(t->w) / std::fmax(1.0f, w), size_or_one(t->h) / std::fmax(1.0f, h)));
}

float ugl_lod_screen(GLuint texture)
{
    const buffer_view& b = ctx()->back_buffer;
    return ugl_lod_screen_wh(texture, (float)b.width, (float)b.height);
}

float ugl_lod_uv_scale_wh(GLuint texture, float scale, float w, float h)
{
    return uv_scale_lod(scale) + ugl_lod_screen_wh(texture, w, h);
}

float ugl_lod_uv_scale(GLuint texture, float scale)
{
    return uv_scale_lod(scale) + ugl_lod_screen(texture);
}

} // extern "C"
