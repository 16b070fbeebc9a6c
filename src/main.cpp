/* main.cpp - process entry on Linux: the OpenMP wait default is put in place
 * (which may start the program again once), then the work starts in SDL_main. */
#include "platform/lx_openmp_env.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    lx_openmp_wait_default_apply(argv);
    return SDL_main(argc, argv);
}
