/* Sound shaders with a recording mainSound: which sample index and time each
 * frame is made for, live and offline, through speed changes, seeks and
 * rewinds; the look-ahead the update keeps; bad values; and the source a
 * loaded library gets and loses. */
#include <dlfcn.h>

#include <cmath>
#include <limits>

#include "audio_env.h"
#include "config/config.h"
#include "shaders/kernel_env.h"

namespace {

struct Call {
    int sample;
    float time;
    bool operator==(const Call& o) const { return sample == o.sample && time == o.time; }
};
std::vector<Call> calls;

/* Small enough that the device's clamp to -1..1 leaves it alone. */
float level(int sample) { return float(sample) * 1e-6f; }

vec2 recording_sound(int sample, float time)
{
    calls.push_back({sample, time});
    return vec2{level(sample), -level(sample)};
}

vec2 bad_sound(int sample, float)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {NAN, inf, -inf};
    return vec2{bad[sample % 3], 0.25f};
}

class SoundShaders : public AudioEnv {
  protected:
    int key = 0;
    audio_source* src() { return audio_find_source(key); }

    void SetUp() override
    {
        AudioEnv::SetUp();
        calls.clear();
        key = audio_attach_sound_shader(recording_sound);
        ASSERT_GT(key, 0);
    }

    /* Makes count frames live, in passes as the update does, dropping what the
     * stream holds so that nothing piles up. */
    void generate(int count)
    {
        for (int made = 0; made < count;) {
            const int n =
                audio_sound_shader_generate(src(), std::min(AUDIO_PASS_FRAMES, count - made));
            ASSERT_GT(n, 0);
            made += n;
            lx_clear_audio_stream(src()->stream);
        }
    }

    void mix(int count)
    {
        std::vector<float> buf(2 * size_t(count));
        ASSERT_EQ(audio_sound_shader_mix_pcm(key, buf.data(), count), count);
    }
};

/* A million frames at speed 1 call every index exactly once, in order: summing
 * 1/48000 into the time and truncating 48000 t repeats and skips indices
 * within the first few dozen frames. From a time between two samples too. */
TEST_F(SoundShaders, EverySampleIndexOnceLiveAndOffline)
{
    constexpr int kFrames = 1000000;
    for (double start : {0.0, 1.0 / 3.0}) {
        for (bool offline : {false, true}) {
            calls.clear();
            audio_sound_shaders_seek(start);
            offline ? mix(kFrames) : generate(kFrames);
            ASSERT_EQ(calls.size(), size_t(kFrames));
            const int first = calls[0].sample;
            EXPECT_EQ(first, int(start * AUDIO_RATE));
            for (int i = 0; i < kFrames; i++)
                ASSERT_EQ(calls[i].sample, first + i) << (offline ? "offline " : "live ") << start;
            EXPECT_NEAR(src()->shader_time, start + double(kFrames) / AUDIO_RATE, 1e-12);
            EXPECT_EQ(src()->play_time, src()->shader_time);
            if (start == 0.0) {
                EXPECT_EQ(calls.back().time, float(double(kFrames - 1) / AUDIO_RATE));
                EXPECT_EQ(src()->shader_time, double(kFrames) / AUDIO_RATE);
            }
        }
    }
}

