/* lx_window.h - the window an event belongs to, shaped like SDL 3's
 * SDL_GetWindowFromEvent, which SDL 2 lacks. */
#ifndef LX_PLATFORM_LX_WINDOW_H
#define LX_PLATFORM_LX_WINDOW_H

#include <SDL2/SDL.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* The window the event was sent to: window, keyboard, text, mouse, touch,
 * drop and user events name one. NULL for other events, for events naming no
 * window (ID 0) or a window that no longer exists, and for a NULL event. */
LX_API SDL_Window* lx_get_window_from_event(const SDL_Event* event);

LX_END_DECLS

#endif
