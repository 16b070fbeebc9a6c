/* sample_fast.hpp - the fast path of 2D lookups: RGBA8 and four-float textures
 * under repeat, clamp and mirrored wrapping, decoded and weighted four
 * components at a time on SSE2 lanes.
 *
 * Every result is bit-identical to the general sampler (sample_plane in
 * sample.cpp): the same operations in the same order, per component on a lane.
 * Layouts outside the fast path get no plan and take the general sampler, and
 * so does every layout on a target without SSE2 (the same results, slower).
 */
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>
#include <utility>

#include "gl/sample_internal.hpp"

namespace lx::gl {

/* The record fields a fast lookup depends on, copied as five 16-byte words:
 * sizes and level count; filters and wrap modes; texel type, components, depth
 * and sRGB flags; the render-target mark; the block. Compared word for word
 * against the record on every lookup, so a record changed by any means (GL
 * calls, or a shader library writing it directly) is never read through a stale
 * copy. */
struct TextureSnapshot {
    static constexpr size_t spans[5] = {0, offsetof(glTexture, mag_filter),
                                        offsetof(glTexture, type), offsetof(glTexture, deleted),
                                        offsetof(glTexture, data) + sizeof(void*) - 16};
#if defined(__SSE2__)
    __m128i words[5];

    static TextureSnapshot of(const glTexture* t)
    {
        TextureSnapshot k;
        const auto* p = reinterpret_cast<const unsigned char*>(t);
        for (int i = 0; i < 5; i++)
            k.words[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + spans[i]));
        return k;
    }
    bool operator==(const TextureSnapshot& o) const
    {
        __m128i eq = _mm_cmpeq_epi8(words[0], o.words[0]);
        for (int i = 1; i < 5; i++)
            eq = _mm_and_si128(eq, _mm_cmpeq_epi8(words[i], o.words[i]));
        return _mm_movemask_epi8(eq) == 0xFFFF;
    }
#else
    unsigned char words[5][16];

    static TextureSnapshot of(const glTexture* t)
    {
        TextureSnapshot k;
        const auto* p = reinterpret_cast<const unsigned char*>(t);
        for (int i = 0; i < 5; i++)
            std::memcpy(k.words[i], p + spans[i], sizeof k.words[i]);
        return k;
    }
    bool operator==(const TextureSnapshot& o) const
    {
        return std::memcmp(words, o.words, sizeof words) == 0;
    }
#endif
};

static_assert(offsetof(glTexture, level_count) + sizeof(int) <= 16 &&
                  offsetof(glTexture, wrap_t) + sizeof(GLenum) <=
                      offsetof(glTexture, mag_filter) + 16 &&
                  offsetof(glTexture, srgb) < offsetof(glTexture, type) + 16 &&
                  offsetof(glTexture, render_target) < offsetof(glTexture, deleted) + 16,
              "the snapshot words cover every field a fast lookup reads");

/* Level 0 as a fast lookup reads it: storage, size, the texel-space scale of
 * each axis (size - 0.000001, as to_texel_space) and the row order. */
struct FastLevel {
    const void* data;
    int w, h;
    float scale_w, scale_h;
    bool flip;

    static FastLevel of(const glTexture* t, const void* data, int w, int h)
    {
        return {data, w, h, (float)w - 0.000001f, (float)h - 0.000001f, t->render_target != 0};
    }
};

struct FastPlan2D;
struct FastEntry;

/* A 2D lookup with its level already chosen. */
using FastSampleFn = vec4 (*)(const glTexture* t, const FastEntry& e, float s, float tc,
                              LevelChoice choice);

/* One thread's copy of a texture's fast-lookup state (sample.cpp keeps them,
 * per thread, so lookups on many threads share nothing writable and none
 * allocates). The implicit rule's level depends only on the record and the
 * context's LOD scale, so it is chosen once per scale, with the lookup that
 * serves it. */
struct FastEntry {
    const glTexture* tex;
    TextureSnapshot snapshot;
    const FastPlan2D* plan; /* NULL: the layout takes the general path */
    FastLevel base;
    FastSampleFn implicit_fn; /* NULL until chosen for lod_scale_bits */
    LevelChoice implicit_choice;
    uint32_t lod_scale_bits;
};

/* The lookups of one storage layout and wrap-mode pair: with mips, and the
 * base level alone under each filter. */
struct FastPlan2D {
    FastSampleFn mipmapped;
    FastSampleFn base_nearest;
    FastSampleFn base_linear;
};

/* The lookup of plan p that serves a level choice. */
inline FastSampleFn fast_sampler(const FastPlan2D* p, const LevelChoice& choice)
{
    if (choice.use_mips)
        return p->mipmapped;
    return choice.filter == GL_NEAREST ? p->base_nearest : p->base_linear;
}