TEST_F(SoundShaders, SpeedScalesTheLiveTimeOnlyWhenSoundFollowsIt)
{
    struct Case {
        float speed;
        int follows;
        std::vector<int> samples;
    };
    const Case cases[] = {{2.0f, 1, {0, 2, 4, 6}},
                          {2.0f, 0, {0, 1, 2, 3}},
                          {0.5f, 1, {0, 0, 1, 1}},
                          {0.005f, 1, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        g->time_speed = c.speed;
        g->prefs.audio_follows_speed = c.follows;
        audio_sound_shaders_seek(0.0);
        calls.clear();
        generate(4);
        std::vector<int> got;
        for (const Call& k : calls)
            got.push_back(k.sample);
        EXPECT_EQ(got, c.samples) << c.speed << " " << c.follows;
        /* Offline is always one sample a frame. */
        calls.clear();
        mix(2);
        EXPECT_EQ(calls[1].sample - calls[0].sample, 1);
    }

    /* A speed change mid-stream continues from the time reached. */
    g->prefs.audio_follows_speed = 1;
    g->time_speed = 1.0f;
    audio_sound_shaders_seek(0.0);
    generate(3);
    g->time_speed = 4.0f;
    calls.clear();
    generate(2);
    EXPECT_EQ(calls[0], (Call{3, float(3.0 / AUDIO_RATE)}));
    EXPECT_EQ(calls[1].sample, 7);

    /* The sound time queued ahead counts at the speed in the play time. */
    audio_sound_shaders_seek(1.0);
    ASSERT_EQ(audio_sound_shader_generate(src(), 480), 480);
    EXPECT_NEAR(audio_get_play_time(key), 1.0, 1e-9);
}

TEST_F(SoundShaders, SeekAndRestartMoveEverySoundShader)
{
    const int other = audio_attach_sound_shader(recording_sound);
    audio_play(key);
    audio_sound_shaders_seek(5.0);
    /* A playing source is refilled at once; the paused one waits. */
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], (Call{240000, 5.0f}));
    EXPECT_EQ(calls.size(), size_t(AUDIO_PASS_FRAMES));
    EXPECT_EQ(audio_find_source(other)->shader_time, 5.0);
    EXPECT_EQ(audio_find_source(other)->play_time, 5.0);

    audio_pause(key);
    for (double t : {-3.0, double(NAN)}) {
        audio_sound_shaders_seek(t);
        EXPECT_EQ(src()->shader_time, 0.0) << t;
        EXPECT_EQ(audio_find_source(other)->shader_time, 0.0) << t;
    }

    /* A time too far for any index is held back instead of overflowing. */
    audio_sound_shaders_seek(1e300);
    generate(1);
    EXPECT_EQ(calls.back().time, 1e9f);

    /* A rewind drops the old sound from the stream and the analysis ring. */
    ASSERT_EQ(audio_sound_shader_generate(src(), 300), 300);
    calls.clear();
    audio_sound_shaders_restart_all();
    EXPECT_TRUE(calls.empty()) << "a paused source is not refilled";
    EXPECT_EQ(lx_get_audio_stream_queued(src()->stream), 0);
    EXPECT_EQ(src()->ring.fill, 0);
    EXPECT_EQ(src()->play_time, 0.0);
    generate(1);
    EXPECT_EQ(calls[0], (Call{0, 0.0f}));

    /* One source's rewind, as the restart of its channel does. */
    generate(10);
    audio_restart(key);
    calls.clear();
    generate(1);
    EXPECT_EQ(calls[0], (Call{0, 0.0f}));

    double t = -1.0;
    EXPECT_EQ(audio_sound_shaders_time(&t), 1);
    EXPECT_EQ(t, 1.0 / AUDIO_RATE);
    EXPECT_EQ(audio_sound_shaders_time(nullptr), 1);
}

TEST_F(SoundShaders, TimeQueryWithoutSoundShadersLeavesOutAlone)
{
    audio_unload(key);
    double out = 42.0;
    EXPECT_EQ(audio_sound_shaders_time(&out), 0);
    EXPECT_EQ(out, 42.0);
}

TEST_F(SoundShaders, SpeedChangeReseeksToTheLoopsClockNotTheFrameTime)
{
    ScopedValue<float> frame_time{iTime, 99.0f};
    g->prefs.audio_follows_speed = 1;
    audio_update(7.5);
    audio_apply_speed(1);
    EXPECT_EQ(src()->shader_time, 7.5);
    /* Without following, the sound keeps its own time. */
    g->prefs.audio_follows_speed = 0;
    audio_update(9.0);
    audio_apply_speed(1);
    EXPECT_EQ(src()->shader_time, 7.5);
}

TEST_F(SoundShaders, UpdateKeepsTheLookAheadQueued)
{
    const int idle = audio_attach_sound_shader(recording_sound);
    audio_play(key);
    std::vector<float> out(2 * 1000);
    for (int frame = 0; frame < 20; frame++) {
        audio_update(frame / 60.0);
        EXPECT_GE(lx_get_audio_stream_queued(src()->stream), 38400) << frame;
        ASSERT_TRUE(lx_pull_audio_device(dev, out.data(), 800));
    }
    EXPECT_EQ(audio_find_source(idle)->shader_time, 0.0) << "a paused source is not refilled";
    EXPECT_EQ(lx_get_audio_stream_queued(audio_find_source(idle)->stream), 0);
    /* What was played is the shader's sound, in order. */
    EXPECT_EQ(out[0], level(19 * 800));
    EXPECT_EQ(out[1], -level(19 * 800));
}

TEST_F(SoundShaders, OfflineMixesAddConsecutiveSpans)
{
    std::vector<float> buf(2 * 100, 1.0f);
    ASSERT_EQ(audio_sound_shader_mix_pcm(key, buf.data(), 100), 100);
    ASSERT_EQ(audio_sound_shader_mix_pcm(key, buf.data(), 100), 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(buf[2 * i], 1.0f + level(i) + level(100 + i)) << i;
        ASSERT_EQ(buf[2 * i + 1], 1.0f - level(i) - level(100 + i)) << i;
    }
    EXPECT_EQ(src()->ring.fill, 200);
    EXPECT_EQ(lx_get_audio_stream_queued(src()->stream), 0)
        << "offline frames stay out of the stream";

    /* Refusals: unknown key, a media source, nothing to do. */
    const int media = make_media_source();
    EXPECT_EQ(audio_sound_shader_mix_pcm(9999, buf.data(), 10), 0);
    EXPECT_EQ(audio_sound_shader_mix_pcm(media, buf.data(), 10), 0);
    EXPECT_EQ(audio_sound_shader_mix_pcm(key, buf.data(), 0), 0);
    EXPECT_EQ(audio_sound_shader_mix_pcm(key, nullptr, 10), 0);
}

