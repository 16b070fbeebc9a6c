/* test_time.h - deadlines for tests that wait on a running program, a thread
 * or a compiler.
 *
 * A test waits for a state (a log line, a file, a picture, a frame number) up to
 * a deadline; it never sleeps for a fixed time but to space input events. Every
 * deadline is scaled by one factor, LUMIVEX_TEST_TIME_SCALE from the
 * environment (default 1), which a busy machine or a slow build raises:
 *
 *     LUMIVEX_TEST_TIME_SCALE=4 ctest -L program
 *
 *     ASSERT_TRUE(wait_until(30, [&] { return log().find("saved") != npos; }));
 *     test_deadline end(60);
 *     while (!end.passed()) { ... }
 *
 * The factor multiplies how long a test is willing to wait for something that
 * does happen; it never makes a check of the program's own promise looser (a
 * bound the program keeps is checked through its own log line or exit code). */
#ifndef LX_TESTS_SUPPORT_TEST_TIME_H
#define LX_TESTS_SUPPORT_TEST_TIME_H

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

/* The factor from LUMIVEX_TEST_TIME_SCALE: a number from 1 to 100; 1 when unset
 * or not such a number. */
inline double test_time_scale()
{
    static const double scale = [] {
        const char* s = std::getenv("LUMIVEX_TEST_TIME_SCALE");
        if (!s || !*s)
            return 1.0;
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        return end && *end == '\0' && v >= 1.0 && v <= 100.0 ? v : 1.0;
    }();
    return scale;
}

/* seconds scaled by the factor. */
inline double scaled_seconds(double seconds) { return seconds * test_time_scale(); }

/* seconds scaled, rounded up to whole seconds (for `timeout` commands). */
inline int scaled_whole_seconds(double seconds)
{
    const double s = scaled_seconds(seconds);
    const int whole = (int)s;
    return whole < s ? whole + 1 : whole;
}

/* A point in time `seconds` (scaled) from when it is made. */
class test_deadline {
  public:
    using clock = std::chrono::steady_clock;

    explicit test_deadline(double seconds)
        : end_(clock::now() + std::chrono::duration_cast<clock::duration>(
                                  std::chrono::duration<double>(scaled_seconds(seconds))))
    {
    }

    bool passed() const { return clock::now() >= end_; }

    /* Seconds left, 0 once passed. */
    double left() const
    {
        const double s = std::chrono::duration<double>(end_ - clock::now()).count();
        return s > 0 ? s : 0;
    }

    clock::time_point at() const { return end_; }

  private:
    clock::time_point end_;
};

/* Asks holds() every poll_ms until it is true (true) or the scaled deadline
 * passes (false; holds() is asked once more at the end). */
template <typename F> bool wait_until(double seconds, F holds, int poll_ms = 50)
{
    const test_deadline end(seconds);
    while (!end.passed()) {
        if (holds())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return holds();
}

#endif
