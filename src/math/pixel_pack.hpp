/* pixel_pack.hpp - float colours to packed RGBA8 words and back.
 *
 * C++ only, for the program's own modules. A word holds R in the low byte,
 * then G, B and A. Packing runs on SSE2 lanes where the target has SSE2 (every
 * x86-64 does); the scalar forms beside them give the same bytes elsewhere.
 */
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "math/vector.h"

namespace lx::pixel {

/* ---- float components to bytes ----------------------------------------------
 * One rule for every conversion: byte = trunc(clamp(c * 255 + bias, 0, 255)),
 * bias 0 (Nearest false) truncating, bias 0.5 (Nearest true) rounding to nearest.
 * With bias 0 it is the integer part of clamp(c, 0, 1) * 255 for every float, NaN included:
 * min(max(c, 0), 1) * 255 equals min(max(c * 255, 0), 255), and NaN gives 0 because
 * SSE maxps returns its second operand (0) when the first is NaN. */

template <bool Nearest> inline uint8_t scale_to_byte(float c)
{
    const float v = Nearest ? c * 255.0f + 0.5f : c * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return v < 255.0f ? (uint8_t)v : 255;
}

/* Float colour component to byte: integer part of clamp(c, 0, 1) * 255.
 * Truncates (0.5 gives 127); NaN gives 0. */
inline uint8_t float_to_byte(float c) { return scale_to_byte<false>(c); }

/* Packed word R | G << 8 | B << 16 | A << 24 of a float colour. */
inline uint32_t pack_color(vec4 c)
{
    return (uint32_t)float_to_byte(c.x) | (uint32_t)float_to_byte(c.y) << 8 |
           (uint32_t)float_to_byte(c.z) << 16 | (uint32_t)float_to_byte(c.w) << 24;
}

inline vec4 unpack_color(uint32_t w)
{
    return {(w & 0xFF) / 255.0f, (w >> 8 & 0xFF) / 255.0f, (w >> 16 & 0xFF) / 255.0f,
            (w >> 24) / 255.0f};
}

#if defined(__SSE2__)
/* Four components to four ints in 0..255, so the saturating packs never clip. */
template <bool Nearest> inline __m128i scale_to_ints(__m128 v)
{
    v = _mm_mul_ps(v, _mm_set1_ps(255.0f));
    if constexpr (Nearest)
        v = _mm_add_ps(v, _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}
#endif

/* Packed word of the RGBA floats c[0..3]. */
template <bool Nearest> inline uint32_t pack_rgba8(const float* c)
{
#if defined(__SSE2__)
    __m128i i = scale_to_ints<Nearest>(_mm_loadu_ps(c));
    i = _mm_packs_epi32(i, i);
    return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(i, i));
#else
    return (uint32_t)scale_to_byte<Nearest>(c[0]) | (uint32_t)scale_to_byte<Nearest>(c[1]) << 8 |
           (uint32_t)scale_to_byte<Nearest>(c[2]) << 16 |
           (uint32_t)scale_to_byte<Nearest>(c[3]) << 24;
#endif
}

/* The four floats of a colour record that a call has just written, read lane by lane.
 * Shaders store a record in pieces (8 + 4 + 4 bytes is common); one 16-byte load right
 * after such stores cannot take its data from the store buffer and waits for them to
 * reach the cache, a stall as long as a cheap shader. A 4-byte load forwards from any
 * store that covers it. The empty asm keeps the compiler from merging the loads. */
inline vec4 load_fresh_color(const float* c)
{
    float r = c[0], g = c[1], b = c[2], a = c[3];
#if defined(__GNUC__) && defined(__SSE2__)
    __asm__("" : "+x"(r), "+x"(g), "+x"(b), "+x"(a));
#endif
    return {r, g, b, a};
}

/* Packed word of a colour record a call has just written: pack_rgba8 without the stall. */
template <bool Nearest> inline uint32_t pack_fresh_rgba8(const float* c)
{
#if defined(__SSE2__)
    const vec4 v = load_fresh_color(c);
    __m128i i = scale_to_ints<Nearest>(_mm_setr_ps(v.x, v.y, v.z, v.w));
    i = _mm_packs_epi32(i, i);
    return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(i, i));
#else
    return pack_rgba8<Nearest>(c);
#endif
}

/* n RGBA float pixels at src to packed words at dst, eight pixels a step. */
template <bool Nearest> inline void pack_rgba8_pixels(const float* src, uint32_t* dst, uint64_t n)
{
    uint64_t i = 0;
#if defined(__SSE2__)
    auto ints = [](const float* s) { return scale_to_ints<Nearest>(_mm_loadu_ps(s)); };
    for (; i + 8 <= n; i += 8) {
        const float* s = src + i * 4;
        const __m128i a = _mm_packs_epi32(ints(s), ints(s + 4));
        const __m128i b = _mm_packs_epi32(ints(s + 8), ints(s + 12));
        const __m128i c = _mm_packs_epi32(ints(s + 16), ints(s + 20));
        const __m128i d = _mm_packs_epi32(ints(s + 24), ints(s + 28));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_packus_epi16(c, d));
    }
#endif
    for (; i < n; i++)
        dst[i] = pack_rgba8<Nearest>(src + i * 4);
}

} // namespace lx::pixel
