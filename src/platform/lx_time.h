/* lx_time.h - a nanosecond clock and sleep shaped like SDL 3's SDL_GetTicksNS
 * and SDL_DelayNS, which SDL 2 lacks.
 *
 * The clock is monotonic: it never jumps with the calendar time.
 */
#ifndef LX_PLATFORM_LX_TIME_H
#define LX_PLATFORM_LX_TIME_H

#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Nanoseconds since the first call in this process (0 on that call). */
LX_API uint64_t lx_GetTicksNS(void);

/* Sleeps for at least ns nanoseconds; a signal does not cut the sleep short. */
LX_API void lx_DelayNS(uint64_t ns);

LX_END_DECLS

#endif
