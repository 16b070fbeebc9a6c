/* sample_fast.hpp - the fast path of 2D lookups: RGBA8 and four-float textures
 * under repeat, clamp and mirrored wrapping, decoded and weighted four
 * components at a time on SSE2 lanes.
 *
 * Every result is bit-identical to the general sampler (sample_plane in
 * sample.cpp): the same operations in the same order, per component on a lane.
 * Layouts outside the fast path get no plan and take the general sampler.
 */
#pragma once

#include <emmintrin.h>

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

/* One thread's copy of a texture's fast-lookup state. */
struct FastEntry {
    const glTexture* tex;
    TextureSnapshot snapshot;
    const FastPlan2D* plan; /* NULL: the layout takes the general path */
    FastLevel base;
};

/* A 2D lookup with its level already chosen, and the one whose level follows
 * the implicit rule. */
using FastSampleFn = vec4 (*)(const glTexture* t, const FastEntry& e, float s, float tc,
                              LevelChoice choice);
using FastImplicitFn = vec4 (*)(const glTexture* t, const FastEntry& e, float s, float tc);

/* The lookups of one storage layout and wrap-mode pair. */
struct FastPlan2D {
    FastSampleFn sample;
    FastImplicitFn implicit;
};

namespace fast {

/* byte / 255.0f for the four bytes of a packed texel. The quotient goes through
 * double: i * (1.0 / 255.0) rounded to float equals the float division for every
 * byte (the exact quotient's binary expansion repeats the byte, so it never lies
 * near a float rounding boundary), and two multiplications cost far less than a
 * division or four table reads. A test checks all 256 bytes. */
struct Rgba8Lanes {
    static __m128 load(const void* data, ptrdiff_t i)
    {
        uint32_t word;
        std::memcpy(&word, static_cast<const uint8_t*>(data) + 4 * i, sizeof word);
        const __m128i zero = _mm_setzero_si128();
        const __m128i ints =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)word), zero), zero);
        const __m128d scale = _mm_set1_pd(1.0 / 255.0);
        const __m128d lo = _mm_mul_pd(_mm_cvtepi32_pd(ints), scale);
        const __m128d hi = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(ints, ints)), scale);
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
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

/* sample_plane's arithmetic for one storage layout and wrap-mode pair, with the
 * level choice and mip blend of the general lookups around it. */
template <class Lanes, GLenum WS, GLenum WT> struct Sampler2D {
    static int row(const FastLevel& lv, int y) { return lv.flip ? lv.h - 1 - y : y; }

    static __m128 nearest(const FastLevel& lv, float s, float tc)
    {
        const int x = wrap_index(nearest_index(s * lv.scale_w), lv.w, WS);
        const int y = row(lv, wrap_index(nearest_index(tc * lv.scale_h), lv.h, WT));
        return Lanes::load(lv.data, (ptrdiff_t)y * lv.w + x);
    }

    /* bilinear4 on lanes: the weights (1-fx)(1-fy), fx(1-fy), (1-fx)fy, fx fy as
     * one product, and the texels summed left to right as the scalar sum is. */
    static __m128 linear(const FastLevel& lv, float s, float tc)
    {
        const LinearAxis ax = linear_axis(s * lv.scale_w), ay = linear_axis(tc * lv.scale_h);
        const ptrdiff_t x0 = wrap_index(ax.i0, lv.w, WS);
        const ptrdiff_t x1 = wrap_index(ax.i1, lv.w, WS);
        const ptrdiff_t r0 = (ptrdiff_t)row(lv, wrap_index(ay.i0, lv.h, WT)) * lv.w;
        const ptrdiff_t r1 = (ptrdiff_t)row(lv, wrap_index(ay.i1, lv.h, WT)) * lv.w;
        const __m128 t00 = Lanes::load(lv.data, r0 + x0), t10 = Lanes::load(lv.data, r0 + x1);
        const __m128 t01 = Lanes::load(lv.data, r1 + x0), t11 = Lanes::load(lv.data, r1 + x1);

        const float gx = 1.0f - ax.f, gy = 1.0f - ay.f;
        const __m128 wt =
            _mm_mul_ps(_mm_setr_ps(gx, ax.f, gx, ax.f), _mm_setr_ps(gy, gy, ay.f, ay.f));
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

    [[gnu::flatten]] static vec4 sample(const glTexture* t, const FastEntry& e, float s, float tc,
                                        LevelChoice choice)
    {
        if (!choice.use_mips)
            return to_vec4(level(e.base, s, tc, choice.filter));
        auto at = [&](const glTexture_Level& lv, GLenum filter) {
            return level(FastLevel::of(t, lv.data, lv.w, lv.h), s, tc, filter);
        };
        return to_vec4(select_mip(t, choice.lod, at, mix));
    }

    [[gnu::flatten]] static vec4 implicit(const glTexture* t, const FastEntry& e, float s, float tc)
    {
        const int m = e.base.w > e.base.h ? e.base.w : e.base.h;
        return sample(t, e, s, tc, choose_level_implicit(t, (float)(m > 1 ? m : 1)));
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
        Sampler2D<Lanes, wrap_modes[K / wrap_count], wrap_modes[K % wrap_count]>::sample,
        Sampler2D<Lanes, wrap_modes[K / wrap_count], wrap_modes[K % wrap_count]>::implicit}...};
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

} // namespace fast

/* This thread's fast-lookup state of t, reached by name (sample.cpp): built on
 * first use and rebuilt whenever t's fields differ from its snapshot. Each
 * thread keeps its own entries, so lookups on many threads share nothing
 * writable, and none allocates. */
const FastEntry& fast_entry(GLuint name, const glTexture* t);

} // namespace lx::gl
