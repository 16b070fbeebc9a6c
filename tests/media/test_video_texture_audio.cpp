/* The sound of a video channel with the real audio engine on a manual device:
 * the source it makes (or not), rewinds at restarts and wraps, the transport,
 * long decoded frames, the speed ratio, and the source going with the video. */
#include "video_fixture.h"

namespace {

double play_time_of(int key)
{
    audio_table_guard table;
    const audio_source* s = audio_find_source(key);
    return s ? s->play_time : -1.0;
}

/* Steps at the frame rate until the shown time wraps (at most n steps). */
void step_past_wrap(video_texture& v, int n)
{
    double before = 0.0;
    for (int s = 0; s < n; s++) {
        video_texture_wait_frame(&v, 50);
        video_texture_update_main(&v, 1.0 / v.fps, 0, 0);
        SDL_LockMutex(v.mutex);
        const double now = v.shown_time;
        SDL_UnlockMutex(v.mutex);
        if (now < before)
            return;
        before = now;
    }
    ADD_FAILURE() << "no wrap within " << n << " steps";
}

/* A video with sound gets a paused source that shares its decoder; the
 * decoder thread fills it as the picture advances and rewinds it with every
 * restart and wrap; pause and mute reach it; free unloads it. A video without
 * sound never touches the engine. */
TEST_F(VideoTest, SoundSourceFollowsTheChannel)
{
    const int next_key = audio_next_key, sources = g_audio_manager.count;
    ASSERT_TRUE(video_texture_open(&v, clip("bars.mkv").c_str(), 1));
    EXPECT_EQ(v.audio_key, -1);
    EXPECT_EQ(v.audio_stream, -1);
    EXPECT_EQ(audio_next_key, next_key);
    EXPECT_EQ(g_audio_manager.count, sources);
    video_texture_pause(&v);
    video_texture_set_mute(&v, 1);
    video_texture_free(&v);

    ASSERT_TRUE(video_texture_open(&v, clip("bars_tone.mkv").c_str(), 1));
    const int key = v.audio_key;
    ASSERT_GT(key, 0);
    {
        audio_table_guard table;
        const audio_source* s = audio_find_source(key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->decoder, v.audio_dec);
        EXPECT_EQ(s->resampler, v.resampler);
        EXPECT_EQ(s->playing, 0);
    }
    audio_play(key);
    const double p = 1.0 / v.fps;
    for (int s = 0; s < 12; s++) {
        video_texture_wait_frame(&v, 50);
        video_texture_update_main(&v, s == 0 ? 0.0 : p, 0, 0);
    }
    /* A restart: the sound starts over with the picture. The sound runs
     * ahead of the picture by what the video decoder holds. */
    const double before_restart = play_time_of(key);
    EXPECT_GT(before_restart, 0.4);
    video_texture_restart(&v);
    ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
    EXPECT_LT(play_time_of(key), before_restart - 0.3);

    /* The end of the file: all of the sound was fed once, then the wrap
     * rewinds it. */
    for (int s = 0; s < 23; s++) {
        video_texture_wait_frame(&v, 50);
        video_texture_update_main(&v, p, 0, 0);
    }
    EXPECT_GT(play_time_of(key), 0.95);
    EXPECT_LT(play_time_of(key), 1.05);
    step_past_wrap(v, 5);
    ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
    EXPECT_LT(play_time_of(key), 0.7);

    video_texture_set_mute(&v, 1);
    video_texture_pause(&v);
    EXPECT_EQ(v.playing, 0);
    EXPECT_EQ(v.muted, 1);
    {
        audio_table_guard table;
        const audio_source* s = audio_find_source(key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->playing, 0);
        EXPECT_EQ(s->muted, 1);
        EXPECT_EQ(lx_get_audio_stream_gain(s->stream), 0.0f);
        EXPECT_EQ(lx_get_audio_stream_queued(s->stream), 0);
    }

    video_texture_free(&v);
    EXPECT_EQ(audio_find_source(key), nullptr);
    EXPECT_EQ(g_audio_manager.count, sources);
}

/* Packets of half a second at 8000 Hz come out of the resampler three times
 * longer than its buffer: all of it reaches the source. */
TEST_F(VideoTest, LongAudioFramesAreFedWhole)
{
    ASSERT_TRUE(video_texture_open(&v, clip("long_audio_frames.mkv").c_str(), 0));
    ASSERT_GT(v.audio_key, 0);
    const double p = 1.0 / v.fps;
    for (int s = 0; s < 30 && v.playing; s++) {
        video_texture_wait_frame(&v, 50);
        video_texture_update_main(&v, s == 0 ? 0.0 : p, 0, 0);
    }
    EXPECT_NEAR(play_time_of(v.audio_key), 1.0, 0.02);
}

/* The frequency ratio of a video's stream: the time speed when the preference
 * says so, within 0.01 (exclusive, below it counts as 1) and 100; a sound
 * shader keeps 1. */
TEST_F(VideoTest, SpeedRatioFollowsTheTimeSpeed)
{
    ASSERT_TRUE(video_texture_open(&v, clip("bars_tone.mkv").c_str(), 1));
    ASSERT_GT(v.audio_key, 0);
    const int shader = audio_attach_sound_shader([](int, float) { return vec2{0.0f, 0.0f}; });
    ASSERT_GT(shader, 0);
    const struct {
        int follows;
        float speed, ratio;
    } rows[] = {{0, 2.0f, 1.0f},     {1, 2.0f, 2.0f},    {1, 0.5f, 0.5f}, {1, 0.02f, 0.02f},
                {1, 0.01f, 1.0f},    {1, 0.005f, 1.0f},  {1, 0.0f, 1.0f}, {1, -3.0f, 1.0f},
                {1, 100.0f, 100.0f}, {1, 150.0f, 100.0f}};
    for (const auto& r : rows) {
        g->prefs.audio_follows_speed = r.follows;
        g->time_speed = r.speed;
        video_texture_set_speed();
        audio_table_guard table;
        EXPECT_FLOAT_EQ(lx_get_audio_stream_frequency_ratio(audio_find_source(v.audio_key)->stream),
                        r.ratio)
            << r.follows << " " << r.speed;
        EXPECT_FLOAT_EQ(lx_get_audio_stream_frequency_ratio(audio_find_source(shader)->stream),
                        1.0f);
    }
}

} // namespace
