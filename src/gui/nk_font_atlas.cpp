/* nk_font_atlas.cpp - the font atlas: adding fonts, baking them into one
 * texture, and the text measuring the baked fonts do as user fonts.
 *
 * Decoding font data (files, compressed streams, base85 text) lives in
 * nk_font_data.cpp; rasterising and packing are stb_truetype's.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/nk_font_internal.hpp"
#include "gui/nuklear.h"

#pragma GCC visibility push(hidden)
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#pragma GCC visibility pop

namespace {

/* The block packed first, at the top left: room for the software cursor images,
 * and its top-left texels are the opaque white the untextured shapes sample. */
constexpr int kCustomWidth = 181;
// The cursor images reach x = 90 and y = 27 within the block, so this height leaves one spare row.
// A new entry in kCursorPlaces must stay inside these bounds, or its region would cover glyph
// texels.
constexpr int kCustomHeight = 28;
// The first cursor image begins at row 3 of the block, directly below this square, and the next
// begins at column 13. A larger square would run into the first image.
constexpr int kWhiteSquare = 3;
constexpr int kGlyphPadding = 1;
constexpr int kAtlasWidth = 512;
constexpr int kAtlasWideWidth = 1024;
// A bake with more glyphs than this takes the wide texture even when its area would fit the narrow
// one.
constexpr int kWideGlyphCount = 1000;
// Itself a power of two, so rounding a used height up to a power of two cannot exceed it.
constexpr int kMaxAtlasHeight = 32 * 1024;
/* The most texels any bake can hold: a font whose glyphs need more is refused
 * when it is added. */
constexpr long long kMaxAtlasArea = static_cast<long long>(kAtlasWideWidth) * kMaxAtlasHeight;
/* Bound on a glyph box edge in texels before it reaches stb's float-to-int
 * conversions; far above any box that can fit the atlas. */
constexpr double kMaxGlyphExtent = 1 << 24;
constexpr nk_rune kMaxCodepoint = 0x10FFFF;
constexpr float kDefaultSize = 13.0f;
/* stb_truetype renders at most 8 samples per pixel in each direction. */
constexpr int kMaxOversample = 8;

// Positions are in texels relative to the custom block's corner, not the atlas. The hot spot is
// relative to the image's own corner.
struct cursor_place {
    short x, y, w, h;
    float hot_x, hot_y;
};

/* Where each cursor image sits inside the custom block, with its hot spot. */
constexpr cursor_place kCursorPlaces[NK_CURSOR_COUNT] = {
    {0, 3, 12, 19, 0, 0},   {13, 0, 7, 16, 4, 8},  {31, 0, 23, 23, 11, 11}, {21, 0, 9, 23, 5, 11},
    {55, 18, 23, 9, 11, 5}, {73, 0, 17, 17, 9, 9}, {55, 0, 17, 17, 9, 9},
};

// A range list is a run of inclusive first/last pairs ended by a 0 in the place of a first value,
// so no range can start at code point 0. This list covers 0xFF - 0x20 + 1 = 224 code points.
constexpr nk_rune kDefaultRanges[] = {0x0020, 0x00FF, 0};
constexpr nk_rune kChineseRanges[] = {0x0020, 0x00FF, 0x3000, 0x30FF, 0x31F0, 0x31FF,
                                      0xFF00, 0xFFEF, 0x4E00, 0x9FAF, 0};
constexpr nk_rune kCyrillicRanges[] = {0x0020, 0x00FF, 0x0400, 0x052F, 0x2DE0,
                                       0x2DFF, 0xA640, 0xA69F, 0};
constexpr nk_rune kKoreanRanges[] = {0x0020, 0x00FF, 0x3131, 0x3163, 0xAC00, 0xD79D, 0};

bool allocator_usable(const nk_allocator& a) { return a.alloc && a.free; }

void* font_alloc(const nk_allocator& a, size_t size) { return a.alloc(a.userdata, nullptr, size); }

void font_free(const nk_allocator& a, void* ptr)
{
    if (ptr)
        a.free(a.userdata, ptr);
}

/* Number of code points a range list covers, or -1 when the list is not
 * well formed (a pair out of order or beyond Unicode). */
long font_range_count(const nk_rune* range)
{
    // Code points in overlapping ranges are counted once per range, which matches the glyph table,
    // where each range gets its own records. A list whose last pair lacks its end reads the 0 as
    // the end and is refused as out of order.
    long count = 0;
    for (; range[0]; range += 2) {
        if (range[1] < range[0] || range[1] > kMaxCodepoint)
            return -1;
        count += long(range[1] - range[0]) + 1;
    }
    return count;
}

