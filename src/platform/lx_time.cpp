/* lx_time.cpp - the monotonic nanosecond clock and an interruption-proof sleep. */
#include "platform/lx_time.h"

#include <time.h>

#include <cerrno>

namespace {

constexpr uint64_t kNsPerSecond = 1000000000ull;

uint64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * kNsPerSecond + (uint64_t)ts.tv_nsec;
}

} // namespace

extern "C" {

uint64_t lx_GetTicksNS(void)
{
    static const uint64_t start = monotonic_ns();
    return monotonic_ns() - start;
}

void lx_DelayNS(uint64_t ns)
{
    if (ns == 0)
        return;
    /* An absolute deadline: a sleep resumed after a signal ends when the first
     * one would have, instead of starting the whole wait again. */
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const uint64_t end_ns = (uint64_t)deadline.tv_nsec + ns % kNsPerSecond;
    deadline.tv_sec += (time_t)(ns / kNsPerSecond + end_ns / kNsPerSecond);
    deadline.tv_nsec = (long)(end_ns % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // extern "C"
