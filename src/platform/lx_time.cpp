/* lx_time.cpp - the monotonic nanosecond clock, an EINTR-proof sleep and the SDL 2
 * adapter for SDL 3 shaped timer callbacks. */
#include "platform/lx_time.h"

#include <time.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace {

uint64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * LX_NS_PER_SECOND + (uint64_t)ts.tv_nsec;
}

const uint64_t clock_start_ns = monotonic_ns();

/* What one SDL 2 timer forwards to its SDL 3 shaped callback. */
struct timer_record {
    lx_timer_callback callback;
    void* userdata;
    SDL_TimerID id;
};

/* Records stay owned here after their timer is removed: SDL 2 does not wait for a
 * callback in flight, which may still read its record. */
std::mutex timer_lock;
std::map<SDL_TimerID, std::unique_ptr<timer_record>> timers;
std::map<SDL_TimerID, std::unique_ptr<timer_record>> retired_timers;

Uint32 timer_thunk(Uint32 interval, void* param)
{
    auto* rec = static_cast<timer_record*>(param);
    SDL_TimerID id;
    {
        /* The id is written under the lock after SDL_AddTimer returns. */
        std::lock_guard lock(timer_lock);
        id = rec->id;
    }
    return rec->callback(rec->userdata, id, interval);
}

} // namespace

extern "C" {

uint64_t lx_get_ticks_ns(void) { return monotonic_ns() - clock_start_ns; }

void lx_delay_ns(uint64_t ns)
{
    timespec left{(time_t)(ns / LX_NS_PER_SECOND), (long)(ns % LX_NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

SDL_TimerID lx_add_timer(Uint32 interval, lx_timer_callback callback, void* userdata)
{
    if (!callback)
        return 0;
    auto rec = std::make_unique<timer_record>(timer_record{callback, userdata, 0});
    std::lock_guard lock(timer_lock);
    const SDL_TimerID id = SDL_AddTimer(interval, timer_thunk, rec.get());
    if (id == 0)
        return 0;
    rec->id = id;
    timers[id] = std::move(rec);
    return id;
}

int lx_remove_timer(SDL_TimerID timer)
{
    std::lock_guard lock(timer_lock);
    auto it = timers.find(timer);
    if (it == timers.end())
        return 0;
    const int removed = SDL_RemoveTimer(timer) ? 1 : 0;
    retired_timers[timer] = std::move(it->second);
    timers.erase(it);
    return removed;
}

} // extern "C"
