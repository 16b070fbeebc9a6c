/* sample.cpp - filtered lookups into 1D, 2D, 3D, 2D-array and rectangle textures.
 *
 * Each lookup resolves its texture, picks the storage decoder and the filter
 * once, then reads one, two, four or eight texels. Nothing here writes GL
 * state; each thread keeps its own copies of what the fast 2D lookups need.
 */
#include "gl/sample_fast.hpp"

/* A level sampler is the innermost call of every shader: it is compiled as one
 * body per call site, with the storage decoder and the filter loop inlined. */
#define LX_HOT [[gnu::flatten]]

namespace lx::gl {

namespace {

constexpr int type_1d = texture_type_index(GL_TEXTURE_1D);
constexpr int type_2d = texture_type_index(GL_TEXTURE_2D);
constexpr int type_3d = texture_type_index(GL_TEXTURE_3D);
constexpr int type_2d_array = texture_type_index(GL_TEXTURE_2D_ARRAY);
constexpr int type_rect = texture_type_index(GL_TEXTURE_RECTANGLE);

/* One w x h plane starting base texels into data, at texel-space (u, v):
 * the body of the 2D, array-layer and rectangle lookups. */
template <class Decode>
vec4 sample_plane(Decode decode, const glTexture* t, const void* data, ptrdiff_t base, int w, int h,
                  float u, float v, GLenum filter)
{
    if (filter == GL_NEAREST) {
        const int x = wrap_index(nearest_index(u), w, t->wrap_s);
        const int y = stored_row(t, wrap_index(nearest_index(v), h, t->wrap_t), h);
        return decode(data, base + (ptrdiff_t)y * w + x);
    }
    const LinearAxis ax = linear_axis(u), ay = linear_axis(v);
    const ptrdiff_t x0 = wrap_index(ax.i0, w, t->wrap_s);
    const ptrdiff_t x1 = wrap_index(ax.i1, w, t->wrap_s);
    const ptrdiff_t r0 = base + (ptrdiff_t)stored_row(t, wrap_index(ay.i0, h, t->wrap_t), h) * w;
    const ptrdiff_t r1 = base + (ptrdiff_t)stored_row(t, wrap_index(ay.i1, h, t->wrap_t), h) * w;
    return bilinear4(decode(data, r0 + x0), decode(data, r0 + x1), decode(data, r1 + x0),
                     decode(data, r1 + x1), ax.f, ay.f);
}

/* Sum of the eight corner texels weighted by the products of the three axes'
 * weights; rows of a 3D texture are never flipped. */
template <class Decode>
vec4 sample_volume_linear(Decode decode, const glTexture* t, float u, float v, float q)
{
    const int w = t->w, h = t->h, d = t->d;
    const LinearAxis ax = linear_axis(u), ay = linear_axis(v), az = linear_axis(q);
    const ptrdiff_t xs[2] = {wrap_index(ax.i0, w, t->wrap_s), wrap_index(ax.i1, w, t->wrap_s)};
    const ptrdiff_t ys[2] = {wrap_index(ay.i0, h, t->wrap_t), wrap_index(ay.i1, h, t->wrap_t)};
    const ptrdiff_t zs[2] = {wrap_index(az.i0, d, t->wrap_r), wrap_index(az.i1, d, t->wrap_r)};
    const float wx[2] = {1.0f - ax.f, ax.f}, wy[2] = {1.0f - ay.f, ay.f};
    const float wz[2] = {1.0f - az.f, az.f};

    vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
                const float wt = wx[i] * wy[j] * wz[k];
                const vec4 c = decode(t->data, (zs[k] * h + ys[j]) * w + xs[i]);
                sum.x += wt * c.x;
                sum.y += wt * c.y;
                sum.z += wt * c.z;
                sum.w += wt * c.w;
            }
    return sum;
}

vec4 sample_1d(const glTexture* t, float s, const LevelChoice& choice)
{
    if (choice.use_mips)
        return mip_sample_1d(t, s, choice.lod);
    return level_sample_1d(t, t->data, t->w, s, choice.filter);
}

/* Direct-mapped by name. The entry is chosen before the record is reached, so
 * its copy of the sizes and block reaches the address arithmetic early, while
 * the check against the record runs beside it. A slot another texture took is
 * rebuilt. */
constexpr int fast_slots = 16;
thread_local FastEntry fast_entries[fast_slots];

/* Out of line: a lookup that finds its entry current keeps a short prologue. */
[[gnu::noinline, gnu::cold]] void refresh_entry(FastEntry& e, const glTexture* t)
{
    e = {t,
         TextureSnapshot::of(t),
         fast::plan_for(t),
         FastLevel::of(t, t->data, t->w, t->h),
         nullptr,
         LevelChoice{},
         0};
}

inline FastEntry& cached_entry(GLuint name, const glTexture* t)
{
    FastEntry& e = fast_entries[name % fast_slots];
    if (e.tex != t || !(e.snapshot == TextureSnapshot::of(t)))
        refresh_entry(e, t);
    return e;
}

struct LodMemo {
    float rho, lod;
};
/* lod_from_rho(0) is -16: the zeroed start is a valid memo. */
thread_local LodMemo lod_memo = {0.0f, -16.0f};

/* The general 2D lookups, out of line so that the fast path's callers keep a
 * prologue without saved registers. */
[[gnu::noinline]] vec4 general_sample_2d(const glTexture* t, float s, float tc, LevelChoice choice)
{
    if (choice.use_mips)
        return mip_sample_2d(t, s, tc, choice.lod);
    return level_sample_2d(t, t->data, t->w, t->h, s, tc, choice.filter);
}

inline float max3(int a, int b, int c)
{
    int m = a > b ? a : b;
    return (float)(m > c ? m : c);
}

/* Through the texture's fast lookups when its layout has them. */
vec4 sample_2d(GLuint name, const glTexture* t, float s, float tc, const LevelChoice& choice)
{
    const FastEntry& e = cached_entry(name, t);
    if (e.plan)
        return fast_sampler(e.plan, choice)(t, e, s, tc, choice);
    return general_sample_2d(t, s, tc, choice);
}

inline uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

/* texture2D when its entry is not ready: resolves the name, refreshes the entry
 * and chooses the implicit level for the context's LOD scale. */
[[gnu::noinline]] vec4 texture2D_refill(GLuint texture, float s, float tc)
{
    const glTexture* t = resolve_texture(texture, type_2d);
    if (!t->data)
        return no_storage_texel;
    FastEntry& e = cached_entry(texture, t);
    const LevelChoice choice = choose_level_implicit(t, max3(t->w, t->h, 1));
    if (!e.plan)
        return general_sample_2d(t, s, tc, choice);
    e.implicit_fn = fast_sampler(e.plan, choice);
    e.implicit_choice = choice;
    e.lod_scale_bits = float_bits(ctx()->tex_lod_scale);
    return e.implicit_fn(t, e, s, tc, choice);
}

} // namespace

