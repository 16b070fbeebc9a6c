/* shaders_internal.hpp - facts the shader runtime's own source files share.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <cstdint>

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
