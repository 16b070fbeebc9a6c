/* shell_util.cpp - file copy and the lexical path helpers (absolute form,
 * dirname, file part). Failures are logged; callers word what the user sees. */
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

int shell_absolute_path(const char* path, char* out, size_t out_size)
{
    if (!path || !path[0] || !out || out_size == 0)
        return 0;
    /* The joined path, then its components resolved in place: `len` is the
     * length of the result so far, always "" or "/a/b". */
    std::vector<char> full;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        full.insert(full.end(), cwd, cwd + std::strlen(cwd));
        full.push_back('/');
    }
    full.insert(full.end(), path, path + std::strlen(path));
    std::vector<char> res;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = i;
        while (j < full.size() && full[j] != '/')
            j++;
        const size_t n = j - i;
        if (n == 2 && full[i] == '.' && full[i + 1] == '.') {
            while (!res.empty() && res.back() != '/')
                res.pop_back();
            if (!res.empty())
                res.pop_back();
        } else if (n > 0 && !(n == 1 && full[i] == '.')) {
            res.push_back('/');
            res.insert(res.end(), full.begin() + (ptrdiff_t)i, full.begin() + (ptrdiff_t)j);
        }
        i = j + 1;
    }
    if (res.empty())
        res.push_back('/');
    if (res.size() >= out_size)
        return 0;
    std::memcpy(out, res.data(), res.size());
    out[res.size()] = '\0';
    return 1;
}

void shell_path_dirname(const char* path, char* out, size_t size)
{
    size_t n = strnlen(path, LX_PATH_SIZE - 1);
    while (n > 1 && path[n - 1] == '/')
        n--;
    while (n > 0 && path[n - 1] != '/')
        n--;
    if (n == 0) {
        std::snprintf(out, size, ".");
        return;
    }
    while (n > 1 && path[n - 1] == '/')
        n--;
    std::snprintf(out, size, "%.*s", (int)n, path);
}

const char* shell_path_file_part(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // extern "C"
