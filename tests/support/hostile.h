/* hostile.h - the replay machinery of the seeded hostile-call tests: a ring of the last
 * calls made, printed with the seed when a check fails, a signal arrives or a sanitizer
 * reports, and the LX_HOSTILE_* variables read as numbers.
 *
 * Include it from one source file of a test executable (it defines the sanitizer hooks).
 */
#pragma once

#include <array>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
/* Sanitizer hooks, present only in sanitized builds. */
__attribute__((weak)) void __sanitizer_set_death_callback(void (*)(void));
/* A report ends in abort(), so that the signal handler below prints the call log. */
__attribute__((used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:abort_on_error=1";
}
}

struct CallLog {
    std::array<std::string, 4096> ring;
    uint64_t count = 0, seed = 0, shown = 40; /* LX_HOSTILE_LOG=N shows more */
    std::string tail() const
    {
        std::string s;
        for (uint64_t i = count > shown ? count - shown : 0; i < count; i++)
            s += "  #" + std::to_string(i) + " " + ring[i % ring.size()] + "\n";
        return s;
    }
};
inline CallLog call_log;

__attribute__((format(printf, 1, 2))) inline void note(const char* fmt, ...)
{
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    call_log.ring[call_log.count++ % call_log.ring.size()] = text;
}

inline void dump_log()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::fprintf(stderr, "\nhostile calls: seed %llu, last calls:\n%s",
                 (unsigned long long)call_log.seed, call_log.tail().c_str());
}

extern "C" inline void dump_log_on_signal(int sig)
{
    dump_log();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

/* The log is printed once, by whichever of a sanitizer's death or a fatal signal comes
 * first. */
inline void hostile_install_log_dump()
{
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(dump_log);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        std::signal(sig, dump_log_on_signal);
}

inline uint64_t env_or(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}
