/* lx_sdl.h - SDL 3 shaped calls the program uses that SDL 2 lacks: the window an
 * event belongs to, and the renderer's debug text (an 8 x 8 pixel font of our own).
 * The nanosecond clock is in platform/lx_time.h.
 */
#ifndef LX_PLATFORM_LX_SDL_H
#define LX_PLATFORM_LX_SDL_H

#include <SDL.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* The window an event was sent to, or NULL for events without one
 * (SDL_GetWindowFromEvent). */
LX_API SDL_Window* lx_get_window_from_event(const SDL_Event* event);

/* Size of a debug-text character cell in pixels. */
#define LX_DEBUG_TEXT_FONT_CHARACTER_SIZE 8

/* Draws ASCII text with the built-in 8 x 8 font in the renderer's draw colour,
 * one cell per byte; bytes outside 32..126 draw as '?'. Returns 1, or 0 on a
 * NULL renderer or text (SDL_RenderDebugText). */
LX_API int lx_render_debug_text(SDL_Renderer* renderer, float x, float y, const char* text);

LX_END_DECLS

#endif
