/* Start-up on machines without a usable sound device: a driver that cannot
 * start or a device that cannot open falls back to SDL's silent driver, says
 * so once, and the engine works as usual. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "support/test_time.h"

namespace {

vec2 silent(int, float) { return vec2{0.0f, 0.0f}; }

struct Env {
    const char* name;
    std::string saved;
    bool had;
    Env(const char* n, const char* value) : name(n), had(std::getenv(n) != nullptr)
    {
        if (had)
            saved = std::getenv(n);
        setenv(n, value, 1);
    }
    ~Env() { had ? (void)setenv(name, saved.c_str(), 1) : (void)unsetenv(name); }
};

TEST(AudioInit, FallsBackToTheSilentDriverAndSaysSoOnce)
{
    struct Case {
        const char* driver;
        bool falls_back;
    };
    /* disk starts but cannot open its file; the made-up name does not start. */
    const Case cases[] = {{"no_such_driver", true}, {"disk", true}, {"dummy", false}};
    Env file{"SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw"};
    const float lookahead = g->prefs.mainsound_lookahead;
    g->prefs.mainsound_lookahead = 0.1f;
    for (const Case& c : cases) {
        Env driver{"SDL_AUDIODRIVER", c.driver};
        g->error_count = g->error_next = 0;
        ASSERT_EQ(audio_init(), 1) << c.driver;
        EXPECT_NE(g_audio_manager.device, 0u) << c.driver;
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy") << c.driver;
        EXPECT_EQ(audio_init(), 1) << "a second call keeps the open device";
        ASSERT_EQ(g->error_count, c.falls_back ? 1 : 0) << c.driver;
        if (c.falls_back) {
            const std::string msg = g->error_ring[0];
            EXPECT_EQ(msg.rfind("No audio device (", 0), 0u) << msg;
            EXPECT_NE(msg.find("): sound is off"), std::string::npos) << msg;
            EXPECT_GT(msg.size(), std::string("No audio device (): sound is off").size()) << msg;
        }
        /* The engine itself is whole: buffers, sources and playing. */
        ASSERT_NE(g_audio_manager.u_audio_pixels, nullptr);
        EXPECT_EQ(g_audio_manager.u_audio_pixels[1], 128);
        const int key = audio_attach_sound_shader(silent);
        ASSERT_GT(key, 0) << c.driver;
        audio_play(key);
        audio_update(0.0);
        /* The sound thread makes it. */
        EXPECT_TRUE(audio_sound_thread_running());
        EXPECT_TRUE(wait_until(10.0, [] {
            double t = 0.0;
            return audio_sound_shaders_time(&t) && t > 0.0;
        }));

        audio_shutdown();
        EXPECT_EQ(g_audio_manager.device, 0u);
        EXPECT_EQ(g_audio_manager.count, 0);
        EXPECT_EQ(g_audio_manager.u_audio_pixels, nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << c.driver;
    }
    g->prefs.mainsound_lookahead = lookahead;
}

} // namespace
