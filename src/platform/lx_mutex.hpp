/* lx_mutex.hpp - holds an SDL mutex for a scope (C++ only).
 *
 *     { const lx_mutex_guard lock(v->mutex); ... }
 */
#ifndef LX_PLATFORM_LX_MUTEX_HPP
#define LX_PLATFORM_LX_MUTEX_HPP

#include <SDL2/SDL.h>

struct lx_mutex_guard {
    SDL_mutex* mutex;
    explicit lx_mutex_guard(SDL_mutex* m) : mutex(m) { SDL_LockMutex(mutex); }
    ~lx_mutex_guard() { SDL_UnlockMutex(mutex); }
    lx_mutex_guard(const lx_mutex_guard&) = delete;
    lx_mutex_guard& operator=(const lx_mutex_guard&) = delete;
};

#endif
