/* lx_time.h - a nanosecond clock and sleep shaped like SDL 3's SDL_GetTicksNS and
 * SDL_DelayNS, and timers whose callbacks have SDL 3's shape on top of SDL 2's.
 *
 * SDL 3 timer callbacks take (userdata, timer id, interval) and return the next
 * interval (0 stops the timer); SDL 2 calls (interval, param). lx_add_timer wraps
 * the one in the other.
 */
#ifndef LX_PLATFORM_LX_TIME_H
#define LX_PLATFORM_LX_TIME_H

#include <SDL2/SDL.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Clock units, as SDL 3 names them. */
#define LX_NS_PER_SECOND 1000000000LL
#define LX_NS_PER_MS 1000000LL

/* Nanoseconds of the monotonic clock since the first call of the platform layer. */
LX_API uint64_t lx_get_ticks_ns(void);

/* Sleeps at least ns nanoseconds; a signal does not cut the wait short. */
LX_API void lx_delay_ns(uint64_t ns);

typedef Uint32 (*lx_timer_callback)(void* userdata, SDL_TimerID timer, Uint32 interval);

/* SDL_AddTimer with an SDL 3 shaped callback, run on SDL's timer thread (SDL_INIT_TIMER
 * must be up). Returns the timer id, 0 on failure. */
LX_API SDL_TimerID lx_add_timer(Uint32 interval, lx_timer_callback callback, void* userdata);

/* Stops a timer made by lx_add_timer; 1 when it was running. A call of its callback
 * that already started may still finish after this returns. */
LX_API int lx_remove_timer(SDL_TimerID timer);

LX_END_DECLS

#endif
