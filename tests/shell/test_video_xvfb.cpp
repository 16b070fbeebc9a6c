/* The program plays a video: run under xvfb-run from a folder of its own on a
 * library that names a bar-coded clip (each picture carries its frame index,
 * make_video_media.sh) as user video 0 and shows channel 0 over the whole
 * display, with iTime and the channel's time in its bottom rows. Two grabs a
 * second or more of the channel's time apart show indices 24 frames a second
 * apart, and Escape ends the program normally. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
constexpr double kFps = 24.0;
/* How far (frames) the picture may trail the channel's clock when the count
 * starts, and how many frames fewer or more may play than its clock asks for.
 * Under ThreadSanitizer the decoder thread's conversions run several times
 * slower: the picture trails the clock and falls a little further behind. */
#if defined(__SANITIZE_THREAD__)
constexpr int kTrailAtStart = 1 << 20;
constexpr double kFewer = 8, kMore = 3;
#else
constexpr int kTrailAtStart = 1;
constexpr double kFewer = 3, kMore = 3;
#endif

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

/* A grab's frame index with iTime and the channel's time it was drawn at. */
struct seen_frame {
    int index = -1;
    double time = -1.0, channel_time = -1.0;
};

/* The clock in the display's row `row` from the bottom, in seconds; -1 when
 * the row does not hold one value all along. */
double clock_row(const rgba_image& g, int row)
{
    const int y = kTop + kAreaH - 1 - row;
    const uint32_t ms = g.rgb(kAreaW / 2, y);
    if (g.rgb(10, y) != ms || g.rgb(kAreaW - 10, y) != ms)
        return -1.0;
    return (double)((ms & 0xffu) | (ms >> 8 & 0xffu) << 8 | (ms >> 16 & 0xffu) << 16) / 1000.0;
}

seen_frame read_frame(const rgba_image& g)
{
    seen_frame f;
    if (g.w < kAreaW || g.h < kTop + kAreaH)
        return f;
    f.time = clock_row(g, 4);
    f.channel_time = clock_row(g, 12);
    if (f.time >= 0 && f.channel_time >= 0)
        f.index = grab_index(g);
    return f;
}

TEST(VideoXvfb, TheChannelShowsTheVideoAsItPlays)
{
    program_folder run(LX_TEST_VIDEO_SO);
    ASSERT_TRUE(run.ready());
    const std::string png = run.dir + "/grab.png";
    run.start("LX_TEST_VIDEO_CLIP='" LX_TEST_VIDEO_MEDIA "/program.mkv'");
    named_window win{"^Lumivex$"};
    const bool found = !win.id().empty();
    seen_frame first, second;
    /* Frames played from the first picture to the second against the frames
     * the channel's time between them asks for (the time a shader reads for
     * it; after a stall of the whole program it can run ahead of iTime, which
     * leaves long gaps out). */
    const auto played = [&] { return (double)(second.index - first.index); };
    const auto want = [&] { return (second.channel_time - first.channel_time) * kFps; };
    /* Playing: past the first frame, the channel's clock moving (the start
     * holds it for a step while the first frame is drawn) and the picture at
     * least the frame due at that time (the decoder's threads start behind).
     * Then a picture drawn a second or more of the channel's time later that
     * is not more than kFewer frames behind: on a loaded machine the decoder
     * falls behind for a while and catches up, where a video playing slow
     * falls further behind at every grab. */
    const bool playing = found && grab_until(win, png, 30, [&](const rgba_image& g) {
                             first = read_frame(g);
                             return first.index >= 1 && first.channel_time > 0 &&
                                    first.index >= (int)(first.channel_time * kFps) - kTrailAtStart;
                         });
    const bool later = playing && grab_until(win, png, 30, [&](const rgba_image& g) {
                           second = read_frame(g);
                           return second.index >= 0 &&
                                  second.channel_time >= first.channel_time + 1.0 &&
                                  played() >= want() - kFewer;
                       });
    win.xdotool("windowfocus --sync", "key Escape");
    const int exit_code = run.wait_exit();
    const std::string log = run.log();
    ASSERT_TRUE(found) << log;
    ASSERT_TRUE(playing) << "not playing: last frame " << first.index << " at channel time "
                         << first.channel_time << " s\n"
                         << log;
    ASSERT_TRUE(later) << "no bars a second on, or too few: frame " << first.index
                       << " at channel time " << first.channel_time << " s, last frame "
                       << second.index << " at channel time " << second.channel_time << " s\n"
                       << log;
    /* Not ahead: a picture shows the newest frame decoded, up to 1.5 periods
     * ahead of the channel's time, and a frame is copied up to 0.8 periods
     * after it is due. A first picture that trailed its clock may catch up
     * meanwhile: those frames count as played on top of the second's worth. */
    const double trail = std::max(0, (int)(first.channel_time * kFps) - first.index);
    EXPECT_GT(second.index, first.index);
    EXPECT_LE(played(), want() + kMore + trail)
        << "frame " << first.index << " at iTime " << first.time << " s (channel "
        << first.channel_time << " s), then frame " << second.index << " at iTime " << second.time
        << " s (channel " << second.channel_time << " s)";
    /* Ended by itself within the timeout: the decoder thread was stopped and
     * joined before the video was released. */
    EXPECT_EQ(exit_code, 0) << log;
}

} // namespace
