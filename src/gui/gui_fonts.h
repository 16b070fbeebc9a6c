/* gui_fonts.h - the fonts the program's GUI is drawn with: the GUI font (a
 * font file, or the toolkit's built-in font) with the icon font's glyphs
 * merged into it, added to an atlas ready to bake.
 */
#ifndef LX_GUI_GUI_FONTS_H
#define LX_GUI_GUI_FONTS_H

#include "gui/nuklear.h"

LX_BEGIN_DECLS

/* The icon font the program ships, relative to its working directory. */
#define GUI_ICON_FONT_PATH "media/fonts/Font Awesome 7 Free-Solid-900.otf"

/* Adds the GUI font at bake_size pixels to the atlas: font_path, or the built-in
 * font when it is NULL; pixel snapping, no oversampling, '?' for missing
 * characters, Latin-1 and general punctuation. The icons the GUI uses are then
 * merged in from icon_path; a missing icon font leaves the GUI font without
 * them. Returns the GUI font, or NULL when it could not be added. */
struct nk_font* gui_fonts_add(struct nk_font_atlas* atlas, const char* font_path,
                              const char* icon_path, float bake_size);

LX_END_DECLS

#endif
