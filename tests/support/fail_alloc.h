/* fail_alloc.h - makes the program's malloc, calloc and realloc fail on demand, for
 * test executables linked with lumivex_wrap_alloc (the linker's --wrap of the three). */
#pragma once

#include <cstddef>

/* The next `successes` allocations succeed and every one after them fails, until
 * fail_alloc_off(). Returns nothing: count the calls with fail_alloc_calls(). */
void fail_alloc_after(int successes);
/* The next `successes` allocations succeed, the one after them fails, and the rest
 * succeed again (the count stops with the failure). */
void fail_alloc_once(int successes);
void fail_alloc_off();
/* Allocations seen since the last fail_alloc_after, failed ones included. */
int fail_alloc_calls();
/* Every request above `bytes` fails, armed or not, as it would on a machine with less
 * memory (large blocks are otherwise served lazily); 0 lifts the cap. */
void fail_alloc_cap_bytes(size_t bytes);

/* Arms a failure for one scope and disarms it however the scope ends. */
class FailAllocScope {
  public:
    explicit FailAllocScope(int successes) { fail_alloc_after(successes); }
    ~FailAllocScope() { fail_alloc_off(); }
    FailAllocScope(const FailAllocScope&) = delete;
    FailAllocScope& operator=(const FailAllocScope&) = delete;
};
