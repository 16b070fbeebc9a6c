/* program_in_process.h - the program started inside the test's process as its
 * main() starts it: a temporary home, setup, and the main loop's state. */
#pragma once

#include <string>

#include "shell/shell.h"
#include "support/test_io.h"

/* The temporary home, or "" (and nothing started) when it cannot be made. */
inline std::string start_program_in_process(const char* home_prefix, main_loop_state* loop)
{
    const std::string home = use_temp_home(home_prefix);
    if (home.empty())
        return home;
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    main_loop_begin(loop);
    return home;
}
