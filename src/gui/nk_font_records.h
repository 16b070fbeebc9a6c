/* nk_font_records.h - the font atlas records of the toolkit (atlas, fonts,
 * configs, glyphs) and their enumerations.
 *
 * Included by gui/nuklear.h after the basic records and nk_user_font, which
 * these embed; not meant to be included on its own.
 */
#ifndef LX_GUI_NK_FONT_RECORDS_H
#define LX_GUI_NK_FONT_RECORDS_H

LX_BEGIN_DECLS

enum nk_font_coord_type { NK_COORD_UV, NK_COORD_PIXEL };
enum nk_font_atlas_format { NK_FONT_ATLAS_ALPHA8, NK_FONT_ATLAS_RGBA32 };

struct nk_baked_font {
    float height;
    float ascent;
    float descent;
    nk_rune glyph_offset;
    nk_rune glyph_count;
    const nk_rune* ranges;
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

LX_END_DECLS

#endif
