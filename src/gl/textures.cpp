/* textures.cpp - texture storage: image and sub-image uploads, pixel-format conversion
 * to packed RGBA8, mip-chain reservation in one block, and adoption of caller memory.
 * Every level and cube face of a texture lives in one block with tight rows.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "gl/gl_internal.hpp"

namespace lx::gl {
namespace {

using u8 = std::uint8_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;

constexpr GLenum kFirst8BitFormat = GL_COLOR_INDEX;
constexpr GLenum kLast8BitFormat = GL_BGRA;

// Source bytes per pixel of the 8-bit formats GL_COLOR_INDEX .. GL_BGRA.
constexpr int kBytesPerPixel[10] = {1, 1, 1, 2, 1, 2, 3, 3, 4, 4};

constexpr bool is_8bit_format(GLenum f) { return f >= kFirst8BitFormat && f <= kLast8BitFormat; }
constexpr bool is_depth_format(GLenum f)
{
    return f >= GL_DEPTH_COMPONENT && f <= GL_DEPTH_COMPONENT32F;
}
constexpr bool is_srgb_internal(GLenum f) { return f >= GL_SRGB && f <= GL_SRGB8_ALPHA8; }
constexpr GLenum recorded_format(GLenum f)
{
    return f == GL_ABGR_EXT || f == GL_RGBA_INTEGER ? GLenum{GL_RGBA} : f;
}

// Floats per texel of float data, or components recorded for adopted blocks.
constexpr int components_of(GLenum f)
{
    if (is_depth_format(f) || f == GL_RED)
        return 1;
    if (f == GL_RG)
        return 2;
    if (f == GL_RGB || f == GL_BGR)
        return 3;
    return 4;
}

/* What an image call stores and how it reads its source. */
struct Layout {
    GLenum type, format;
    int components;
    u8 is_depth, srgb;
    GLenum src_format; // how the source pixels are read
    int src_bpp;       // bytes of one source pixel
    bool is_float;
};

std::optional<Layout> classify(GLenum internalformat, GLenum format, GLenum type)
{
    if (type == GL_FLOAT) {
        int n = components_of(format);
        return Layout{.type = GL_FLOAT,
                      .format = recorded_format(format),
                      .components = n,
                      .is_depth = is_depth_format(format),
                      .srgb = 0,
                      .src_format = format,
                      .src_bpp = 4 * n,
                      .is_float = true};
    }
    if (!is_8bit_format(format))
        return std::nullopt;
    return Layout{.type = GL_UNSIGNED_BYTE,
                  .format = GL_RGBA,
                  .components = 4,
                  .is_depth = 0,
                  .srgb = is_srgb_internal(internalformat),
                  .src_format = format,
                  .src_bpp = kBytesPerPixel[format - kFirst8BitFormat],
                  .is_float = false};
}

int layout_bytes_per_texel(const Layout& l) { return l.is_float ? 4 * l.components : 4; }

/* The product of non-negative factors (sizes, a face count, bytes per texel), or
 * nothing when it passes PTRDIFF_MAX: a block that large cannot exist, and every texel
 * offset into a block must fit a ptrdiff_t. */
std::optional<u64> checked_bytes(std::initializer_list<i64> factors)
{
    u64 r = 1;
    for (i64 f : factors)
        if (f < 0 || __builtin_mul_overflow(r, (u64)f, &r))
            return std::nullopt;
    if (r > (u64)PTRDIFF_MAX)
        return std::nullopt;
    return r;
}

/* A later level or cube face is stored in the texel layout level 0 fixed: its rows
 * are copied or converted at the texture's texel size. */
bool matches_layout(const glTexture* t, const Layout& l)
{
    return (t->type == GL_FLOAT) == l.is_float && bytes_per_texel(t) == layout_bytes_per_texel(l);
}

/* Image calls by dimensionality: which texture types each one may address. A cube
 * map takes 2D calls through its face targets (and adoption through its own). */
bool takes_1d_images(int type) { return type == texture_type_index(GL_TEXTURE_1D); }
bool takes_2d_images(int type)
{
    return type == texture_type_index(GL_TEXTURE_2D) ||
           type == texture_type_index(GL_TEXTURE_RECTANGLE) ||
           type == texture_type_index(GL_TEXTURE_1D_ARRAY) ||
           type == texture_type_index(GL_TEXTURE_CUBE_MAP);
}
bool takes_3d_images(int type)
{
    return type == texture_type_index(GL_TEXTURE_3D) ||
           type == texture_type_index(GL_TEXTURE_2D_ARRAY);
}
constexpr int kCubeType = texture_type_index(GL_TEXTURE_CUBE_MAP);
constexpr int kCubeFaces = 6;