/* NaN and infinities from mainSound become 0 in the stream, the ring and the
 * offline mix; the other channel keeps its value. */
TEST_F(SoundShaders, NonFiniteSamplesBecomeSilence)
{
    audio_unload(key);
    key = audio_attach_sound_shader(bad_sound);
    audio_play(key); /* gain 1: what the stream gives is what was put */
    ASSERT_EQ(audio_sound_shader_generate(src(), 6), 6);
    std::vector<float> got(12, 9.0f);
    lx_unbind_audio_stream(src()->stream); /* read it here instead of the device */
    ASSERT_EQ(lx_get_audio_stream_data(src()->stream, got.data(), 12 * sizeof(float)),
              int(12 * sizeof(float)));
    std::vector<float> mixed(12, 0.0f);
    ASSERT_EQ(audio_sound_shader_mix_pcm(key, mixed.data(), 6), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(got[2 * i], 0.0f) << i;
        EXPECT_EQ(got[2 * i + 1], 0.25f) << i;
        EXPECT_EQ(mixed[2 * i], 0.0f) << i;
        EXPECT_EQ(mixed[2 * i + 1], 0.25f) << i;
    }
    for (int i = 0; i < src()->ring.fill; i++)
        EXPECT_EQ(src()->ring.frames[2 * i], 0.0f) << i;
}

/* The engine beside the runtime: libraries loaded into slots, preferences reset. */
class SoundLibrary : public RuntimeEnv {
  protected:
    lx_audio_device_id dev = 0;
    void SetUp() override
    {
        RuntimeEnv::SetUp();
        dev = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
        g_audio_manager.device = dev;
    }
    void TearDown() override
    {
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            if (g->lib_handles[k])
                unload_shader_dll(&shader_slots[k], &g->lib_handles[k]);
        while (g_audio_manager.count > 0)
            audio_unload(g_audio_manager.sources[0].key);
        lx_close_audio_device(dev);
        g_audio_manager.device = 0;
        RuntimeEnv::TearDown();
    }
    int load(const char* lib, int slot)
    {
        snprintf(g->lib_paths[slot], sizeof g->lib_paths[slot], "%s", lib);
        g->src_paths[slot][0] = '\0';
        return load_shader(g->lib_paths[slot], slot, &g->lib_handles[slot], &shader_slots[slot]);
    }
};

/* A library's mainSound gets a source when it is loaded; unloading the library
 * takes the source away. A library without mainSound gets none. */
TEST_F(SoundLibrary, LoadingMakesTheSourceAndUnloadingFreesIt)
{
    ASSERT_EQ(load(AU_SOUND_LIB, PASS_MAIN), 1);
    shader_slot& s = shader_slots[PASS_MAIN];
    ASSERT_GT(s.sound_key, 0);
    ASSERT_EQ(g_audio_manager.count, 1);
    audio_source* src = audio_find_source(s.sound_key);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->kind, AUDIO_KIND_SOUND_SHADER);
    EXPECT_STREQ(src->name, "<mainSound>");
    EXPECT_EQ(src->main_sound,
              reinterpret_cast<mainsound_fn>(dlsym(g->lib_handles[PASS_MAIN], "mainSound")));
    audio_sound_shaders_seek(2.0);
    ASSERT_EQ(audio_sound_shader_generate(src, 1), 1);
    EXPECT_EQ(src->ring.frames[0], 96000.0f); /* the library's mainSound gives (sample, time) */
    EXPECT_EQ(src->ring.frames[1], 2.0f);

    unload_shader_dll(&s, &g->lib_handles[PASS_MAIN]);
    EXPECT_EQ(g_audio_manager.count, 0);
    EXPECT_LE(s.sound_key, 0);

    ASSERT_EQ(load(AU_SILENT_LIB, PASS_A), 1);
    EXPECT_LE(shader_slots[PASS_A].sound_key, 0);
    EXPECT_EQ(g_audio_manager.count, 0);
}

TEST_F(SoundLibrary, ResettingBehaviourPrefsPutsRatiosBackToOne)
{
    ScopedValue<app_prefs> prefs{g->prefs};
    ScopedValue<float> speed{g->time_speed, 2.0f};
    g->prefs.audio_follows_speed = 1;
    const int media = make_media_source();
    ASSERT_GT(media, 0);
    EXPECT_EQ(lx_get_audio_stream_frequency_ratio(stream_of(media)), 2.0f);
    reset_behavior_prefs();
    EXPECT_EQ(lx_get_audio_stream_frequency_ratio(stream_of(media)), 1.0f);
}

} // namespace
