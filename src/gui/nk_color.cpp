/* nk_color.cpp - colour constructors and conversions (nk_rgb*, nk_hsv*,
 * nk_color_*), and the colour factor every widget's drawing applies.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Only red, green and blue are scaled; alpha is copied as is, so dimming a colour doesn't change
// its opacity. A factor of 0.5 turns 200 into 100.
struct nk_color color_factor(struct nk_color c, float factor)
{
    // The exact compare lets the neutral factor return the colour untouched, without a trip
    // through float.
    if (factor == 1.0f)
        return c;
    auto scale = [factor](nk_byte v) {
        float f = (float)v * factor;
        return float_to_int<nk_byte>(f);
    };
    return {scale(c.r), scale(c.g), scale(c.b), c.a};
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

// Saturates instead of wrapping: 300 becomes 255 and -5 becomes 0, where a bare cast would keep
// only the low eight bits.
nk_byte clamp_byte(int v) { return (nk_byte)std::clamp(v, 0, 255); }
nk_byte float_byte(float v)
{
    // Only NaN differs from itself. It has to be caught here because std::clamp would let it
    // through, and converting NaN to an integer is undefined.
    if (!(v == v))
        return 0;
    // The product is truncated, not rounded: 0.5 gives 127 and 0.999 gives 254, while 1.0 and
    // above give 255.
    return (nk_byte)(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any other character counts as digit 0, so malformed text still yields a colour and no error
    // is reported.
    return 0;
}
/* Reads two hex digits, stopping at the terminator. */
int hex_pair(const char*& p)
{
    // The pointer is taken by reference, so successive calls walk through the string pair by pair.
    // Digits missing at the end count as 0: "F" gives 15 * 16 + 0 = 240.
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        v = v * 16 + (*p ? hex_digit(*p) : 0);
        // Staying on the terminator keeps later calls within the string; they then return 0.
        if (*p)
            ++p;
    }
    return v;
}
constexpr char hex_upper[] = "0123456789ABCDEF";

} // namespace

