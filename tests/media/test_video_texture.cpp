/* The video channel's pictures: bar-coded clips decoded by the real decoder
 * thread and stepped by the main loop's video step with a virtual time step,
 * polling for frames with a bound. Order and pace of the copies, vflip,
 * looping with and without a known duration, the end of a non-looping video,
 * pictures that change size, and opening and freeing at random moments. */
#include <random>
#include <thread>

#include "support/test_time.h"
#include "video_fixture.h"

namespace {

constexpr int kClipFrames = 24; /* every test clip but program.mkv: 1 s at 24 fps */

struct copy_seen {
    double shown;
    int index;
};

/* Splits the copies where the shown time went back (a wrap). */
std::vector<std::vector<copy_seen>> cycles_of(const std::vector<copy_seen>& copies)
{
    std::vector<std::vector<copy_seen>> cycles(1);
    for (size_t i = 0; i < copies.size(); i++) {
        if (i > 0 && copies[i].shown < copies[i - 1].shown)
            cycles.emplace_back();
        cycles.back().push_back(copies[i]);
    }
    return cycles;
}

/* At the frame rate each copy is a newer frame, never more than two frames
 * ahead of the shown time, in the row order vflip asks for; a second copy
 * waits 0.8 frame periods even when a new frame is ready. */
TEST_F(VideoTest, CopiesFollowTheShownTimeInOrder)
{
    const struct {
        const char* name;
        int width, height;
        double duration; /* 0: unknown */
    } clips[] = {
        {"bars_tone.mkv", 99, 45, 1.0}, {"bars.mkv", 61, 33, 1.0}, {"nodur.webm", 63, 35, 0.0}};
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(video_texture_open(&v, clip(c.name).c_str(), 0));
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.fps, 24.0);
        EXPECT_NEAR(v.duration, c.duration, 0.05);
        const double p = 1.0 / v.fps;

        /* The first frame, as the channel binding takes it: at time 0. */
        ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
        ASSERT_TRUE(video_texture_update_main(&v, 0.0, 0, 0));
        int last = upload_index(false), copies = 1;
        EXPECT_GE(last, 0);
        EXPECT_LE(last, 2);

        for (int s = 1; s < kClipFrames; s++) {
            const int flip = s % 2;
            const int index = step(p, flip);
            if (index == -2)
                continue;
            copies++;
            ASSERT_GE(index, last) << "at step " << s;
            EXPECT_LE(index, frame_at(shown()) + 2) << "at step " << s;
            last = index;
        }
        EXPECT_EQ(last, kClipFrames - 1);
        EXPECT_GE(copies, kClipFrames / 2);
        video_texture_free(&v);
    }

    ASSERT_TRUE(video_texture_open(&v, clip("bars.mkv").c_str(), 0));
    const double p = 1.0 / v.fps;
    ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
    ASSERT_TRUE(video_texture_update_main(&v, 0.0, 0, 0));
    while (step(p) == -2 && shown() < 0.5) {
    }
    ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
    EXPECT_FALSE(video_texture_update_main(&v, 0.75 * p, 0, 0));
    EXPECT_TRUE(video_texture_update_main(&v, 0.1 * p, 0, 0));
}

/* A 1 s loop run for 2.5 s: each pass ends on the last frame and the next
 * starts again from the first two, with nothing from the start shown before
 * the wrap. Without a known duration the decoder thread wraps the time. */
