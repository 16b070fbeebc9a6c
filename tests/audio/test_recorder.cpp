/* The recorder through real FFmpeg encoders, each file read back by the probe:
 * clip and live MP4, audio-only MP3, the fallbacks (MPEG-4, libshine), odd sizes,
 * the queue's rules, failed starts, files that fail (cannot grow, cannot be
 * finished, removed, in a read-only folder, cut off by SIGKILL), and the
 * resolution lock a recording holds. */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/recorder.h"
#include "audio/recorder_internal.hpp"
#include "core/app_state.h"
#include "shaders/frame.h"
#include "support/log_capture.h"
#include "support/media_probe.h"
#include "support/scoped_restore.h"
#include "support/test_time.h"

namespace {

constexpr int kRate = 48000;
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32_t kRed = 0xff0000ffu, kBlue = 0xffff0000u;

class TempDir {
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/lx_recorder_XXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

/* A 1 kHz sine at amplitude 0.5, interleaved over channels, starting at frame first. */
std::vector<float> sine(int frames, int channels, int rate, int64_t first = 0)
{
    std::vector<float> out((size_t)frames * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            out[(size_t)i * channels + c] =
                0.5f * (float)std::sin(kTwoPi * 1000.0 * (double)(first + i) / rate);
    return out;
}

/* Top half red, bottom half blue, as the display hands pictures over. */
std::vector<uint32_t> red_over_blue(int w, int h)
{
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[(size_t)y * w + x] = y < h / 2 ? kRed : kBlue;
    return px;
}

bool near_colour(uint32_t got, uint32_t want, int tolerance = 6)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((got >> shift) & 0xff) - (int)((want >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

bool is_zero(const video_recorder& r)
{
    static const video_recorder zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

const uint8_t* bytes(const std::vector<uint32_t>& px)
{
    return reinterpret_cast<const uint8_t*>(px.data());
}

TEST(Recorder, ClipMp4HasFixedRateH264HighAndOneSecondOfAac)
{
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    video_recorder r{};
    const encoder_settings enc{"veryfast", 23, 0};
    ASSERT_EQ(video_recorder_init(&r, path.c_str(), 64, 36, 30, 1, 1, &enc), 0);
    EXPECT_TRUE(r.recording && r.has_audio);
    const std::vector<uint32_t> px = red_over_blue(64, 36);
    for (int k = 0; k < 30; k++) {
        const std::vector<float> pcm = sine(kRate / 30, 2, kRate, (int64_t)k * kRate / 30);
        video_recorder_push_pcm(&r, pcm.data(), kRate / 30, 2, kRate);
        ASSERT_EQ(video_recorder_encode_frame(&r, bytes(px), (int64_t)k * 1000000 / 30), 0);
    }
    video_recorder_finish(&r);
    EXPECT_TRUE(is_zero(r));

    const media_probe p = media_probe_file(path);
    ASSERT_TRUE(p.read_to_end);
    const probe_stream* v = p.first(AVMEDIA_TYPE_VIDEO);
    const probe_stream* a = p.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->profile, FF_PROFILE_H264_HIGH);
    ASSERT_GT(v->avg_rate_den, 0);
    EXPECT_NEAR((double)v->avg_rate_num / v->avg_rate_den, 30.0, 0.01);
    ASSERT_EQ(p.pictures.size(), 30u);
    for (int k = 0; k < 30; k++)
        EXPECT_NEAR((double)p.pictures[k].pts_us, (double)((int64_t)k * 1000000 / 30), 1.0) << k;
    /* First memory row on top. */
    EXPECT_TRUE(near_colour(p.pixel(10, 32, 4), kRed)) << std::hex << p.pixel(10, 32, 4);
    EXPECT_TRUE(near_colour(p.pixel(10, 32, 31), kBlue)) << std::hex << p.pixel(10, 32, 31);

    EXPECT_EQ(a->codec, "aac");
    EXPECT_EQ(a->sample_rate, kRate);
    EXPECT_EQ(a->channels, 2);
    EXPECT_NEAR((double)p.audio_frames(), kRate, 1024.0);
    EXPECT_NEAR(probe_rms(p, kRate / 4, 3 * kRate / 4), 0.3536, 0.3536 * 0.03);
}

/* Live timestamps are wall-clock microseconds: the file keeps them (no fixed
 * rate); an encoder with a coarser time base keeps them increasing. */
TEST(Recorder, LiveTimestampsIncreaseWithEveryEncoder)
{
    struct Case {
        const char* encoder;
        const char* codec;
        double tolerance_us;
    };
    const Case cases[] = {{nullptr, "h264", 1.0}, {"mpeg4", "mpeg4", 1000.0}};
    /* 300 us apart falls within one millisecond. */
    const int64_t stamps[] = {0, 300, 17000, 33000, 70000, 71000, 104000, 150000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        const std::string path = dir.file("live.mp4");
        video_recorder r{};
        const encoder_settings enc{"ultrafast", 30, 2};
        ASSERT_EQ(recorder_init_named(&r, path.c_str(), 32, 32, 60, 0, 0, &enc, c.encoder), 0);
        const std::vector<uint32_t> px = red_over_blue(32, 32);
        for (int64_t t : stamps)
            ASSERT_EQ(video_recorder_encode_frame(&r, bytes(px), t), 0) << t;
        video_recorder_finish(&r);

        const media_probe p = media_probe_file(path);
        ASSERT_TRUE(p.read_to_end);
        const probe_stream* v = p.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->codec, c.codec);
        /* A live recording's last frame has no duration, and MP4's edit list may end
         * before it. */
        ASSERT_GE(p.pictures.size(), std::size(stamps) - 1);
        for (size_t i = 0; i < p.pictures.size(); i++) {
            EXPECT_NEAR((double)p.pictures[i].pts_us, (double)stamps[i], c.tolerance_us) << i;
            if (i > 0) {
                EXPECT_GT(p.pictures[i].pts_us, p.pictures[i - 1].pts_us) << i;
            }
        }
    }
}

TEST(Recorder, OddSidesRecordTheEvenCropAndTinyOnesFail)
{
    TempDir dir;
    const std::string path = dir.file("odd.mp4");
    /* 8x8 grey blocks: a row read at the wrong length shifts them. */
    const int w = 65, h = 63;
    std::vector<uint32_t> px((size_t)w * h);
    auto block = [](int x, int y) { return ((x / 8) + (y / 8)) % 2 ? 200u : 40u; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[(size_t)y * w + x] = 0xff000000u | block(x, y) * 0x010101u;
    video_recorder r{};
    const encoder_settings enc{"ultrafast", 10, 0};
    ASSERT_EQ(video_recorder_init(&r, path.c_str(), w, h, 30, 0, 1, &enc), 0);
    EXPECT_EQ(r.width, w);
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(video_recorder_encode_frame(&r, bytes(px), (int64_t)k * 1000000 / 30), 0);
    video_recorder_finish(&r);

    const media_probe p = media_probe_file(path);
    ASSERT_EQ(p.pictures.size(), 3u);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 62);
    for (int y = 4; y < 62; y += 8)
        for (int x = 4; x < 64; x += 8)
            EXPECT_TRUE(near_colour(p.pixel(2, x, y), 0xff000000u | block(x, y) * 0x010101u))
                << x << "," << y << " " << std::hex << p.pixel(2, x, y);

    const int sides[][2] = {{1, 36}, {64, 1}, {0, 0}};
    for (const auto& s : sides) {
        video_recorder t{};
        EXPECT_EQ(video_recorder_init(&t, dir.file("tiny.mp4").c_str(), s[0], s[1], 30, 0, 1, &enc),
                  -1)
            << s[0] << "x" << s[1];
        EXPECT_TRUE(is_zero(t));
    }
}

/* MP3 of the played mix: 48 kHz whatever the device's rate, as long as what was
 * pushed; the libshine fallback takes only planar 16-bit samples. */
TEST(Recorder, Mp3LastsAsLongAsThePushedSound)
{
    struct Case {
        const char* encoder;
        int rate;
    };
    const Case cases[] = {{nullptr, 48000}, {nullptr, 44100}, {"libshine", 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder ? c.encoder : "default") + " " + std::to_string(c.rate));
        TempDir dir;
        const std::string path = dir.file("sound.mp3");
        video_recorder r{};
        ASSERT_EQ(recorder_init_audio_only_named(&r, path.c_str(), c.encoder), 0);
        EXPECT_TRUE(r.audio_only && r.recording);
        /* One second in device-sized pushes, drained as the main loop does. */
        const int period = c.rate / 100;
        for (int i = 0; i < 100; i++) {
            const std::vector<float> pcm = sine(period, 2, c.rate, (int64_t)i * period);
            video_recorder_push_pcm(&r, pcm.data(), period, 2, c.rate);
            ASSERT_EQ(video_recorder_encode_frame(&r, nullptr, 0), 0);
        }
        video_recorder_finish(&r);

        const media_probe p = media_probe_file(path);
        ASSERT_TRUE(p.read_to_end);
        const probe_stream* a = p.first(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->codec, "mp3");
        EXPECT_EQ(p.audio_rate, kRate);
        EXPECT_NEAR((double)p.audio_frames(), kRate, 1152.0);
        /* The MP3 encoders themselves move the level by up to 1 dB; the pitch
         * shows a wrong rate. */
        EXPECT_NEAR(probe_rms(p, kRate / 4, 3 * kRate / 4), 0.3536, 0.3536 * 0.15);
        EXPECT_NEAR(probe_zero_crossings(p, kRate / 4, 3 * kRate / 4), 1000, 2);
    }
}

TEST(Recorder, QueueKeepsTheNewestFramesOfTheFirstTwoChannels)
{
    TempDir dir;
    video_recorder r{};
    ASSERT_EQ(video_recorder_init_audio_only(&r, dir.file("q.mp3").c_str()), 0);
    struct Case {
        int channels;
        float left, right;
    };
    /* Frame value: channel c of frame i is i + c / 10. */
    const Case cases[] = {{1, 2.0f, 2.0f}, {2, 2.0f, 2.1f}, {6, 2.0f, 2.1f}};
    for (const Case& c : cases) {
        std::vector<float> in(3 * (size_t)c.channels);
        for (int i = 0; i < 3; i++)
            for (int ch = 0; ch < c.channels; ch++)
                in[(size_t)i * c.channels + ch] = (float)i + (float)ch / 10.0f;
        r.audio_queue.read = r.audio_queue.write = r.audio_queue.count = 0;
        video_recorder_push_pcm(&r, in.data(), 3, c.channels, 44100);
        EXPECT_EQ(r.audio_queue.count, 3);
        EXPECT_EQ(r.queue_rate, 44100);
        EXPECT_EQ(r.audio_queue.frames[4], c.left) << c.channels;
        EXPECT_EQ(r.audio_queue.frames[5], c.right) << c.channels;
    }

    r.audio_queue.read = r.audio_queue.write = r.audio_queue.count = 0;
    std::vector<float> mono(200000);
    for (size_t i = 0; i < mono.size(); i++)
        mono[i] = (float)i;
    video_recorder_push_pcm(&r, mono.data(), 200000, 1, 0);
    EXPECT_EQ(r.queue_rate, kRate);
    ASSERT_EQ(r.audio_queue.count, RECORDER_QUEUE_FRAMES);
    EXPECT_EQ(r.audio_queue.frames[2 * r.audio_queue.read], 8000.0f);
    const int newest = (r.audio_queue.write + RECORDER_QUEUE_FRAMES - 1) % RECORDER_QUEUE_FRAMES;
    EXPECT_EQ(r.audio_queue.frames[2 * newest + 1], 199999.0f);
    video_recorder_finish(&r);
}

TEST(Recorder, FailedStartsLeaveItZeroedAndFinishIsAlwaysSafe)
{
    TempDir dir;
    const std::string missing = dir.file("no/such/folder/x.mp4");
    video_recorder r{};
    const encoder_settings enc{nullptr, 23, 0};
    EXPECT_LT(video_recorder_init(&r, missing.c_str(), 64, 36, 60, 1, 0, &enc), 0);
    EXPECT_TRUE(is_zero(r));
    EXPECT_LT(video_recorder_init_audio_only(&r, dir.file("no/x.mp3").c_str()), 0);
    EXPECT_TRUE(is_zero(r));
    EXPECT_EQ(video_recorder_encode_frame(&r, nullptr, 0), -1);
    EXPECT_EQ(video_recorder_process_audio(&r), -1);
    video_recorder_finish(&r);
    EXPECT_TRUE(is_zero(r));

    ASSERT_EQ(video_recorder_init(&r, dir.file("ok.mp4").c_str(), 16, 16, 30, 0, 1, &enc), 0);
    EXPECT_EQ(video_recorder_encode_frame(&r, nullptr, 0), -1);
    video_recorder_finish(&r);
    video_recorder_finish(&r);
    EXPECT_TRUE(is_zero(r));
}

/* Sound pushed from another thread while the main thread encodes (run under TSan). */
TEST(Recorder, PushesFromAnotherThreadWhileEncoding)
{
    TempDir dir;
    video_recorder r{};
    const encoder_settings enc{"ultrafast", 30, 0};
    ASSERT_EQ(video_recorder_init(&r, dir.file("t.mp4").c_str(), 32, 32, 30, 1, 1, &enc), 0);
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        const std::vector<float> pcm = sine(480, 2, kRate);
        /* At about the device's pace: the drain goes on while sound keeps coming. */
        while (!stop.load()) {
            video_recorder_tap(&r, pcm.data(), 480, 2, kRate);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::vector<uint32_t> px = red_over_blue(32, 32);
    for (int k = 0; k < 20; k++) {
        EXPECT_EQ(video_recorder_encode_frame(&r, bytes(px), (int64_t)k * 1000000 / 30), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    pusher.join();
    video_recorder_finish(&r);
    const media_probe p = media_probe_file(dir.file("t.mp4"));
    EXPECT_TRUE(p.read_to_end);
    EXPECT_EQ(p.pictures.size(), 20u);
    EXPECT_GT(p.audio_frames(), 0);
}

/* A file that stops growing (a full disk) ends the recording at the first failure
 * with one message; later frames return at once and the MP3 plays to the cut. The
 * recording runs in a child process under a small file-size limit. */
TEST(Recorder, WriteFailureEndsTheRecordingOnce)
{
    TempDir dir;
    const std::string path = dir.file("cut.mp3");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        video_recorder r{};
        if (video_recorder_init_audio_only(&r, path.c_str()) != 0)
            _exit(10);
        const int errors_before = g->error_count;
        int stopped_at = -1;
        for (int i = 0; i < 400 && stopped_at < 0; i++) {
            const std::vector<float> pcm = sine(4800, 2, kRate, (int64_t)i * 4800);
            video_recorder_push_pcm(&r, pcm.data(), 4800, 2, kRate);
            video_recorder_encode_frame(&r, nullptr, 0);
            if (!r.recording)
                stopped_at = i;
        }
        if (stopped_at < 0)
            _exit(11);
        if (!is_zero(r) || video_recorder_encode_frame(&r, nullptr, 0) != -1)
            _exit(12);
        if (g->error_count != errors_before + 1 || !std::strstr(gui_error_last(), "cut.mp3") ||
            !std::strstr(gui_error_last(), "File too large")) {
            _exit(13);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const media_probe p = media_probe_file(path);
    EXPECT_TRUE(p.read_to_end);
    /* 20000 bytes of 192 kbit/s: about 0.8 s. */
    EXPECT_GT(p.audio_frames(), kRate / 2);
    EXPECT_LT(p.audio_frames(), kRate);
}

/* The three files the recorder writes, one step each of about 1/30 s: a live
 * MP4 of pictures, an MP3 of pushed sound, and a clip export's MP4 with both. */
enum class rec_kind { live_mp4, mp3, clip_mp4 };
constexpr int kStepFrames = kRate / 30;

const char* kind_name(rec_kind k)
{
    return k == rec_kind::live_mp4 ? "live MP4" : k == rec_kind::mp3 ? "MP3" : "clip MP4";
}

int start_kind(video_recorder* r, rec_kind k, const std::string& path)
{
    const encoder_settings enc{"ultrafast", 23, 0};
    if (k == rec_kind::mp3)
        return video_recorder_init_audio_only(r, path.c_str());
    return video_recorder_init(r, path.c_str(), 64, 36, 30, k == rec_kind::clip_mp4,
                               1 - (int)(k == rec_kind::clip_mp4), &enc);
}

int step_kind(video_recorder* r, rec_kind k, int i, int64_t pts_us)
{
    static const std::vector<uint32_t> px = red_over_blue(64, 36);
    if (k != rec_kind::live_mp4) {
        const std::vector<float> pcm = sine(kStepFrames, 2, kRate, (int64_t)i * kStepFrames);
        video_recorder_push_pcm(r, pcm.data(), kStepFrames, 2, kRate);
    }
    return video_recorder_encode_frame(r, k == rec_kind::mp3 ? nullptr : bytes(px), pts_us);
}

enum class file_fault { none, finish_fails, write_fails, folder_removed, folder_read_only };

/* The child of the fault table: records kind into folder/rec.<ext> with fault
 * made as it goes; exits 0 when the outcome is the one promised (a raised
 * error naming the file and no success line, or, without a fault, the success
 * line and no error), else a code naming the broken promise. */
[[noreturn]] void record_with_fault(rec_kind k, file_fault f, const std::string& folder,
                                    const std::string& path)
{
    signal(SIGXFSZ, SIG_IGN);
    LogCapture log;
    if (f == file_fault::folder_read_only && geteuid() == 0 && setuid(65534) != 0)
        std::_Exit(2);
    if (f == file_fault::write_fails) {
        /* Past the first whole fragment of the clip's (about 25 KB a second). */
        const rlim_t bytes = k == rec_kind::clip_mp4 ? 60000 : 20000;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int errors_before = g->error_count;
    const auto raised_once = [&] {
        return g->error_count == errors_before + 1 &&
               std::strstr(gui_error_last(), path.c_str()) != nullptr;
    };
    video_recorder r{};
    if (start_kind(&r, k, path) != 0) {
        struct stat st;
        const bool no_file = stat(path.c_str(), &st) != 0;
        std::_Exit(f != file_fault::folder_read_only ? 3 : !raised_once() ? 4 : !no_file ? 5 : 0);
    }
    if (f == file_fault::folder_read_only)
        std::_Exit(6);
    int i = 0;
    for (; i < 60; i++)
        step_kind(&r, k, i, (int64_t)i * 1000000 / 30);
    if (f == file_fault::folder_removed)
        std::system(("rm -rf '" + folder + "'").c_str());
    /* A file that cannot grow fails at a buffer's write, a removed one at the
     * next check (once a second): steps go on until the recording ends. */
    if (f == file_fault::write_fails || f == file_fault::folder_removed) {
        const bool stopped = wait_until(
            10,
            [&] {
                step_kind(&r, k, i, (int64_t)i * 1000000 / 30);
                i++;
                return !r.recording;
            },
            1);
        if (!stopped)
            std::_Exit(7);
    }
    if (f == file_fault::finish_fails) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            std::_Exit(8);
        const rlimit limit{(rlim_t)st.st_size, (rlim_t)st.st_size};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int finished = video_recorder_finish(&r);
    const bool success_logged = log.has("finished and file finalized");
    if (f == file_fault::none)
        std::_Exit(finished != 0 || !success_logged || g->error_count != errors_before ? 9 : 0);
    if (f == file_fault::finish_fails && finished >= 0)
        std::_Exit(10);
    std::_Exit(!raised_once() ? 11 : success_logged ? 12 : 0);
}

/* Every way a file fails, for every file the recorder writes: the user is told
 * once, naming the file, and never sees a success over a broken file; whatever
 * reached a file that is still there plays. */
TEST(Recorder, FileFaultsAreReportedNeverLoggedAsSuccess)
{
    struct fault_row {
        file_fault fault;
        const char* what;
        bool file_plays; /* the file is left and plays what reached it */
    };
    const fault_row faults[] = {
        {file_fault::none, "no fault", true},
        {file_fault::finish_fails, "the finish cannot write", false},
        {file_fault::write_fails, "a write mid-stream fails (file-size limit)", true},
        {file_fault::folder_removed, "the folder removed mid-recording", false},
        {file_fault::folder_read_only, "a read-only folder", false},
    };
    for (const rec_kind k : {rec_kind::live_mp4, rec_kind::mp3, rec_kind::clip_mp4}) {
        for (const fault_row& f : faults) {
            SCOPED_TRACE(std::string(kind_name(k)) + ", " + f.what);
            TempDir dir;
            chmod(dir.path.c_str(), 0755);
            const std::string folder = dir.file("out");
            ASSERT_EQ(mkdir(folder.c_str(), f.fault == file_fault::folder_read_only ? 0555 : 0755),
                      0);
            const std::string path = folder + (k == rec_kind::mp3 ? "/rec.mp3" : "/rec.mp4");
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
                record_with_fault(k, f.fault, folder, path);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            if (!f.file_plays)
                continue;
            const media_probe p = media_probe_file(path);
            ASSERT_TRUE(p.opened);
            EXPECT_GT(k == rec_kind::mp3 ? (size_t)p.audio_frames() : p.pictures.size(), 0u);
            if (f.fault == file_fault::none) {
                EXPECT_TRUE(p.read_to_end);
                EXPECT_EQ(k == rec_kind::mp3 ? 0u : p.pictures.size(),
                          k == rec_kind::mp3 ? 0u : 60u);
            }
        }
    }
}

/* A recording cut off by SIGKILL after about n seconds leaves a file that
 * plays about that long: fragments and flushes come once a second, so at most
 * about two seconds are lost. Frames come at the wall clock's pace, as live. */
TEST(Recorder, SigkilledRecordingPlaysUpToTheCut)
{
    constexpr double kSeconds = 3.0;
    for (const rec_kind k : {rec_kind::live_mp4, rec_kind::mp3}) {
        SCOPED_TRACE(kind_name(k));
        TempDir dir;
        const std::string path = dir.file(k == rec_kind::mp3 ? "cut.mp3" : "cut.mp4");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            video_recorder r{};
            if (start_kind(&r, k, path) != 0)
                std::_Exit(1);
            const int64_t t0 = av_gettime_relative();
            bool told = false;
            for (int i = 0;; i++) {
                /* Step i belongs at i / 30 s: wait for it, as the display does. */
                while (av_gettime_relative() - t0 < (int64_t)i * 1000000 / 30)
                    usleep(2000);
                step_kind(&r, k, i, (int64_t)i * 1000000 / 30);
                if (!told && i >= (int)(kSeconds * 30)) {
                    told = write(ready[1], "x", 1) == 1;
                }
            }
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        kill(pid, SIGKILL);
        close(ready[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        const media_probe p = media_probe_file(path);
        ASSERT_TRUE(p.opened);
        const double played = k == rec_kind::mp3   ? (double)p.audio_frames() / kRate
                              : p.pictures.empty() ? 0.0
                                                   : (double)p.pictures.back().pts_us / 1e6;
        EXPECT_GT(played, kSeconds - 2.2);
        EXPECT_LT(played, kSeconds + 0.5);
    }
}

/* A live recording's H.264 level fits its size at the frame rate it was asked
 * for, and the stream's rate hint is that rate (not the microsecond clock). */
TEST(Recorder, LiveH264LevelAndRateFitTheSize)
{
    TempDir dir;
    const std::string path = dir.file("level.mp4");
    video_recorder r{};
    const encoder_settings enc{"ultrafast", 30, 0};
    ASSERT_EQ(video_recorder_init(&r, path.c_str(), 800, 450, 60, 0, 0, &enc), 0);
    const std::vector<uint32_t> px = red_over_blue(800, 450);
    for (int k = 0; k < 10; k++)
        ASSERT_EQ(video_recorder_encode_frame(&r, bytes(px), (int64_t)k * 16667 + (k % 3) * 900),
                  0);
    ASSERT_EQ(video_recorder_finish(&r), 0);

    AVFormatContext* fc = nullptr;
    ASSERT_EQ(avformat_open_input(&fc, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fc, nullptr), 0);
    const AVStream* st = fc->streams[0];
    /* 800x450 at 60 fps is level 3.2; 4.2 is 1080p at 60. */
    EXPECT_GT(st->codecpar->level, 0);
    EXPECT_LE(st->codecpar->level, 42);
    ASSERT_GT(st->r_frame_rate.den, 0);
    EXPECT_LE(av_q2d(st->r_frame_rate), 120.0);
    avformat_close_input(&fc);
}

uint64_t fixed_clock() { return 5000000000ull; }

TEST(Recorder, ResolutionLockIsGivenBackOnlyByItsOwner)
{
    ScopedValue<int32_t> locked{g->res_locked, 0}, opt{g->res_opt, 2},
        rec_locked{g->rec_res_locked, 0}, saved{g->rec_saved_res_opt, 0};
    ScopedValue<int64_t> stamp{g->resize_stamp_ns, 0};
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, fixed_clock};

    recording_lock_res();
    EXPECT_EQ(g->res_locked, 1);
    EXPECT_EQ(g->res_opt, 8);
    recording_restore_res();
    EXPECT_EQ(g->res_locked, 0);
    EXPECT_EQ(g->res_opt, 2);
    EXPECT_EQ(g->resize_stamp_ns, 5000000000 - 250000000);

    /* Locked by the user before: the recording neither takes nor gives it back. */
    g->res_locked = 1;
    g->res_opt = 5;
    g->resize_stamp_ns = 0;
    recording_lock_res();
    recording_restore_res();
    EXPECT_EQ(g->res_locked, 1);
    EXPECT_EQ(g->res_opt, 5);
    EXPECT_EQ(g->resize_stamp_ns, 0);
}

} // namespace