bool valid_level(GLint level) { return level >= 0 && level < GL_MAX_TEXTURE_LEVELS; }

/* A sub-image region must lie inside the level it names on every axis: GL refuses any
 * other, and nothing past the level is written. */
bool region_inside(i64 offset, i64 size, i64 extent)
{
    return offset >= 0 && size >= 1 && offset + size <= extent;
}

void apply_layout(glTexture* t, const Layout& l)
{
    t->type = l.type;
    t->format = l.format;
    t->components = l.components;
    t->is_depth = l.is_depth;
    t->srgb = l.srgb;
}

// Row pitch of a source image: whole pixels rounded up to the unpack alignment.
i64 source_pitch(int width, int bpp)
{
    i64 row = (i64)width * bpp;
    i64 a = ctx()->unpack_alignment;
    return a > 1 ? (row + a - 1) / a * a : row;
}

template <int Bpp, class Px>
void convert_rows(u8* dst, const u8* src, int w, i64 h, i64 pitch, Px px)
{
    for (i64 r = 0; r < h; r++) {
        const u8* s = src + r * pitch;
        u8* d = dst + r * w * 4;
        for (int x = 0; x < w; x++, s += Bpp, d += 4)
            px(d, s);
    }
}

// Known format, w and h positive: every byte of the w x h words is written.
void convert_known(u8* dst, const u8* src, int w, i64 h, i64 pitch, GLenum format)
{
    switch (format) {
    case GL_COLOR_INDEX:
        convert_rows<1>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = d[1] = d[2] = 255;
            d[3] = s[0];
        });
        break;
    case GL_ALPHA:
        convert_rows<1>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = d[1] = d[2] = 0;
            d[3] = s[0];
        });
        break;
    case GL_LUMINANCE:
        convert_rows<1>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = 255;
        });
        break;
    case GL_LUMINANCE_ALPHA:
        convert_rows<2>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = s[1];
        });
        break;
    case GL_RED:
        convert_rows<1>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = s[0];
            d[1] = d[2] = 0;
            d[3] = 255;
        });
        break;
    case GL_RG:
        convert_rows<2>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = 0;
            d[3] = 255;
        });
        break;
    case GL_RGB:
        convert_rows<3>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        });
        break;
    case GL_BGR:
        convert_rows<3>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
        });
        break;
    case GL_RGBA:
        if (pitch == (i64)w * 4) {
            std::memcpy(dst, src, (size_t)w * (size_t)h * 4);
        } else {
            for (i64 r = 0; r < h; r++)
                std::memcpy(dst + r * w * 4, src + r * pitch, (size_t)w * 4);
        }
        break;
    case GL_BGRA:
        convert_rows<4>(dst, src, w, h, pitch, [](u8* d, const u8* s) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        });
        break;
    }
}

/* Writes `rows` source rows of `width` pixels to tight destination rows: float data
 * copied as width x dst_bpt bytes a row, 8-bit data converted to packed words. */
void write_rows(u8* dst, const void* src, int width, i64 rows, i64 pitch, GLenum format,
                bool is_float, int dst_bpt)
{
    if (width < 1 || rows < 1)
        return;
    const u8* s = static_cast<const u8*>(src);
    if (!is_float) {
        convert_known(dst, s, width, rows, pitch, format);
        return;
    }
    size_t row_bytes = (size_t)width * (size_t)dst_bpt;
    for (i64 r = 0; r < rows; r++)
        std::memcpy(dst + (size_t)r * row_bytes, s + r * pitch, row_bytes);
}

