/* The audio layer on SDL's real drivers: the dummy device's life cycle, and the
 * disk driver, whose files show exactly what the device played and recorded. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/lx_audio.h"

namespace {

namespace fs = std::filesystem;

constexpr int rate = 48000;
const lx_audio_spec f32_stereo{AUDIO_F32SYS, 2, rate};
const lx_audio_spec f32_mono{AUDIO_F32SYS, 1, rate};
constexpr int backlog_bytes = LX_AUDIO_RECORDING_BACKLOG_SECONDS * rate * (int)sizeof(float);

/* SDL's audio subsystem on one driver, with its environment set before the
 * start and put back after the end. */
class AudioDriver {
  public:
    explicit AudioDriver(const char* driver,
                         std::vector<std::pair<std::string, std::string>> env = {})
    {
        env.emplace_back("SDL_AUDIODRIVER", driver);
        for (auto& [name, value] : env) {
            const char* old = getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
        up_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~AudioDriver()
    {
        if (up_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        for (auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    bool up() const { return up_; }

  private:
    bool up_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/* A folder of its own for each test. */
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "lx_audio_XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

/* Polls until done() holds; false after a generous deadline (never a timing
 * check: a stuck device fails instead of hanging). */
template <class F> bool wait_until(F done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<float> read_floats(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

void write_floats(const fs::path& p, const std::vector<float>& v)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), (std::streamsize)(v.size() * sizeof(float)));
}

/* Mono samples that name their index exactly (i / 2^22, all nonzero). */
std::vector<float> index_ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (float)(i + 1) * 0x1p-22f;
    return v;
}

TEST(AudioDevices, DummyDevicePlaysBoundStreamsInItsOwnFormat)
{
    AudioDriver driver("dummy");
    if (!driver.up())
        GTEST_SKIP() << "no dummy audio driver: " << SDL_GetError();
    const lx_audio_device_id dev = lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    ASSERT_NE(dev, 0u) << SDL_GetError();
    lx_audio_spec spec{};
    int period = 0;
    ASSERT_EQ(lx_get_audio_device_format(dev, &spec, &period), 1);
    EXPECT_EQ(spec.format, AUDIO_F32SYS);
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.freq, rate);
    EXPECT_GT(period, 0);
    EXPECT_LE(period, LX_AUDIO_DEVICE_PERIOD_FRAMES);
    EXPECT_EQ(lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr), 0u)
        << "one playback device at a time";

    /* Queued sound drains in real time while bound, and stays once unbound. */
    lx_audio_stream* s = lx_create_audio_stream(&f32_stereo, &f32_stereo);
    const std::vector<float> sound(2 * rate / 10, 0.25f);
    ASSERT_EQ(lx_put_audio_stream_data(s, sound.data(), (int)(sound.size() * sizeof(float))), 1);
    ASSERT_EQ(lx_bind_audio_stream(dev, s), 1);
    EXPECT_TRUE(wait_until([&] { return lx_get_audio_stream_queued(s) == 0; }));
    lx_unbind_audio_stream(s);
    ASSERT_EQ(lx_put_audio_stream_data(s, sound.data(), 64), 1);
    lx_close_audio_device(dev);
    EXPECT_EQ(lx_get_audio_stream_queued(s), 64);

    /* Closed, the device can open again in another layout. */
    const lx_audio_spec mono{AUDIO_F32SYS, 1, 44100};
    const lx_audio_device_id again = lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, &mono);
    ASSERT_NE(again, 0u) << SDL_GetError();
    ASSERT_EQ(lx_get_audio_device_format(again, &spec, &period), 1);
    EXPECT_EQ(spec.channels, 1);
    EXPECT_EQ(spec.freq, 44100);
    ASSERT_EQ(lx_bind_audio_stream(again, s), 1);
    /* Resampled, the newest frame waits for the next one to interpolate towards. */
    EXPECT_TRUE(wait_until([&] { return lx_get_audio_stream_queued(s) <= 8; }));
    lx_close_audio_device(again);
    lx_destroy_audio_stream(s);
}

TEST(AudioDevices, DiskDeviceWritesTheQueuedSineBitForBit)
{
    TempDir dir;
    const fs::path out = dir.path / "played.raw";
    AudioDriver driver("disk", {{"SDL_DISKAUDIOFILE", out.string()}, {"SDL_DISKAUDIODELAY", "0"}});
    if (!driver.up())
        GTEST_SKIP() << "no disk audio driver: " << SDL_GetError();

    /* A 1 kHz sine, a quarter sample off zero so that its first sample shows. */
    std::vector<float> sine;
    for (int i = 0; i < rate / 4; i++) {
        const float x = 0.5f * (float)std::sin(2 * M_PI * 1000 * (i + 0.25) / rate);
        sine.push_back(x);
        sine.push_back(-0.75f * x);
    }
    lx_audio_stream* s = lx_create_audio_stream(&f32_stereo, &f32_stereo);
    ASSERT_EQ(lx_put_audio_stream_data(s, sine.data(), (int)(sine.size() * sizeof(float))), 1);
    const lx_audio_device_id dev = lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    ASSERT_NE(dev, 0u) << SDL_GetError();
    ASSERT_EQ(lx_bind_audio_stream(dev, s), 1);
    EXPECT_TRUE(wait_until([&] { return lx_get_audio_stream_queued(s) == 0; }));
    lx_close_audio_device(dev); // flushes and closes the file
    lx_destroy_audio_stream(s);

    const std::vector<float> played = read_floats(out);
    size_t start = 0;
    while (start < played.size() && played[start] == 0.0f)
        start++;
    ASSERT_EQ(start % 2, 0u) << "the sine starts on a left sample";
    ASSERT_GE(played.size(), start + sine.size());
    EXPECT_EQ(std::memcmp(played.data() + start, sine.data(), sine.size() * sizeof(float)), 0);
    for (size_t i = start + sine.size(); i < played.size(); i++)
        ASSERT_EQ(played[i], 0.0f) << "silence after the stream, sample " << i;
}

TEST(AudioDevices, RecordingBacklogKeepsTheNewestSecondsOnly)
{
    /* The device reads a FIFO flat out, so the test knows how much it was given:
     * twice the backlog of numbered samples, then a marker. */
    TempDir dir;
    const fs::path in = dir.path / "microphone.fifo";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    const size_t numbered = 2 * (size_t)backlog_bytes / sizeof(float);
    const std::vector<float> ramp = index_ramp(numbered);
    const std::vector<float> marker(rate, -0.5f); // more than the pipe and a period hold
    std::thread writer([&] {
        const int fd = open(in.c_str(), O_WRONLY);
        for (const std::vector<float>* v : {&ramp, &marker}) {
            const char* p = reinterpret_cast<const char*>(v->data());
            size_t left = v->size() * sizeof(float);
            while (left > 0) {
                const ssize_t n = write(fd, p, left);
                if (n <= 0)
                    break;
                p += n;
                left -= (size_t)n;
            }
        }
        close(fd);
    });
    AudioDriver driver("disk", {{"SDL_DISKAUDIOFILEIN", in.string()}, {"SDL_DISKAUDIODELAY", "0"}});
    lx_audio_stream* mic =
        driver.up() ? lx_open_audio_device_stream(LX_AUDIO_DEVICE_DEFAULT_RECORDING, &f32_mono)
                    : nullptr;
    if (!mic) {
        /* Let the writer finish: open the FIFO's other end and drain it. */
        const int fd = open(in.c_str(), O_RDONLY);
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
        writer.join();
        GTEST_SKIP() << "no disk audio recording: " << SDL_GetError();
    }
    ASSERT_EQ(lx_resume_audio_stream_device(mic), 1);
    writer.join(); // the device has taken every numbered sample
    ASSERT_TRUE(wait_until([&] { return lx_get_audio_stream_available(mic) == backlog_bytes; }));

    std::vector<float> got(2 * (size_t)backlog_bytes / sizeof(float));
    const int n = lx_get_audio_stream_data(mic, got.data(), (int)(got.size() * sizeof(float)));
    EXPECT_EQ(n, backlog_bytes) << "never more than the backlog";
    lx_destroy_audio_stream(mic);
    got.resize((size_t)std::max(n, 0) / sizeof(float));
    ASSERT_FALSE(got.empty());
    /* The oldest numbered samples are gone: what is left starts past the first
     * half of them and runs on without a gap. */
    if (got[0] > 0.0f) {
        const size_t first = (size_t)std::lround(got[0] / 0x1p-22f) - 1;
        EXPECT_GE(first, numbered - got.size());
        for (size_t i = 0; i < got.size() && first + i < numbered; i++)
            ASSERT_EQ(got[i], ramp[first + i]) << "sample " << i;
    }
    EXPECT_EQ(got.back() == -0.5f || got.back() == 0.0f, true) << "the newest input is kept";
}

TEST(AudioDevices, RecordingStreamDeliversTheInputFileInRealTime)
{
    TempDir dir;
    const fs::path in = dir.path / "microphone.raw";
    const std::vector<float> input = index_ramp(rate / 5);
    write_floats(in, input);
    AudioDriver driver("disk", {{"SDL_DISKAUDIOFILEIN", in.string()}});
    if (!driver.up())
        GTEST_SKIP() << "no disk audio driver: " << SDL_GetError();
    lx_audio_stream* mic =
        lx_open_audio_device_stream(LX_AUDIO_DEVICE_DEFAULT_RECORDING, &f32_mono);
    if (!mic)
        GTEST_SKIP() << "no disk audio recording: " << SDL_GetError();
    ASSERT_EQ(lx_resume_audio_stream_device(mic), 1);
    std::vector<float> got;
    std::vector<float> buf(4096);
    EXPECT_TRUE(wait_until([&] {
        const int n = lx_get_audio_stream_data(mic, buf.data(), (int)(buf.size() * sizeof(float)));
        EXPECT_GE(n, 0);
        EXPECT_EQ(n % sizeof(float), 0u);
        got.insert(got.end(), buf.begin(), buf.begin() + std::max(n, 0) / sizeof(float));
        return got.size() >= input.size();
    }));
    lx_destroy_audio_stream(mic);
    ASSERT_GE(got.size(), input.size());
    EXPECT_EQ(std::memcmp(got.data(), input.data(), input.size() * sizeof(float)), 0);
}

} // namespace