TEST_F(VideoTest, LoopsWrapInOrder)
{
    for (const char* name : {"bars_tone.mkv", "bars.mkv", "nodur.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(video_texture_open(&v, clip(name).c_str(), 1));
        const double p = 1.0 / v.fps;
        ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
        std::vector<copy_seen> copies;
        for (int s = 0; s < 60; s++) {
            const int index = step(s == 0 ? 0.0 : p);
            if (index != -2)
                copies.push_back({shown(), index});
        }
        const auto cycles = cycles_of(copies);
        ASSERT_EQ(cycles.size(), 3u);
        for (size_t c = 0; c < cycles.size(); c++) {
            for (size_t i = 1; i < cycles[c].size(); i++) {
                ASSERT_GT(cycles[c][i].index, cycles[c][i - 1].index)
                    << "pass " << c << " at " << cycles[c][i].shown;
            }
            if (c + 1 < cycles.size()) {
                EXPECT_EQ(cycles[c].back().index, kClipFrames - 1) << "pass " << c;
            }
            EXPECT_LE(cycles[c].front().index, 2) << "pass " << c;
        }
        video_texture_free(&v);
    }
}

/* Without looping the channel stops at the duration and keeps its last
 * picture; the thread stays to serve a restart, which plays it again. */
TEST_F(VideoTest, NonLoopingStopsAndRestarts)
{
    ASSERT_TRUE(video_texture_open(&v, clip("bars.mkv").c_str(), 0));
    const double p = 1.0 / v.fps;
    ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
    int last = -1, steps = 0;
    while (v.playing && steps++ < 100) {
        const int index = step(steps == 1 ? 0.0 : p);
        if (index != -2)
            last = index;
    }
    EXPECT_EQ(v.playing, 0);
    EXPECT_GE(shown(), v.duration);
    EXPECT_LT(shown(), v.duration + p);
    EXPECT_EQ(last, kClipFrames - 1);
    const std::vector<uint8_t> kept(v.upload, v.upload + (size_t)v.width * v.height * 4);
    EXPECT_FALSE(video_texture_update_main(&v, p, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(v.upload, v.upload + kept.size()), kept);

    /* Nothing comes while it stands: the poll sleeps between its rounds. */
    const Uint64 t0 = SDL_GetTicks64();
    EXPECT_FALSE(video_texture_wait_frame(&v, 20));
    EXPECT_GE(SDL_GetTicks64() - t0, 15u);

    video_texture_restart(&v);
    video_texture_play(&v);
    EXPECT_EQ(shown(), 0.0);
    std::vector<int> again;
    for (int s = 0; s < 6; s++)
        if (const int index = step(p); index != -2)
            again.push_back(index);
    ASSERT_GE(again.size(), 3u);
    EXPECT_LE(again.front(), 2);
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
}

/* Raw streams joined one after the other change the picture size mid-way:
 * every picture is scaled to the size the channel opened with. */
TEST_F(VideoTest, PicturesOfAnotherSizeAreScaled)
{
    const struct {
        const char* name;
        int width, height;
    } clips[] = {{"big_small.h264", 96, 72}, {"small_big.h264", 64, 48}};
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(video_texture_open(&v, clip(c.name).c_str(), 0));
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        const double p = 1.0 / v.fps;
        ASSERT_TRUE(video_texture_wait_frame(&v, 2000));
        std::vector<int> seen;
        for (int s = 0; s < 2 * kClipFrames && (seen.empty() || seen.back() < kClipFrames - 1); s++)
            if (const int index = step(s == 0 ? 0.0 : p); index != -2)
                seen.push_back(index);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LE(seen.front(), 2);
        EXPECT_EQ(seen.back(), kClipFrames - 1);
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int i) { return i >= 12; }), 6);
        video_texture_free(&v);
    }
}

/* Opened and freed a hundred times at random moments with the transport in
 * between: every free returns, leaves a zero record and takes the sound with
 * it. Seeded, so a failure replays. */
