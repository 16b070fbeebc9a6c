/* A live recording driven by the real main loop on the dummy video driver: started
 * as the Record button does (resolution lock, the live preferences, the start
 * time), frames encoded as they come, then the program quits mid-recording
 * (main_loop_end, cleanup). The file reads to its end with increasing times and
 * the resolution is given back. */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/time.h>
}

#include <string>

#include "audio/recorder.h"
#include "core/app_state.h"
#include "platform/lx_time.h"
#include "shaders/frame.h"
#include "shell/shell.h"
#include "support/media_probe.h"
#include "support/program_in_process.h"
#include "support/test_io.h"

namespace {

TEST(RecorderShell, QuittingMidRecordingLeavesAFinishedFile)
{
    main_loop_state loop{};
    const std::string home = start_program_in_process("lx_rec_shell", &loop);
    ASSERT_FALSE(home.empty());
    /* A write over a file-size limit must fail (and be reported), not end the program. */
    struct sigaction xfsz {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &xfsz), 0);
    EXPECT_EQ(xfsz.sa_handler, SIG_IGN);

    const int saved_opt = g->res_opt;
    recording_lock_res();
    const encoder_settings enc{"veryfast", 20, 0};
    const std::string path = home + "/live.mp4";
    ASSERT_EQ(
        video_recorder_init(&g->recorder, path.c_str(), g->shader_w, g->shader_h, 60, 1, 0, &enc),
        0);
    g->rec_start_us = av_gettime_relative();
    g->playing = 1;
    const int first = loop.frame_count;
    for (int i = 0; i < 5000 && loop.frame_count < first + 12; i++) {
        handle_events();
        main_loop_iterate(&loop);
        lx_delay_ns(1000000);
    }
    EXPECT_GE(loop.frame_count, first + 12);
    EXPECT_TRUE(g->recorder.recording);
    const int w = g->shader_w & ~1, h = g->shader_h & ~1;

    main_loop_end();
    EXPECT_FALSE(g->recorder.recording);
    EXPECT_EQ(g->res_locked, 0);
    EXPECT_EQ(g->res_opt, saved_opt);
    cleanup();

    const media_probe p = media_probe_file(path);
    EXPECT_TRUE(p.read_to_end);
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    EXPECT_GE(p.pictures.size(), 10u);
    for (size_t i = 1; i < p.pictures.size(); i++)
        EXPECT_GT(p.pictures[i].pts_us, p.pictures[i - 1].pts_us) << i;
    ASSERT_TRUE(p.first(AVMEDIA_TYPE_AUDIO));
    std::system(("rm -rf '" + home + "'").c_str());
}

} // namespace
