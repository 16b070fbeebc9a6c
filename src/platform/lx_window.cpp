/* lx_window.cpp - the window an event belongs to. */
#include "platform/lx_window.h"

namespace {

/* The window ID an event carries, or 0 when its kind names no window. */
Uint32 window_id_of(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return e.key.windowID;
    case SDL_TEXTEDITING:
        return e.edit.windowID;
    // The extended form of an editing event has a layout of its own, so it is read through
    // editExt.
    case SDL_TEXTEDITING_EXT:
        return e.editExt.windowID;
    case SDL_TEXTINPUT:
        return e.text.windowID;
    case SDL_MOUSEMOTION:
        return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return e.button.windowID;
    case SDL_MOUSEWHEEL:
        return e.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return e.tfinger.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return e.drop.windowID;
    default:
        // SDL_RegisterEvents hands out types from SDL_USEREVENT upwards, so the whole range is
        // read as user events: SDL_USEREVENT + 3 gives user.windowID, while SDL_QUIT gives 0.
        return e.type >= SDL_USEREVENT && e.type < SDL_LASTEVENT ? e.user.windowID : 0;
    }
}

} // namespace

extern "C" SDL_Window* lx_get_window_from_event(const SDL_Event* event)
{
    if (!event)
        return nullptr;
    const Uint32 id = window_id_of(*event);
    // An event can outlive its window in the queue; SDL then finds no window for the ID and the
    // result is NULL, so callers must check it.
    return id ? SDL_GetWindowFromID(id) : nullptr;
}
