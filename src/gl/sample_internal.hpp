/* sample_internal.hpp - building blocks shared by every texture lookup of the GL.
 *
 * Name resolution, texel decode, wrapping, the render-target row flip, linear
 * weights, level choice and mip selection. Everything here only reads state, so
 * lookups built on it run on any number of OpenMP workers at once.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gl/gl_internal.hpp"
#include "gl/sample.h"

namespace lx::gl {

/* ---- name resolution ------------------------------------------------------ */

/* Stands for a name beyond the texture list: no storage, so it reads as
 * (0, 0, 0, 1) like any texture without data. */
inline constexpr glTexture no_texture{};

/* The texture a lookup reads: texture_or_default, with no_texture for a name
 * past the list's end and for a texture with a zero dimension (a 0 x 0 image,
 * say a minimised window's pass): it has no texel to read, and wrapping an index
 * onto an empty axis would divide by zero. Callers test data == NULL for "no
 * storage". */
inline const glTexture* resolve_texture(GLuint name, int type_index)
{
    const glTexture* t = texture_or_default(ctx(), name, type_index);
    return t && t->w > 0 && t->h > 0 && t->d > 0 ? t : &no_texture;
}

/* As resolve_texture for the calls that read name 0 as the list's entry 0. */
inline const glTexture* resolve_list_entry(GLuint name)
{
    const glTexture* t = texture_list_entry(ctx(), name);
    return t ? t : &no_texture;
}

inline constexpr vec4 no_storage_texel{0.0f, 0.0f, 0.0f, 1.0f};

/* Level `level` of t when it has storage, else NULL (the exported level
 * samplers read (0, 0, 0, 1) then). */
inline const glTexture_Level* stored_level(const glTexture* t, int level)
{
    if (!t->data || level < 0 || level >= GL_MAX_TEXTURE_LEVELS || !t->levels[level].data)
        return nullptr;
    return &t->levels[level];
}

/* ---- texel decode ---------------------------------------------------------
 * One decoder type per storage layout, each a callable (data, index) -> vec4.
 * visit_decoder picks the layout once per lookup and hands the decoder to a
 * generic lambda, so filter loops carry no per-texel layout test. */

struct DepthFloatTexel {
    vec4 operator()(const void* data, ptrdiff_t i) const
    {
        float d = static_cast<const float*>(data)[i];
        d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        return {d, 0.0f, 0.0f, 1.0f};
    }
};

/* A depth texture that does not hold floats has nothing readable. */
struct DepthOtherTexel {
    vec4 operator()(const void*, ptrdiff_t) const { return no_storage_texel; }
};

/* N = 1..4 components read; stride = the texture's components (floats per texel). */
template <int N> struct FloatTexel {
    ptrdiff_t stride;
    vec4 operator()(const void* data, ptrdiff_t i) const
    {
        const float* p = static_cast<const float*>(data) + i * stride;
        if constexpr (N == 1)
            return {p[0], 0.0f, 0.0f, 1.0f};
        else if constexpr (N == 2)
            return {p[0], p[1], 0.0f, 1.0f};
        else if constexpr (N == 3)
            return {p[0], p[1], p[2], 1.0f};
        else
            return {p[0], p[1], p[2], p[3]};
    }
};

/* byte / 255.0f for every byte, rounded exactly as the division is: a bilinear
 * lookup decodes sixteen bytes, and sixteen divisions would cost more than the
 * rest of the lookup. */
inline constexpr auto byte_to_unit = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; i++)
        t[i] = (float)i / 255.0f;
    return t;
}();

/* Bytes R, G, B, A in memory order, each over 255. */
struct Rgba8Texel {
    vec4 operator()(const void* data, ptrdiff_t i) const
    {
        const uint8_t* p = static_cast<const uint8_t*>(data) + 4 * i;
        return {byte_to_unit[p[0]], byte_to_unit[p[1]], byte_to_unit[p[2]], byte_to_unit[p[3]]};
    }
};

/* Colour bytes decoded through the sRGB table; alpha stays linear. */
struct Srgba8Texel {
    vec4 operator()(const void* data, ptrdiff_t i) const
    {
        const uint8_t* p = static_cast<const uint8_t*>(data) + 4 * i;
        return {srgb_to_linear_table[p[0]], srgb_to_linear_table[p[1]], srgb_to_linear_table[p[2]],
                byte_to_unit[p[3]]};
    }
};

/* Calls f(decoder) with the decoder of t's storage layout; returns f's result. */
template <class F> inline vec4 visit_decoder(const glTexture* t, F&& f)
{
    if (t->is_depth)
        return t->type == GL_FLOAT ? f(DepthFloatTexel{}) : f(DepthOtherTexel{});
    if (t->type == GL_FLOAT) {
        const ptrdiff_t c = t->components;
        if (c <= 1)
            return f(FloatTexel<1>{c});
        if (c == 2)
            return f(FloatTexel<2>{c});
        if (c == 3)
            return f(FloatTexel<3>{c});
        return f(FloatTexel<4>{c});
    }
    return t->srgb ? f(Srgba8Texel{}) : f(Rgba8Texel{});
}

