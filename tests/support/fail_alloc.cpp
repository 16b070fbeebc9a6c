/* fail_alloc.cpp - the wrapped allocators behind fail_alloc.h. Only callers linked into
 * the test executable come here; shared libraries keep the real allocator. */
#include "support/fail_alloc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t k, size_t n);
void* __real_realloc(void* p, size_t n);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> just_one{false};
std::atomic<int> left{0};
std::atomic<int> calls{0};
std::atomic<size_t> cap{0};

/* True when this allocation of n bytes is to fail. */
bool take_failure(size_t n)
{
    const size_t limit = cap.load();
    if (limit && n > limit)
        return true;
    if (!armed.load())
        return false;
    calls++;
    if (left.fetch_sub(1) > 0)
        return false;
    if (just_one.load())
        armed = false;
    return true;
}

void arm(int successes, bool once)
{
    calls = 0;
    left = successes;
    just_one = once;
    armed = true;
}

} // namespace

void fail_alloc_after(int successes) { arm(successes, false); }

void fail_alloc_once(int successes) { arm(successes, true); }

void fail_alloc_off() { armed = false; }

int fail_alloc_calls() { return calls.load(); }

void fail_alloc_cap_bytes(size_t bytes) { cap = bytes; }

extern "C" {
void* __wrap_malloc(size_t n) { return take_failure(n) ? nullptr : __real_malloc(n); }
void* __wrap_calloc(size_t k, size_t n)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(k, n, &bytes))
        bytes = SIZE_MAX; /* above any cap; the real calloc refuses it too */
    return take_failure(bytes) ? nullptr : __real_calloc(k, n);
}
void* __wrap_realloc(void* p, size_t n) { return take_failure(n) ? nullptr : __real_realloc(p, n); }
}
