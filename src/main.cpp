/* main.cpp - program entry. */
#include <cstdio>

#include "platform/lx_openmp_env.h"

int main(int argc, char** argv)
{
    (void)argc;
    lx_openmp_wait_default_apply(argv);
    std::printf("Lumivex 0.1.0\n");
    return 0;
}
