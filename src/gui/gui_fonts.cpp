/* gui_fonts.cpp - the GUI font and its merged icons. */
#include "gui/gui_fonts.h"

namespace {

// Inclusive first-last pairs closed by a 0. The atlas keeps only a pointer to the table until
// baking, so it needs static storage.
constexpr nk_rune kGuiRanges[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x2000, 0x206F, 0};

/* The icons the GUI's buttons and labels show. */
constexpr nk_rune kIconRanges[] = {
    0xF008, 0xF008, 0xF013, 0xF013, 0xF01E, 0xF01E, 0xF026, 0xF028, 0xF030, 0xF030, 0xF03D, 0xF03E,
    0xF048, 0xF048, 0xF04B, 0xF04C, 0xF051, 0xF051, 0xF058, 0xF058, 0xF065, 0xF065, 0xF0E2, 0xF0E2,
    0xF111, 0xF111, 0xF1C7, 0xF1C8, 0xF204, 0xF205, 0xF6A8, 0xF6A8, 0xF7B6, 0xF7B6, 0};

} // namespace

// Returns the text font, or null if it could not be added; a null font_path selects Nuklear's
// built-in font.
extern "C" struct nk_font* gui_fonts_add(struct nk_font_atlas* atlas, const char* font_path,
                                         const char* icon_path, float bake_size)
{
    struct nk_font_config cfg = nk_font_config(bake_size);
    cfg.pixel_snap = 1;
    cfg.oversample_h = 1;
    cfg.oversample_v = 1;
    cfg.fallback_glyph = '?';
    cfg.range = kGuiRanges;
    nk_font* font = font_path ? nk_font_atlas_add_from_file(atlas, font_path, bake_size, &cfg)
                              : nk_font_atlas_add_default(atlas, bake_size, &cfg);
    if (!font || !icon_path)
        return font;
    // Merging appends glyphs to the font added just before, so the text font must come first.
    cfg.merge_mode = 1;
    cfg.range = kIconRanges;
    // The result is ignored: without icons the text font is still returned.
    nk_font_atlas_add_from_file(atlas, icon_path, bake_size, &cfg);
    return font;
}
