/* shell_util.cpp - file copy and the file part of a path.
 * Failures are logged; callers word what the user sees. */
#include "shell/shell_util.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/lx_files.h"

extern "C" {

bool copy_file(const char* src, const char* dst)
{
    if (!lx_copy_file(src, dst)) {
        SDL_Log("copy_file: SDL_CopyFile(%s -> %s) failed: %s", src ? src : "(null)",
                dst ? dst : "(null)", SDL_GetError());
        return false;
    }
    return true;
}

const char* shell_path_file_part(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // extern "C"
