/* main.cpp - process entry on Linux: the program's work starts in SDL_main. */
#include "shell/shell.h"

int main(int argc, char** argv) { return SDL_main(argc, argv); }