/* Replaces the texture's storage with a new level-0 image of width x height x depth. */
void image_level0(glTexture* t, const Layout& l, int width, int height, int depth, const void* data)
{
    auto bytes = checked_bytes({width, height, depth, layout_bytes_per_texel(l)});
    if (!bytes)
        return;
    u64 size = *bytes;
    // Allocated before the old block goes, so a failed allocation changes nothing and a
    // source inside the old block is still readable.
    void* block = data ? std::malloc(size ? size : 1) : std::calloc(size ? size : 1, 1);
    if (!block)
        return;
    if (data)
        write_rows(static_cast<u8*>(block), data, width, (i64)height * depth,
                   source_pitch(width, l.src_bpp), l.src_format, l.is_float,
                   layout_bytes_per_texel(l));
    texture_free_storage(t);
    t->w = width;
    t->h = height;
    t->d = depth;
    apply_layout(t, l);
    t->data = block;
    t->data_size = size;
    t->user_owned = 0;
    texture_set_single_level(t);
    texture_storage_changed(ctx(), t);
}

enum class Chain { d1, d2, cube };

/* Level `level` (1..14) of a texture that has level 0, reserved first. The image must be
 * exactly the level's size: anything else would run past the level's storage. */
void image_mip(glTexture* t, Chain kind, int face, int level, int width, int height,
               const Layout& l, const void* data)
{
    if (level < 1 || level >= GL_MAX_TEXTURE_LEVELS || t->w <= 0 || t->h <= 0 ||
        !matches_layout(t, l))
        return;
    int lw = std::max(1, t->w >> level);
    int lh = kind == Chain::d1 ? 1 : std::max(1, t->h >> level);
    if (width != lw || height != lh)
        return;
    int ok = kind == Chain::d1   ? reserve_mip_chain_1d(t, (unsigned)level + 1)
             : kind == Chain::d2 ? reserve_mip_chain_2d(t, (unsigned)level + 1)
                                 : reserve_mip_chain_cube(t, (unsigned)level + 1);
    if (!ok || !data || !texture_level_fits(t, level, kind == Chain::cube ? kCubeFaces : 1))
        return;
    int bpt = bytes_per_texel(t);
    u8* dst = static_cast<u8*>(t->levels[level].data) + (u64)face * (u64)lw * (u64)lh * (u64)bpt;
    write_rows(dst, data, width, height, source_pitch(width, l.src_bpp), l.src_format, l.is_float,
               bpt);
}

/* Level 0 of cube face `face`. The first face given to an empty cube map makes a
 * zero-filled block of six faces and fixes their size and texel layout; faces are
 * square, and every later face must match the first. */
void cube_face_level0(glTexture* t, int face, int width, int height, const Layout& l,
                      const void* data)
{
    if (width != height)
        return;
    if (t->w == 0) {
        auto bytes = checked_bytes({width, width, kCubeFaces, layout_bytes_per_texel(l)});
        if (!bytes)
            return;
        u64 size = *bytes;
        void* block = std::calloc(size ? size : 1, 1);
        if (!block)
            return;
        texture_free_storage(t);
        t->w = t->h = width;
        t->d = 1;
        apply_layout(t, l);
        t->data = block;
        t->data_size = size;
        t->user_owned = 0;
        texture_set_single_level(t);
        texture_storage_changed(ctx(), t);
    } else if (t->w != width || !matches_layout(t, l)) {
        return;
    }
    if (!data || !t->data || !texture_level_fits(t, 0, kCubeFaces))
        return;
    int bpt = bytes_per_texel(t);
    u8* dst = static_cast<u8*>(t->data) + (u64)face * (u64)width * (u64)height * (u64)bpt;
    write_rows(dst, data, width, height, source_pitch(width, l.src_bpp), l.src_format, l.is_float,
               bpt);
}

/* Makes the caller's block the texture's level 0, recording the extent the call
 * declares: width x height x depth texels, six faces of them on a cube map. The lookup
 * and upload guards hold every later read and write to that extent. */
void adopt(glTexture* t, int faces, int width, int height, int depth, GLenum internalformat,
           GLenum format, GLenum type, void* data)
{
    if (!t || width < 0 || height < 0 || depth < 0 || (faces == kCubeFaces && width != height))
        return;
    glTexture shape = *t;
    shape.format = recorded_format(format);
    shape.type = type;
    shape.is_depth = is_depth_format(shape.format);
    shape.components = components_of(shape.format);
    auto bytes = checked_bytes({width, height, depth, faces, bytes_per_texel(&shape)});
    if (!bytes)
        return;
    texture_free_storage(t);
    t->w = width;
    t->h = height;
    t->d = depth;
    t->data = data;
    t->data_size = *bytes;
    t->user_owned = 1;
    t->format = shape.format;
    t->type = type;
    t->is_depth = shape.is_depth;
    t->components = shape.components;
    t->srgb = is_srgb_internal(internalformat) && type == GL_UNSIGNED_BYTE;
    texture_set_single_level(t);
    texture_storage_changed(ctx(), t);
}

