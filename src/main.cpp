/* main.cpp - process entry on Linux: the OpenMP wait default is put in place
 * (which may start the program again once), then the work starts in SDL_main. */
#include <cstdio>

#include "platform/lx_openmp_env.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    /* Log lines go to standard output and standard error; line by line, they
     * reach a file or a pipe in the order they were written, and a crash
     * loses none. */
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    lx_openmp_wait_default_apply(argv);
    return SDL_main(argc, argv);
}