/* One texel, index i of a level's data, for code that reads a single texel. */
inline vec4 read_texel(const glTexture* t, const void* data, ptrdiff_t i)
{
    return visit_decoder(t, [&](auto decode) { return decode(data, i); });
}

/* ---- addressing ------------------------------------------------------------ */

/* ((i mod n) + n) mod n with a remainder that takes the dividend's sign;
 * indexes already inside skip the division, which dominates a lookup. */
inline int positive_mod(int i, int n)
{
    if ((unsigned)i < (unsigned)n)
        return i;
    const int r = i % n;
    return r < 0 ? r + n : r;
}

/* Index read for index i on an axis of n texels under a wrap mode. Clamp to
 * border has no border colour and clamps like clamp to edge; mirrored repeat
 * has period 2n, taken in 64 bits since 2n leaves the int range above 2^30;
 * an unknown mode reads 0. */
inline int wrap_index(int i, int n, GLenum mode)
{
    switch (mode) {
    case GL_REPEAT:
        return positive_mod(i, n);
    case GL_CLAMP_TO_EDGE:
    case GL_CLAMP_TO_BORDER:
        return i < 0 ? 0 : (i < n - 1 ? i : n - 1);
    case GL_MIRRORED_REPEAT: {
        if ((unsigned)i < (unsigned)n)
            return i;
        const int64_t p = 2 * (int64_t)n, r = i % p;
        const int64_t m = r < 0 ? r + p : r;
        return (int)(m < n ? m : p - 1 - m);
    }
    default:
        return 0;
    }
}

/* Stored row of row y in a level of height h: render-target textures keep
 * their rows bottom-up (drawing order), so row 0 is the last in memory. */
inline int stored_row(const glTexture* t, int y, int h) { return t->render_target ? h - 1 - y : y; }

/* Normalised coordinate to texel space. The shrink keeps s = 1.0 inside the
 * last texel (it vanishes in float for sizes above 32). */
inline float to_texel_space(float s, int n) { return s * ((float)n - 0.000001f); }

/* (int)floor(u) without the library floor, which costs a dozen instructions
 * without SSE4.1. A float-to-int conversion outside the int range is undefined,
 * so u is first held to [-2^31, 2^31 - 128] (the largest float below 2^31): an
 * infinite or huge coordinate lands on the end of the range it heads for, and
 * wrapping brings that inside the level. NaN gives index 0. */
inline int floor_to_int(float u)
{
    constexpr float lowest = -2147483648.0f, highest = 2147483520.0f;
    u = u >= lowest ? (u <= highest ? u : highest) : (u < lowest ? lowest : 0.0f);
    const int i = (int)u;
    return (int)((unsigned)i - (unsigned)(u < (float)i));
}

/* Nearest index of a texel-space coordinate, before wrapping. */
inline int nearest_index(float u) { return floor_to_int(u); }

/* The two indices of a linear filter along one axis (before wrapping) and the
 * weight f of i1; texel centres sit at index + 0.5. */
struct LinearAxis {
    int i0, i1;
    float f;
};

/* The fractional part of a truncating split (modf) of x, inline: x minus its
 * integer part is exact in float, and from 2^23 up a float has no fraction. */
inline float trunc_fraction(float x)
{
    if (std::fabs(x) < 8388608.0f)
        return x - (float)(int)x;
    return 0.0f;
}

inline LinearAxis linear_axis(float u)
{
    LinearAxis a;
    a.i0 = floor_to_int(u - 0.5f);
    a.i1 = floor_to_int(u + 0.499999f);
    a.f = trunc_fraction(u + 0.5f);
    if (a.f < 0.0f)
        a.f += 1.0f;
    return a;
}

/* ---- blending -------------------------------------------------------------- */

/* (1 - f) a + f b, per component. */
inline vec4 lerp4(vec4 a, vec4 b, float f)
{
    const float g = 1.0f - f;
    return {g * a.x + f * b.x, g * a.y + f * b.y, g * a.z + f * b.z, g * a.w + f * b.w};
}

/* t00 + ... weighted (1-fx)(1-fy), fx(1-fy), (1-fx)fy, fx fy; tXY = (iX, jY). */
inline vec4 bilinear4(vec4 t00, vec4 t10, vec4 t01, vec4 t11, float fx, float fy)
{
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
    return {w00 * t00.x + w10 * t10.x + w01 * t01.x + w11 * t11.x,
            w00 * t00.y + w10 * t10.y + w01 * t01.y + w11 * t11.y,
            w00 * t00.z + w10 * t10.z + w01 * t01.z + w11 * t11.z,
            w00 * t00.w + w10 * t10.w + w01 * t01.w + w11 * t11.w};
}

/* ---- level of detail -------------------------------------------------------- */

/* log2 of a scale factor, -16 for a factor too small to take the logarithm of. */
inline float lod_from_rho(float rho) { return rho < 1e-10f ? -16.0f : std::log2(rho); }

/* lod_from_rho, remembered per thread for the last factor (sample.cpp): the
 * implicit lookups of a draw take the logarithm of one product on every pixel. */
