/* The nanosecond clock and sleep, and SDL 3 shaped callbacks on SDL 2 timers. */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>

#include <thread>

#include "platform/lx_time.h"

namespace {

TEST(Time, ClockIsMonotonicAndSleepOutlastsSignals)
{
    const uint64_t a = lx_get_ticks_ns();
    /* A signal during the sleep must not cut it short. */
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    struct sigaction old {};
    sigaction(SIGUSR1, &sa, &old);
    const pthread_t self = pthread_self();
    std::atomic<bool> sleeping{false};
    std::thread poke([&] {
        while (!sleeping)
            ;
        for (int i = 0; i < 5; i++)
            pthread_kill(self, SIGUSR1);
    });
    sleeping = true;
    lx_delay_ns(30000000);
    poke.join();
    sigaction(SIGUSR1, &old, nullptr);
    const uint64_t b = lx_get_ticks_ns();
    EXPECT_GE(b - a, 30000000u);
    lx_delay_ns(0);
    EXPECT_GE(lx_get_ticks_ns(), b);
}

struct TimerProbe {
    std::atomic<int> calls{0};
    std::atomic<SDL_TimerID> seen{0};
    std::atomic<Uint32> interval{0};
};

TEST(Time, TimerCallbackGetsUserdataIdAndInterval)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    TimerProbe probe;
    const SDL_TimerID id = lx_add_timer(
        5,
        [](void* user, SDL_TimerID timer, Uint32 interval) -> Uint32 {
            auto* p = static_cast<TimerProbe*>(user);
            p->seen = timer;
            p->interval = interval;
            return ++p->calls < 3 ? interval : 0; /* 0 stops it, as in SDL 3 */
        },
        &probe);
    ASSERT_NE(id, 0);
    while (probe.calls < 3)
        lx_delay_ns(1000000);
    EXPECT_EQ(probe.seen.load(), id);
    EXPECT_EQ(probe.interval.load(), 5u);
    lx_remove_timer(id); /* stopped by its callback already */
    EXPECT_EQ(lx_remove_timer(id), 0) << "a removed timer is gone";
    EXPECT_EQ(lx_add_timer(5, nullptr, nullptr), 0);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

} // namespace
