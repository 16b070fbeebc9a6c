/* video_fixture.h - what the video-channel tests share: the audio engine on a
 * manual device (a video's sound needs one; nothing pulls it behind the test's
 * back), the bar-coded clips that make_video_media.sh makes, and the main
 * loop's side of a video driven with a virtual time step. */
#ifndef LX_TESTS_MEDIA_VIDEO_FIXTURE_H
#define LX_TESTS_MEDIA_VIDEO_FIXTURE_H

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "media/media.h"
#include "support/scoped_restore.h"

class VideoTest : public ::testing::Test {
  protected:
    ScopedValue<float> speed{g->time_speed, 1.0f};
    ScopedValue<int32_t> follows{g->prefs.audio_follows_speed, 0};
    lx_audio_device_id device = 0;
    video_texture v{};

    void SetUp() override
    {
        device = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
        ASSERT_NE(device, 0u);
        g_audio_manager.device = device;
    }
    void TearDown() override
    {
        video_texture_free(&v);
        while (g_audio_manager.count > 0)
            audio_unload(g_audio_manager.sources[0].key);
        lx_close_audio_device(device);
        g_audio_manager.device = 0;
    }

    static std::string clip(const char* name)
    {
        const std::string p = std::string(LX_TEST_VIDEO_MEDIA) + "/" + name;
        if (!std::filesystem::exists(p))
            ADD_FAILURE() << p << " is missing: the video_media fixture makes it";
        return p;
    }

    /* Fields the decoder thread also writes are read under the video's mutex. */
    double shown() const
    {
        SDL_LockMutex(v.mutex);
        const double t = v.shown_time;
        SDL_UnlockMutex(v.mutex);
        return t;
    }

    /* The frame index of the bars in upload (-1: not a clean bar picture);
     * flipped reads a copy made with vflip, whose bars are at the bottom. */
    int upload_index(bool flipped) const { return bar_index(v.upload, v.width, v.height, flipped); }

    static int bar_index(const uint8_t* px, int w, int h, bool flipped)
    {
        const int bars_y = flipped ? h - 1 - h / 4 : h / 4;
        const int black_y = h - 1 - bars_y;
        int index = 0;
        for (int b = 0; b < 8; b++) {
            const int x = (2 * b + 1) * w / 16;
            const uint8_t bar = px[((size_t)bars_y * w + x) * 4];
            const uint8_t below = px[((size_t)black_y * w + x) * 4];
            if ((bar > 64 && bar < 192) || below > 64)
                return -1;
            index |= (bar >= 192) << b;
        }
        return index;
    }

    /* One main-loop step after giving the decoder up to wait_ms to get a
     * frame ready: the copied index, or -2 when nothing was copied. */
    int step(double dt, int flip = 0, int wait_ms = 50)
    {
        video_texture_wait_frame(&v, wait_ms);
        if (!video_texture_update_main(&v, dt, 0, flip))
            return -2;
        return upload_index(flip != 0);
    }

    /* The frame a shown time t stands for. */
    double frame_at(double t) const { return std::floor(t * v.fps + 1e-6); }
};

#endif
