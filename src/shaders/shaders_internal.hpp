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