float lod_from_rho_cached(float rho);

/* LOD of a 1D lookup whose coordinate moves by dx and dy per pixel on a
 * texture w texels wide: the longer step in texels. */
inline float lod_from_grad_1d(float w, float dx, float dy)
{
    return lod_from_rho(std::fmax(std::fabs(dx * w), std::fabs(dy * w)));
}

/* LOD of a 2D lookup from its x and y derivative pairs on a w x h texture:
 * the longer of the two steps, measured in texels. */
inline float lod_from_grad_2d(float w, float h, float dx_s, float dx_t, float dy_s, float dy_t)
{
    const float xs = dx_s * w, xt = dx_t * h, ys = dy_s * w, yt = dy_t * h;
    return lod_from_rho(std::fmax(std::sqrt(xs * xs + xt * xt), std::sqrt(ys * ys + yt * yt)));
}

inline bool is_mipmapped(const glTexture* t)
{
    return t->level_count >= 2 && is_mip_filter(t->min_filter);
}

/* The filter a minification filter amounts to on a single level. */
inline GLenum single_level_filter(GLenum min_filter)
{
    return (min_filter == GL_NEAREST || min_filter == GL_NEAREST_MIPMAP_NEAREST ||
            min_filter == GL_NEAREST_MIPMAP_LINEAR)
               ? GL_NEAREST
               : GL_LINEAR;
}

/* What a lookup reads: mip selection at lod, or the base level with filter. */
struct LevelChoice {
    bool use_mips;
    float lod;
    GLenum filter;
};

/* Implicit forms: size is max(w, 1) (1D) or max(w, h, 1) (2D, cube faces),
 * scaled by the context's texture LOD scale. The logarithm is only taken for
 * mipmapped textures. */
inline LevelChoice choose_level_implicit(const glTexture* t, float size)
{
    if (!is_mipmapped(t))
        return {false, 0.0f, t->mag_filter};
    const float lod = lod_from_rho_cached(size * ctx()->tex_lod_scale);
    if (lod <= 0.0f)
        return {false, lod, t->mag_filter};
    return {true, lod, t->mag_filter};
}

/* Explicit and gradient forms. A non-mipmapped texture uses its minification
 * filter; lod <= 0 on a mipmapped one means the base level magnified. */
inline LevelChoice choose_level_explicit(const glTexture* t, float lod)
{
    if (!is_mipmapped(t))
        return {false, lod, single_level_filter(t->min_filter)};
    if (lod > 0.0f)
        return {true, lod, t->mag_filter};
    return {false, lod, t->mag_filter};
}

struct Lerp4 {
    vec4 operator()(vec4 a, vec4 b, float f) const { return lerp4(a, b, f); }
};

/* Mip selection over t->levels. sample(level, filter) reads one level
 * (a const glTexture_Level&) with GL_NEAREST or GL_LINEAR and returns a colour,
 * a vec4 unless mix, which blends two levels as lerp4 does, takes another form. */
template <class LevelSampler, class Mix = Lerp4>
inline auto select_mip(const glTexture* t, float lod, LevelSampler&& sample, Mix mix = {})
{
    const int n = t->level_count;
    const GLenum minf = t->min_filter;
    if (n <= 1)
        return sample(t->levels[0], single_level_filter(minf));

    if (minf == GL_NEAREST_MIPMAP_LINEAR || minf == GL_LINEAR_MIPMAP_LINEAR) {
        const GLenum filter = minf == GL_NEAREST_MIPMAP_LINEAR ? GL_NEAREST : GL_LINEAR;
        const float L = lod > 0.0f ? lod : 0.0f; /* a NaN lod reads level 0 */
        if (L >= (float)(n - 1))
            return sample(t->levels[n - 1], filter);
        const int l = floor_to_int(L);
        const float f = L - (float)l;
        if (f <= 0.0f)
            return sample(t->levels[l], filter);
        if (f >= 1.0f)
            return sample(t->levels[l + 1], filter);
        return mix(sample(t->levels[l], filter), sample(t->levels[l + 1], filter), f);
    }

    int l = floor_to_int(lod + 0.5f);
    l = l < 0 ? 0 : (l > n - 1 ? n - 1 : l);
    const GLenum filter =
        (minf == GL_NEAREST || minf == GL_NEAREST_MIPMAP_NEAREST) ? GL_NEAREST : GL_LINEAR;
    return sample(t->levels[l], filter);
}

/* ---- level samplers (sample.cpp) ---------------------------------------------
 * One level of a 1D or 2D texture, nearest for GL_NEAREST and linear for every
 * other filter; wrap modes and layout come from t, size and storage from the
 * arguments. The 2D sampler applies the render-target row flip. */

vec4 level_sample_1d(const glTexture* t, const void* data, int w, float s, GLenum filter);
vec4 mip_sample_1d(const glTexture* t, float s, float lod);
vec4 level_sample_2d(const glTexture* t, const void* data, int w, int h, float s, float tc,
                     GLenum filter);
vec4 mip_sample_2d(const glTexture* t, float s, float tc, float lod);

} // namespace lx::gl
