/* user_fetch.cpp - user entries named by a URL: the file is fetched on a worker
 * (the media module's download jobs) while the program goes on, and loaded into
 * its entry between frames once it has arrived. One fetch per entry; a newer
 * request for the entry ends the older one.
 *
 * Main thread only.
 */
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "shaders/channels.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

struct entry_fetch {
    download_job* job;
    int result;     /* USER_FETCH_*, RUNNING while job is set */
    uint32_t slots; /* bit k: slot k's library named the URL; 0 for the dialog's */
    char url[LX_PATH_SIZE];
};

entry_fetch fetches[CHANNEL_SOURCE_COUNT];

bool is_fetch_code(int code) { return channel_user_kind_of(code) != nullptr; }

/* Ends the entry's transfer (if any) and forgets it. */
void fetch_drop(entry_fetch& f)
{
    download_free(f.job);
    f = entry_fetch{};
}

/* What the file that arrived for code became: its entry loaded, or the failure
 * told as a synchronous load tells it. */
void fetch_load(int code, entry_fetch& f)
{
    char local[LX_PATH_SIZE] = "";
    const int state = download_state(f.job, nullptr, nullptr, local);
    download_free(f.job);
    f.job = nullptr;
    char shown[LX_PATH_SIZE];
    media_path_for_log(f.url, shown);

    bool ok = false;
    if (state == DOWNLOAD_DONE) {
        channel_source fresh{};
        ok = load_user_source(code, local, &fresh) != 0;
        if (ok)
            ok = replace_user_source(code, &fresh) != 0;
        else
            channel_source_clear(&fresh);
    } else {
        gui_error("Failed to resolve %s path: %s", user_kind_what(code), shown);
    }
    /* The libraries that named the entry set their channels again: a channel
     * asking for it reads None until it is filled. */
    if (ok)
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            if (f.slots & (1u << k) && g->lib_handles[k])
                set_channel_wrapper(&shader_slots[k]);
    if (!ok && f.slots)
        gui_error("load_user_textures: failed %s %s%d (%s)", user_kind_what(code),
                  user_kind_name(code), user_kind_index(code), shown);
    f.result = ok ? USER_FETCH_LOADED : USER_FETCH_FAILED;
}

} // namespace

extern "C" {

int user_fetch_start(int code, const char* url, int slot)
{
    if (!is_fetch_code(code)) {
        gui_error("ERROR: %d is not a user texture slot", code);
        return 0;
    }
    if (!url)
        return 0;
    entry_fetch& f = fetches[code];
    const bool named_by_library = slot >= 0 && slot < SHADER_SLOT_COUNT;
    /* Slots sharing a library name the same URL one after the other. */
    if (named_by_library && f.job && f.slots && std::strcmp(f.url, url) == 0) {
        f.slots |= 1u << slot;
        return 1;
    }
    fetch_drop(f);
    const int n = std::snprintf(f.url, sizeof f.url, "%s", url);
    f.job = n >= 0 && (size_t)n < sizeof f.url ? media_fetch_start(url) : nullptr;
    f.slots = named_by_library ? 1u << slot : 0;
    if (!f.job) {
        char shown[LX_PATH_SIZE];
        media_path_for_log(url, shown);
        gui_error("Failed to resolve %s path: %s", user_kind_what(code), shown);
        f.result = USER_FETCH_FAILED;
        return 0;
    }
    f.result = USER_FETCH_RUNNING;
    return 1;
}

int user_fetch_state(int code, int64_t* received, int64_t* total)
{
    if (received)
        *received = 0;
    if (total)
        *total = -1;
    if (!is_fetch_code(code))
        return USER_FETCH_NONE;
    entry_fetch& f = fetches[code];
    if (f.job)
        download_state(f.job, received, total, nullptr);
    return f.result;
}

void user_fetch_forget(int code)
{
    if (is_fetch_code(code))
        fetch_drop(fetches[code]);
}

int user_fetches_arrived(void)
{
    for (entry_fetch& f : fetches)
        if (f.job && download_state(f.job, nullptr, nullptr, nullptr) != DOWNLOAD_RUNNING)
            return 1;
    return 0;
}

int user_fetches_serve(void)
{
    int loaded = 0;
    for (int code = 0; code < CHANNEL_SOURCE_COUNT; code++) {
        entry_fetch& f = fetches[code];
        if (!f.job || download_state(f.job, nullptr, nullptr, nullptr) == DOWNLOAD_RUNNING)
            continue;
        fetch_load(code, f);
        loaded += f.result == USER_FETCH_LOADED;
        /* A library's entry has nobody to read the outcome. */
        if (f.slots)
            f = entry_fetch{};
    }
    return loaded;
}

void user_fetches_cancel_all(void)
{
    for (entry_fetch& f : fetches)
        if (f.job)
            download_cancel(f.job);
    for (entry_fetch& f : fetches)
        fetch_drop(f);
}

} // extern "C"
