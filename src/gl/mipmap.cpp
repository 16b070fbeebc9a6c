/* mipmap.cpp - fills a texture's mip chain from level 0 by 2 x 2 box
 * reduction, averaging packed, sRGB-encoded and float texels each in their
 * own arithmetic, plus the linear-to-sRGB byte encode that only this uses.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gl/gl_internal.hpp"
#include "gl/mipmap.h"

using namespace lx::gl;

namespace {

/* Linear value to sRGB byte. NaN encodes as 0, like the values below 0. */
uint8_t linear_to_srgb_byte(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    const float s = x <= 0.0031308f ? 12.92f * x : 1.055f * powf(x, 0.41666666f) - 0.055f;
    const int b = (int)(s * 255.0f + 0.5f);
    return (uint8_t)std::clamp(b, 0, 255);
}

/* Each encoding reduces the C texels t[0..C-1] (a box, row by row) into out.
 * C is a template argument so the box loops unroll. */
struct PackedTexels {
    size_t bytes = 4;
    template <int C> void reduce(uint8_t* out, const uint8_t* const* t) const
    {
        for (int k = 0; k < 4; k++) {
            unsigned sum = 0;
            for (int i = 0; i < C; i++)
                sum += t[i][k];
            out[k] = (uint8_t)(sum / C);
        }
    }
};

/* R, G and B are averaged as linear light; alpha is linear already. */
struct SrgbTexels {
    size_t bytes = 4;
    template <int C> void reduce(uint8_t* out, const uint8_t* const* t) const
    {
        for (int k = 0; k < 3; k++) {
            float sum = srgb_to_linear_table[t[0][k]];
            for (int i = 1; i < C; i++)
                sum += srgb_to_linear_table[t[i][k]];
            out[k] = linear_to_srgb_byte(sum * (1.0f / C));
        }
        unsigned alpha = 0;
        for (int i = 0; i < C; i++)
            alpha += t[i][3];
        out[3] = (uint8_t)(alpha / C);
    }
};

/* N floats per texel; N = 0 takes the count from n. */
template <int N> struct FloatTexels {
    int n;
    size_t bytes;
    template <int C> void reduce(uint8_t* out, const uint8_t* const* t) const
    {
        const int count = N > 0 ? N : n;
        float* o = reinterpret_cast<float*>(out);
        for (int k = 0; k < count; k++) {
            float sum = reinterpret_cast<const float*>(t[0])[k];
            for (int i = 1; i < C; i++)
                sum += reinterpret_cast<const float*>(t[i])[k];
            o[k] = sum * (1.0f / C);
        }
    }
};

/* One destination row from source rows r0 and, when Rows is 2, r1. The first
 * `wide` boxes have two columns; any after them (a source one texel wide) one. */
template <int Rows, class Enc>
void reduce_row(const Enc& e, const uint8_t* r0, const uint8_t* r1, uint8_t* out, int wide,
                int dst_w)
{
    const size_t b = e.bytes;
    int x = 0;
    for (; x < wide; x++, out += b) {
        const uint8_t* p = r0 + 2 * (size_t)x * b;
        const uint8_t* q = r1 + 2 * (size_t)x * b;
        if constexpr (Rows == 2) {
            const uint8_t* t[4] = {p, p + b, q, q + b};
            e.template reduce<4>(out, t);
        } else {
            const uint8_t* t[2] = {p, p + b};
            e.template reduce<2>(out, t);
        }
    }
    for (; x < dst_w; x++, out += b) {
        const uint8_t* p = r0 + 2 * (size_t)x * b;
        const uint8_t* q = r1 + 2 * (size_t)x * b;
        if constexpr (Rows == 2) {
            const uint8_t* t[2] = {p, q};
            e.template reduce<2>(out, t);
        } else {
            const uint8_t* t[1] = {p};
            e.template reduce<1>(out, t);
        }
    }
}

