/* Fills a pass with given floats, for tests of the float display and export paths. */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "shaders/runtime.h"

/* Makes slot's pass a float pass of w x h holding floats in memory order. */
inline void make_float_pass(int slot, int w, int h, const std::vector<float>& floats)
{
    g->pass_cfgs[slot].format = PASS_FORMAT_FLOAT;
    ASSERT_EQ(pass_ensure(&g->passes[slot], w, h, 1), 1);
    ASSERT_EQ(floats.size(), (size_t)w * h * 4);
    std::memcpy(g->passes[slot].buf[0], floats.data(), floats.size() * sizeof(float));
}
