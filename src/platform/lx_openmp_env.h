/* lx_openmp_env.h - the program's own default for how OpenMP workers wait.
 *
 * Workers that run out of pixels wait at the region's closing barrier, and between frames
 * they wait for the next region. Spinning long there takes the cores from the GUI, audio
 * and encoder threads and from workers still drawing; sleeping at once costs a wake-up per
 * region. The default is a short spin. The runtime reads its settings once, as it loads
 * (GNU) or at its first use (LLVM), so the default must be in the environment before then;
 * a user's own OMP_WAIT_POLICY or GOMP_SPINCOUNT always wins.
 */
#ifndef LX_PLATFORM_LX_OPENMP_ENV_H
#define LX_PLATFORM_LX_OPENMP_ENV_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Spin iterations before a waiting worker sleeps (GOMP_SPINCOUNT), when the user sets no
 * wait policy: some tens of microseconds, enough to bridge the gap between the passes of
 * a frame. The runtime's own default (300000, milliseconds of spinning after every region)
 * made an 8-thread gradient frame 30 to 60 times slower on a shared machine, while 1000
 * stayed within a few percent of sleeping at once (bench/wait_policy.sh). */
#define LX_OMP_DEFAULT_SPINCOUNT "1000"

/* Puts the default into the environment when neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT
 * is set. Returns 1 when it did, 0 when the user's settings stand (or setenv failed). */
LX_API int lx_openmp_wait_default_set(void);

/* Puts the default in force for the whole run: when lx_openmp_wait_default_set changed
 * the environment, starts the program again with argv (the runtime already loaded read the
 * old one). Returns when no restart was needed, or when the restart failed (the run then
 * goes on with the runtime's own default). Call first thing in main. */
LX_API void lx_openmp_wait_default_apply(char** argv);

LX_END_DECLS

#endif