/* The configs whose glyphs a font holds: its own, then merged ones in the order
 * they were added. */
template <typename Fn> void font_for_each_config(const nk_font* font, Fn&& fn)
{
    // Configs of one font form a ring through n, so the walk ends on returning to the first. The
    // callback cannot stop it early; callers that want to must make their later calls do nothing.
    const struct nk_font_config* c = font->config;
    do {
        fn(c);
        c = c->n;
    } while (c && c != font->config);
}

const nk_font_glyph* font_glyph_or_fallback(const nk_font* font, nk_rune cp)
{
    const nk_font_glyph* g = nk_font_find_glyph(font, cp);
    // The result is still null when the fallback code point itself is not among the baked ranges,
    // so both callers test it.
    return g ? g : font->fallback;
}

float font_text_width(nk_handle handle, float height, const char* text, int len)
{
    const auto* font = static_cast<const nk_font*>(handle.ptr);
    if (!font || !text || len <= 0)
        return 0;
    // Glyph measures are stored at the baked size and scaled to the requested one: a font baked at
    // 13 and asked for at 26 doubles each advance.
    const float scale = height / font->info.height;
    float width = 0;
    nk_rune cp = 0;
    // Text is decoded within the bytes that remain, and a decode that consumes nothing ends the
    // loop, so the width so far is returned.
    for (int at = 0, n; at < len && (n = nk_utf_decode(text + at, &cp, len - at)) > 0; at += n) {
        if (const nk_font_glyph* g = font_glyph_or_fallback(font, cp))
            width += g->xadvance * scale;
    }
    return width;
}

void font_query_glyph(nk_handle handle, float height, nk_user_font_glyph* out, nk_rune cp,
                      nk_rune next)
{
    (void)next;
    const auto* font = static_cast<const nk_font*>(handle.ptr);
    if (!font || !out)
        return;
    *out = nk_user_font_glyph{};
    // The output was zeroed above, so a code point with neither glyph nor fallback yields an empty
    // box with no advance.
    const nk_font_glyph* g = font_glyph_or_fallback(font, cp);
    if (!g)
        return;
    const float scale = height / font->info.height;
    out->width = (g->x1 - g->x0) * scale;
    out->height = (g->y1 - g->y0) * scale;
    out->offset = {g->x0 * scale, g->y0 * scale};
    out->xadvance = g->xadvance * scale;
    out->uv[0] = {g->u0, g->v0};
    out->uv[1] = {g->u1, g->v1};
}

void atlas_free_bake(nk_font_atlas* atlas)
{
    // Each buffer goes back to the allocator that nk_font_atlas_bake took it from: glyph records
    // are permanent, pixels temporary. Clearing the pointers makes a second call harmless.
    font_free(atlas->permanent, atlas->glyphs);
    font_free(atlas->temporary, atlas->pixel);
    atlas->glyphs = nullptr;
    atlas->pixel = nullptr;
    atlas->glyph_count = 0;
}