extern "C" {

LX_API struct nk_color nk_rgba(int r, int g, int b, int a)
{
    return {clamp_byte(r), clamp_byte(g), clamp_byte(b), clamp_byte(a)};
}
LX_API struct nk_color nk_rgb(int r, int g, int b) { return nk_rgba(r, g, b, 255); }
LX_API struct nk_color nk_rgb_iv(const int* c)
{
    // A null array gives opaque black here, whereas the four-channel readers such as nk_rgba_iv
    // give black with alpha 0.
    return c ? nk_rgb(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_rgb_bv(const nk_byte* c)
{
    return c ? nk_rgb(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_rgba_f(float r, float g, float b, float a)
{
    return {float_byte(r), float_byte(g), float_byte(b), float_byte(a)};
}
LX_API struct nk_color nk_rgb_f(float r, float g, float b) { return nk_rgba_f(r, g, b, 1.0f); }
LX_API struct nk_color nk_rgb_fv(const float* c)
{
    return c ? nk_rgb_f(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_rgb_cf(struct nk_colorf c) { return nk_rgb_f(c.r, c.g, c.b); }
LX_API struct nk_color nk_rgb_hex(const char* rgb)
{
    if (!rgb)
        return nk_rgb(0, 0, 0);
    if (*rgb == '#')
        ++rgb;
    // Each initialiser in a declaration finishes before the next begins, so the pairs are read in
    // r, g, b order. As arguments of a single call their order would be unspecified. "#FF8000"
    // gives 255, 128, 0, and characters after the sixth digit are ignored.
    int r = hex_pair(rgb), g = hex_pair(rgb), b = hex_pair(rgb);
    return nk_rgb(r, g, b);
}
LX_API struct nk_color nk_rgb_factor(struct nk_color col, float factor)
{
    return color_factor(col, factor);
}
LX_API struct nk_color nk_rgba_u32(nk_uint in)
{
    // Red sits in the lowest byte and alpha in the highest: 0x80FF0000 is blue 255 with alpha 128.
    // nk_color_u32 packs in the same order, so the two must change together.
    return {(nk_byte)(in & 0xFF), (nk_byte)((in >> 8) & 0xFF), (nk_byte)((in >> 16) & 0xFF),
            (nk_byte)((in >> 24) & 0xFF)};
}
LX_API struct nk_color nk_rgba_iv(const int* c)
{
    return c ? nk_rgba(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}
LX_API struct nk_color nk_rgba_bv(const nk_byte* c)
{
    return c ? nk_rgba(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}
LX_API struct nk_color nk_rgba_fv(const float* c)
{
    return c ? nk_rgba_f(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}
LX_API struct nk_color nk_rgba_cf(struct nk_colorf c) { return nk_rgba_f(c.r, c.g, c.b, c.a); }
LX_API struct nk_color nk_rgba_hex(const char* rgb)
{
    if (!rgb)
        return nk_rgba(0, 0, 0, 0);
    if (*rgb == '#')
        ++rgb;
    // Alpha is the last pair and has no opaque default: "#FF0000" runs out of digits and gets
    // alpha 0. Callers need to pass all eight digits.
    int r = hex_pair(rgb), g = hex_pair(rgb), b = hex_pair(rgb), a = hex_pair(rgb);
    return nk_rgba(r, g, b, a);
}

// Hue is a fraction of a full turn, not degrees. Saturation and value aren't clamped here; the
// byte versions get their clamping later, in float_byte.
LX_API struct nk_colorf nk_hsva_colorf(float h, float s, float v, float a)
{
    // Without saturation the hue has no effect, so the result is a grey of brightness v.
    if (s <= 0.0f)
        return {v, v, v, a};
    // Infinity minus its floor is NaN, and the cast to int below would then be undefined.
    if (!std::isfinite(h))
        h = 0;
    // Wraps any finite hue into one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    h = h - std::floor(h);
    float sector = h * 6.0f;
    // A tiny negative hue can round up to exactly 1.0 after wrapping, giving sector 6. Capping at
    // 5 leaves f at 1, which makes q equal p and yields the same red as hue 0.
    int i = std::min(5, (int)sector);
    float f = sector - (float)i;
    // p is the lowest channel, q falls across the sector and t rises. For h 0.25, s 1, v 1 the
    // sector is 1.5, so i is 1, f is 0.5 and the result is 0.5, 1, 0.
    float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}
LX_API struct nk_colorf nk_hsva_colorfv(const float* c)
{
    return c ? nk_hsva_colorf(c[0], c[1], c[2], c[3]) : nk_hsva_colorf(0, 0, 0, 0);
}
LX_API void nk_colorf_hsva_f(float* out_h, float* out_s, float* out_v, float* out_a,
                             struct nk_colorf in)
{
    float mx = std::max({in.r, in.g, in.b}), mn = std::min({in.r, in.g, in.b});
    float d = mx - mn, h = 0.0f;
    // For greys the hue stays 0, which also avoids dividing by a zero spread.
    if (d > 0.0f) {
        // Comparing floats exactly is fine because mx is a copy of one of the three channels. On a
        // tie red is taken before green, and green before blue.
        if (mx == in.r)
            h = (in.g - in.b) / d;
        else if (mx == in.g)
            h = 2.0f + (in.b - in.r) / d;
        else
            h = 4.0f + (in.r - in.g) / d;
        h /= 6.0f;
        // Reds that lean towards blue come out negative: 1, 0, 0.5 gives -0.5 / 6, about -0.083,
        // which is moved up to 0.917.
        if (h < 0.0f)
            h += 1.0f;
    }
    if (out_h)
        *out_h = h;
    if (out_s)
        *out_s = mx > 0.0f ? d / mx : 0.0f;
    if (out_v)
        *out_v = mx;
    if (out_a)
        *out_a = in.a;
}
LX_API void nk_colorf_hsva_fv(float* hsva, struct nk_colorf in)
{
    if (hsva)
        nk_colorf_hsva_f(&hsva[0], &hsva[1], &hsva[2], &hsva[3], in);
}
LX_API struct nk_color nk_hsva_f(float h, float s, float v, float a)
{
    return nk_rgba_cf(nk_hsva_colorf(h, s, v, a));
}
LX_API struct nk_color nk_hsva(int h, int s, int v, int a)
{
    // All four inputs use 0..255, hue included. Hue 255 becomes 1.0 and wraps, so it gives the
    // same red as hue 0.
    auto f = [](int x) { return (float)std::clamp(x, 0, 255) / 255.0f; };
    return nk_hsva_f(f(h), f(s), f(v), f(a));
}
LX_API struct nk_color nk_hsv(int h, int s, int v) { return nk_hsva(h, s, v, 255); }
LX_API struct nk_color nk_hsv_iv(const int* c)
{
    return c ? nk_hsv(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_hsv_bv(const nk_byte* c)
{
    return c ? nk_hsv(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_hsv_f(float h, float s, float v) { return nk_hsva_f(h, s, v, 1.0f); }
LX_API struct nk_color nk_hsv_fv(const float* c)
{
    return c ? nk_hsv_f(c[0], c[1], c[2]) : nk_rgb(0, 0, 0);
}
LX_API struct nk_color nk_hsva_iv(const int* c)
{
    return c ? nk_hsva(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}
LX_API struct nk_color nk_hsva_bv(const nk_byte* c)
{
    return c ? nk_hsva(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}
LX_API struct nk_color nk_hsva_fv(const float* c)
{
    return c ? nk_hsva_f(c[0], c[1], c[2], c[3]) : nk_rgba(0, 0, 0, 0);
}

LX_API void nk_color_f(float* r, float* g, float* b, float* a, struct nk_color in)
{
    const float s = 1.0f / 255.0f;
    if (r)
        *r = (float)in.r * s;
    if (g)
        *g = (float)in.g * s;
    if (b)
        *b = (float)in.b * s;
    if (a)
        *a = (float)in.a * s;
}
LX_API void nk_color_fv(float* c, struct nk_color in)
{
    if (c)
        nk_color_f(&c[0], &c[1], &c[2], &c[3], in);
}
LX_API struct nk_colorf nk_color_cf(struct nk_color in)
{
    struct nk_colorf o;
    // All four pointers are non-null, so every field of o gets written despite having no
    // initialiser.
    nk_color_f(&o.r, &o.g, &o.b, &o.a, in);
    return o;
}
LX_API void nk_color_d(double* r, double* g, double* b, double* a, struct nk_color in)
{
    const double s = 1.0 / 255.0;
    if (r)
        *r = in.r * s;
    if (g)
        *g = in.g * s;
    if (b)
        *b = in.b * s;
    if (a)
        *a = in.a * s;
}
LX_API void nk_color_dv(double* c, struct nk_color in)
{
    if (c)
        nk_color_d(&c[0], &c[1], &c[2], &c[3], in);
}
LX_API nk_uint nk_color_u32(struct nk_color in)
{
    // The casts come before the shifts because a byte promotes to signed int, where 255 << 24
    // doesn't fit.
    return (nk_uint)in.r | ((nk_uint)in.g << 8) | ((nk_uint)in.b << 16) | ((nk_uint)in.a << 24);
}
LX_API void nk_color_hex_rgba(char* output, struct nk_color c)
{
    if (!output)
        return;
    // Writes eight digits and a terminator, so output needs room for nine characters. The high
    // half of each byte goes first: 200 is 12 and 8, written "C8".
    const nk_byte v[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) {
        output[2 * i] = hex_upper[v[i] >> 4];
        output[2 * i + 1] = hex_upper[v[i] & 15];
    }
    output[8] = '\0';
}
LX_API void nk_color_hex_rgb(char* output, struct nk_color c)
{
    if (!output)
        return;
    // The four-channel writer fills nine characters, but callers of this function need only
    // provide seven, so it works in a local array.
    char tmp[9];
    nk_color_hex_rgba(tmp, c);
    std::memcpy(output, tmp, 6);
    output[6] = '\0';
}
LX_API void nk_color_hsva_f(float* h, float* s, float* v, float* a, struct nk_color in)
{
    nk_colorf_hsva_f(h, s, v, a, nk_color_cf(in));
}
LX_API void nk_color_hsva_fv(float* c, struct nk_color in)
{
    if (c)
        nk_color_hsva_f(&c[0], &c[1], &c[2], &c[3], in);
}
LX_API void nk_color_hsv_f(float* h, float* s, float* v, struct nk_color in)
{
    nk_color_hsva_f(h, s, v, nullptr, in);
}
LX_API void nk_color_hsv_fv(float* c, struct nk_color in)
{
    if (c)
        nk_color_hsv_f(&c[0], &c[1], &c[2], in);
}
LX_API void nk_color_hsva_i(int* h, int* s, int* v, int* a, struct nk_color in)
{
    float f[4];
    // Converting into a full local array lets the loop below skip whichever outputs are null.
    nk_color_hsva_fv(f, in);
    int* out[4] = {h, s, v, a};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = (int)(f[i] * 255.0f);
}
LX_API void nk_color_hsva_iv(int* c, struct nk_color in)
{
    if (c)
        nk_color_hsva_i(&c[0], &c[1], &c[2], &c[3], in);
}
LX_API void nk_color_hsv_i(int* h, int* s, int* v, struct nk_color in)
{
    nk_color_hsva_i(h, s, v, nullptr, in);
}
LX_API void nk_color_hsv_iv(int* c, struct nk_color in)
{
    if (c)
        nk_color_hsv_i(&c[0], &c[1], &c[2], in);
}
LX_API void nk_color_hsva_b(nk_byte* h, nk_byte* s, nk_byte* v, nk_byte* a, struct nk_color in)
{
    int i[4];
    nk_color_hsva_iv(i, in);
    nk_byte* out[4] = {h, s, v, a};
    // The integers come from a byte colour and lie in 0..255, so the narrowing cast loses nothing.
    for (int k = 0; k < 4; ++k)
        if (out[k])
            *out[k] = (nk_byte)i[k];
}
LX_API void nk_color_hsva_bv(nk_byte* c, struct nk_color in)
{
    if (c)
        nk_color_hsva_b(&c[0], &c[1], &c[2], &c[3], in);
}
LX_API void nk_color_hsv_b(nk_byte* h, nk_byte* s, nk_byte* v, struct nk_color in)
{
    nk_color_hsva_b(h, s, v, nullptr, in);
}
LX_API void nk_color_hsv_bv(nk_byte* c, struct nk_color in)
{
    if (c)
        nk_color_hsv_b(&c[0], &c[1], &c[2], in);
}

} // extern "C"
