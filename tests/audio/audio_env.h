/* The audio engine on a manual device (no SDL device behind it, pulled by the
 * test), with the speed settings it reads restored after each test, and helpers
 * that make media-like sources the way the file and video code does. */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "support/scoped_restore.h"

class AudioEnv : public ::testing::Test {
  protected:
    audio_manager& M = g_audio_manager;
    ScopedValue<float> speed{g->time_speed, 1.0f};
    ScopedValue<int32_t> follows{g->prefs.audio_follows_speed, 0};
    ScopedValue<float> lookahead{g->prefs.mainsound_lookahead, 0.1f};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    lx_audio_device_id dev = 0;

    void SetUp() override
    {
        dev = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
        ASSERT_NE(dev, 0u);
        M.device = dev;
    }

    void TearDown() override
    {
        while (M.count > 0)
            audio_unload(M.sources[0].key);
        audio_set_master_mute(0);
        lx_close_audio_device(dev);
        M.device = 0;
        M.clock = 0;
    }
};

/* A source as a video's sound is made: a bound stream and a ring, decoded
 * elsewhere and fed through audio_feed_pcm. */
inline int make_media_source()
{
    audio_source* s = audio_source_begin();
    if (!s)
        return AUDIO_NO_KEY;
    const lx_audio_spec spec = {AUDIO_F32SYS, AUDIO_CHANNELS, AUDIO_RATE};
    s->volume = 1.0f;
    s->rate = AUDIO_RATE;
    s->channels = AUDIO_CHANNELS;
    s->stream = lx_create_audio_stream(&spec, &spec);
    if (!stereo_ring_alloc(&s->ring, AUDIO_RING_FRAMES) || !s->stream ||
        !lx_bind_audio_stream(g_audio_manager.device, s->stream)) {
        audio_source_release(s);
        return AUDIO_NO_KEY;
    }
    return audio_source_commit(s);
}

inline lx_audio_stream* stream_of(int key)
{
    audio_source* s = audio_find_source(key);
    return s ? s->stream : nullptr;
}

inline std::vector<int> live_keys()
{
    std::vector<int> keys;
    for (int i = 0; i < g_audio_manager.count; i++)
        keys.push_back(g_audio_manager.sources[i].key);
    return keys;
}

/* A silent mainSound for sources whose sound does not matter. */
inline vec2 silent_sound(int, float) { return vec2{0.0f, 0.0f}; }
