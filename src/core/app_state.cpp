/* app_state.cpp - the application state record and the user-visible error log. */
#include "core/app_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

static app_state the_app_state;

/* Guards the ring's four fields: gui_error is also called from SDL's timer thread.
 * A std::mutex is constant-initialised, so messages before SDL starts are safe too. */
static std::mutex error_ring_mutex;

extern "C" {

app_state* g = &the_app_state;

void gui_error(const char* fmt, ...)
{
    char text[ERROR_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0)
        text[0] = '\0';

    size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';

    SDL_Log("%s", text); /* SDL ends the line itself */
    std::lock_guard<std::mutex> lock(error_ring_mutex);
    std::memcpy(g->error_ring[g->error_next], text, len + 1);
    g->error_next = (g->error_next + 1) % ERROR_RING_SIZE;
    if (g->error_count < ERROR_RING_SIZE)
        g->error_count++;
    g->error_shown = 1;
}

void gui_error_clear(void)
{
    std::lock_guard<std::mutex> lock(error_ring_mutex);
    g->error_shown = 0;
}

const char* gui_error_last(void)
{
    std::lock_guard<std::mutex> lock(error_ring_mutex);
    if (g->error_count <= 0)
        return "";
    return g->error_ring[(g->error_next + ERROR_RING_SIZE - 1) % ERROR_RING_SIZE];
}

void gui_error_copy(gui_error_log* out)
{
    std::lock_guard<std::mutex> lock(error_ring_mutex);
    std::memcpy(out->ring, g->error_ring, sizeof out->ring);
    out->next = g->error_next;
    out->count = g->error_count;
    out->shown = g->error_shown;
}

} // extern "C"