int round_up_pow2(int v)
{
    // For example 300 gives 512 and 512 stays 512; zero or less gives 1.
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

/* One config's part of a bake: its stb font and its packing ranges. */
struct bake_source {
    struct nk_font_config* config = nullptr;
    nk_font* font = nullptr;
    stbtt_fontinfo info{};
    std::vector<stbtt_pack_range> ranges;
    int first_rect = 0;
    int rect_count = 0;
    // One index serves three parallel arrays: the packer's rectangles, the packed characters and
    // the atlas's glyph records. They must all keep the same order of sources, ranges and code
    // points.
    int first_glyph = 0;
};

/* Fills the atlas glyph records of one config from its packed characters. */
void bake_glyphs(nk_font_atlas* atlas, const bake_source& src, const stbtt_packedchar* packed)
{
    const struct nk_font_config& cfg = *src.config;
    // stb places quads relative to the baseline with y growing downwards; adding the ascent makes
    // them relative to the top of the line. With an ascent of 10, a glyph starting 8 above the
    // baseline gets y0 = -8 + 10.5 = 2.5. A merged config's font is the base font's record, so its
    // glyphs share that baseline.
    const float top = cfg.font->ascent + 0.5f;
    // The quad's texture coordinates run from 0 to 1; pixel coordinates multiply them by the
    // texture size, so tex_width and tex_height must already be those of the new bake.
    const float uw = cfg.coord_type == NK_COORD_PIXEL ? float(atlas->tex_width) : 1.0f;
    const float vh = cfg.coord_type == NK_COORD_PIXEL ? float(atlas->tex_height) : 1.0f;
    int k = 0;
    for (const stbtt_pack_range& r : src.ranges) {
        for (int i = 0; i < r.num_chars; ++i, ++k) {
            const stbtt_packedchar& pc = packed[src.first_glyph + k];
            stbtt_aligned_quad q;
            float x = 0, y = 0;
            stbtt_GetPackedQuad(&pc, atlas->tex_width, atlas->tex_height, 0, &x, &y, &q, 0);
            nk_font_glyph& g = atlas->glyphs[src.first_glyph + k];
            g.codepoint = nk_rune(r.first_unicode_codepoint_in_range + i);
            g.x0 = q.x0;
            g.y0 = q.y0 + top;
            g.x1 = q.x1;
            g.y1 = q.y1 + top;
            g.w = g.x1 - g.x0 + 0.5f;
            g.h = g.y1 - g.y0;
            g.u0 = q.s0 * uw;
            g.v0 = q.t0 * vh;
            g.u1 = q.s1 * uw;
            g.v1 = q.t1 * vh;
            g.xadvance = pc.xadvance + cfg.spacing.x;
            // Only the advance is rounded, after the spacing is added: 6.4 becomes 6 and 6.6
            // becomes 7. The glyph's box keeps its fractions.
            if (cfg.pixel_snap)
                g.xadvance = float(int(g.xadvance + 0.5f));
        }
    }
}

// Expects the one-byte-per-texel buffer, after it was zeroed and after the atlas's custom
// rectangle and texture size were set. In the RGBA case it must run before the expansion, which
// copies these texels along.
void bake_custom_block(nk_font_atlas* atlas, unsigned char* pixels)
{
    for (int y = 0; y < kWhiteSquare; ++y)
        std::memset(pixels + (atlas->custom.y + y) * atlas->tex_width + atlas->custom.x, 0xFF,
                    kWhiteSquare);
    for (int i = 0; i < NK_CURSOR_COUNT; ++i) {
        const cursor_place& c = kCursorPlaces[i];
        nk_cursor& cur = atlas->cursors[i];
        // The image size is that of the whole texture, while region selects the cursor's part of
        // it in texels.
        cur.img.w = nk_ushort(atlas->tex_width);
        cur.img.h = nk_ushort(atlas->tex_height);
        cur.img.region[0] = nk_ushort(atlas->custom.x + c.x);
        cur.img.region[1] = nk_ushort(atlas->custom.y + c.y);
        cur.img.region[2] = nk_ushort(c.w);
        cur.img.region[3] = nk_ushort(c.h);
        cur.size = {float(c.w), float(c.h)};
        cur.offset = {c.hot_x, c.hot_y};
    }
}

/* Fills every font's record from the baked glyphs: its slice of the glyph
 * table, its user-font callbacks and its fallback glyph. */
void bake_fonts(nk_font_atlas* atlas, const std::vector<bake_source>& sources)
{
    // A font's own config precedes its merged ones, so its first glyph is where the font's slice
    // starts and merged sources only lengthen it. The counts accumulate, so they must be zero on
    // entry.
    for (const bake_source& src : sources) {
        nk_baked_font& info = *src.config->font;
        if (!src.config->merge_mode)
            info.glyph_offset = nk_rune(src.first_glyph);
        info.glyph_count += nk_rune(src.rect_count);
    }
    for (nk_font* f = atlas->fonts; f; f = f->next) {
        f->glyphs = atlas->glyphs + f->info.glyph_offset;
        // The callbacks receive this pointer back as their handle, so a font record has to stay at
        // its address while its handle is in use.
        f->handle.userdata.ptr = f;
        f->handle.height = f->info.height;
        f->handle.width = font_text_width;
        f->handle.query = font_query_glyph;
        // The lookup reads the glyph pointer set above, so the order matters. The fallback points
        // into the new table and has to be found again on each bake.
        f->fallback = nk_font_find_glyph(f, f->fallback_codepoint);
    }
}

/* The packer's rectangle for one glyph box scaled as stb_truetype scales it
 * (floats, then floor and ceiling), or false when the box is not finite or
 * does not fit the atlas. Checked in doubles first so stb's conversions to
 * int only ever see small values. */
bool font_glyph_rect(int x0, int y0, int x1, int y1, float scale_x, float scale_y, int over_h,
                     int over_v, long long& area)
{
    // Font units grow upwards and texels downwards, so y1 becomes the top. A box of x 0..1000 and
    // y -200..800 at scales 0.03 and 0.01, oversampled 3 by 1, spans 30 by 10; padding and
    // oversampling make it 30 + 1 + 2 = 33 by 10 + 1 + 0 = 11, adding 363 to the area.
    const double left = std::floor(double(x0) * scale_x), right = std::ceil(double(x1) * scale_x);
    const double top = std::floor(-double(y1) * scale_y), bottom = std::ceil(-double(y0) * scale_y);
    for (double v : {left, right, top, bottom})
        if (!(std::fabs(v) <= kMaxGlyphExtent))
            return false;
    const double w = right - left + kGlyphPadding + over_h - 1;
    const double h = bottom - top + kGlyphPadding + over_v - 1;
    // The wide texture is the limit here because the width is chosen only at bake time.
    if (!(w >= 0 && w <= kAtlasWideWidth && h >= 0 && h <= kMaxAtlasHeight))
        return false;
    area += static_cast<long long>(w) * static_cast<long long>(h);
    return true;
}

/* Measures what a font would ask of a bake before the atlas takes it: every
 * code point of its ranges maps to a glyph the font has, and every glyph box
 * (the missing glyph once, as the packer counts it) is finite, fits the atlas
 * and adds to at most the atlas's area. Hostile vertical metrics (an ascent
 * at or below the descent, or so close that the scale explodes) fail here. */
bool font_measure(const unsigned char* data, size_t size, const struct nk_font_config& cfg,
                  const nk_rune* range, nk_allocator* temporary)
{
    nk_font_data::font_layout layout;
    if (!nk_font_data::font_layout_read({data, size}, layout))
        return false;
    // The count is taken before stb reads the font and compared at the end, so a fault noted
    // during any of the stb calls between refuses the font even if those calls appeared to
    // succeed.
    const unsigned faults = nk_font_stb_faults();
    stbtt_fontinfo info{};
    if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0)))
        return false;
    info.userdata = temporary;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    if (ascent - descent <= 0)
        return false;
    // The scale is the size divided by ascent - descent, hence the check above: size 20 with
    // ascent 1600 and descent -400 gives 20 / 2000 = 0.01.
    const float scale = stbtt_ScaleForPixelHeight(&info, cfg.size);
    const float scale_x = scale * cfg.oversample_h, scale_y = scale * cfg.oversample_v;
    if (!std::isfinite(scale_x) || !std::isfinite(scale_y))
        return false;
    std::vector<std::uint32_t> glyphs;
    for (const nk_rune* r = range; r[0]; r += 2) {
        // The inclusive bound cannot make cp wrap, because the caller has already had
        // font_range_count limit the range ends to Unicode.
        for (nk_rune cp = r[0]; cp <= r[1]; ++cp) {
            const std::int64_t glyph = nk_font_data::font_glyph_index({data, size}, layout, cp);
            if (glyph < 0)
                return false;
            glyphs.push_back(std::uint32_t(glyph));
        }
    }
    if (!nk_font_data::font_outlines_valid({data, size}, layout, glyphs))
        return false;
    long long area = 0;
    bool missing_counted = false;
    for (const std::uint32_t glyph : glyphs) {
        // Only glyph 0 is counted once. Another glyph shared by several code points is counted for
        // each of them, since each code point has its own rectangle.
        if (glyph == 0 && missing_counted)
            continue;
        missing_counted = missing_counted || glyph == 0;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // A glyph without an outline, such as a space, gets an empty box but still costs padding:
        // 3 by 1 texels when oversampled 3 by 1.
        if (!stbtt_GetGlyphBox(&info, int(glyph), &x0, &y0, &x1, &y1))
            x0 = y0 = x1 = y1 = 0;
        if (!font_glyph_rect(x0, y0, x1, y1, scale_x, scale_y, cfg.oversample_h, cfg.oversample_v,
                             area) ||
            area > kMaxAtlasArea)
            return false;
    }
    return nk_font_stb_faults() == faults;
}

} // namespace