/* Adoption into the list entry of the name bound to target. The call's dimensionality
 * must take the target; a cube map adopts six faces. */
void adopt_bound(bool (*takes)(int), GLenum target, int width, int height, int depth,
                 GLenum internalformat, GLenum format, GLenum type, void* data)
{
    const int type_index = texture_type_index(target);
    if (!is_texture_type(type_index) || !takes(type_index))
        return;
    glContext* c = ctx();
    adopt(texture_list_entry(c, c->bound_textures[type_index]),
          type_index == kCubeType ? kCubeFaces : 1, width, height, depth, internalformat, format,
          type, data);
}

/* Adoption by name: a live name whose type the call takes, or one not yet typed. */
void adopt_named(bool (*takes)(int), GLuint texture, int width, int height, int depth,
                 GLenum internalformat, GLenum format, GLenum type, void* data)
{
    glTexture* t = texture_live_entry(ctx(), texture);
    if (!t || (t->type_index != GL_TEXTURE_UNBOUND && !takes(t->type_index)))
        return;
    adopt(t, t->type_index == kCubeType ? kCubeFaces : 1, width, height, depth, internalformat,
          format, type, data);
}

// The list entry of the name bound to target: name 0 is entry 0, not a default texture.
glTexture* bound_list_entry(GLenum target)
{
    glContext* c = ctx();
    if (!is_texture_type(texture_type_index(target)))
        return nullptr;
    return texture_list_entry(c, bound_texture_name(c, target));
}

/* Grows or replaces the block so it holds levels 0..n-1, then lays out the level table. */
int reserve_chain(glTexture* t, unsigned n, Chain kind)
{
    // A level 0 without texels has no chain: its levels would have sizes it does not.
    if (n < 1 || n > GL_MAX_TEXTURE_LEVELS || t->w <= 0 || (kind != Chain::d1 && t->h <= 0))
        return 0;
    const i64 bpt = bytes_per_texel(t);
    const i64 faces = kind == Chain::cube ? kCubeFaces : 1;
    u64 offsets[GL_MAX_TEXTURE_LEVELS];
    u64 total = 0;
    for (unsigned k = 0; k < n; k++) {
        i64 lw = std::max(1, t->w >> k);
        i64 lh = kind == Chain::d1 ? 1 : std::max(1, t->h >> k);
        auto bytes = checked_bytes({bpt, lw, lh, faces});
        offsets[k] = total;
        if (!bytes || __builtin_add_overflow(total, *bytes, &total) || total > (u64)PTRDIFF_MAX)
            return 0;
    }

    if (!t->user_owned && t->data) {
        if (t->data_size < total) {
            void* grown = std::realloc(t->data, total);
            if (!grown)
                return 0;
            std::memset(static_cast<u8*>(grown) + t->data_size, 0, total - t->data_size);
            t->data = grown;
            t->data_size = total;
        }
    } else {
        void* block = std::malloc(total);
        if (!block)
            return 0;
        u64 kept = 0;
        if (t->data) {
            // Level 0 is at most what the block holds: an adopted block ends at the
            // extent its adoption declared.
            const u64 level0 = n > 1 ? offsets[1] : total;
            kept = std::min(level0, t->data_size);
            std::memcpy(block, t->data, kept);
        }
        std::memset(static_cast<u8*>(block) + kept, 0, total - kept);
        // An adopted block is simply dropped: it stays its owner's.
        t->data = block;
        t->data_size = total;
        t->user_owned = 0;
    }

    for (unsigned k = 0; k < n; k++) {
        int lh = kind == Chain::d1 ? 1 : std::max(1, t->h >> k);
        t->levels[k] = {std::max(1, t->w >> k), lh, static_cast<u8*>(t->data) + offsets[k]};
    }
    std::memset(&t->levels[n], 0, (GL_MAX_TEXTURE_LEVELS - n) * sizeof(t->levels[0]));
    t->level_count = (int)n;
    texture_update_lastrow(t);
    texture_storage_changed(ctx(), t, /*level0_kept=*/true);
    return 1;
}

} // namespace