namespace fast {

#if defined(__SSE2__)
/* The four bytes of a packed texel on lanes, each as byte / 255.0f to the bit:
 * b x 257/65536 is exact (17 bits of product), and adding b x the rest of 1/255
 * rounds once, to the division's result for every byte (all 256 checked by the
 * tests). Two multiplies and an add instead of four table reads. */
struct Rgba8Lanes {
    static __m128 load(const void* data, ptrdiff_t i)
    {
        int word;
        std::memcpy(&word, static_cast<const uint8_t*>(data) + 4 * i, sizeof word);
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        const __m128 b = _mm_cvtepi32_ps(bytes);
        return _mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(0x1.01p-8f)),
                          _mm_mul_ps(b, _mm_set1_ps(0x1.010102p-24f)));
    }
};

/* Four floats per texel, read as they are. */
struct Float4Lanes {
    static __m128 load(const void* data, ptrdiff_t i)
    {
        return _mm_loadu_ps(static_cast<const float*>(data) + 4 * i);
    }
};

template <int K> inline __m128 broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

/* A vec4 is returned as two register halves. Copied half by half, the compiler
 * hands them over in registers; a whole-vector copy goes through a store and
 * two reloads, which stall on forwarding at the end of every lookup. */
inline vec4 to_vec4(__m128 v)
{
    typedef float half __attribute__((vector_size(8)));
    const half lo = __builtin_shufflevector(v, v, 0, 1), hi = __builtin_shufflevector(v, v, 2, 3);
    vec4 r;
    std::memcpy(&r.x, &lo, sizeof lo);
    std::memcpy(&r.z, &hi, sizeof hi);
    return r;
}

/* floor_to_int on four lanes: the same hold to [-2^31, 2^31 - 128] with NaN
 * to 0, truncation, and one off where truncation rounded up. */
inline __m128i floor_to_int4(__m128 u)
{
    const __m128 lowest = _mm_set1_ps(-2147483648.0f), highest = _mm_set1_ps(2147483520.0f);
    const __m128 c = _mm_and_ps(_mm_min_ps(_mm_max_ps(u, lowest), highest), _mm_cmpord_ps(u, u));
    const __m128i i = _mm_cvttps_epi32(c);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(c, _mm_cvtepi32_ps(i))));
}

/* trunc_fraction on four lanes, then 1 added where it is negative (linear_axis);
 * a select rather than adding 0 elsewhere, which would turn -0 into +0. */
inline __m128 linear_fraction4(__m128 x)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 f = _mm_and_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(_mm_cvttps_epi32(x))),
                                _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f)));
    const __m128 negative = _mm_cmplt_ps(f, _mm_setzero_ps());
    return _mm_or_ps(_mm_andnot_ps(negative, f),
                     _mm_and_ps(negative, _mm_add_ps(f, _mm_set1_ps(1.0f))));
}

template <int K> inline int lane_int(__m128i v)
{
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(K, K, K, K)));
}

template <int K> inline float lane_float(__m128 v) { return _mm_cvtss_f32(broadcast<K>(v)); }

/* sample_plane's arithmetic for one storage layout and wrap-mode pair, with the
 * level choice and mip blend of the general lookups around it. */
