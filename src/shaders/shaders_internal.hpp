/* shaders_internal.hpp - facts the shader runtime's own source files share.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <cstdint>

#include "core/limits.h"
#include "math/vector.h"
#include "shaders/compile.h"

/* Bytes of one pixel of a pass: an RGBA float vector or a packed RGBA8 word. */
inline uint64_t pass_bytes_per_pixel(bool is_float)
{
    return is_float ? sizeof(vec4) : sizeof(uint32_t);
}

/* Holds the watch lock for a scope: the watcher on SDL's timer thread reads the
 * slot file block (lib_paths, src_paths, mod_times, lib_handles) under it, so
 * everything that rewrites the block does so under it. */
class shader_watch_guard {
  public:
    shader_watch_guard() { shader_watch_lock(); }
    ~shader_watch_guard() { shader_watch_unlock(); }
    shader_watch_guard(const shader_watch_guard&) = delete;
    shader_watch_guard& operator=(const shader_watch_guard&) = delete;
};

/* The slot the frame being rendered on this thread displays, copied when the frame
 * thread accepts a request; the GUI may change the displayed-slot field while the
 * frame renders. -1 on other threads, which read the field itself. */
extern thread_local int pass_frame_displayed;

/* How the pass kernels share a picture among their threads: `kind` is an
 * omp_schedule_code, static (one block per thread), guided or dynamic; the last two hand
 * out spans of `chunk` pixels (at least 1). Every thread that starts a kernel uses the
 * schedule set last here, so a library's own frame call, a test or a benchmark runs as
 * the frame thread does. */
struct alignas(8) kernel_schedule { /* 8-aligned: one lock-free atomic word */
    int32_t kind;
    int32_t chunk;
};

/* A user entry code's kind as messages name it ("image", "cubemap", ...), the
 * loader-table name of its kind ("USER_TEX", ...) and its index in the kind. */
const char* user_kind_what(int code);
const char* user_kind_name(int code);
int user_kind_index(int code);

/* Sets the schedule from the settings' codes; an unknown code means static. */
void kernel_set_schedule(int schedule, int chunk);
kernel_schedule kernel_get_schedule();
/* num_shader_threads as the frame thread reads it: the Performance Control
 * popup stores it while frames render. */
int shader_thread_count();