float lod_from_rho_cached(float rho)
{
    LodMemo& m = lod_memo;
    if (m.rho != rho)
        m = {rho, lod_from_rho(rho)};
    return m.lod;
}

LX_HOT vec4 level_sample_1d(const glTexture* t, const void* data, int w, float s, GLenum filter)
{
    return visit_decoder(t, [&](auto decode) {
        const float u = to_texel_space(s, w);
        if (filter == GL_NEAREST)
            return decode(data, wrap_index(nearest_index(u), w, t->wrap_s));
        const LinearAxis a = linear_axis(u);
        return lerp4(decode(data, wrap_index(a.i0, w, t->wrap_s)),
                     decode(data, wrap_index(a.i1, w, t->wrap_s)), a.f);
    });
}

vec4 mip_sample_1d(const glTexture* t, float s, float lod)
{
    return select_mip(t, lod, [&](const glTexture_Level& lv, GLenum filter) {
        return level_sample_1d(t, lv.data, lv.w, s, filter);
    });
}

LX_HOT vec4 level_sample_2d(const glTexture* t, const void* data, int w, int h, float s, float tc,
                            GLenum filter)
{
    return visit_decoder(t, [&](auto decode) {
        return sample_plane(decode, t, data, 0, w, h, to_texel_space(s, w), to_texel_space(tc, h),
                            filter);
    });
}

vec4 mip_sample_2d(const glTexture* t, float s, float tc, float lod)
{
    return select_mip(t, lod, [&](const glTexture_Level& lv, GLenum filter) {
        return level_sample_2d(t, lv.data, lv.w, lv.h, s, tc, filter);
    });
}

} // namespace lx::gl

using namespace lx::gl;