void texture_set_single_level(glTexture* t)
{
    t->level_count = 1;
    t->levels[0] = {t->w, t->h, t->data};
    std::memset(&t->levels[1], 0, sizeof(t->levels) - sizeof(t->levels[0]));
    texture_update_lastrow(t);
}

void texture_release_storage(glTexture* t)
{
    texture_free_storage(t);
    t->w = t->h = t->d = 0;
    t->level_count = 0;
    std::memset(t->levels, 0, sizeof t->levels);
    t->data_size = 0;
    t->data = t->lastrow = nullptr;
    t->user_owned = 0;
    t->render_target = 0;
    texture_storage_changed(ctx(), t);
}

void texture_update_lastrow(glTexture* t)
{
    if (t->render_target && t->data && t->w > 0 && t->h > 0)
        t->lastrow =
            static_cast<u8*>(t->data) + (u64)t->w * (u64)(t->h - 1) * (u64)bytes_per_texel(t);
    else
        t->lastrow = nullptr;
}

bool texture_level_fits(const glTexture* t, int level, int faces)
{
    if (level < 0 || level >= GL_MAX_TEXTURE_LEVELS || !t->data || !t->levels[level].data)
        return false;
    const glTexture_Level& lv = t->levels[level];
    const u8* start = static_cast<const u8*>(lv.data);
    const u8* base = static_cast<const u8*>(t->data);
    auto bytes = checked_bytes({lv.w, lv.h, faces, bytes_per_texel(t)});
    if (!bytes || start < base)
        return false;
    const u64 offset = (u64)(start - base);
    return offset <= t->data_size && *bytes <= t->data_size - offset;
}

int reserve_mip_chain_1d(glTexture* t, unsigned n) { return reserve_chain(t, n, Chain::d1); }
int reserve_mip_chain_2d(glTexture* t, unsigned n) { return reserve_chain(t, n, Chain::d2); }
int reserve_mip_chain_cube(glTexture* t, unsigned n) { return reserve_chain(t, n, Chain::cube); }

} // namespace lx::gl

using namespace lx::gl;

// Packed texels occupy a 4-byte word whatever `components` records, so that adopted
// RED/RG/RGB blocks still get full-size storage when copied or mipmapped.
int bytes_per_texel(const glTexture* t)
{
    if (t->is_depth)
        return 4;
    return t->type == GL_FLOAT ? 4 * t->components : 4;
}

void glPixelStorei(GLenum pname, GLint value)
{
    // A source row's pitch is its bytes rounded up to a multiple of the alignment, which
    // only a positive alignment can be.
    if (value <= 0)
        return;
    if (pname == GL_UNPACK_ALIGNMENT)
        ctx()->unpack_alignment = value;
    else if (pname == GL_PACK_ALIGNMENT)
        ctx()->pack_alignment = value;
}

void glTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint,
                  GLenum format, GLenum type, const void* data)
{
    auto l = classify(internalformat, format, type);
    if (!l || width < 0 || !takes_1d_images(texture_type_index(target)))
        return;
    glTexture* t = bound_texture(ctx(), target);
    if (level == 0)
        image_level0(t, *l, width, 1, 1, data);
    else
        image_mip(t, Chain::d1, 0, level, width, 1, *l, data);
}

void glTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                  GLint, GLenum format, GLenum type, const void* data)
{
    auto l = classify(internalformat, format, type);
    if (!l || width < 0 || height < 0)
        return;
    const int face = cube_face_of(target);
    if (face >= 0) {
        glTexture* t = bound_texture(ctx(), GL_TEXTURE_CUBE_MAP);
        if (level == 0)
            cube_face_level0(t, face, width, height, *l, data);
        else
            image_mip(t, Chain::cube, face, level, width, height, *l, data);
        return;
    }
    // The cube map itself is only ever given images face by face.
    const int type_index = texture_type_index(target);
    if (!takes_2d_images(type_index) || type_index == kCubeType)
        return;
    glTexture* t = bound_texture(ctx(), target);
    if (level == 0)
        image_level0(t, *l, width, height, 1, data);
    else
        image_mip(t, Chain::d2, 0, level, width, height, *l, data);
}

