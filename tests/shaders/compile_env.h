/* Helpers shared by the compile tests: file writing and fixed modification
 * times (and LogCapture from tests/support). */
#pragma once

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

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