extern "C" {

const nk_rune* nk_font_default_glyph_ranges(void) { return kDefaultRanges; }
const nk_rune* nk_font_chinese_glyph_ranges(void) { return kChineseRanges; }
const nk_rune* nk_font_cyrillic_glyph_ranges(void) { return kCyrillicRanges; }
const nk_rune* nk_font_korean_glyph_ranges(void) { return kKoreanRanges; }

void nk_font_atlas_init(nk_font_atlas* atlas, const nk_allocator* alloc)
{
    // The atlas is overwritten without freeing what it held, so an atlas already in use must go
    // through nk_font_atlas_clear first.
    if (!atlas || !alloc)
        return;
    *atlas = nk_font_atlas{};
    atlas->permanent = *alloc;
    atlas->temporary = *alloc;
}

void nk_font_atlas_init_custom(nk_font_atlas* atlas, const nk_allocator* persistent,
                               const nk_allocator* transient)
{
    if (!atlas || !persistent || !transient)
        return;
    *atlas = nk_font_atlas{};
    // The permanent allocator serves configs, fonts, font data and glyph records; the temporary
    // one serves pixels and stb's working memory.
    atlas->permanent = *persistent;
    atlas->temporary = *transient;
}

void nk_font_atlas_begin(nk_font_atlas* atlas)
{
    if (!atlas || !allocator_usable(atlas->permanent) || !allocator_usable(atlas->temporary))
        return;
    atlas_free_bake(atlas);
}

struct nk_font_config nk_font_config(float pixel_height)
{
    // The font data fields stay empty here; nk_font_atlas_add refuses the config until the caller
    // has set them.
    struct nk_font_config cfg = {};
    cfg.size = pixel_height;
    cfg.oversample_h = 3;
    cfg.oversample_v = 1;
    cfg.coord_type = NK_COORD_UV;
    cfg.range = kDefaultRanges;
    cfg.fallback_glyph = '?';
    return cfg;
}

struct nk_font* nk_font_atlas_add(nk_font_atlas* atlas, const struct nk_font_config* config)
{
    // With ttf_data_owned_by_atlas set, a successful call takes over the caller's blob, which must
    // come from the permanent allocator because cleanup frees it there; on failure it remains the
    // caller's. Otherwise the blob is copied. The range list is kept by pointer in either case, so
    // it must outlive the bakes and glyph lookups.
    if (!atlas || !config || !allocator_usable(atlas->permanent) ||
        !allocator_usable(atlas->temporary))
        return nullptr;
    // The negated comparison refuses NaN as well as zero and negative sizes.
    if (!config->ttf_blob || config->ttf_size == 0 || !(config->size > 0) ||
        !std::isfinite(config->size))
        return nullptr;
    if (config->oversample_h < 1 || config->oversample_h > kMaxOversample ||
        config->oversample_v < 1 || config->oversample_v > kMaxOversample)
        return nullptr;
    const nk_rune* range = config->range ? config->range : kDefaultRanges;
    if (font_range_count(range) < 0)
        return nullptr;
    if (config->merge_mode && !atlas->fonts)
        return nullptr;
    const auto* blob = static_cast<const unsigned char*>(config->ttf_blob);
    // Measured before anything is allocated or linked, so a refused font leaves the atlas
    // untouched.
    if (!font_measure(blob, size_t(config->ttf_size), *config, range, &atlas->temporary))
        return nullptr;

    auto* node = static_cast<struct nk_font_config*>(
        font_alloc(atlas->permanent, sizeof(struct nk_font_config)));
    if (!node)
        return nullptr;
    *node = *config;
    node->next = nullptr;
    node->range = range;
    if (!config->ttf_data_owned_by_atlas) {
        node->ttf_blob = font_alloc(atlas->permanent, config->ttf_size);
        if (!node->ttf_blob) {
            font_free(atlas->permanent, node);
            return nullptr;
        }
        std::memcpy(node->ttf_blob, config->ttf_blob, config->ttf_size);
        node->ttf_data_owned_by_atlas = 1;
    }

    nk_font* font;
    if (!config->merge_mode) {
        font = static_cast<nk_font*>(font_alloc(atlas->permanent, sizeof *font));
        if (!font) {
            // The caller's flag is tested because the node's own flag is set in both cases by now;
            // only a copy made above may be freed.
            if (!config->ttf_data_owned_by_atlas)
                font_free(atlas->permanent, node->ttf_blob);
            font_free(atlas->permanent, node);
            return nullptr;
        }
        *font = nk_font{};
        font->config = node;
        font->fallback_codepoint = node->fallback_glyph;
        font->info.height = node->size;
        font->info.ranges = range;
        // Bakes reach the font's metrics through this pointer; a merged config points at the base
        // font's record instead.
        node->font = &font->info;
        // A ring of one: merged configs are later linked in before this node.
        node->n = node->p = node;
        // Appending keeps the first font at the head, which is the one merged configs join.
        nk_font** tail = &atlas->fonts;
        while (*tail)
            tail = &(*tail)->next;
        *tail = font;
        atlas->font_num++;
    } else {
        /* Merged glyphs join the first font added and are searched after it. */
        font = atlas->fonts;
        struct nk_font_config* base = font->config;
        node->font = &font->info;
        // Links the node in at the ring's end, just before the base. With A and B in the ring,
        // adding C sets C.n = A, C.p = B, B.n = C and A.p = C, so a walk from A gives A, B, C.
        // That order decides both the glyph layout and the lookup.
        node->n = base;
        node->p = base->p;
        base->p->n = node;
        base->p = node;
    }
    // This list through next holds the configs of all fonts and is separate from each font's ring;
    // cleanup and clear walk it to free blobs and nodes.
    struct nk_font_config** tail = &atlas->config;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return font;
}

const void* nk_font_atlas_bake(nk_font_atlas* atlas, int* width, int* height,
                               enum nk_font_atlas_format fmt)
{
    if (!atlas || !width || !height || !allocator_usable(atlas->permanent) ||
        !allocator_usable(atlas->temporary))
        return nullptr;
    if (fmt != NK_FONT_ATLAS_ALPHA8 && fmt != NK_FONT_ATLAS_RGBA32)
        return nullptr;
    if (atlas->font_num == 0) {
        atlas->default_font = nk_font_atlas_add_default(atlas, kDefaultSize, nullptr);
        if (!atlas->default_font)
            return nullptr;
    }

    /* Nothing of the atlas changes until the new bake is complete: a bake
     * that fails leaves the previous one and every font as they were. A
     * font's glyphs, its merged ones included, form one slice of the glyph
     * table, in the order the lookup walks its ranges. */
    std::vector<bake_source> sources;
    long total = 0;
    bool usable = true;
    // The usable flag stops this loop and turns the callback's remaining calls into no-ops, as the
    // ring walk itself cannot be broken off.
    for (nk_font* f = atlas->fonts; f && usable; f = f->next) {
        font_for_each_config(f, [&](const struct nk_font_config* cc) {
            auto* c = const_cast<struct nk_font_config*>(cc);
            const auto* data = static_cast<const unsigned char*>(c->ttf_blob);
            if (!usable || !data) { /* blobs are gone after a cleanup */
                usable = false;
                return;
            }
            bake_source& src = sources.emplace_back();
            src.config = c;
            src.font = f;
            if (!stbtt_InitFont(&src.info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
                usable = false;
                return;
            }
            src.info.userdata = &atlas->temporary;
            for (const nk_rune* r = c->range; r[0]; r += 2) {
                stbtt_pack_range pr{};
                pr.font_size = c->size;
                pr.first_unicode_codepoint_in_range = int(r[0]);
                // Range ends are inclusive, hence the + 1: 0x20 to 0xFF is 224 characters.
                pr.num_chars = int(r[1] - r[0] + 1);
                src.ranges.push_back(pr);
            }
            // The count so far is where this source starts: two sources with the default ranges
            // start at 0 and 224.
            src.first_glyph = int(total);
            src.rect_count = int(font_range_count(c->range));
            total += src.rect_count;
            usable = total <= long(kMaxCodepoint) + 1;
        });
    }
    if (!usable)
        return nullptr;

    /* The rectangles are measured before the packer sees them (it needs
     * sizes from 0 to its own width and height), which also picks the width. */
    std::vector<stbtt_packedchar> packed(size_t(total) + 1);
    // The extra element keeps the arrays from being empty when the range lists hold no code
    // points.
    std::vector<stbrp_rect> rects(size_t(total) + 1);
    // The gathering step needs only padding and oversampling, so the context is filled by hand
    // here; the packer proper cannot start until the measured sizes have settled the width.
    stbtt_pack_context spc{};
    spc.padding = kGlyphPadding;
    long long area =
        static_cast<long long>(kCustomWidth + kGlyphPadding) * (kCustomHeight + kGlyphPadding);
    int widest = 0;
    for (bake_source& src : sources) {
        stbtt_PackSetOversampling(&spc, src.config->oversample_h, src.config->oversample_v);
        int k = src.first_glyph;
        for (stbtt_pack_range& r : src.ranges) {
            // Rendering writes each character's packed position through this pointer, which is how
            // bake_glyphs later finds it at the source's first glyph plus its running index.
            r.chardata_for_range = packed.data() + k;
            k += r.num_chars;
        }
        stbrp_rect* rr = rects.data() + src.first_glyph;
        const int n = stbtt_PackFontRangesGatherRects(&spc, &src.info, src.ranges.data(),
                                                      int(src.ranges.size()), rr);
        for (int i = 0; i < n; ++i) {
            if (rr[i].w < 0 || rr[i].w > kAtlasWideWidth || rr[i].h < 0 ||
                rr[i].h > kMaxAtlasHeight)
                return nullptr;
            widest = std::max(widest, int(rr[i].w));
            area += static_cast<long long>(rr[i].w) * rr[i].h;
        }
    }
    const long long narrow_area = static_cast<long long>(kAtlasWidth) * kMaxAtlasHeight;
    // The default ranges, with 224 glyphs, normally fit the narrow texture; the Chinese ranges
    // hold 21648 and always take the wide one.
    const int atlas_w = total > kWideGlyphCount || widest > kAtlasWidth || area > narrow_area
                            ? kAtlasWideWidth
                            : kAtlasWidth;
    // Fitting by area is necessary but not sufficient, as rectangles leave gaps; all_packed below
    // gives the final answer.
    if (area > static_cast<long long>(atlas_w) * kMaxAtlasHeight)
        return nullptr;

    // No pixels are given yet, since the height is known only after packing; the packer works
    // against the tallest atlas allowed and the real buffer is attached before rendering.
    if (!stbtt_PackBegin(&spc, nullptr, atlas_w, kMaxAtlasHeight, 0, kGlyphPadding,
                         &atlas->temporary))
        return nullptr;
    stbrp_rect custom{};
    custom.w = kCustomWidth + kGlyphPadding;
    custom.h = kCustomHeight + kGlyphPadding;
    // Packed alone into the empty atlas, ahead of the glyphs, so that it gets the corner.
    stbrp_pack_rects(static_cast<stbrp_context*>(spc.pack_info), &custom, 1);
    bool all_packed = custom.was_packed != 0;
    int used_h = custom.y + custom.h;
    for (bake_source& src : sources) {
        stbrp_rect* rr = rects.data() + src.first_glyph;
        stbtt_PackFontRangesPackRects(&spc, rr, src.rect_count);
        for (int i = 0; i < src.rect_count; ++i) {
            all_packed = all_packed && rr[i].was_packed;
            if (rr[i].was_packed && rr[i].y + rr[i].h > used_h)
                used_h = rr[i].y + rr[i].h;
        }
    }

    // Only the rows in use are allocated: a used height of 300 in the narrow atlas gives 512 by
    // 512, or 262144 bytes of coverage.
    const int tex_h = round_up_pow2(used_h);
    const size_t alpha_size = size_t(atlas_w) * size_t(tex_h);
    // Each allocation is attempted only if the previous step succeeded, so testing glyphs below
    // also covers a failed packing and a failed alpha buffer. font_free ignores the null ones.
    auto* alpha = static_cast<unsigned char*>(all_packed ? font_alloc(atlas->temporary, alpha_size)
                                                         : nullptr);
    auto* glyphs = static_cast<nk_font_glyph*>(
        alpha ? font_alloc(atlas->permanent, sizeof(nk_font_glyph) * size_t(total)) : nullptr);
    auto* rgba = static_cast<unsigned char*>(fmt == NK_FONT_ATLAS_RGBA32 && glyphs
                                                 ? font_alloc(atlas->temporary, alpha_size * 4)
                                                 : nullptr);
    if (!glyphs || (fmt == NK_FONT_ATLAS_RGBA32 && !rgba)) {
        font_free(atlas->temporary, rgba);
        font_free(atlas->permanent, glyphs);
        font_free(atlas->temporary, alpha);
        stbtt_PackEnd(&spc);
        return nullptr;
    }
    // Rendering writes only within glyph rectangles, so the gaps between them would otherwise hold
    // whatever the allocator returned.
    std::memset(alpha, 0, alpha_size);
    spc.pixels = alpha;
    for (bake_source& src : sources) {
        stbtt_PackSetOversampling(&spc, src.config->oversample_h, src.config->oversample_v);
        stbtt_PackFontRangesRenderIntoRects(&spc, &src.info, src.ranges.data(),
                                            int(src.ranges.size()), rects.data() + src.first_glyph);
    }
    stbtt_PackEnd(&spc);

    // The last step that can fail is behind us, so the previous bake can be released. The new size
    // and table must be stored before the helpers below, which read them from the atlas.
    atlas_free_bake(atlas);
    atlas->tex_width = atlas_w;
    atlas->tex_height = tex_h;
    atlas->custom = {short(custom.x), short(custom.y), kCustomWidth, kCustomHeight};
    atlas->glyphs = glyphs;
    atlas->glyph_count = int(total);
    // bake_fonts adds to these counts, so a second bake without this reset would include the
    // glyphs of the first.
    for (nk_font* f = atlas->fonts; f; f = f->next)
        f->info.glyph_count = 0;
    /* Font metrics first: merged glyphs sit on their base font's ascent. */
    for (bake_source& src : sources) {
        // A merged config shares its base's record, and its metrics would overwrite the base
        // font's.
        if (src.config->merge_mode)
            continue;
        int ascent, descent, gap;
        stbtt_GetFontVMetrics(&src.info, &ascent, &descent, &gap);
        nk_font* f = src.font;
        f->scale = stbtt_ScaleForPixelHeight(&src.info, src.config->size);
        f->info.ascent = float(ascent) * f->scale;
        f->info.descent = float(descent) * f->scale;
    }
    for (const bake_source& src : sources)
        bake_glyphs(atlas, src, packed.data());
    bake_custom_block(atlas, alpha);
    bake_fonts(atlas, sources);

    if (rgba) {
        /* White texels with the coverage as alpha, bytes R, G, B, A in memory. */
        for (size_t i = 0; i < alpha_size; ++i) {
            // A texel with coverage 0x80 becomes FF FF FF 80.
            rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0xFF;
            rgba[i * 4 + 3] = alpha[i];
        }
        font_free(atlas->temporary, alpha);
        atlas->pixel = rgba;
    } else {
        atlas->pixel = alpha;
    }
    *width = atlas->tex_width;
    *height = atlas->tex_height;
    // The atlas keeps ownership of the pixels. The caller must upload them before
    // nk_font_atlas_end, which frees them, as do a later successful bake and a clear.
    return atlas->pixel;
}

void nk_font_atlas_end(nk_font_atlas* atlas, nk_handle tex, nk_draw_null_texture* tex_null)
{
    if (!atlas)
        return;
    // The size is zero before a bake and after an earlier end, in which case tex_null is left as
    // it was instead of dividing by zero.
    if (tex_null && atlas->tex_width > 0 && atlas->tex_height > 0) {
        tex_null->texture = tex;
        // The half moves the sample to the centre of the white square's first texel: with the
        // block at 0,0 in a 512 by 512 texture, both coordinates are 0.5 / 512.
        tex_null->uv = {(atlas->custom.x + 0.5f) / float(atlas->tex_width),
                        (atlas->custom.y + 0.5f) / float(atlas->tex_height)};
    }
    for (nk_font* f = atlas->fonts; f; f = f->next) {
        f->texture = tex;
        f->handle.texture = tex;
    }
    for (nk_cursor& c : atlas->cursors)
        c.img.handle = tex;
    // Only the pixels go; the glyph records stay, since measuring and drawing text still read
    // them.
    if (allocator_usable(atlas->temporary))
        font_free(atlas->temporary, atlas->pixel);
    atlas->pixel = nullptr;
    atlas->tex_width = 0;
    atlas->tex_height = 0;
    atlas->custom = {};
}

const nk_font_glyph* nk_font_find_glyph(const nk_font* font, nk_rune unicode)
{
    if (!font || !font->glyphs || !font->config)
        return nullptr;
    const nk_font_glyph* found = nullptr;
    // The offset runs on across ranges and merged configs, mirroring the table's layout. With
    // ranges 0x20..0xFF and 0x400..0x52F, code point 0x416 is at 224 + 0x16 = 246. The first match
    // wins, so a font's own glyph hides a merged one for the same code point.
    nk_rune offset = 0;
    font_for_each_config(font, [&](const struct nk_font_config* c) {
        for (const nk_rune* r = c->range; r[0] && !found; r += 2) {
            if (unicode >= r[0] && unicode <= r[1])
                found = &font->glyphs[offset + (unicode - r[0])];
            offset += r[1] - r[0] + 1;
        }
    });
    return found;
}

void nk_font_atlas_cleanup(nk_font_atlas* atlas)
{
    if (!atlas || !allocator_usable(atlas->permanent))
        return;
    // The nodes and their ranges remain, so glyph lookup in a finished bake keeps working, while
    // another bake of these fonts fails on the null blobs.
    for (struct nk_font_config* c = atlas->config; c; c = c->next) {
        font_free(atlas->permanent, c->ttf_blob);
        c->ttf_blob = nullptr;
        c->ttf_size = 0;
    }
}

void nk_font_atlas_clear(nk_font_atlas* atlas)
{
    if (!atlas || !allocator_usable(atlas->permanent) || !allocator_usable(atlas->temporary))
        return;
    // Has to come first, because the blobs are reachable only through the config nodes freed next.
    nk_font_atlas_cleanup(atlas);
    for (struct nk_font_config* c = atlas->config; c;) {
        struct nk_font_config* next = c->next;
        font_free(atlas->permanent, c);
        c = next;
    }
    for (nk_font* f = atlas->fonts; f;) {
        nk_font* next = f->next;
        font_free(atlas->permanent, f);
        f = next;
    }
    // Needs the allocators that the reset below wipes. After that reset the atlas must be
    // initialised again before use, and font pointers returned by nk_font_atlas_add are no longer
    // valid.
    atlas_free_bake(atlas);
    *atlas = nk_font_atlas{};
}

} // extern "C"
