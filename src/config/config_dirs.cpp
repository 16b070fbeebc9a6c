/* config_dirs.cpp - the default output and cache folders, made at start-up for
 * the directory settings the configuration left empty. */
#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        if (bufs[i][0])
            continue;
        if (const int err = make_default_dir(i, bufs[i])) {
            bufs[i][0] = '\0';
            SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, failure[i], std::strerror(err));
            std::exit(1);
        }
    }
}

} // extern "C"
