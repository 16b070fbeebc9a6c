/* The Controls bar under xvfb-run, pressed the way a user presses it (button
 * down, a pause, button up) on the program copied into a folder of its own and
 * running the clock fixture, whose pixels carry iTime. Pause holds time and
 * frame (the screenshot names say so), Play moves on, Restart goes back to 0;
 * Record makes an MP4 that decodes to its end; the Export Clip popup exports
 * 10 s at 24 fps and closes on a click outside only after its first 400 ms;
 * the Time popup loops 2 pi at a typed speed; Fullscreen shows the shader
 * alone until Escape; the Resolution popup's presets and typed sizes set the
 * size of the next screenshot.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/controls_points.h"
#include "support/media_probe.h"
#include "support/output_files.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/window_grab.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

constexpr window_point kDisplay{400, 250};
/* The Resolution popup (x 82 to 381, y 194 to 480): its preset list drops
 * below the combo, two wheel steps bring 720p into view. */
constexpr window_point kResCombo{304, 288}, kResWidth{159, 321}, kResList{300, 420};
constexpr window_point kHalf{255, 359}, k720pScrolled{260, 470};
/* The Time popup (x 498 to 798, y 275 to 480): duration buttons, Loop, Speed. */
constexpr window_point kTwoPi{538, 357}, kLoop{720, 390};
constexpr window_point kSpeedValue{765, 462};
constexpr int kWaitSeconds = 30;

/* The clock fixture's iTime, -1 when the point does not show its picture. */
double shown_time(const rgba_image& g, window_point at = kDisplay)
{
    const uint32_t c = g.rgb(at.x, at.y);
    if ((c >> 16 & 0xff) != 0xff)
        return -1;
    return (double)((c & 0xff) | (c >> 8 & 0xff) << 8) / 32.0;
}

/* The program on the clock fixture, its window found and its clock running. */
struct clock_run {
    program_folder run{LX_TEST_CLOCK_SO};
    named_window win{"^Lumivex$"};
    std::string png;
    double started_at = -1; /* the first iTime seen past 0.5 s */

    explicit clock_run(double least = 0.5)
    {
        if (!run.ready())
            return;
        png = run.dir + "/grab.png";
        run.start();
        grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            started_at = shown_time(g);
            return started_at > least;
        });
    }
    bool running() const { return started_at > 0.5; }
    std::string shots() const { return run.dir + "/screenshots"; }
    std::string recordings() const { return run.dir + "/recordings"; }

    /* The next grab's iTime, -1 when none shows the fixture. */
    double time_now()
    {
        double t = -1;
        grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            t = shown_time(g);
            return t >= 0;
        });
        return t;
    }

    /* A screenshot taken with the bar's button: its file name, moved out of
     * the way so the next one with the same name shows up too. */
    std::string screenshot()
    {
        if (press(win, kScreenshot) != 0)
            return "";
        const std::string name = wait_for_file(shots());
        if (!name.empty())
            rename((shots() + "/" + name).c_str(), (run.dir + "/" + name).c_str());
        return name;
    }

    int finish()
    {
        keys(win, "key Escape");
        return run.wait_exit();
    }
};

TEST(ControlsXvfb, PauseHoldsTimeAndFramePlayMovesOnRestartGoesBack)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    ASSERT_EQ(press(p.win, kPlay), 0);
    /* A frame requested before the press still finishes (slowly under the
     * sanitizers): the display holds once it has. */
    double held = -1;
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds, [&](const rgba_image& g) {
        const double t = shown_time(g);
        const bool same = t >= 0 && t == held;
        held = t;
        if (!same)
            usleep(500000);
        return same;
    })) << "the display holds after Pause";
    const std::string first = p.screenshot();
    sleep(1);
    const std::string second = p.screenshot();
    ASSERT_NE(first.find("_Time_"), std::string::npos) << first << "\n" << p.run.log();
    EXPECT_EQ(second, first) << "paused: the same iTime and iFrame a second later";
    const double paused = p.time_now();
    EXPECT_NEAR(paused, std::atof(first.c_str() + first.find("_Time_") + 6), 0.05)
        << "the display holds the paused time";

    ASSERT_EQ(press(p.win, kPlay), 0);
    double later = -1;
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds,
                           [&](const rgba_image& g) {
                               later = shown_time(g);
                               return later > paused + 3.0;
                           }))
        << "Play: " << paused << " s, then " << later << " s";

    /* A grab taken before the restart reaches the screen still shows the old
     * clock: the first one well below it shows where the clock went. */
    ASSERT_EQ(press(p.win, kRestart), 0);
    double restarted = -1;
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds,
                           [&](const rgba_image& g) {
                               restarted = shown_time(g);
                               return restarted >= 0 && restarted < later - 2.0;
                           }))
        << "Restart: from " << later << " s to " << restarted << " s";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

