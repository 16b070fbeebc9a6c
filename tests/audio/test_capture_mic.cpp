/* The microphone on SDL's disk driver: its input file is a FIFO the test
 * feeds, so the samples queued are known exactly. What mic_poll moves into the
 * ring and the monitor, the monitor's gain, and the shared capture of several
 * microphone channels. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_internal.hpp"
#include "shaders/media_services.h"

namespace {

namespace fs = std::filesystem;

template <typename F> bool wait_until(F done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/* Sample i of the microphone input: distinct, exact in float. */
float input_sample(size_t i) { return float(i + 1) * 0x1p-20f; }

class Mic : public ::testing::Test {
  protected:
    audio_manager& M = g_audio_manager;
    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::atomic<bool> stop{false};
    std::thread writer;
    lx_audio_device_id playback = 0;
    bool up = false;

    void set_env(const char* name, const std::string& value)
    {
        const char* old = getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }

    /* SDL's audio on the disk driver, its recording device reading a FIFO
     * that receives count samples and then stays open (no end of file). */
    void start(size_t count)
    {
        char tmpl[] = "/tmp/lx_mic_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const fs::path in = dir / "microphone.raw";
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        /* Read-write, so opening never waits for the driver's reader. */
        const int fd = open(in.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        writer = std::thread([this, fd, count] {
            std::vector<float> all(count);
            for (size_t i = 0; i < count; i++)
                all[i] = input_sample(i);
            const char* p = reinterpret_cast<const char*>(all.data());
            size_t left = count * sizeof(float);
            while (left > 0 && !stop.load()) {
                const ssize_t n = write(fd, p, left);
                if (n > 0) {
                    p += n;
                    left -= size_t(n);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            close(fd);
        });
        set_env("SDL_AUDIODRIVER", "disk");
        set_env("SDL_DISKAUDIOFILEIN", in.string());
        set_env("SDL_DISKAUDIOFILE", (dir / "played.raw").string());
        set_env("SDL_DISKAUDIODELAY", "0");
        up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!up)
            GTEST_SKIP() << "no disk audio driver: " << SDL_GetError();
        /* The monitor plays through the engine's device: a manual one here. */
        playback = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
        ASSERT_NE(playback, 0u);
        M.device = playback;
    }

    /* Bytes the recording stream holds once the FIFO has run dry. */
    int settled_available()
    {
        int last = -1;
        for (int same = 0; same < 50;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int now = lx_get_audio_stream_available(M.mic_stream);
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return last;
    }

    void TearDown() override
    {
        /* The end of the FIFO lets the driver's reader go before its device closes. */
        stop = true;
        if (writer.joinable())
            writer.join();
        audio_mic_close();
        audio_set_master_mute(0);
        if (playback)
            lx_close_audio_device(playback);
        M.device = 0;
        if (up)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        for (auto& [name, old] : saved) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (!dir.empty())
            fs::remove_all(dir);
    }
};

TEST_F(Mic, PollMovesHalfASecondAtMostAndKeepsTheRestForTheNext)
{
    constexpr size_t kQueued = 2 * AUDIO_RATE;
    start(kQueued);
    if (IsSkipped())
        return;
    ASSERT_EQ(audio_mic_open(), 1);
    ASSERT_TRUE(wait_until([&] {
        return lx_get_audio_stream_available(M.mic_stream) >=
               int((kQueued - LX_AUDIO_DEVICE_PERIOD_FRAMES) * sizeof(float));
    }));
    /* The driver reads whole periods: the last part may wait for more. */
    const int have = settled_available() / int(sizeof(float));
    ASSERT_GT(have, 3 * AUDIO_RATE / 2);
    std::vector<int> moved;
    for (int64_t before = M.mic_samples;; before = M.mic_samples) {
        mic_poll();
        if (M.mic_samples == before)
            break;
        moved.push_back(int(M.mic_samples - before));
    }
    const int half = AUDIO_RATE / 2;
    EXPECT_EQ(moved, (std::vector<int>{half, half, half, have - 3 * half}));
    EXPECT_EQ(M.mic_samples, have);
    EXPECT_DOUBLE_EQ(audio_mic_time(), double(have) / AUDIO_RATE);
    /* The ring ends with the newest input, each sample in both channels. */
    ASSERT_EQ(M.mic_ring.fill, AUDIO_RING_FRAMES);
    for (int k = 0; k < AUDIO_RING_FRAMES; k++) {
        const int at = (M.mic_ring.write + k) % AUDIO_RING_FRAMES;
        const float want = input_sample(size_t(have - AUDIO_RING_FRAMES + k));
        ASSERT_EQ(M.mic_ring.frames[2 * at], want) << "ring frame " << k;
        ASSERT_EQ(M.mic_ring.frames[2 * at + 1], want) << "ring frame " << k;
    }
}

TEST_F(Mic, MonitorPlaysOnlyWhileOnAndTheMasterIsNotMuted)
{
    /* Enough for a poll per case at half a second each. */
    start(size_t(3 * AUDIO_RATE));
    if (IsSkipped())
        return;
    ASSERT_EQ(audio_mic_open(), 1);
    ASSERT_NE(M.mic_monitor_stream, nullptr);
    EXPECT_EQ(lx_get_audio_stream_gain(M.mic_monitor_stream), 0.0f) << "opens off";
    struct Case {
        int on, mute;
        float gain;
    };
    for (const Case c : {Case{1, 0, 1.0f}, Case{1, 1, 0.0f}, Case{0, 1, 0.0f}, Case{0, 0, 0.0f},
                         Case{1, 0, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "monitor " << c.on << ", master mute " << c.mute);
        /* Both orders of the two switches give the same gain. */
        audio_set_master_mute(c.mute);
        audio_mic_set_output_active(c.on);
        EXPECT_EQ(lx_get_audio_stream_gain(M.mic_monitor_stream), c.gain);
        audio_mic_set_output_active(c.on);
        audio_set_master_mute(c.mute);
        EXPECT_EQ(lx_get_audio_stream_gain(M.mic_monitor_stream), c.gain);

        /* What the poll moves goes to the monitor only when it is heard. */
        lx_clear_audio_stream(M.mic_monitor_stream);
        ASSERT_TRUE(wait_until([&] { return lx_get_audio_stream_available(M.mic_stream) > 0; }));
        const int64_t before = M.mic_samples;
        mic_poll();
        const int64_t moved = M.mic_samples - before;
        ASSERT_GT(moved, 0);
        EXPECT_EQ(lx_get_audio_stream_queued(M.mic_monitor_stream),
                  c.gain > 0.0f ? int(moved) * AUDIO_FRAME_BYTES : 0);
    }
}

TEST_F(Mic, ChannelsShareOneCaptureClosedWithTheLast)
{
    start(size_t(AUDIO_RATE));
    if (IsSkipped())
        return;
    music_texture a{}, b{};
    ASSERT_EQ(music_texture_open_mic(&a), 1);
    lx_audio_stream* const capture = M.mic_stream;
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(music_texture_open_mic(&b), 1);
    EXPECT_EQ(M.mic_stream, capture) << "the second channel opened a capture of its own";
    ASSERT_TRUE(wait_until([&] {
        mic_poll();
        return M.mic_samples > 0;
    }));
    music_texture_free(&a);
    EXPECT_EQ(M.mic_stream, capture) << "closed while a channel still shows it";
    EXPECT_GT(M.mic_samples, 0);
    stop = true; // the driver's reader must not wait on the FIFO at the close
    writer.join();
    music_texture_free(&b);
    EXPECT_EQ(M.mic_stream, nullptr);
    EXPECT_EQ(M.mic_monitor_stream, nullptr);
    EXPECT_EQ(M.mic_samples, 0);
}

} // namespace
