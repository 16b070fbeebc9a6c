/* config_dirs.cpp - the output and cache folders at start-up: the default ones for
 * the directory settings the configuration left empty, and the configured ones
 * again when they have been removed since. */
#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "config/config.h"
#include "core/app_state.h"
#include "platform/lx_files.h"

namespace {

/* Where the default folders go: the program's folder for the outputs, the user's
 * data folder for the cache. */
const char* default_dir_prefix(int which)
{
    const char* base = which == 2 ? g->pref_path : g->base_path;
    return base ? base : "./";
}

const char* const default_dir_leaf[3] = {"screenshots", "recordings", "cache"};

/* A configured folder that is gone is made again as a default one would be; one
 * that cannot be made (a drive not mounted, no permission) only costs the
 * outputs that go there, which report it, so start-up goes on. Anything else at
 * the path, even a file, is left as it is. */
void remake_configured_dir(const char* dir)
{
    struct stat st {};
    if (stat(dir, &st) == 0 || errno != ENOENT)
        return;
    if (mkdir_p(dir) != 0)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Could not make the folder %s again: %s", dir,
                     std::strerror(errno));
    else
        SDL_Log("Made the configured folder %s again", dir);
}

} // namespace

extern "C" {

int make_default_dir(int which, char* out)
{
    out[0] = '\0';
    if (which < 0 || which > 2)
        return EINVAL;
    const int n = std::snprintf(out, LX_PATH_SIZE, "%s%s", default_dir_prefix(which),
                                default_dir_leaf[which]);
    /* A cut path would name another directory: refused like a failed creation. */
    if (n < 0 || n >= LX_PATH_SIZE) {
        out[0] = '\0';
        return ENAMETOOLONG;
    }
    return mkdir_p(out) != 0 && errno != EEXIST ? errno : 0;
}

void setup_dirs(void)
{
    static const char* const failure[3] = {"Failed to create screenshot directory: %s",
                                           "Failed to create recording directory: %s",
                                           "Failed to create cache directory: %s"};
    char* bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
    for (int i = 0; i < 3; i++) {
        if (bufs[i][0]) {
            remake_configured_dir(bufs[i]);
            continue;
        }
        if (const int err = make_default_dir(i, bufs[i])) {
            bufs[i][0] = '\0';
            SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, failure[i], std::strerror(err));
            std::exit(1);
        }
    }
}

} // extern "C"