template <class Enc>
void reduce_level(const Enc& e, const uint8_t* src, int src_w, int src_h, uint8_t* dst, int dst_w,
                  int dst_h)
{
    const size_t src_row = (size_t)src_w * e.bytes;
    const int wide = std::min(dst_w, src_w / 2);
    for (int y = 0; y < dst_h; y++) {
        const uint8_t* r0 = src + 2 * (size_t)y * src_row;
        uint8_t* out = dst + (size_t)y * dst_w * e.bytes;
        if (2 * y + 1 < src_h)
            reduce_row<2>(e, r0, r0 + src_row, out, wide, dst_w);
        else
            reduce_row<1>(e, r0, r0, out, wide, dst_w);
    }
}

} // namespace

extern "C" {

void box_downsample_level(glTexture* t, const void* src, int src_w, int src_h, void* dst, int dst_w,
                          int dst_h)
{
    if (dst_w < 1 || dst_h < 1)
        return;
    auto s = static_cast<const uint8_t*>(src);
    auto d = static_cast<uint8_t*>(dst);
    auto run = [&](const auto& enc) { reduce_level(enc, s, src_w, src_h, d, dst_w, dst_h); };
    if (t->type == GL_FLOAT) {
        const int n = t->is_depth ? 1 : t->components;
        const size_t bytes = 4 * (size_t)(n > 0 ? n : 0);
        switch (n) {
        case 1:
            run(FloatTexels<1>{n, bytes});
            break;
        case 2:
            run(FloatTexels<2>{n, bytes});
            break;
        case 3:
            run(FloatTexels<3>{n, bytes});
            break;
        case 4:
            run(FloatTexels<4>{n, bytes});
            break;
        default:
            if (n > 0)
                run(FloatTexels<0>{n, bytes});
        }
    } else if (t->srgb) {
        run(SrgbTexels{});
    } else {
        run(PackedTexels{});
    }
}

void build_mipmaps(glTexture* t, GLenum target)
{
    /* Slices of 3D and 2D-array images fill the space behind the first one,
     * where a chain would go; lookups read only their base level anyway. */
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY)
        return;
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const bool one_d = target == GL_TEXTURE_1D;
    const int m = one_d ? t->w : std::max(t->w, t->h);
    if (m < 2) {
        texture_set_single_level(t);
        return;
    }
    const unsigned n = std::min<unsigned>(std::bit_width((unsigned)m), GL_MAX_TEXTURE_LEVELS);
    const int reserved = cube    ? reserve_mip_chain_cube(t, n)
                         : one_d ? reserve_mip_chain_1d(t, n)
                                 : reserve_mip_chain_2d(t, n);
    if (!reserved)
        return;

    const int faces = cube ? 6 : 1;
    const size_t texel = (size_t)bytes_per_texel(t);
    for (unsigned k = 1; k < n; k++) {
        const glTexture_Level& s = t->levels[k - 1];
        const glTexture_Level& d = t->levels[k];
        const int src_h = one_d ? 1 : s.h, dst_h = one_d ? 1 : d.h;
        const size_t src_face = (size_t)s.w * src_h * texel, dst_face = (size_t)d.w * dst_h * texel;
        for (int f = 0; f < faces; f++)
            box_downsample_level(t, static_cast<uint8_t*>(s.data) + f * src_face, s.w, src_h,
                                 static_cast<uint8_t*>(d.data) + f * dst_face, d.w, dst_h);
    }
}

/* A target outside the texture types and a name past the list have nothing to fill.
 * A name that never had a type builds as a 2D texture. */
void glGenerateMipmap(GLenum target)
{
    const unsigned k = (unsigned)texture_type_index(target);
    if (k < GL_TEXTURE_TYPES)
        build_mipmaps(bound_texture(ctx(), target), target);
}

void glGenerateTextureMipmap(GLuint texture)
{
    glTexture* t = texture_list_entry(ctx(), texture);
    if (t)
        build_mipmaps(t, texture_target(t->type_index));
}

} // extern "C"
