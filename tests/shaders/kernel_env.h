/* The runtime state the pass kernels draw through: a current GL context, the texture
 * names of the buffers, Cube A and u_main, four OpenMP threads, and the reference
 * byte store the tests compare against. Restores the shared state after each test. */
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "support/scoped_restore.h"

/* The stored byte of a channel: trunc(255 * clamp(c, 0, 1)), NaN giving 0; one
 * channel at a time, to check the vector store against. */
inline uint32_t ref_byte(float c)
{
    if (std::isnan(c))
        return 0;
    return (uint32_t)std::trunc(255.0f * std::fmin(std::fmax(c, 0.0f), 1.0f));
}

inline uint32_t ref_pack(vec4 c)
{
    return ref_byte(c.x) | ref_byte(c.y) << 8 | ref_byte(c.z) << 16 | ref_byte(c.w) << 24;
}

/* Puts the configured schedule (the settings and what the kernels use) and this
 * thread's OpenMP runtime schedule back as they are now when the guard goes. */
inline ScopeExit omp_schedule_guard()
{
    omp_sched_t kind;
    int chunk;
    omp_get_schedule(&kind, &chunk);
    const int32_t schedule = g->omp_schedule, pixels = g->omp_chunk;
    return ScopeExit([kind, chunk, schedule, pixels] {
        g->omp_schedule = schedule;
        g->omp_chunk = pixels;
        apply_omp_schedule();
        omp_set_schedule(kind, chunk);
    });
}

/* Configures the schedule as the settings do (0 static, 1 guided, 2 dynamic) and puts it
 * in force, as the frame thread does before a frame. */
inline void use_schedule(int schedule, int chunk)
{
    g->omp_schedule = schedule;
    g->omp_chunk = chunk;
    apply_omp_schedule();
}

/* Memory index of pixel (x, y), y counted up from the bottom row. */
inline size_t bottom_up(int x, int y, int w, int h) { return (size_t)(h - 1 - y) * w + x; }

class RuntimeEnv : public ::testing::Test {
  protected:
    glContext gl{};
    std::vector<GLuint> gl_pixels = std::vector<GLuint>(4 * 4);
    /* Globals the kernels or the tests change; each test gets them back as they were. */
    ScopedValue<int> threads{num_shader_threads, 4};
    ScopedValue<int> max_recursion{u_max_recursion};
    ScopedValue<int> recursion{u_recursion};
    ScopedValue<int> cube_a_res{g->prefs.cube_a_res};
    ScopedValue<float> time{iTime};
    ScopedValue<vec3> resolution{iResolution};
    ScopedValue<uint32_t> channels[4] = {
        ScopedValue<uint32_t>{iChannel0}, ScopedValue<uint32_t>{iChannel1},
        ScopedValue<uint32_t>{iChannel2}, ScopedValue<uint32_t>{iChannel3}};
    ScopeExit schedule = omp_schedule_guard();

    void SetUp() override
    {
        GLuint* p = gl_pixels.data();
        init_glContext(&gl, &p, 4, 4);
        GLuint names[6];
        glGenTextures(6, names);
        for (int i = 1; i <= 5; i++)
            g->tex_handles[i] = names[i - 1];
        u_main = names[5];
        pass_config_reset_defaults();
        g->cur_slot_idx = PASS_MAIN;
        use_schedule(2, 3);
    }

    void TearDown() override
    {
        for (pass& p : g->passes)
            pass_free(&p);
        for (channel_source& s : g->channel_sources) {
            if (&s == &g->channel_sources[CH_CUBE_A])
                std::free(s.pixels);
            s = channel_source{};
        }
        for (shader_slot& s : shader_slots) {
            shader_slot_set_default(&s);
            std::memset(s.channels, 0, sizeof s.channels);
        }
        pass_config_reset_defaults();
        g->back_buffer = nullptr;
        g->req_cube_a_update = 0;
        std::memset(g->tex_handles, 0, sizeof g->tex_handles);
        u_main = 0;
        free_glContext(&gl);
    }

    /* Allocates and publishes pass i as the runtime does: Main as the GL's colour
     * buffer and u_main, a buffer as its channel source and texture. */
    pass& make_pass(int i, int w, int h, int format, bool pingpong)
    {
        pass& p = g->passes[i];
        p.pingpong = pingpong;
        EXPECT_EQ(pass_ensure(&p, w, h, format), 1);
        if (i == PASS_MAIN) {
            g->shader_w = w;
            g->shader_h = h;
            g->back_buffer = static_cast<uint32_t*>(p.buf[0]);
            pass_sync_u_main_tex();
            pass_apply_display_backbuffer();
        } else {
            pass_sync_buffer_tex(i);
        }
        return p;
    }

    static shader_slot image_slot(mainimage_fn f)
    {
        shader_slot s = shader_slots[PASS_A];
        s.mainImage = f;
        s.mainFrame = nullptr;
        s.has_mainFrame = 0;
        return s;
    }
};
