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

void make_default_dir(char* buf, const char* prefix, const char* leaf, const char* failure)
{
    if (buf[0])
        return;
    const int n = std::snprintf(buf, LX_PATH_SIZE, "%s%s", prefix, leaf);
    /* A cut path would name another directory: refused like a failed creation. */
    if (n < 0 || n >= LX_PATH_SIZE) {
        buf[0] = '\0';
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, failure, std::strerror(ENAMETOOLONG));
        std::exit(1);
    }
    if (mkdir_p(buf) != 0 && errno != EEXIST) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, failure, std::strerror(errno));
        std::exit(1);
    }
}

} // namespace

extern "C" {

void setup_dirs(void)
{
    make_default_dir(g->screenshot_dir_buf, g->base_path ? g->base_path : "./", "screenshots",
                     "Failed to create screenshot directory: %s");
    make_default_dir(g->recording_dir_buf, g->base_path ? g->base_path : "./", "recordings",
                     "Failed to create recording directory: %s");
    make_default_dir(g->cache_dir_buf, g->pref_path ? g->pref_path : "./", "cache",
                     "Failed to create cache directory: %s");
}

} // extern "C"
