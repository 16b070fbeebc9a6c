/* lx_debug_text.h - the renderer's debug text, shaped like SDL 3's
 * SDL_RenderDebugText: printable ASCII in a fixed 8x8 bitmap font of our own,
 * drawn in the renderer's draw colour. */
#ifndef LX_PLATFORM_LX_DEBUG_TEXT_H
#define LX_PLATFORM_LX_DEBUG_TEXT_H

#include <SDL2/SDL.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

#define LX_DEBUG_TEXT_FONT_CHARACTER_SIZE 8

/* The 8 rows of a character's glyph, top row first, the leftmost pixel in the
 * high bit. Characters outside 32..126 give the glyph of '?'. */
LX_API const unsigned char* lx_debug_text_glyph(int c);

/* Draws UTF-8 text with its top-left corner at (x, y), one 8-pixel cell per
 * character; a character outside printable ASCII (a whole UTF-8 sequence, or
 * a stray byte) draws as '?'. Returns 1, or 0 when SDL fails (its message is
 * in SDL_GetError) or the renderer or text is NULL. */
LX_API int lx_render_debug_text(SDL_Renderer* renderer, float x, float y, const char* text);

LX_END_DECLS

#endif
