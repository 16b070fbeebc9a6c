/* lx_openmp_env.cpp - the OpenMP wait default put into the environment before the runtime
 * reads it. */
#include "platform/lx_openmp_env.h"

#include <unistd.h>

#include <cstdlib>

extern "C" {

int lx_openmp_wait_default_set(void)
{
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT"))
        return 0;
    return setenv("GOMP_SPINCOUNT", LX_OMP_DEFAULT_SPINCOUNT, 0) == 0 ? 1 : 0;
}

void lx_openmp_wait_default_apply(char** argv)
{
    /* The GNU runtime took its settings from the environment before main began; the new
     * image reads the default, finds GOMP_SPINCOUNT set and does not restart again. */
    if (lx_openmp_wait_default_set() && argv && argv[0])
        execv("/proc/self/exe", argv);
}

} // extern "C"
