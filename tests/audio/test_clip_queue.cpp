/* Clip queues on a manual device: takes, the bounded wait for the decoder and a
 * disable that ends it, the volume rule; and the per-frame sound of an export,
 * driven through clip_export_next_frame with no frame thread behind it (the
 * requests are refused, the sound step runs as in an export). */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/clip_export.h"
#include "audio_env.h"
#include "platform/lx_time.h"
#include "shaders/runtime.h"

namespace {

/* Frames (i + first, -(i + first)), so every frame says where it came from. */
std::vector<float> numbered(int frames, int first)
{
    std::vector<float> v((size_t)frames * 2);
    for (int i = 0; i < frames; i++) {
        v[(size_t)i * 2] = (float)(i + first);
        v[(size_t)i * 2 + 1] = -(float)(i + first);
    }
    return v;
}

int queued(int key)
{
    audio_source* s = audio_find_source(key);
    SDL_LockMutex(s->clip_mutex);
    const int n = s->clip_queue.count;
    SDL_UnlockMutex(s->clip_mutex);
    return n;
}

class ClipQueue : public AudioEnv {
  protected:
    int key = AUDIO_NO_KEY;

    void SetUp() override
    {
        AudioEnv::SetUp();
        key = make_media_source();
        ASSERT_GT(key, 0);
    }
};

/* 800 of 1000 queued frames come out in order and 200 stay; asking for 800
 * again gives those 200 once the wait for more is over, and the rest of the
 * mix keeps what it held. */
TEST_F(ClipQueue, TakesInOrderAndGivesWhatCameAfterTheWait)
{
    audio_clip_queue_enable(key);
    const std::vector<float> fed = numbered(1000, 1);
    ASSERT_EQ(audio_feed_pcm(key, fed.data(), 1000), 1);

    std::vector<float> mix(800 * 2, 0.0f);
    ASSERT_EQ(audio_video_mix_pcm(key, mix.data(), 800), 800);
    EXPECT_EQ(mix, std::vector<float>(fed.begin(), fed.begin() + 1600));
    EXPECT_EQ(queued(key), 200);

    std::vector<float> again(800 * 2, 0.5f);
    ASSERT_EQ(audio_video_mix_pcm(key, again.data(), 800), 200);
    for (int i = 0; i < 800; i++) {
        const float left = i < 200 ? 0.5f + (float)(801 + i) : 0.5f;
        ASSERT_EQ(again[(size_t)i * 2], left) << i;
        ASSERT_EQ(again[(size_t)i * 2 + 1], i < 200 ? 0.5f - (float)(801 + i) : 0.5f) << i;
    }
    EXPECT_EQ(queued(key), 0);
}

/* The mix waits for the decoder; a disable from another thread ends the wait
 * with what was taken, and the queue then takes nothing more. */
TEST_F(ClipQueue, DisableFromAnotherThreadEndsTheWait)
{
    audio_clip_queue_enable(key);
    const std::vector<float> fed = numbered(300, 1);
    ASSERT_EQ(audio_feed_pcm(key, fed.data(), 300), 1);
    std::thread other([this] {
        /* Once the mix has taken what there is, it is waiting for more. */
        while (queued(key) > 0)
            lx_delay_ns(LX_NS_PER_MS / 10);
        audio_clip_queue_disable(key);
    });
    std::vector<float> mix(800 * 2, 0.0f);
    const int taken = audio_video_mix_pcm(key, mix.data(), 800);
    other.join();
    EXPECT_EQ(taken, 300);
    EXPECT_EQ(std::vector<float>(mix.begin(), mix.begin() + 600), fed);

    ASSERT_EQ(audio_feed_pcm(key, fed.data(), 300), 1);
    EXPECT_EQ(queued(key), 0);
    EXPECT_EQ(audio_video_mix_pcm(key, mix.data(), 800), 0);
}

/* The volume scales the video's sound; its mute and the master mute do not
 * apply to the export. */
TEST_F(ClipQueue, VolumeScalesAndMuteIsIgnored)
{
    struct row {
        float volume;
        int muted, master;
    };
    for (const row r : {row{0.5f, 0, 0}, row{0.5f, 1, 1}, row{1.0f, 1, 0}}) {
        audio_set_volume(key, r.volume);
        audio_mute(key, r.muted);
        audio_set_master_mute(r.master);
        audio_clip_queue_enable(key);
        const std::vector<float> fed = numbered(64, 1);
        ASSERT_EQ(audio_feed_pcm(key, fed.data(), 64), 1);
        std::vector<float> mix(64 * 2, 0.0f);
        ASSERT_EQ(audio_video_mix_pcm(key, mix.data(), 64), 64);
        for (size_t i = 0; i < mix.size(); i++)
            ASSERT_EQ(mix[i], r.volume * fed[i]) << r.volume << " " << r.muted << " " << i;
    }
}

/* A queue that was never enabled, or disabled, gets nothing from the decoder
 * and gives nothing; unknown keys are ignored. */
TEST_F(ClipQueue, QueueThatIsOffTakesAndGivesNothing)
{
    const std::vector<float> fed = numbered(100, 1);
    std::vector<float> mix(100 * 2, 0.0f);
    ASSERT_EQ(audio_feed_pcm(key, fed.data(), 100), 1);
    EXPECT_EQ(audio_video_mix_pcm(key, mix.data(), 100), 0);

    audio_clip_queue_enable(key);
    audio_clip_queue_disable_all();
    ASSERT_EQ(audio_feed_pcm(key, fed.data(), 100), 1);
    EXPECT_EQ(audio_video_mix_pcm(key, mix.data(), 100), 0);
    EXPECT_EQ(mix, std::vector<float>(200, 0.0f));

    audio_clip_queue_enable(key + 100);
    audio_clip_queue_disable(key + 100);
    EXPECT_EQ(audio_video_mix_pcm(key + 100, mix.data(), 100), 0);
}

/* mainSound gives the sample index, so the sound of each frame says exactly
 * which samples it holds. */
vec2 index_sound(int sample, float) { return vec2{(float)sample, 0.0f}; }

/* Ten seconds at each rate: frame k gets the samples from the total after
 * frame k - 1 up to floor((k + 1) x 48000 / fps), so counts differ by one at
 * most and nothing is lost or repeated. With a warm-up the frame before the
 * first picture is mixed and dropped: the first frame's sound starts one frame
 * in, where its picture is. */
TEST_F(ClipQueue, EachFrameGetsTheSamplesUpToItsEnd)
{
    struct row {
        int fps;
        bool warm;
    };
    const int sound = audio_attach_sound_shader(index_sound);
    ASSERT_GT(sound, 0);
    ScopedValue<int32_t> shown(g->cur_slot_idx, 0);
    ScopedValue<int32_t> enabled(g->slot_enabled[0], 1);
    ScopedValue<int> key_of_main(shader_slots[0].sound_key, sound);
    ScopeExit free_sound([] {
        std::free(g->clip_audio_pending);
        g->clip_audio_pending = nullptr;
        g->clip_audio_pending_cap = g->clip_audio_pending_frames = 0;
    });
    const clip_export_state saved = g->clip;
    ScopeExit restore_clip([saved] { g->clip = saved; });

    for (const row r : {row{1, false}, row{7, false}, row{24, false}, row{30, false},
                        row{60, false}, row{120, false}, row{30, true}}) {
        audio_sound_shaders_seek(0.0);
        g->clip = clip_export_state{};
        g->clip.exporting = g->clip.with_audio = 1;
        g->clip.fps = r.fps;
        g->clip.restart_first = r.warm;
        g->clip.redraw_first = !r.warm;
        const int64_t skipped = r.warm ? AUDIO_RATE / r.fps : 0;
        std::vector<int> counts;
        int64_t total = 0;
        for (int k = 0; k < 10 * r.fps; k++) {
            clip_export_next_frame();
            ASSERT_EQ(g->clip.frame_in_flight, 0) << "no frame thread takes requests";
            const int n = g->clip_audio_pending_frames;
            const int64_t end = (int64_t)(k + 1) * AUDIO_RATE / r.fps;
            ASSERT_EQ(total + n, end) << r.fps << " fps, frame " << k;
            ASSERT_EQ(g->clip_audio_pending[0], (float)(skipped + total)) << r.fps << " " << k;
            ASSERT_EQ(g->clip_audio_pending[(size_t)(n - 1) * 2], (float)(skipped + end - 1));
            total = end;
            counts.push_back(n);
        }
        EXPECT_EQ(total, 10 * AUDIO_RATE);
        EXPECT_EQ(g->clip.audio_frames_mixed, 10 * AUDIO_RATE + skipped);
        const auto [lo, hi] = std::minmax_element(counts.begin(), counts.end());
        EXPECT_LE(*hi - *lo, 1) << r.fps << " fps";
        if (r.fps == 7) {
            EXPECT_EQ(std::vector<int>(counts.begin(), counts.begin() + 7),
                      (std::vector<int>{6857, 6857, 6857, 6857, 6857, 6857, 6858}));
        }
    }
}

} // namespace
