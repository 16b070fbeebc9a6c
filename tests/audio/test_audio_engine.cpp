/* The engine's tables on a manual device: keys through creation, failure and
 * removal, the gain and speed rules, what pause and the play time do with the
 * queued sound, and decoder threads feeding while the table changes under them. */
#include <atomic>
#include <cmath>
#include <thread>

#include "audio_env.h"

namespace {

using Engine = AudioEnv;

TEST_F(Engine, KeysAreHandedOutOnceAndSurviveRemoval)
{
    const int first = audio_next_key;
    std::vector<int> keys;
    for (int i = 0; i < AUDIO_SOURCE_COUNT; i++)
        keys.push_back(audio_attach_sound_shader(silent_sound));
    for (int i = 0; i < AUDIO_SOURCE_COUNT; i++)
        EXPECT_EQ(keys[i], first + i);

    /* A 17th is refused without touching the table or the next key. */
    EXPECT_EQ(audio_attach_sound_shader(silent_sound), AUDIO_NO_KEY);
    EXPECT_EQ(make_media_source(), AUDIO_NO_KEY);
    EXPECT_EQ(M.count, AUDIO_SOURCE_COUNT);
    EXPECT_EQ(audio_next_key, first + AUDIO_SOURCE_COUNT);

    /* Removing one from the middle moves the later ones down; every other key
     * still finds its own source, and the removed one nothing. */
    audio_set_volume(keys[2], 0.25f);
    audio_unload(keys[1]);
    EXPECT_EQ(M.count, AUDIO_SOURCE_COUNT - 1);
    EXPECT_EQ(audio_find_source(keys[1]), nullptr);
    EXPECT_EQ(M.sources[1].key, keys[2]);
    EXPECT_EQ(M.sources[1].volume, 0.25f);
    for (size_t i = 0; i < keys.size(); i++) {
        if (i != 1) {
            EXPECT_NE(audio_find_source(keys[i]), nullptr) << i;
        }
    }
    audio_unload(keys[1]); /* already gone: nothing happens */
    EXPECT_EQ(M.count, AUDIO_SOURCE_COUNT - 1);

    /* The freed place takes a new key, never an old one. */
    EXPECT_EQ(audio_attach_sound_shader(silent_sound), first + AUDIO_SOURCE_COUNT);
}

TEST_F(Engine, AFailedCreationSpendsItsKeyAndLeavesTheTable)
{
    const int a = audio_attach_sound_shader(silent_sound);
    M.device = 0; /* binding the stream fails */
    const int next = audio_next_key;
    EXPECT_EQ(audio_attach_sound_shader(silent_sound), AUDIO_NO_KEY);
    EXPECT_EQ(audio_attach_sound_shader(nullptr), AUDIO_NO_KEY);
    M.device = dev;
    EXPECT_EQ(audio_next_key, next + 1) << "only a creation that found room spends a key";
    EXPECT_EQ(live_keys(), std::vector<int>{a});
    EXPECT_EQ(audio_attach_sound_shader(silent_sound), next + 1);
}

TEST_F(Engine, GainFollowsPlayingMutedAndMasterMute)
{
    const int key = make_media_source();
    ASSERT_GT(key, 0);
    audio_set_volume(key, 0.5f);
    struct Case {
        bool playing, muted, master;
        float gain;
    };
    const Case cases[] = {{false, false, false, 0.0f}, {true, false, false, 0.5f},
                          {true, true, false, 0.0f},   {true, false, true, 0.0f},
                          {true, true, true, 0.0f},    {false, false, true, 0.0f}};
    for (const Case& c : cases) {
        c.playing ? audio_play(key) : audio_pause(key);
        audio_mute(key, c.muted);
        audio_set_master_mute(c.master);
        EXPECT_EQ(lx_get_audio_stream_gain(stream_of(key)), c.gain)
            << c.playing << c.muted << c.master;
    }
    /* Releasing the master mute restores a playing source's volume only. */
    const int idle = make_media_source();
    audio_play(key);
    audio_mute(key, 0);
    audio_set_master_mute(1);
    audio_set_master_mute(0);
    EXPECT_EQ(lx_get_audio_stream_gain(stream_of(key)), 0.5f);
    EXPECT_EQ(lx_get_audio_stream_gain(stream_of(idle)), 0.0f);

    /* Only the low byte counts: 256 is 0. */
    audio_mute(key, 256);
    EXPECT_EQ(lx_get_audio_stream_gain(stream_of(key)), 0.5f);

    const std::pair<float, float> volumes[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.75f, 0.75f}, {NAN, 0.0f}};
    for (auto [in, stored] : volumes) {
        audio_set_volume(key, in);
        EXPECT_EQ(audio_find_source(key)->volume, stored) << in;
        EXPECT_EQ(lx_get_audio_stream_gain(stream_of(key)), stored) << in;
    }
}

