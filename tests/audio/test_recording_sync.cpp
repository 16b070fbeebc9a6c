/* A live recording keeps picture and sound together when the main loop stalls.
 * The sync library flashes the picture white and starts a beep at every whole
 * second of its time; the real main loop runs it on the dummy drivers while a
 * recording takes the pictures and the tap takes what the device plays, and now
 * and then the loop is held for 300 ms of real time, as a slow turn holds it. In
 * the file every flash must have its beep within a picture plus 20 ms. */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/recorder.h"
#include "core/app_state.h"
#include "media/media.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "support/media_probe.h"
#include "support/program_in_process.h"
#include "support/test_io.h"
#include "support/test_time.h"

namespace {

constexpr int kLiveFps = 60;
/* Shader times at which the loop is held, about 1.5 s apart: each stall ends
 * before the next whole second, so no flash is jumped over. */
constexpr double kStallsAt[] = {1.25, 2.55, 4.25, 5.55};
constexpr auto kStall = std::chrono::milliseconds(300);
constexpr double kRecordUntil = 7.4; /* shader seconds */
/* Onsets this early in the file are left out: the recording may start mid-beep
 * or mid-flash. */
constexpr int64_t kSettleUs = 500000;
/* A beep starts where a 2 ms window gets loud after 100 ms of quiet. */
constexpr int kWindowMs = 2;
constexpr int kQuietMs = 100;
constexpr double kLoudRms = 0.1;
constexpr double kBrightMean = 0.5;
/* A flash and its beep are at most one frame + 20 ms apart: the frame is the
 * recording's (1/60 s) or, when pictures came further apart than that (a busy
 * machine), the gap before the flash, within which the second began. */
constexpr int64_t kFrameUs = 1000000 / kLiveFps;
constexpr int64_t kSlackUs = 20000;
constexpr size_t kMinPairs = 4;

/* A picture that turned bright, and how long after the dark one before it:
 * the flash began somewhere in that gap, so a wide one blurs the measure. */
struct flash {
    int64_t at, gap;
};

std::vector<flash> flash_onsets(const media_probe& p)
{
    std::vector<flash> found;
    for (size_t i = 1; i < p.pictures.size(); i++)
        if (p.pictures[i].brightness > kBrightMean && p.pictures[i - 1].brightness <= kBrightMean)
            found.push_back(
                {p.pictures[i].pts_us, p.pictures[i].pts_us - p.pictures[i - 1].pts_us});
    std::erase_if(found, [](const flash& f) { return f.at < kSettleUs; });
    return found;
}

/* The times of the first frames whose trailing window is loud after a quiet
 * stretch (the window ends at the frame, so the onset is not early). */
std::vector<int64_t> beep_onsets(const media_probe& p)
{
    std::vector<int64_t> at;
    const int64_t window = (int64_t)p.audio_rate * kWindowMs / 1000;
    const int64_t quiet = (int64_t)p.audio_rate * kQuietMs / 1000;
    double sum = 0.0; /* squares of the left channel over the window */
    int64_t last_loud = -quiet;
    for (int64_t i = 0; i < p.audio_frames(); i++) {
        const double add = p.samples[2 * i], drop = i >= window ? p.samples[2 * (i - window)] : 0.0;
        sum += add * add - drop * drop;
        const int64_t n = i + 1 < window ? i + 1 : window;
        if (sum / (double)n <= kLoudRms * kLoudRms)
            continue;
        if (i - last_loud >= quiet)
            at.push_back(probe_sound_time_us(p, i));
        last_loud = i;
    }
    std::erase_if(at, [](int64_t t) { return t < kSettleUs; });
    return at;
}

TEST(RecordingSync, FlashesAndBeepsStayTogetherAcrossStalls)
{
    main_loop_state loop{};
    const std::string home = start_program_in_process("lx_rec_sync", &loop);
    ASSERT_FALSE(home.empty());
    const auto iterate = [&loop] {
        handle_events();
        main_loop_iterate(&loop);
    };
    const auto iterate_until = [&](double seconds, auto done) {
        const test_deadline end(seconds);
        while (!done() && !end.passed())
            iterate();
        return done();
    };

    /* Opened into the displayed slot as the shader browser does, drawn once,
     * then restarted as the Restart button does: picture and sound at 0. */
    frame_wait_idle();
    ASSERT_EQ(setup_shader(REC_SYNC_LIB, g->cur_slot_idx), 1) << gui_error_last();
    g->req_rebind = 1;
    g->pending_request = REDRAW;
    ASSERT_TRUE(iterate_until(30, [] { return !g->req_rebind && !g->pending_request; }));
    g->playing = 1;
    restart_all_videos_and_music();
    g->pending_request = RESTART;
    ASSERT_TRUE(iterate_until(30, [] { return !g->pending_request; }));
    ASSERT_GE(shader_slots[g->cur_slot_idx].sound_key, 1) << "the sound shader is not playing";

    /* Recording as the Record button starts it. */
    recording_lock_res();
    const pass& shown = g->passes[g->cur_slot_idx];
    const encoder_settings enc{"ultrafast", 20, 0};
    const std::string path = home + "/sync.mp4";
    ASSERT_EQ(video_recorder_init(&g->recorder, path.c_str(), shown.width, shown.height, kLiveFps,
                                  1, 0, &enc),
              0);
    g->rec_start_us = av_gettime_relative();

    const test_deadline end(4 * kRecordUntil);
    size_t stalls = 0;
    while (loop.frame_time < kRecordUntil && g->recorder.recording && !end.passed()) {
        iterate();
        if (stalls < std::size(kStallsAt) && loop.frame_time >= kStallsAt[stalls]) {
            std::this_thread::sleep_for(kStall); /* held in real time, as a slow turn is */
            stalls++;
        }
    }
    EXPECT_TRUE(g->recorder.recording) << "the recording ended by itself";
    EXPECT_GE(loop.frame_time, kRecordUntil) << "shader time reached only " << loop.frame_time;
    EXPECT_EQ(stalls, std::size(kStallsAt));
    video_recorder_finish(&g->recorder);
    recording_restore_res();
    main_loop_end();
    cleanup();

    const media_probe p = media_probe_file(path, false);
    ASSERT_TRUE(p.read_to_end) << path;
    ASSERT_TRUE(p.first(AVMEDIA_TYPE_AUDIO)) << "no sound track";
    const std::vector<flash> flashes = flash_onsets(p);
    const std::vector<int64_t> beeps = beep_onsets(p);

    /* Printed whole, so that a failure shows how the two drift apart. */
    std::string table = "flash ms   beep ms   beep - flash ms   after dark ms\n";
    size_t apart = 0;
    for (const flash& f : flashes) {
        if (beeps.empty())
            break;
        int64_t nearest = beeps[0];
        for (const int64_t b : beeps)
            if (std::llabs(b - f.at) < std::llabs(nearest - f.at))
                nearest = b;
        apart += std::llabs(nearest - f.at) > std::max(kFrameUs, f.gap) + kSlackUs;
        char row[80];
        std::snprintf(row, sizeof row, "%8.1f  %8.1f  %+15.1f  %14.1f\n", (double)f.at / 1000.0,
                      (double)nearest / 1000.0, (double)(nearest - f.at) / 1000.0,
                      (double)f.gap / 1000.0);
        table += row;
    }
    table += "beeps at ms:";
    for (const int64_t b : beeps) {
        table += ' ';
        table += std::to_string(b / 1000);
    }
    std::printf("%s\n%zu pictures, %zu stalls\n", table.c_str(), p.pictures.size(), stalls);
    EXPECT_GE(flashes.size(), kMinPairs) << "flashes in the file (table above)";
    EXPECT_FALSE(beeps.empty()) << "beeps in the file";
    EXPECT_EQ(apart, 0u) << "flashes more than a frame + " << kSlackUs / 1000
                         << " ms from their beep (table above)";
    std::system(("rm -rf '" + home + "'").c_str());
}

} // namespace
