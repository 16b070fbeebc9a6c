/* The engine started by audio_init on SDL's dummy driver (so the played-mix
 * ring, the u_audio history and their mutex are the engine's own), with the
 * dummy device's post-mix function taken off again: the tests drive the
 * callback through a manual device they pull themselves. */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "support/scoped_restore.h"

class CaptureEnv : public ::testing::Test {
  protected:
    audio_manager& M = g_audio_manager;
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    lx_audio_device_id real = 0;
    lx_audio_device_id manual = 0;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(audio_init(), 1);
        real = M.device;
        ASSERT_NE(M.postmix.frames, nullptr);
        lx_set_audio_postmix_callback(real, nullptr, nullptr);
        audio_postmix_clear(0.0);
        audio_u_audio_reset();
    }

    /* A manual device at rate and channels that runs the engine's callback and
     * stands in for the engine's device. */
    void use_manual_device(int rate, int channels)
    {
        close_manual();
        manual = lx_open_manual_audio_device(rate, channels);
        ASSERT_NE(manual, 0u);
        ASSERT_EQ(lx_set_audio_postmix_callback(manual, audio_postmix_callback, nullptr), 1);
        M.device = manual;
    }

    void close_manual()
    {
        if (!manual)
            return;
        audio_set_recording_tap(nullptr, nullptr);
        lx_close_audio_device(manual);
        manual = 0;
        M.device = real;
    }

    void TearDown() override
    {
        close_manual();
        audio_postmix_set_manual(0);
        audio_shutdown();
    }
};