extern "C" {

vec4 texture1D(GLuint texture, float s)
{
    const glTexture* t = resolve_texture(texture, type_1d);
    if (!t->data)
        return no_storage_texel;
    return sample_1d(t, s, choose_level_implicit(t, (float)(t->w > 1 ? t->w : 1)));
}

vec4 texture1DLod(GLuint texture, float s, float lod)
{
    const glTexture* t = resolve_texture(texture, type_1d);
    if (!t->data)
        return no_storage_texel;
    return sample_1d(t, s, choose_level_explicit(t, lod));
}

vec4 texture1DGrad(GLuint texture, float s, float dPdx, float dPdy)
{
    const glTexture* t = resolve_texture(texture, type_1d);
    if (!t->data)
        return no_storage_texel;
    const float lod = is_mipmapped(t) ? lod_from_grad_1d((float)t->w, dPdx, dPdy) : 0.0f;
    return sample_1d(t, s, choose_level_explicit(t, lod));
}

/* A named texture whose entry holds its current record and a level choice for
 * the current LOD scale goes straight to the chosen lookup: an entry is filled
 * only from a record with storage, and the record still matching its snapshot
 * keeps it so. Name 0 (the default texture) and everything else refill. */
vec4 texture2D(GLuint texture, float s, float tc)
{
    const glContext* c = ctx();
    if (texture != 0 && (int64_t)texture < c->textures.size) {
        const glTexture* t = &c->textures.a[texture];
        const FastEntry& e = fast_entries[texture % fast_slots];
        if (e.tex == t && e.implicit_fn && e.lod_scale_bits == float_bits(c->tex_lod_scale) &&
            e.snapshot == TextureSnapshot::of(t))
            return e.implicit_fn(t, e, s, tc, e.implicit_choice);
    }
    return texture2D_refill(texture, s, tc);
}

vec4 texture2DLod(GLuint texture, float s, float tc, float lod)
{
    const glTexture* t = resolve_texture(texture, type_2d);
    if (!t->data)
        return no_storage_texel;
    return sample_2d(texture, t, s, tc, choose_level_explicit(t, lod));
}

vec4 texture2DGrad(GLuint texture, float s, float tc, float dPdx_s, float dPdx_t, float dPdy_s,
                   float dPdy_t)
{
    const glTexture* t = resolve_texture(texture, type_2d);
    if (!t->data)
        return no_storage_texel;
    const float lod =
        is_mipmapped(t) ? lod_from_grad_2d((float)t->w, (float)t->h, dPdx_s, dPdx_t, dPdy_s, dPdy_t)
                        : 0.0f;
    return sample_2d(texture, t, s, tc, choose_level_explicit(t, lod));
}

LX_HOT vec4 texture3D(GLuint texture, float s, float tc, float r)
{
    const glTexture* t = resolve_texture(texture, type_3d);
    if (!t->data)
        return no_storage_texel;
    return visit_decoder(t, [&](auto decode) {
        const float u = to_texel_space(s, t->w), v = to_texel_space(tc, t->h);
        const float q = to_texel_space(r, t->d);
        if (t->mag_filter != GL_NEAREST)
            return sample_volume_linear(decode, t, u, v, q);
        const ptrdiff_t x = wrap_index(nearest_index(u), t->w, t->wrap_s);
        const ptrdiff_t y = wrap_index(nearest_index(v), t->h, t->wrap_t);
        const ptrdiff_t z = wrap_index(nearest_index(q), t->d, t->wrap_r);
        return decode(t->data, (z * t->h + y) * t->w + x);
    });
}

LX_HOT vec4 texture2DArray(GLuint texture, float s, float tc, int layer)
{
    const glTexture* t = resolve_texture(texture, type_2d_array);
    if (!t->data)
        return no_storage_texel;
    /* Out-of-range layers read the nearest existing one rather than memory
     * past the block; a texture without a depth holds one layer. */
    const int last = t->d > 1 ? t->d - 1 : 0;
    layer = layer < 0 ? 0 : (layer > last ? last : layer);
    const ptrdiff_t base = (ptrdiff_t)layer * t->w * t->h;
    return visit_decoder(t, [&](auto decode) {
        return sample_plane(decode, t, t->data, base, t->w, t->h, to_texel_space(s, t->w),
                            to_texel_space(tc, t->h), t->mag_filter);
    });
}

/* The C entry points of the level samplers and mip selection: the same code the
 * lookups above inline, reached by name. */

vec4 sample_texture1d_level(GLuint texture, int level, float s, GLenum filter)
{
    const glTexture* t = resolve_texture(texture, type_1d);
    const glTexture_Level* lv = stored_level(t, level);
    return lv ? level_sample_1d(t, lv->data, lv->w, s, filter) : no_storage_texel;
}

vec4 sample_texture2d_level(GLuint texture, int level, float s, float tc, GLenum filter)
{
    const glTexture* t = resolve_texture(texture, type_2d);
    const glTexture_Level* lv = stored_level(t, level);
    return lv ? level_sample_2d(t, lv->data, lv->w, lv->h, s, tc, filter) : no_storage_texel;
}

vec4 select_mip_1d(GLuint texture, float s, float lod)
{
    const glTexture* t = resolve_texture(texture, type_1d);
    return t->data ? mip_sample_1d(t, s, lod) : no_storage_texel;
}

vec4 select_mip_2d(GLuint texture, float s, float tc, float lod)
{
    const glTexture* t = resolve_texture(texture, type_2d);
    return t->data ? mip_sample_2d(t, s, tc, lod) : no_storage_texel;
}

LX_HOT vec4 texture_rect(GLuint texture, float s, float tc)
{
    const glTexture* t = resolve_texture(texture, type_rect);
    if (!t->data)
        return no_storage_texel;
    return visit_decoder(t, [&](auto decode) {
        return sample_plane(decode, t, t->data, 0, t->w, t->h, s, tc, t->mag_filter);
    });
}

} // extern "C"
