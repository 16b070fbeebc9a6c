/* fail_alloc.cpp - the wrapped allocators behind fail_alloc.h. Only callers linked into
 * the test executable come here; shared libraries keep the real allocator. */
#include "support/fail_alloc.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t k, size_t n);
void* __real_realloc(void* p, size_t n);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<int> left{0};
std::atomic<int> calls{0};

/* True when this allocation is to fail. */
bool take_failure()
{
    if (!armed.load())
        return false;
    calls++;
    return left.fetch_sub(1) <= 0;
}

} // namespace

void fail_alloc_after(int successes)
{
    calls = 0;
    left = successes;
    armed = true;
}

void fail_alloc_off() { armed = false; }

int fail_alloc_calls() { return calls.load(); }

extern "C" {
void* __wrap_malloc(size_t n) { return take_failure() ? nullptr : __real_malloc(n); }
void* __wrap_calloc(size_t k, size_t n) { return take_failure() ? nullptr : __real_calloc(k, n); }
void* __wrap_realloc(void* p, size_t n) { return take_failure() ? nullptr : __real_realloc(p, n); }
}