template <class Lanes, GLenum WS, GLenum WT> struct Sampler2D {
    static int row(const FastLevel& lv, int y) { return lv.flip ? lv.h - 1 - y : y; }

    /* (s, tc) in texel space on lanes 0 and 1, and again on 2 and 3. */
    static __m128 texel_space(const FastLevel& lv, float s, float tc)
    {
        return _mm_mul_ps(_mm_setr_ps(s, tc, s, tc),
                          _mm_setr_ps(lv.scale_w, lv.scale_h, lv.scale_w, lv.scale_h));
    }

    static __m128 nearest(const FastLevel& lv, float s, float tc)
    {
        const __m128i i = floor_to_int4(texel_space(lv, s, tc));
        const int x = wrap_index(lane_int<0>(i), lv.w, WS);
        const int y = row(lv, wrap_index(lane_int<1>(i), lv.h, WT));
        return Lanes::load(lv.data, (ptrdiff_t)y * lv.w + x);
    }

    /* linear_axis for both axes at once (u - 0.5 as u + -0.5, the same sum),
     * then bilinear4 on lanes: the weights (1-fx)(1-fy), fx(1-fy), (1-fx)fy,
     * fx fy as one product, and the texels summed left to right as the scalar
     * sum is. */
    static __m128 linear(const FastLevel& lv, float s, float tc)
    {
        const __m128 uv = texel_space(lv, s, tc);
        const __m128i i =
            floor_to_int4(_mm_add_ps(uv, _mm_setr_ps(-0.5f, -0.5f, 0.499999f, 0.499999f)));
        const __m128 f = linear_fraction4(_mm_add_ps(uv, _mm_set1_ps(0.5f)));
        const ptrdiff_t x0 = wrap_index(lane_int<0>(i), lv.w, WS);
        const ptrdiff_t x1 = wrap_index(lane_int<2>(i), lv.w, WS);
        const ptrdiff_t r0 = (ptrdiff_t)row(lv, wrap_index(lane_int<1>(i), lv.h, WT)) * lv.w;
        const ptrdiff_t r1 = (ptrdiff_t)row(lv, wrap_index(lane_int<3>(i), lv.h, WT)) * lv.w;
        const __m128 t00 = Lanes::load(lv.data, r0 + x0), t10 = Lanes::load(lv.data, r0 + x1);
        const __m128 t01 = Lanes::load(lv.data, r1 + x0), t11 = Lanes::load(lv.data, r1 + x1);

        /* (1 - fx, fx, 1 - fx, fx) * (1 - fy, 1 - fy, fy, fy) */
        const __m128 fx = broadcast<0>(f), fy = broadcast<1>(f);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 ax = _mm_unpacklo_ps(gx, fx), ay = _mm_unpacklo_ps(gy, fy);
        const __m128 wt =
            _mm_mul_ps(_mm_movelh_ps(ax, ax), _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(1, 1, 0, 0)));
        __m128 sum =
            _mm_add_ps(_mm_mul_ps(broadcast<0>(wt), t00), _mm_mul_ps(broadcast<1>(wt), t10));
        sum = _mm_add_ps(sum, _mm_mul_ps(broadcast<2>(wt), t01));
        return _mm_add_ps(sum, _mm_mul_ps(broadcast<3>(wt), t11));
    }

    static __m128 level(const FastLevel& lv, float s, float tc, GLenum filter)
    {
        return filter == GL_NEAREST ? nearest(lv, s, tc) : linear(lv, s, tc);
    }

    /* lerp4 on lanes. */
    static __m128 mix(__m128 a, __m128 b, float f)
    {
        const __m128 g = _mm_set1_ps(1.0f - f);
        return _mm_add_ps(_mm_mul_ps(g, a), _mm_mul_ps(_mm_set1_ps(f), b));
    }

    [[gnu::flatten]] static vec4 mipmapped(const glTexture* t, const FastEntry&, float s, float tc,
                                           LevelChoice choice)
    {
        auto at = [&](const glTexture_Level& lv, GLenum filter) {
            return level(FastLevel::of(t, lv.data, lv.w, lv.h), s, tc, filter);
        };
        return to_vec4(select_mip(t, choice.lod, at, mix));
    }

    static vec4 base_nearest(const glTexture*, const FastEntry& e, float s, float tc, LevelChoice)
    {
        return to_vec4(nearest(e.base, s, tc));
    }

    static vec4 base_linear(const glTexture*, const FastEntry& e, float s, float tc, LevelChoice)
    {
        return to_vec4(linear(e.base, s, tc));
    }
};

/* Clamp to border clamps like clamp to edge (wrap_index), so they share samplers. */
inline constexpr GLenum wrap_modes[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};
inline constexpr int wrap_count = 3;

inline int wrap_slot(GLenum mode)
{
    switch (mode) {
    case GL_REPEAT:
        return 0;
    case GL_CLAMP_TO_EDGE:
    case GL_CLAMP_TO_BORDER:
        return 1;
    case GL_MIRRORED_REPEAT:
        return 2;
    default:
        return -1;
    }
}

enum Layout { layout_rgba8, layout_float4, layout_count };

using WrapPlans = std::array<FastPlan2D, wrap_count * wrap_count>;

template <class Lanes, int... K> constexpr WrapPlans plans_of(std::integer_sequence<int, K...>)
{
    return {FastPlan2D{
        Sampler2D<Lanes, wrap_modes[K / wrap_count], wrap_modes[K % wrap_count]>::mipmapped,
        Sampler2D<Lanes, wrap_modes[K / wrap_count], wrap_modes[K % wrap_count]>::base_nearest,
        Sampler2D<Lanes, wrap_modes[K / wrap_count], wrap_modes[K % wrap_count]>::base_linear}...};
}

inline constexpr auto wrap_pairs = std::make_integer_sequence<int, wrap_count * wrap_count>{};
inline constexpr WrapPlans plans[layout_count] = {plans_of<Rgba8Lanes>(wrap_pairs),
                                                  plans_of<Float4Lanes>(wrap_pairs)};

/* The plan of t's layout and wrap modes, or NULL for those without one. */
inline const FastPlan2D* plan_for(const glTexture* t)
{
    if (t->is_depth || t->srgb)
        return nullptr;
    int layout;
    if (t->type != GL_FLOAT)
        layout = layout_rgba8;
    else if (t->components == 4)
        layout = layout_float4;
    else
        return nullptr;
    const int s = wrap_slot(t->wrap_s), tw = wrap_slot(t->wrap_t);
    if (s < 0 || tw < 0)
        return nullptr;
    return &plans[layout][s * wrap_count + tw];
}
#else
inline const FastPlan2D* plan_for(const glTexture*) { return nullptr; }
#endif

} // namespace fast

} // namespace lx::gl
