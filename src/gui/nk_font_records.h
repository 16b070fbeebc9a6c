/* nk_font_records.h - the font atlas: its records and calls.
 *
 * An atlas rasterises TrueType/OpenType fonts at fixed pixel sizes into one
 * texture; each baked font serves as an nk_user_font. The flow is init, begin,
 * add fonts, bake, upload the pixels, end, and clear at shut-down. Every add
 * call returns NULL for data it cannot use. Valid C11 and C++20.
 *
 * Included by gui/nuklear.h after the basic records and nk_user_font, which
 * these embed; include gui/nuklear.h, not this file.
 */
#ifndef LX_GUI_NK_FONT_RECORDS_H
#define LX_GUI_NK_FONT_RECORDS_H

LX_BEGIN_DECLS

enum nk_font_coord_type {
    NK_COORD_UV,   /* texture coordinates 0..1 */
    NK_COORD_PIXEL /* texture coordinates in texels */
};

enum nk_font_atlas_format { NK_FONT_ATLAS_ALPHA8, NK_FONT_ATLAS_RGBA32 };

struct nk_baked_font {
    float height;  /* the pixel size the font was baked at */
    float ascent;  /* scaled font ascent, above the baseline */
    float descent; /* scaled font descent (negative) */
    nk_rune glyph_offset;
    nk_rune glyph_count;
    const nk_rune* ranges; /* first/last pairs ended by 0 */
};

struct nk_font_config {
    struct nk_font_config* next;
    void* ttf_blob;
    nk_size ttf_size;
    unsigned char ttf_data_owned_by_atlas;
    unsigned char merge_mode;
    unsigned char pixel_snap;
    unsigned char oversample_v, oversample_h;
    unsigned char padding[3];
    float size;
    enum nk_font_coord_type coord_type;
    struct nk_vec2 spacing;
    const nk_rune* range;
    struct nk_baked_font* font;
    nk_rune fallback_glyph;
    struct nk_font_config* n;
    struct nk_font_config* p;
};

struct nk_font_glyph {
    nk_rune codepoint;
    float xadvance;
    float x0, y0, x1, y1, w, h;
    float u0, v0, u1, v1;
};

struct nk_font {
    struct nk_font* next;
    struct nk_user_font handle;
    struct nk_baked_font info;
    float scale;
    struct nk_font_glyph* glyphs;
    const struct nk_font_glyph* fallback;
    nk_rune fallback_codepoint;
    nk_handle texture;
    struct nk_font_config* config;
};

struct nk_font_atlas {
    void* pixel;
    int tex_width;
    int tex_height;
    struct nk_allocator permanent;
    struct nk_allocator temporary;
    struct nk_recti custom;
    struct nk_cursor cursors[NK_CURSOR_COUNT];
    int glyph_count;
    struct nk_font_glyph* glyphs;
    struct nk_font* default_font;
    struct nk_font* fonts;
    struct nk_font_config* config;
    int font_num;
};

/* Shader libraries reach into these records: their layout is fixed (LP64). */
LX_STATIC_ASSERT(sizeof(struct nk_font_config) == 88, "nk_font_config layout");
LX_STATIC_ASSERT(offsetof(struct nk_font_config, size) == 32, "nk_font_config.size");
LX_STATIC_ASSERT(offsetof(struct nk_font_config, range) == 48, "nk_font_config.range");
LX_STATIC_ASSERT(sizeof(struct nk_font_glyph) == 48, "nk_font_glyph layout");
LX_STATIC_ASSERT(offsetof(struct nk_font, handle) == 8, "nk_font.handle");
LX_STATIC_ASSERT(offsetof(struct nk_font, info) == 48, "nk_font.info");
LX_STATIC_ASSERT(offsetof(struct nk_font_atlas, custom) == 64, "nk_font_atlas.custom");
LX_STATIC_ASSERT(offsetof(struct nk_font_atlas, default_font) == 368, "nk_font_atlas.default_font");

/* Ready-made range lists (first/last pairs ended by 0), each with U+0020-U+00FF. */
LX_API const nk_rune* nk_font_default_glyph_ranges(void);
LX_API const nk_rune* nk_font_chinese_glyph_ranges(void);
LX_API const nk_rune* nk_font_cyrillic_glyph_ranges(void);
LX_API const nk_rune* nk_font_korean_glyph_ranges(void);

LX_API void nk_font_atlas_init(struct nk_font_atlas*, const struct nk_allocator*);
LX_API void nk_font_atlas_init_custom(struct nk_font_atlas*, const struct nk_allocator* persistent,
                                      const struct nk_allocator* transient);
LX_API void nk_font_atlas_begin(struct nk_font_atlas*);
/* Shares its name with the record, as the published interface has it: C++
 * code names the record with the struct keyword. */
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
LX_API struct nk_font_config nk_font_config(float pixel_height);
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
LX_API struct nk_font* nk_font_atlas_add(struct nk_font_atlas*, const struct nk_font_config*);
LX_API struct nk_font* nk_font_atlas_add_default(struct nk_font_atlas*, float height,
                                                 const struct nk_font_config*);
LX_API struct nk_font* nk_font_atlas_add_from_memory(struct nk_font_atlas* atlas, void* memory,
                                                     nk_size size, float height,
                                                     const struct nk_font_config* config);
LX_API struct nk_font* nk_font_atlas_add_from_file(struct nk_font_atlas* atlas,
                                                   const char* file_path, float height,
                                                   const struct nk_font_config*);
LX_API struct nk_font* nk_font_atlas_add_compressed(struct nk_font_atlas*, void* memory,
                                                    nk_size size, float height,
                                                    const struct nk_font_config*);
LX_API struct nk_font* nk_font_atlas_add_compressed_base85(struct nk_font_atlas*, const char* data,
                                                           float height,
                                                           const struct nk_font_config* config);
LX_API const void* nk_font_atlas_bake(struct nk_font_atlas*, int* width, int* height,
                                      enum nk_font_atlas_format);
LX_API void nk_font_atlas_end(struct nk_font_atlas*, nk_handle tex, struct nk_draw_null_texture*);
LX_API const struct nk_font_glyph* nk_font_find_glyph(const struct nk_font*, nk_rune unicode);
LX_API void nk_font_atlas_cleanup(struct nk_font_atlas* atlas);
LX_API void nk_font_atlas_clear(struct nk_font_atlas*);

LX_END_DECLS

#endif
