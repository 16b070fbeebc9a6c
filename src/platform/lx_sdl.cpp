/* lx_sdl.cpp - the nanosecond clock and the window of an event. */
#include "platform/lx_sdl.h"

extern "C" {

// Picks the union member that matches the event's type, takes its window ID and has SDL look the
// window up. A NULL event, a type not listed, an ID of 0 or an ID with no living window gives
// NULL.
LX_API SDL_Window* lx_get_window_from_event(const SDL_Event* e)
{
    if (!e)
        return nullptr;
    Uint32 id = 0;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        id = e->window.windowID;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        id = e->key.windowID;
        break;
    case SDL_TEXTEDITING:
        id = e->edit.windowID;
        break;
    case SDL_TEXTINPUT:
        id = e->text.windowID;
        break;
    case SDL_MOUSEMOTION:
        id = e->motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        id = e->button.windowID;
        break;
    case SDL_MOUSEWHEEL:
        id = e->wheel.windowID;
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        id = e->drop.windowID;
        break;
    case SDL_USEREVENT:
        id = e->user.windowID;
        break;
    default:
        return nullptr;
    }
    // Mouse events carry 0 when no window has the focus, so 0 means no window and is not looked
    // up.
    return id ? SDL_GetWindowFromID(id) : nullptr;
}

} // extern "C"
