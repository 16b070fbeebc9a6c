/* Helpers shared by the compile tests: file writing and fixed modification
 * times (and LogCapture from tests/support). */
#pragma once

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/lx_time.h"
#include "shaders/compile.h"
#include "support/log_capture.h"

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* Sets a file's modification time to sec seconds plus nsec nanoseconds. */
inline bool set_mtime(const std::string& path, time_t sec, long nsec)
{
    const timespec t[2] = {{sec, nsec}, {sec, nsec}};
    return utimensat(AT_FDCWD, path.c_str(), t, 0) == 0;
}

/* What the main loop does over its turns with the watcher's requests: served,
 * the background compile they start waited for, its library loaded. 1 when a
 * library was (re)loaded. */
inline int serve_file_requests_and_wait()
{
    int loaded = serve_shader_file_requests();
    while (shader_compile_pending() && !shader_compile_step())
        lx_delay_ns(1000000);
    loaded |= serve_shader_open_loads();
    return loaded;
}