TEST(ControlsXvfb, RecordMakesAnMp4ThatDecodesToItsEnd)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    ASSERT_EQ(press(p.win, kRecord), 0);
    sleep(2);
    ASSERT_EQ(press(p.win, kRecord), 0);
    const std::string name = wait_for_file(p.recordings());
    ASSERT_NE(name, "") << p.run.log();
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4") << name;
    /* Read while the program still runs: the stop alone finishes the file. */
    const media_probe probe = probe_when_done(p.recordings() + "/" + name, kWaitSeconds);
    EXPECT_EQ(p.finish(), 0) << p.run.log();

    ASSERT_TRUE(probe.opened) << name;
    EXPECT_TRUE(probe.read_to_end);
    EXPECT_EQ(probe.width, 800);
    EXPECT_EQ(probe.height, 450);
    /* As many pictures as frames rendered: a few under the sanitizers on a
     * loaded machine. */
    ASSERT_GE(probe.pictures.size(), 2u);
    const double last = probe.pictures.back().pts_us / 1e6;
    EXPECT_GT(last, 1.0) << "about 2 s recorded";
    EXPECT_LT(last, 4.0) << "about 2 s recorded";
}

/* The popup shows the result view: the display is back where the form was. */
bool export_result_shown(const rgba_image& g)
{
    return shown_time(g, kFormTop) >= 0 && shown_time(g, kFormBottom) < 0;
}

TEST(ControlsXvfb, ExportClipWritesTenSecondsAt24Fps)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    ASSERT_EQ(press(p.win, kExport), 0);
    usleep(500000);
    EXPECT_LT(shown_time(grab_window(p.win, p.png), kFormTop), 0) << "the form is up";
    ASSERT_EQ(export_with(p.win, kLength10, kFps24), 0);
    const std::string name = wait_for_file(p.recordings());
    ASSERT_NE(name, "") << p.run.log();
    EXPECT_NE(name.find("_10.00s_24fps_"), std::string::npos) << name;
    const media_probe probe = probe_when_done(p.recordings() + "/" + name, 60);
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds, export_result_shown)) << "the result view";
    EXPECT_EQ(press(p.win, kFormBottom), 0) << "Ok";
    EXPECT_EQ(p.finish(), 0) << p.run.log();

    ASSERT_TRUE(probe.opened) << name;
    EXPECT_TRUE(probe.read_to_end);
    EXPECT_EQ(probe.pictures.size(), 240u);
    const probe_stream* video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->avg_rate_num, 24);
    EXPECT_EQ(video->avg_rate_den, 1);
}

/* Duration 2 pi, Loop On and speed 10 typed: the clock wraps soon after 2 pi. */
TEST(ControlsXvfb, TimePopupLoopsTwoPiAtTypedSpeed)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    for (const window_point at : {kTimeButton, kTwoPi, kLoop, kSpeedValue})
        ASSERT_EQ(press(p.win, at), 0);
    usleep(300000);
    ASSERT_EQ(replace_text(p.win, "10"), 0);
    ASSERT_EQ(keys(p.win, "key Return"), 0);
    usleep(500000);

    /* Grabs over at least 3 s and at least 6 of them (slow under the
     * sanitizers, as are the frames). */
    double highest = -1;
    int wraps = 0, seen = 0;
    double last = -1;
    std::string times;
    const auto start = std::chrono::steady_clock::now();
    const auto least = start + std::chrono::seconds(3), most = start + std::chrono::seconds(40);
    for (auto now = start; now < most && (now < least || seen < 6);
         now = std::chrono::steady_clock::now()) {
        const double t = shown_time(grab_window(p.win, p.png));
        if (t < 0)
            continue;
        seen++;
        times += " " + std::to_string(t);
        highest = std::max(highest, t);
        wraps += last >= 0 && t < last;
        last = t;
    }
    EXPECT_GE(seen, 6);
    /* The frame that crosses 2 pi is shown before the wrap, one step of 10x
     * time past it (a slow frame's step is long); unlooped, the clock would
     * pass 30 s in these 3 s. */
    EXPECT_LT(highest, 2 * M_PI + 5.0) << "looped at 2 pi:" << times;
    EXPECT_GE(wraps, 1) << "10x speed wraps:" << times;
    EXPECT_EQ(press(p.win, kTimeButton), 0) << "closes the popup; Escape would only close it";
    usleep(300000);
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* Fullscreen shows the shader alone; Escape brings the GUI back. */
TEST(ControlsXvfb, FullscreenShowsOnlyTheShaderUntilEscape)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    /* A bar button, the Settings panel and the Top Bar's title. */
    const window_point gui[] = {kPlay, {1100, 300}, {600, 18}};
    auto shader_only = [&](const rgba_image& g) {
        for (const window_point at : gui)
            if (shown_time(g, at) < 0)
                return false;
        return true;
    };
    /* Without a window manager SDL keeps the fullscreen size, so the GUI comes
     * back laid out for it: only the bar's first button is where it was. */
    auto gui_shown = [&](const rgba_image& g) { return shown_time(g, kPlay) < 0; };

    ASSERT_EQ(press(p.win, kFullscreen), 0);
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds, shader_only)) << "fullscreen";
    ASSERT_EQ(keys(p.win, "key Escape"), 0);
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds, gui_shown)) << "Escape leaves fullscreen";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* The Export Clip form pauses playback; a click outside it in its first
 * 400 ms leaves it open, a later one closes it and playback resumes. */