TEST_F(Engine, SpeedRatioPlaysMediaAtTheSpeedAndSoundShadersAtOne)
{
    const int media = make_media_source();
    const int shader = audio_attach_sound_shader(silent_sound);
    ASSERT_GT(media, 0);
    ASSERT_GT(shader, 0);
    for (float ts : {0.005f, 0.01f, 0.5f, 2.0f, 250.0f}) {
        for (int on : {0, 1}) {
            g->time_speed = ts;
            g->prefs.audio_follows_speed = on;
            audio_apply_speed(0);
            const float want = (on && ts > 0.01f) ? std::min(ts, 100.0f) : 1.0f;
            EXPECT_EQ(audio_speed_ratio(), want) << ts << " " << on;
            EXPECT_EQ(lx_get_audio_stream_frequency_ratio(stream_of(media)), want)
                << ts << " " << on;
            EXPECT_EQ(lx_get_audio_stream_frequency_ratio(stream_of(shader)), 1.0f)
                << ts << " " << on;
        }
    }
    /* A new source brings every stream in line, itself included. */
    g->time_speed = 2.0f;
    g->prefs.audio_follows_speed = 1;
    const int later = make_media_source();
    EXPECT_EQ(lx_get_audio_stream_frequency_ratio(stream_of(later)), 2.0f);
}

TEST_F(Engine, PlayTimeIsWhatWasHandedOutLessWhatIsStillQueued)
{
    const int key = make_media_source();
    audio_play(key);
    std::vector<float> frames(2 * 4800, 0.1f);
    ASSERT_EQ(audio_feed_pcm(key, frames.data(), 4800), 1);
    /* Nothing heard yet: 0.1 s handed out, 0.1 s queued. */
    EXPECT_EQ(audio_get_play_time(key), 0.0);
    std::vector<float> out(2 * 1200);
    ASSERT_TRUE(lx_pull_audio_device(dev, out.data(), 1200));
    EXPECT_NEAR(audio_get_play_time(key), 0.025, 1e-9);

    /* Pausing drops the queued sound; playing again continues from there. */
    audio_pause(key);
    EXPECT_EQ(lx_get_audio_stream_queued(stream_of(key)), 0);
    EXPECT_NEAR(audio_get_play_time(key), 0.1, 1e-9);
    audio_play(key);
    EXPECT_NEAR(audio_get_play_time(key), 0.1, 1e-9);

    /* Never below 0, even when the stream holds more than play_time says. */
    audio_find_source(key)->play_time = 0.01;
    ASSERT_EQ(audio_feed_pcm(key, frames.data(), 4800), 1);
    audio_find_source(key)->play_time = 0.01;
    EXPECT_EQ(audio_get_play_time(key), 0.0);

    EXPECT_EQ(audio_get_play_time(9999), 0.0);
    EXPECT_EQ(audio_get_duration(9999), 0.0);
}

/* Videos' decoder threads feed their sources while the main thread removes and
 * makes sources in front of and between them and reads their play times. Each
 * thread feeds its own value; a feed landing in a moved or freed entry shows
 * up as a foreign value in a ring, a play time that does not match the ring,
 * or a crash (and as a race under ThreadSanitizer). */
TEST_F(Engine, DecoderThreadsFeedWhileTheTableChanges)
{
    constexpr int kThreads = 3;
    constexpr int kRounds = 2000;
    constexpr int kFrames = 16;
    std::atomic<int> keys[kThreads];
    int owner_key[kThreads];
    for (int t = 0; t < kThreads; t++) {
        audio_attach_sound_shader(silent_sound); /* something in front to remove */
        owner_key[t] = make_media_source();
        keys[t].store(owner_key[t]);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> feeders;
    for (int t = 0; t < kThreads; t++) {
        feeders.emplace_back([&, t] {
            std::vector<float> frames(2 * kFrames, float(t + 1));
            while (!stop.load())
                audio_feed_pcm(keys[t].load(), frames.data(), kFrames);
        });
    }
    for (int round = 0; round < kRounds; round++) {
        const int t = round % kThreads;
        /* Remove whatever is first, then give thread t a fresh source at the end. */
        const int front = M.sources[0].key;
        audio_unload(front);
        for (int u = 0; u < kThreads; u++)
            if (keys[u].load() == front)
                keys[u].store(make_media_source());
        if (M.count < AUDIO_SOURCE_COUNT - 1)
            audio_attach_sound_shader(silent_sound);
        audio_unload(keys[t].load());
        keys[t].store(make_media_source());
        for (int u = 0; u < kThreads; u++)
            EXPECT_GE(audio_get_play_time(keys[u].load()), 0.0);
    }
    stop.store(true);
    for (std::thread& f : feeders)
        f.join();

    for (int t = 0; t < kThreads; t++) {
        const audio_source* s = audio_find_source(keys[t].load());
        ASSERT_NE(s, nullptr);
        const stereo_ring& r = s->ring;
        for (int i = 0; i < r.fill * 2; i++)
            ASSERT_EQ(r.frames[i], float(t + 1)) << "thread " << t << " sample " << i;
        if (r.fill < r.capacity) {
            EXPECT_NEAR(s->play_time * AUDIO_RATE, r.fill, 1e-6) << t;
        }
    }
}

} // namespace