void glTexImage3D(GLenum target, GLint, GLenum internalformat, GLsizei width, GLsizei height,
                  GLsizei depth, GLint, GLenum format, GLenum type, const void* data)
{
    auto l = classify(internalformat, format, type);
    if (!l || width < 0 || height < 0 || depth < 0 || !takes_3d_images(texture_type_index(target)))
        return;
    image_level0(bound_texture(ctx(), target), *l, width, height, depth, data);
}

/* Sub-images convert 8-bit sources into packed words. */

void glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                     GLenum, const void* data)
{
    if (!is_8bit_format(format) || !takes_1d_images(texture_type_index(target)) ||
        !valid_level(level))
        return;
    const glTexture_Level& lv = bound_texture(ctx(), target)->levels[level];
    auto* base = static_cast<u8*>(lv.data);
    if (!base || !region_inside(xoffset, width, lv.w))
        return;
    i64 row = (i64)width * kBytesPerPixel[format - kFirst8BitFormat];
    convert_known(base + (i64)xoffset * 4, static_cast<const u8*>(data), width, 1, row, format);
}

void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                     GLsizei height, GLenum format, GLenum, const void* data)
{
    if (!is_8bit_format(format) || !valid_level(level))
        return;
    // Cube faces are rows of the level's block; every other target is face 0 of the
    // texture bound to its own type.
    const int face = cube_face_of(target);
    const int type = face >= 0 ? kCubeType : texture_type_index(target);
    if (!takes_2d_images(type) || (face < 0 && type == kCubeType))
        return;
    glTexture* t = bound_texture(ctx(), texture_target(type));
    const glTexture_Level& lv = t->levels[level];
    auto* base = static_cast<u8*>(lv.data);
    if (!base || !region_inside(xoffset, width, lv.w) || !region_inside(yoffset, height, lv.h) ||
        (face >= 0 && !texture_level_fits(t, level, kCubeFaces)))
        return;
    i64 pitch = source_pitch(width, kBytesPerPixel[format - kFirst8BitFormat]);
    const u8* src = static_cast<const u8*>(data);
    for (int r = 0; r < height; r++) {
        i64 row = (i64)std::max(face, 0) * lv.h + yoffset + r;
        convert_known(base + (row * lv.w + xoffset) * 4, src + r * pitch, width, 1, pitch, format);
    }
}

void glTexSubImage3D(GLenum target, GLint, GLint xoffset, GLint yoffset, GLint zoffset,
                     GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum,
                     const void* data)
{
    if (!is_8bit_format(format) || !takes_3d_images(texture_type_index(target)))
        return;
    glTexture* t = bound_texture(ctx(), target);
    auto* base = static_cast<u8*>(t->data);
    if (!base || !region_inside(xoffset, width, t->w) || !region_inside(yoffset, height, t->h) ||
        !region_inside(zoffset, depth, t->d))
        return;
    i64 pitch = source_pitch(width, kBytesPerPixel[format - kFirst8BitFormat]);
    const u8* src = static_cast<const u8*>(data);
    const i64 w = t->w, h = t->h;
    // The source is a tight box: its slices are `height` rows apart.
    for (i64 s = 0; s < depth; s++) {
        for (i64 r = 0; r < height; r++) {
            i64 texel = xoffset + w * ((yoffset + r) + (zoffset + s) * h);
            convert_known(base + texel * 4, src + (s * height + r) * pitch, width, 1, pitch,
                          format);
        }
    }
}

unsigned char* convert_format_to_packed_rgba(unsigned char* dst, const unsigned char* src, int w,
                                             int h, int pitch, GLenum format)
{
    size_t size = w > 0 && h > 0 ? (size_t)w * (size_t)h * 4 : 0;
    if (!is_8bit_format(format)) {
        // A caller's block is still cleared, as for a known format.
        if (dst)
            std::memset(dst, 0, size);
        return nullptr;
    }
    if (!dst) {
        dst = static_cast<unsigned char*>(std::malloc(size ? size : 1));
        if (!dst)
            return nullptr;
    }
    if (size)
        convert_known(dst, src, w, h, pitch, format);
    return dst;
}

void uglTexImage1D(GLenum target, GLint, GLenum internalformat, GLsizei width, GLint, GLenum format,
                   GLenum type, void* data)
{
    adopt_bound(takes_1d_images, target, width, 1, 1, internalformat, format, type, data);
}

void uglTextureImage1D(GLuint texture, GLint, GLenum internalformat, GLsizei width, GLint,
                       GLenum format, GLenum type, void* data)
{
    adopt_named(takes_1d_images, texture, width, 1, 1, internalformat, format, type, data);
}

