/* The monotonic clock and the sleep: a signal arriving mid-sleep must not cut it
 * short (the sleep resumes towards the same deadline). */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include "platform/lx_time.h"

namespace {

volatile sig_atomic_t alarms = 0;
void on_alarm(int) { alarms = alarms + 1; }

TEST(Time, ClockNeverGoesBack)
{
    uint64_t last = lx_GetTicksNS();
    for (int i = 0; i < 100000; i++) {
        const uint64_t now = lx_GetTicksNS();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Time, SleepOutlastsSignals)
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = on_alarm; /* no SA_RESTART: the sleep sees EINTR */
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    /* An alarm every millisecond while sleeping 30. */
    itimerval every_ms = {{0, 1000}, {0, 1000}}, off = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);

    constexpr uint64_t kSleep = 30000000;
    const uint64_t start = lx_GetTicksNS();
    lx_DelayNS(kSleep);
    const uint64_t slept = lx_GetTicksNS() - start;

    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GT(alarms, 1);
    EXPECT_GE(slept, kSleep);
}

} // namespace
