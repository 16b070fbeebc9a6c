/* Music files as sources: seamless looping, the end of a non-looping file,
 * the queue and the heard time, pitch through the mixer, failed creations,
 * a file with nothing to decode, local files only, and the offline mix. */
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "audio_files_fixture.h"
#include "support/loopback_listener.h"

namespace {

constexpr int kChunk = AUDIO_PASS_FRAMES;

/* Reads total frames in chunks as the update does, noting each rewind (a drop
 * of play_time) and the play time just before it. */
struct Reader {
    std::vector<float> frames;
    std::vector<double> before_rewind;

    void read(audio_source* s, int total)
    {
        std::vector<float> buf((size_t)kChunk * 2);
        while ((int)(frames.size() / 2) < total) {
            const double t0 = s->play_time;
            const int want = std::min(kChunk, total - (int)(frames.size() / 2));
            const int n = audio_source_decode(s, buf.data(), want);
            /* A rewind inside the chunk: the time before it is t0 plus what the
             * chunk delivered up to the rewind. */
            if (s->play_time < t0)
                before_rewind.push_back(t0 + (n - s->play_time * AUDIO_RATE) / AUDIO_RATE);
            frames.insert(frames.end(), buf.begin(), buf.begin() + (ptrdiff_t)n * 2);
            if (n < want)
                return;
        }
    }
};

/* The largest error of x[n+1] = 2cos(w)x[n] - x[n-1] over the left channel
 * from frame `from`, relative to the peak: any skipped, repeated or inserted
 * frame breaks the recurrence. */
double sine_break(const std::vector<float>& st, double freq, size_t from)
{
    const double c = 2.0 * std::cos(2.0 * M_PI * freq / AUDIO_RATE);
    double peak = 0, worst = 0;
    for (size_t i = from; i < st.size() / 2; i++)
        peak = std::max(peak, (double)std::fabs(st[i * 2]));
    for (size_t i = from + 1; i + 1 < st.size() / 2; i++)
        worst = std::max(worst, std::fabs(st[(i + 1) * 2] - c * st[i * 2] + st[(i - 1) * 2]));
    return peak > 0 ? worst / peak : 1e9;
}

/* Frequency from the rising zero crossings of channel ch of interleaved frames. */
double measured_freq(const float* st, size_t frames, int channels, int ch, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < frames; i++) {
        const float a = st[(i - 1) * channels + ch], b = st[i * channels + ch];
        if (a < 0 && b >= 0) {
            const double t = (double)(i - 1) + a / (double)(a - b);
            if (first < 0)
                first = t;
            last = t;
            crossings++;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/* Pulls the manual device: frames stereo frames. */
std::vector<float> pull(lx_audio_device_id dev, int frames)
{
    std::vector<float> out((size_t)frames * 2);
    EXPECT_EQ(lx_pull_audio_device(dev, out.data(), frames), 1);
    return out;
}

double queued_seconds(const audio_source* s)
{
    return lx_get_audio_stream_queued(s->stream) / (double)AUDIO_FRAME_BYTES / AUDIO_RATE;
}

/* A 1 s file read for 2.5 s in update-sized chunks: 2.5 s of one unbroken
 * sine, the time back to 0 at each rewind and ending at 0.5. */
TEST_F(AudioFilesTest, LoopingFileReadsSeamlessly)
{
    const std::string wav = write_wav("loop.wav", 44100, 300.0, 1.0);
    const int key = audio_load_file(wav.c_str());
    ASSERT_GT(key, 0);
    audio_source* s = audio_find_source(key);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, wav.c_str());
    EXPECT_EQ(s->self_decoding, 1);
    EXPECT_EQ(s->looping, 1);
    EXPECT_EQ(s->playing, 0);
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
    EXPECT_NEAR(s->duration, 1.0, 1e-3);

    Reader r;
    r.read(s, AUDIO_RATE * 5 / 2);
    ASSERT_EQ(r.frames.size(), (size_t)AUDIO_RATE * 5);
    ASSERT_EQ(r.before_rewind.size(), 2u);
    for (double t : r.before_rewind)
        EXPECT_NEAR(t, 1.0, 2e-3);
    EXPECT_NEAR(s->play_time, 0.5, 2e-3);
    EXPECT_LT(sine_break(r.frames, 300.0, 64), 0.01);
    for (size_t i = 0; i < r.frames.size(); i += 2)
        ASSERT_EQ(r.frames[i], r.frames[i + 1]) << "frame " << i / 2;

    /* The ring holds the newest frames handed out. */
    ASSERT_EQ(s->ring.fill, AUDIO_RING_FRAMES);
    for (int m = 1; m <= AUDIO_RING_FRAMES; m += 997) {
        const int at = (s->ring.write - m + s->ring.capacity) % s->ring.capacity;
        EXPECT_EQ(s->ring.frames[at * 2], r.frames[r.frames.size() - (size_t)m * 2]);
    }
}

/* Without looping the read comes up short, then gives nothing; the update
 * stops the source; a restart plays the same sound from the start again. */
TEST_F(AudioFilesTest, NonLoopingFileEndsAndRestartsFromTheStart)
{
    const std::string wav = write_wav("once.wav", 44100, 300.0, 1.0);
    const int key = audio_load_file(wav.c_str());
    ASSERT_GT(key, 0);
    audio_set_looping(key, 0);
    audio_source* s = audio_find_source(key);

    std::vector<float> buf(50000 * 2);
    const int n = audio_source_decode(s, buf.data(), 50000);
    EXPECT_LT(n, 50000);
    EXPECT_GT(n, AUDIO_RATE - 100);
    EXPECT_EQ(audio_source_decode(s, buf.data(), 50000), 0);

    audio_restart(key);
    EXPECT_EQ(s->play_time, 0.0);
    audio_play(key);
    audio_update(0.0);
    const std::vector<float> first = pull(device, 4096);
    int rounds = 0;
    while (s->playing && rounds++ < 100) {
        pull(device, 4800);
        audio_update(0.0);
    }
    EXPECT_EQ(s->playing, 0) << "the update did not stop the ended file";
    EXPECT_EQ(lx_get_audio_stream_gain(s->stream), 0.0f);

    audio_restart(key);
    audio_play(key);
    audio_update(0.0);
    EXPECT_NEAR(s->play_time, 0.35, 0.05);
    const std::vector<float> again = pull(device, 4096);
    for (size_t i = 0; i < first.size(); i++)
        ASSERT_NEAR(again[i], first[i], 1e-4) << "sample " << i;
}

/* The heard time trails the decoded time by what the stream holds, never
 * below 0; pausing drops the queue, playing refills from where decoding got. */
TEST_F(AudioFilesTest, PauseDropsTheQueueAndThePlayTimeTrailsDecoding)
{
    const std::string wav = write_wav("two.wav", 44100, 300.0, 2.0);
    const int key = audio_load_file(wav.c_str());
    ASSERT_GT(key, 0);
    audio_source* s = audio_find_source(key);
    EXPECT_EQ(audio_get_play_time(key), 0.0);

    audio_play(key);
    audio_update(0.0);
    EXPECT_GE(queued_seconds(s), 0.35);
    EXPECT_NEAR(s->play_time, queued_seconds(s), 1e-6);
    EXPECT_GE(audio_get_play_time(key), 0.0);
    EXPECT_LT(audio_get_play_time(key), 0.01);

    pull(device, 9600);
    EXPECT_NEAR(audio_get_play_time(key), 0.2, 0.01);
    audio_update(0.0);
    EXPECT_NEAR(s->play_time - audio_get_play_time(key), 0.35, 0.05);
    EXPECT_GE(audio_get_play_time(key), 0.0);

    const double decoded = s->play_time;
    audio_pause(key);
    EXPECT_EQ(lx_get_audio_stream_queued(s->stream), 0);
    EXPECT_EQ(audio_get_play_time(key), decoded);
    audio_play(key);
    audio_update(0.0);
    EXPECT_GE(queued_seconds(s), 0.35);
    EXPECT_NEAR(s->play_time, decoded + queued_seconds(s), 1e-6);
}

/* A 1000 Hz MP3 at 44100 Hz, resampled to the engine's 48000 Hz and by the
 * stream to a 44100 Hz device, still sounds at 1000 Hz on both channels. */
TEST_F(AudioFilesTest, Mp3KeepsItsPitchThroughTheMixer)
{
    lx_close_audio_device(device);
    open_device(44100);
    const int key = audio_load_file(clip("tone1000.mp3").c_str());
    ASSERT_GT(key, 0);
    audio_play(key);
    std::vector<float> out;
    while (out.size() < 44100 * 2 * 2) {
        audio_update(0.0);
        const std::vector<float> part = pull(device, 2205);
        out.insert(out.end(), part.begin(), part.end());
    }
    /* Past the encoder's lead-in. */
    const float* from = out.data() + 4410 * 2;
    const size_t frames = out.size() / 2 - 4410;
    float peak = 0;
    for (size_t i = 0; i < frames * 2; i++)
        peak = std::max(peak, std::fabs(from[i]));
    EXPECT_GT(peak, 0.05f);
    EXPECT_NEAR(measured_freq(from, frames, 2, 0, 44100), 1000.0, 2.0);
    EXPECT_NEAR(measured_freq(from, frames, 2, 1, 44100), 1000.0, 2.0);
}

/* Two MP3s joined end to end, stereo then mono: the mono half is read as mono
 * (not as the stereo the file started with) and plays on both channels. */
TEST_F(AudioFilesTest, StreamThatTurnsMonoMidwayPlaysOn)
{
    const int key = audio_load_file(clip("stereo_then_mono.mp3").c_str());
    ASSERT_GT(key, 0);
    audio_set_looping(key, 0);
    audio_source* s = audio_find_source(key);
    std::vector<float> all, buf((size_t)kChunk * 2);
    for (int n; (n = audio_source_decode(s, buf.data(), kChunk)) > 0;)
        all.insert(all.end(), buf.begin(), buf.begin() + (ptrdiff_t)n * 2);
    const size_t frames = all.size() / 2;
    EXPECT_GT(frames, (size_t)AUDIO_RATE * 9 / 10);
    /* Inside the mono half: past the joint and the second file's lead-in,
     * before the encoder's padding at the end. */
    const size_t from = frames * 6 / 10, to = frames * 9 / 10;
    EXPECT_NEAR(measured_freq(all.data() + from * 2, to - from, 2, 0, AUDIO_RATE), 500.0, 2.0);
    for (size_t i = from; i < to; i++)
        ASSERT_EQ(all[i * 2], all[i * 2 + 1]) << "frame " << i;
}

/* Every failed creation after the first check spends a key and leaves the
 * table as it was. */
TEST_F(AudioFilesTest, FailedCreationsSpendAKeyAndLeaveTheTable)
{
    const int kept = audio_load_file(write_wav("kept.wav", 44100, 300.0, 0.5).c_str());
    ASSERT_GT(kept, 0);
    const std::string text = temp("notes.txt");
    std::ofstream(text) << "not a sound\n";
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", temp("missing.mp3")},
        {"video without sound", clip("silent.mkv")},
        {"text file", text},
    };
    for (const auto& c : cases) {
        const int next = audio_next_key;
        EXPECT_EQ(audio_load_file(c.path.c_str()), -1) << c.what;
        EXPECT_EQ(audio_next_key, next + 1) << c.what;
        EXPECT_EQ(g_audio_manager.count, 1) << c.what;
        EXPECT_EQ(g_audio_manager.sources[0].key, kept) << c.what;
    }
    const int next = audio_next_key;
    EXPECT_EQ(audio_load_file(nullptr), -1);
    EXPECT_EQ(audio_next_key, next);
}

/* Runs f on a thread and fails the whole program when it has not returned
 * within the time: the fault this guards against never returns. */
template <class F> void within(std::chrono::seconds limit, const char* what, F f)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t([&] {
        f();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
        std::fprintf(stderr, "%s did not return within %lld s\n", what, (long long)limit.count());
        std::fflush(stderr);
        std::_Exit(1);
    }
    lock.unlock();
    t.join();
}

/* A looping file whose stream holds no frame at all: the read and the update
 * return (and the update stops the source) instead of rewinding for ever. */
TEST_F(AudioFilesTest, LoopingFileWithoutFramesReturns)
{
    const int key = audio_load_file(write_wav("empty.wav", 44100, 300.0, 0.0).c_str());
    ASSERT_GT(key, 0);
    audio_source* s = audio_find_source(key);
    ASSERT_EQ(s->looping, 1);
    std::vector<float> buf((size_t)kChunk * 2);
    int n = -1;
    within(std::chrono::seconds(10), "audio_source_decode",
           [&] { n = audio_source_decode(s, buf.data(), kChunk); });
    EXPECT_EQ(n, 0);
    audio_play(key);
    within(std::chrono::seconds(10), "audio_update", [] { audio_update(0.0); });
    EXPECT_EQ(s->playing, 0);
}

/* A network address, and playlists on disk that name one, open nothing. */
TEST_F(AudioFilesTest, OnlyLocalFilesAreOpened)
{
    Listener server;
    ASSERT_NE(server.port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/a";
    const std::string m3u = temp("list.m3u8");
    std::ofstream(m3u) << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n"
                       << url << ".ts\n#EXT-X-ENDLIST\n";
    const std::string concat = temp("list.ffconcat");
    std::ofstream(concat) << "ffconcat version 1.0\nfile '" << url << ".mp3'\n";
    for (const std::string& path : {url + ".mp3", m3u, concat})
        EXPECT_EQ(audio_load_file(path.c_str()), -1) << path;
    EXPECT_EQ(server.contacts(), 0);
    EXPECT_EQ(g_audio_manager.count, 0);
}

/* The offline read adds the file times its volume, ignores the play state and
 * stops at the end of a non-looping file; what it cannot mix it refuses. */
TEST_F(AudioFilesTest, FileMixAddsTheFileTimesItsVolume)
{
    const std::string wav = write_wav("mix.wav", 44100, 300.0, 1.0);
    const int key = audio_load_file(wav.c_str());
    const int ref = audio_load_file(wav.c_str());
    ASSERT_GT(key, 0);
    ASSERT_GT(ref, 0);
    audio_set_looping(key, 0);
    audio_set_volume(key, 0.5f);
    audio_mute(key, 1);

    std::vector<float> mix(60000 * 2, 0.25f), plain(60000 * 2);
    const int n = audio_file_mix_pcm(key, mix.data(), 60000);
    EXPECT_GT(n, AUDIO_RATE - 100);
    EXPECT_LT(n, 60000);
    ASSERT_EQ(audio_source_decode(audio_find_source(ref), plain.data(), n), n);
    for (int i = 0; i < n * 2; i += 101)
        ASSERT_FLOAT_EQ(mix[i], 0.25f + 0.5f * plain[i]) << i;
    EXPECT_EQ(mix[(size_t)n * 2], 0.25f);
    EXPECT_NEAR(audio_find_source(key)->play_time, n / (double)AUDIO_RATE, 1e-9);
    EXPECT_EQ(audio_file_mix_pcm(key, mix.data(), 100), 0);

    const int shader = audio_attach_sound_shader([](int, float) { return vec2{0.5f, 0.5f}; });
    const struct {
        int key;
        float* mix;
        int count;
    } refused[] = {{key + 1000, mix.data(), 10},
                   {ref, nullptr, 10},
                   {ref, mix.data(), 0},
                   {shader, mix.data(), 10}};
    for (const auto& r : refused)
        EXPECT_EQ(audio_file_mix_pcm(r.key, r.mix, r.count), 0) << r.key << " " << r.count;
}

} // namespace