void uglTexImage2D(GLenum target, GLint, GLenum internalformat, GLsizei width, GLsizei height,
                   GLint, GLenum format, GLenum type, void* data)
{
    adopt_bound(takes_2d_images, target, width, height, 1, internalformat, format, type, data);
}

void uglTextureImage2D(GLuint texture, GLint, GLenum internalformat, GLsizei width, GLsizei height,
                       GLint, GLenum format, GLenum type, void* data)
{
    adopt_named(takes_2d_images, texture, width, height, 1, internalformat, format, type, data);
}

void uglTexImage3D(GLenum target, GLint, GLenum internalformat, GLsizei width, GLsizei height,
                   GLsizei depth, GLint, GLenum format, GLenum type, void* data)
{
    adopt_bound(takes_3d_images, target, width, height, depth, internalformat, format, type, data);
}

void uglTextureImage3D(GLuint texture, GLint, GLenum internalformat, GLsizei width, GLsizei height,
                       GLsizei depth, GLint, GLenum format, GLenum type, void* data)
{
    adopt_named(takes_3d_images, texture, width, height, depth, internalformat, format, type, data);
}

void uglSetTextureSRGB(GLuint texture, int srgb)
{
    if (glTexture* t = texture_live_entry(ctx(), texture))
        t->srgb = (uint8_t)srgb;
}

void uglSetTexSRGB(GLenum target, int srgb)
{
    if (glTexture* t = bound_list_entry(target))
        t->srgb = (uint8_t)srgb;
}

void uglTextureAsRenderTarget(GLuint texture)
{
    glTexture* t = texture_live_entry(ctx(), texture);
    if (!t)
        return;
    t->render_target = 1;
    texture_update_lastrow(t);
}

/* The GL remembers the texture and the default buffer it displaces (kept, not freed):
 * when the texture's storage is replaced the back buffer follows it, and when the
 * storage goes, the displaced buffer comes back. A name past the list installs nothing. */
void uglSetTexBackBuffer(GLuint texture)
{
    glContext* c = ctx();
    if (!texture_list_entry(c, texture))
        return;
    uglTextureAsRenderTarget(texture);
    if (!c->back_buffer_is_texture) {
        c->displaced_back_buffer = default_buffer(c);
        c->displaced_back_buffer_user_owned = c->back_buffer_user_owned;
        c->back_buffer_is_texture = 1;
    }
    c->back_buffer_texture = texture;
    /* The texture keeps owning its block: were the back buffer marked GL-owned, context
     * teardown would free the block twice and a resize would move it from under the
     * texture. */
    point_back_buffer_at(c, *texture_list_entry(c, texture));
}

glTexture* uglGetTexture(GLuint texture) { return texture_list_entry(ctx(), texture); }

void uglGetTextureData(GLuint texture, void** out)
{
    const glTexture* t = texture_list_entry(ctx(), texture);
    *out = t ? t->data : nullptr;
}

int setup_default_textures(void)
{
    static const unsigned char white[4] = {255, 255, 255, 255};
    glContext* c = ctx();
    auto unbind = [c](GLenum target) { c->bound_textures[texture_type_index(target)] = 0; };

    unbind(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    unbind(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    unbind(GL_TEXTURE_3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    unbind(GL_TEXTURE_1D_ARRAY);
    glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    unbind(GL_TEXTURE_2D_ARRAY);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    unbind(GL_TEXTURE_RECTANGLE);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
         face++)
        glTexImage2D(face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    return 1;
}

GLuint* convert_grayscale_to_rgba(const unsigned char* grey, int n, GLuint colour0, GLuint colour1)
{
    size_t count = n > 0 ? (size_t)n : 0;
    auto* out = static_cast<GLuint*>(std::malloc(count ? count * 4 : 1));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < count; i++) {
        float t = (float)(grey[i] / 255.0);
        GLuint word = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            float c0 = (float)(colour0 >> shift & 0xFF);
            float c1 = (float)(colour1 >> shift & 0xFF);
            // A blend of two bytes with t in [0, 1]: at most a rounding step above 255,
            // so the truncating cast is always in range.
            float v = t * c1 + (1.0f - t) * c0;
            word |= (GLuint)v << shift;
        }
        out[i] = word;
    }
    return out;
}
