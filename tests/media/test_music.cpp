/* Music and audio channels on the real audio engine (manual device): a music file's
 * source follows the channel's open, update, transport and free; the live kinds
 * keep to their flags and times; microphone channels share one recording stream,
 * counted through a wrapped opener, and the last one to go closes it. */
#include <atomic>

#include "media/channel_media_env.h"

/* Every recording stream the program opens passes here (linker --wrap). */
std::atomic<int> recording_opens{0};
extern "C" lx_audio_stream* __real_lx_open_audio_device_stream(lx_audio_device_id devid,
                                                               const lx_audio_spec* spec);
extern "C" lx_audio_stream* __wrap_lx_open_audio_device_stream(lx_audio_device_id devid,
                                                               const lx_audio_spec* spec)
{
    recording_opens++;
    return __real_lx_open_audio_device_stream(devid, spec);
}

namespace {

bool is_zero(const music_texture& m)
{
    static const music_texture zero{};
    return std::memcmp(&m, &zero, sizeof m) == 0;
}

using Music = MediaEnv;

TEST_F(Music, FileChannelDrivesItsOwnSource)
{
    for (int loop : {0, 1}) {
        SCOPED_TRACE(loop);
        music_texture m;
        ASSERT_EQ(music_texture_open(&m, music_file.c_str(), loop), 1);
        ASSERT_GT(m.audio_key, 0);
        audio_source* s = source(m.audio_key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->looping, loop);
        EXPECT_EQ(m.looping, loop);
        EXPECT_EQ(m.playing, 1);
        EXPECT_EQ(s->playing, 1);
        EXPECT_NEAR(m.duration, 0.5, 0.01);
        /* The open ran an engine tick: sound is queued, and shown, before the
         * first frame. */
        EXPECT_FALSE(shows_silence(m));
        EXPECT_GT(lx_get_audio_stream_queued(s->stream), 0);
        music_texture_free(&m);
        EXPECT_TRUE(is_zero(m));
        EXPECT_EQ(source(m.audio_key), nullptr);
        EXPECT_EQ(M.count, 0);
    }
}

TEST_F(Music, FileTimeIsWhatWasHeardAndTransportReachesTheSource)
{
    music_texture m;
    ASSERT_EQ(music_texture_open(&m, music_file.c_str(), 1), 1);
    const int key = m.audio_key;
    std::vector<float> out(4800 * AUDIO_CHANNELS);
    ASSERT_EQ(lx_pull_audio_device(audio_device, out.data(), 4800), 1);
    music_texture_update(&m);
    EXPECT_NEAR(m.time, 0.1, 1e-6) << "0.1 s pulled, the rest still queued";
    EXPECT_NEAR(m.duration, 0.5, 0.01);

    music_texture_pause(&m);
    EXPECT_EQ(m.playing, 0);
    EXPECT_EQ(source(key)->playing, 0);
    EXPECT_EQ(lx_get_audio_stream_queued(source(key)->stream), 0);
    music_texture_play(&m);
    EXPECT_EQ(source(key)->playing, 1);
    EXPECT_EQ(gain_of(key), 1.0f);
    music_texture_set_mute(&m, 1);
    EXPECT_EQ(m.muted, 1);
    EXPECT_EQ(source(key)->muted, 1);
    EXPECT_EQ(gain_of(key), 0.0f);
    music_texture_restart(&m);
    EXPECT_EQ(m.time, 0.0);
    EXPECT_EQ(source(key)->play_time, 0.0);

    /* The source unloaded behind the channel: time and length read 0. */
    audio_unload(key);
    m.time = 3.0;
    music_texture_update(&m);
    EXPECT_EQ(m.time, 0.0);
    EXPECT_EQ(m.duration, 0.0);
    music_texture_free(&m);
    EXPECT_TRUE(is_zero(m));
}

TEST_F(Music, FileThatDoesNotOpenLeavesNoSource)
{
    const std::string not_audio = music_file + ".txt";
    {
        std::ofstream f(not_audio);
        f << "not a sound\n";
    }
    for (const char* path : {"/nonexistent/tone.wav", not_audio.c_str()}) {
        SCOPED_TRACE(path);
        music_texture m;
        m.pixels = nullptr;
        EXPECT_EQ(music_texture_open(&m, path, 1), 0);
        EXPECT_LT(m.audio_key, 0);
        EXPECT_EQ(m.pixels, nullptr);
        EXPECT_FALSE(music_texture_in_use(&m));
        EXPECT_EQ(M.count, 0);
    }
    music_texture m{};
    EXPECT_EQ(music_texture_open(&m, nullptr, 1), 0);
    std::filesystem::remove(not_audio);
}

vec2 quiet(int, float) { return vec2{0.0f, 0.0f}; }

/* The sound-shader and audio-mix views observe sound without a source of their
 * own: transport only moves their flags. */
TEST_F(Music, LiveKindsKeepToTheirFlags)
{
    struct Row {
        const char* name;
        int (*open)(music_texture*);
        uint8_t music_texture::*flag;
    };
    const Row rows[] = {{"mainSound", music_texture_open_mainsound, &music_texture::is_mainsound},
                        {"postmix", music_texture_open_postmix, &music_texture::is_postmix}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        music_texture m;
        ASSERT_EQ(r.open(&m), 1);
        EXPECT_EQ(m.*r.flag, 1);
        EXPECT_EQ(m.is_mainsound + m.is_postmix + m.is_mic, 1);
        EXPECT_EQ(m.audio_key, 0);
        EXPECT_EQ(m.playing, 1);
        EXPECT_EQ(m.looping, 1);
        EXPECT_EQ(m.duration, 0.0);
        EXPECT_EQ(m.time, 0.0) << "no sound shader, nothing played";
        EXPECT_TRUE(shows_silence(m));
        music_texture_pause(&m);
        music_texture_set_mute(&m, 1);
        EXPECT_EQ(m.playing, 0);
        EXPECT_EQ(m.muted, 1);
        music_texture_update(&m);
        EXPECT_TRUE(shows_silence(m));
        m.time = 5.0;
        music_texture_restart(&m);
        EXPECT_EQ(m.time, 0.0) << "nothing played: the mix's time is 0 too";
        EXPECT_EQ(M.count, 0);
        music_texture_free(&m);
        EXPECT_TRUE(is_zero(m));
    }
}

TEST_F(Music, MainSoundChannelTakesAndRewindsTheSoundShadersTime)
{
    const int key = audio_attach_sound_shader(quiet);
    ASSERT_GT(key, 0);
    audio_sound_shaders_seek(2.5);
    music_texture m;
    ASSERT_EQ(music_texture_open_mainsound(&m), 1);
    EXPECT_EQ(m.time, 2.5);
    audio_sound_shaders_seek(4.0);
    music_texture_update(&m);
    EXPECT_EQ(m.time, 4.0);
    music_texture_restart(&m);
    EXPECT_EQ(m.time, 0.0);
    double t = -1;
    ASSERT_EQ(audio_sound_shaders_time(&t), 1);
    EXPECT_EQ(t, 0.0) << "the sound shaders were rewound with the channel";
    music_texture_free(&m);
    EXPECT_NE(source(key), nullptr) << "the view never owned the sound shader";
}

class Microphone : public MediaEnv {
  protected:
    void SetUp() override
    {
        MediaEnv::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        recording_opens = 0;
    }
    void TearDown() override
    {
        MediaEnv::TearDown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_F(Microphone, ChannelsShareOneStreamAndTheLastToGoClosesIt)
{
    music_texture a, b;
    ASSERT_EQ(music_texture_open_mic(&a), 1);
    ASSERT_NE(M.mic_stream, nullptr);
    ASSERT_NE(M.mic_monitor_stream, nullptr);
    EXPECT_EQ(a.is_mic, 1);
    EXPECT_EQ(a.audio_key, 0);
    EXPECT_TRUE(shows_silence(a));
    EXPECT_EQ(lx_get_audio_stream_gain(M.mic_monitor_stream), 0.0f) << "monitor starts off";
    /* The second channel sits in another slot, as a buffer may. */
    ASSERT_EQ(music_texture_open_mic(&b), 1);
    EXPECT_EQ(recording_opens.load(), 1);
    /* Their time is the microphone's: what it delivered. */
    M.mic_samples = 24000;
    music_texture_update(&a);
    EXPECT_EQ(a.time, 0.5);
    b.time = 9.0;
    music_texture_restart(&b);
    EXPECT_EQ(b.time, 0.5);

    music_texture_free(&a);
    EXPECT_NE(M.mic_stream, nullptr) << "b still uses it";
    music_texture_free(&b);
    EXPECT_EQ(M.mic_stream, nullptr);
    EXPECT_EQ(M.mic_monitor_stream, nullptr);
    EXPECT_EQ(M.mic_monitor_on, 0);

    /* Opened again from nothing. */
    ASSERT_EQ(music_texture_open_mic(&a), 1);
    EXPECT_EQ(recording_opens.load(), 2);
    music_texture_free(&a);
    EXPECT_EQ(M.mic_stream, nullptr);
}

TEST_F(Microphone, FailedOpenLeavesItClosedAndUncounted)
{
    M.device = 0; /* no playback device for the monitor */
    music_texture m;
    EXPECT_EQ(music_texture_open_mic(&m), 0);
    EXPECT_TRUE(is_zero(m));
    EXPECT_EQ(M.mic_stream, nullptr);
    M.device = audio_device;

    /* One channel later is the only user: its free closes the microphone. */
    ASSERT_EQ(music_texture_open_mic(&m), 1);
    music_texture_free(&m);
    EXPECT_EQ(M.mic_stream, nullptr);
}

} // namespace