TEST(ControlsXvfb, ExportFormClosesOnALateClickOutside)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    constexpr window_point kOutside{200, 150};

    ASSERT_EQ(press(p.win, kExport), 0);
    ASSERT_EQ(press(p.win, kOutside), 0);
    usleep(500000);
    const rgba_image early = grab_window(p.win, p.png);
    EXPECT_LT(shown_time(early, kFormTop), 0) << "an early click leaves the form up";
    const double held = shown_time(early);
    sleep(1);
    EXPECT_NEAR(p.time_now(), held, 0.05) << "paused while the form is up";

    ASSERT_EQ(press(p.win, kOutside), 0);
    double later = -1;
    EXPECT_TRUE(grab_until(p.win, p.png, kWaitSeconds,
                           [&](const rgba_image& g) {
                               later = shown_time(g);
                               return shown_time(g, kFormTop) >= 0 && later > held + 0.5;
                           }))
        << "closed and playing: " << held << " s, then " << later << " s";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* Each way of setting the shader's size, then a screenshot at that size. */
TEST(ControlsXvfb, ResolutionPopupSetsTheScreenshotSize)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    struct size_case {
        const char* how;
        std::function<int()> act;
        int w, h;
    };
    const size_case cases[] = {
        {"720p",
         [&] {
             int rc = press(p.win, kResCombo);
             usleep(300000);
             rc |= p.win.xdotool("mousemove --window", std::to_string(kResList.x) + " " +
                                                           std::to_string(kResList.y) +
                                                           " click 5 sleep 0.3 click 5");
             usleep(300000);
             return rc | press(p.win, k720pScrolled);
         },
         1280, 720},
        {"Half",
         [&] {
             const int rc = press(p.win, kResCombo);
             usleep(300000);
             return rc | press(p.win, kHalf);
         },
         400, 225},
        {"320, Tab, 200, Enter",
         [&] {
             /* Tab moves the focus in the next GUI frame: keys sent before it
              * still reach the width field, so the test waits as a typist would. */
             int rc = press(p.win, kResWidth);
             for (const std::function<int()>& step : std::initializer_list<std::function<int()>>{
                      [&] { return replace_text(p.win, "320"); },
                      [&] { return keys(p.win, "key Tab"); },
                      [&] { return replace_text(p.win, "200"); },
                      [&] { return keys(p.win, "key Return"); }}) {
                 usleep(500000);
                 rc |= step();
             }
             return rc;
         },
         320, 200},
    };
    for (const size_case& c : cases) {
        ASSERT_EQ(press(p.win, kResolution), 0) << c.how;
        usleep(500000);
        EXPECT_EQ(c.act(), 0) << c.how;
        usleep(500000);
        ASSERT_EQ(press(p.win, kResolution), 0) << c.how;
        usleep(500000);
        /* Typed sizes apply as they are typed: a slow machine can show "2"
         * before "200", and the next size waits for that resize to end. */
        rgba_image shot;
        for (int i = 0; i < kWaitSeconds && (shot.w != c.w || shot.h != c.h); i++) {
            if (i > 0)
                sleep(1);
            const std::string name = p.screenshot();
            ASSERT_NE(name, "") << c.how << "\n" << p.run.log();
            shot = load_png(p.run.dir + "/" + name);
        }
        EXPECT_EQ(shot.w, c.w) << c.how;
        EXPECT_EQ(shot.h, c.h) << c.how;
    }
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

} // namespace
