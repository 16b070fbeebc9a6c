/* fail_alloc.h - makes the program's malloc, calloc and realloc fail on demand, for
 * test executables linked with lumivex_wrap_alloc (the linker's --wrap of the three). */
#pragma once

/* The next `successes` allocations succeed and every one after them fails, until
 * fail_alloc_off(). Returns nothing: count the calls with fail_alloc_calls(). */
void fail_alloc_after(int successes);
void fail_alloc_off();
/* Allocations seen since the last fail_alloc_after, failed ones included. */
int fail_alloc_calls();

/* Arms a failure for one scope and disarms it however the scope ends. */
class FailAllocScope {
  public:
    explicit FailAllocScope(int successes) { fail_alloc_after(successes); }
    ~FailAllocScope() { fail_alloc_off(); }
    FailAllocScope(const FailAllocScope&) = delete;
    FailAllocScope& operator=(const FailAllocScope&) = delete;
};