TEST_F(VideoTest, OpenAndFreeAtRandomMoments)
{
    const char* names[] = {"bars_tone.mkv", "bars.mkv", "nodur.webm", "small_big.h264",
                           "long_audio_frames.mkv"};
    std::mt19937 rng(20261217);
    const int sources = g_audio_manager.count;
    for (int round = 0; round < 100; round++) {
        SCOPED_TRACE(round);
        const char* name = names[rng() % std::size(names)];
        ASSERT_TRUE(video_texture_open(&v, clip(name).c_str(), (int)(rng() % 2)));
        const int actions = (int)(rng() % 6);
        for (int a = 0; a < actions; a++) {
            switch (rng() % 6) {
            case 0:
                video_texture_pause(&v);
                break;
            case 1:
                video_texture_play(&v);
                break;
            case 2:
                video_texture_restart(&v);
                break;
            case 3:
                video_texture_set_mute(&v, (int)(rng() % 2));
                break;
            case 4:
                video_texture_wait_frame(&v, (int)(rng() % 3));
                break;
            default:
                video_texture_update_main(&v, (double)(rng() % 100) / 100.0, 0, 1);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        }
        video_texture_free(&v);
        EXPECT_EQ(v.front, nullptr);
        EXPECT_EQ(v.thread, nullptr);
        EXPECT_EQ(v.demuxer, nullptr);
        EXPECT_EQ(g_audio_manager.count, sources);
    }
    video_texture_free(nullptr);
}

/* The export's exact step: after every step of any size, with or without a
 * known length and across the loop, the copy is the picture of the shown
 * time, never one ahead or behind. A wait that runs out says so, and the
 * picture of that time comes with a later step. The main loop's step then
 * plays on as before. */
TEST_F(VideoTest, ExactStepsShowThePictureOfTheShownTime)
{
    const int wait_ms = (int)(scaled_seconds(5.0) * 1000.0);
    for (const char* name : {"bars_tone.mkv", "bars.mkv", "nodur.webm"}) {
        for (const double dt : {1.0 / 24.0, 1.0 / 60.0, 0.1}) {
            SCOPED_TRACE(testing::Message() << name << ", steps of " << dt << " s");
            ASSERT_TRUE(video_texture_open(&v, clip(name).c_str(), 1));
            /* A copy is made once per picture: its rows keep the order of the
             * step that made it. */
            const int flip = dt < 0.05 ? 1 : 0;
            /* Nothing is decoded half a second in yet. */
            EXPECT_EQ(video_texture_step_exact(&v, 0.5, flip, 0), -1);
            EXPECT_EQ(video_texture_step_exact(&v, 0.0, flip, wait_ms), 1);
            EXPECT_EQ(upload_index(flip != 0), 12);

            int wrong = 0, wraps = 0;
            double before = shown();
            for (int s = 0; s < (int)(2.5 / dt); s++) {
                ASSERT_GE(video_texture_step_exact(&v, dt, flip, wait_ms), 0) << "step " << s;
                const double t = shown();
                wraps += t < before;
                before = t;
                const int want = std::min((int)frame_at(t), kClipFrames - 1);
                wrong += upload_index(flip != 0) != want;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GE(wraps, 2);

            int live_copies = 0;
            for (int s = 0; s < kClipFrames; s++)
                live_copies += step(1.0 / 24.0) >= 0;
            EXPECT_GE(live_copies, kClipFrames / 2);
            video_texture_free(&v);
        }
    }
}

/* Inputs that cannot be a video leave a zero record. */
TEST_F(VideoTest, FailedOpensLeaveAZeroRecord)
{
    const std::string missing = clip("bars.mkv") + ".missing";
    EXPECT_FALSE(video_texture_open(nullptr, missing.c_str(), 1));
    EXPECT_FALSE(video_texture_open(&v, nullptr, 1));
    const int sources = g_audio_manager.count;
    for (const std::string& path :
         {missing, std::string(LX_TEST_VIDEO_MEDIA), clip("tone_only.wav")}) {
        EXPECT_FALSE(video_texture_open(&v, path.c_str(), 1));
        EXPECT_EQ(v.front, nullptr) << path;
        EXPECT_EQ(v.demuxer, nullptr) << path;
        EXPECT_EQ(v.thread, nullptr) << path;
        EXPECT_EQ(v.playing, 0) << path;
        EXPECT_EQ(v.audio_key, 0) << path;
    }
    EXPECT_EQ(g_audio_manager.count, sources);
    EXPECT_FALSE(video_texture_wait_frame(&v, 5));
    EXPECT_FALSE(video_texture_update_main(&v, 0.1, 0, 0));
}

} // namespace
