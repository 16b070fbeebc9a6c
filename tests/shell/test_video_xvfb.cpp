/* The program plays a video: run under xvfb-run from a folder of its own on a
 * library that names a bar-coded clip (each picture carries its frame index,
 * make_video_media.sh) as user video 0 and shows channel 0 over the whole
 * display. Two grabs a second apart show indices about 24 frames apart, and
 * Escape ends the program normally. */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
constexpr double kFps = 24.0;

/* The index of the bars in the display area (in its top or bottom half, the
 * other half black); -1 when the grab shows no clean bar picture. */
int grab_index(const rgba_image& g)
{
    for (const int quarter : {1, 3}) {
        const int bars_y = kTop + quarter * kAreaH / 4, black_y = kTop + (4 - quarter) * kAreaH / 4;
        int index = 0;
        bool clean = true;
        for (int b = 0; b < 8 && clean; b++) {
            const int x = (2 * b + 1) * kAreaW / 16;
            const uint32_t bar = g.rgb(x, bars_y), below = g.rgb(x, black_y);
            clean = (bar == 0 || (bar & 0xffu) >= 192) && (below & 0xffu) < 64;
            index |= ((bar & 0xffu) >= 192) << b;
        }
        if (clean)
            return index;
    }
    return -1;
}

using clock_type = std::chrono::steady_clock;

/* A grab that shows bars, with the moments just before and after it. */
struct timed_index {
    int index = -1;
    clock_type::time_point before, after;
};

/* The first grab showing bars of at least frame `least`. */
timed_index grab_bars(named_window& win, const std::string& png, int least)
{
    timed_index t;
    for (int tries = 0; tries < 100 && t.index < least; tries++) {
        t.index = -1;
        t.before = clock_type::now();
        const rgba_image g = grab_window(win, png);
        t.after = clock_type::now();
        if (g.w >= kAreaW && g.h >= kTop + kAreaH)
            t.index = grab_index(g);
        if (t.index < least)
            usleep(100000);
    }
    return t;
}

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(VideoXvfb, TheChannelShowsTheVideoAsItPlays)
{
    program_folder run(LX_TEST_VIDEO_SO);
    ASSERT_TRUE(run.ready());
    const std::string& dir = run.dir;
    run.start("LX_TEST_VIDEO_CLIP='" LX_TEST_VIDEO_MEDIA "/program.mkv'");
    named_window win{"^Lumivex$"};
    const bool found = !win.id().empty();
    timed_index first, second;
    if (found) {
        /* Past the first frame: the video is playing. */
        first = grab_bars(win, dir + "/grab1.png", 1);
        std::this_thread::sleep_until(first.after + std::chrono::seconds(1));
        second = grab_bars(win, dir + "/grab2.png", 0);
    }
    win.xdotool("windowfocus --sync", "key Escape");
    const int exit_code = run.wait_exit();
    const std::string log = run.log();
    ASSERT_TRUE(found) << log;
    ASSERT_GE(first.index, 0) << log;
    ASSERT_GE(second.index, 0) << log;
    /* What played between the two grabs, within the time the grabs took. A
     * grab shows a picture rendered and presented some frames earlier: under
     * the sanitizers on a loaded machine that lag reaches a third of a second. */
    const double least = seconds(second.before - first.after) * kFps;
    const double most = seconds(second.after - first.before) * kFps;
    EXPECT_GT(second.index, first.index);
    EXPECT_GE(second.index - first.index, least - 8) << first.index << " then " << second.index;
    EXPECT_LE(second.index - first.index, most + 4) << first.index << " then " << second.index;
    /* Ended by itself within the timeout: the decoder thread was stopped and
     * joined before the video was released. */
    EXPECT_EQ(exit_code, 0) << log;
}

} // namespace
