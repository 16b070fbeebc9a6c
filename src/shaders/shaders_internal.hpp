/* shaders_internal.hpp - facts the shader runtime's own source files share.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <cstdint>

#include "math/vector.h"

/* Bytes of one pixel of a pass: an RGBA float vector or a packed RGBA8 word. */
inline uint64_t pass_bytes_per_pixel(bool is_float)
{
    return is_float ? sizeof(vec4) : sizeof(uint32_t);
}

/* How the pass kernels share a picture among their threads: `kind` 0 static (one block
 * per thread), 1 guided, 2 dynamic; the last two hand out spans of `chunk` pixels (at
 * least 1). Every thread that starts a kernel uses the schedule set last here, so a
 * library's own frame call, a test or a benchmark runs as the frame thread does. */
struct alignas(8) kernel_schedule { /* 8-aligned: one lock-free atomic word */
    int32_t kind;
    int32_t chunk;
};

enum { KERNEL_SCHEDULE_STATIC = 0, KERNEL_SCHEDULE_GUIDED = 1, KERNEL_SCHEDULE_DYNAMIC = 2 };

/* Sets the schedule from the settings' codes; an unknown code means static. */
void kernel_set_schedule(int schedule, int chunk);
kernel_schedule kernel_get_schedule();
