/* The Controls bar under xvfb-run, pressed the way a user presses it (button
 * down, a pause, button up) on the program copied into a folder of its own and
 * running the clock fixture, whose pixels carry iTime. Pause holds time and
 * frame (the screenshot names say so), Play moves on, Restart goes back to 0;
 * Record makes an MP4 that decodes to its end; the Export Clip popup exports
 * 10 s at 24 fps and closes on a click outside only when made 400 ms after it
 * was on screen; the Time popup loops 2 pi at a typed speed; Fullscreen shows
 * the shader alone until Escape; the Resolution popup's presets and typed sizes
 * set the size of the next screenshot.
 *
 * Every step waits for what the program shows (a grab, a file), never for a
 * time, but for the pauses that space input events and the two a check needs:
 * a second paused, and the popup's grace before a late click.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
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
 * below the combo, two wheel steps bring 720p into view. The list's scrollbar
 * runs down x 369; the width and height fields sit side by side. */
constexpr window_point kResCombo{304, 288}, kResWidth{159, 321}, kResList{300, 420};
constexpr window_point kHalf{255, 359}, k720pScrolled{260, 470}, kResInside{230, 250};
constexpr int kListBarX = 369, kListTop = 300, kListBottom = 500;
constexpr int kFieldTop = 307, kFieldBottom = 335;
constexpr int kWidthLeft = 88, kWidthRight = 230, kHeightLeft = 240, kHeightRight = 370;
/* The Time popup (x 498 to 798, y 275 to 480): duration buttons, Loop, Speed
 * (its value between the arrows, x 667 to 772, y 448 to 476). */
constexpr window_point kTwoPi{538, 357}, kLoop{720, 390};
constexpr window_point kSpeedValue{765, 462};
constexpr int kSpeedLeft = 667, kSpeedRight = 772, kSpeedTop = 448, kSpeedBottom = 476;
/* The Export Clip form's 15 s pick. */
constexpr window_point kLength15{607, 236};
constexpr int kWaitSeconds = 30;

/* The clock fixture's iTime, -1 when the point does not show its picture. */
double shown_time(const rgba_image& g, window_point at = kDisplay)
{
    const uint32_t c = g.rgb(at.x, at.y);
    if ((c >> 16 & 0xff) != 0xff)
        return -1;
    return (double)((c & 0xff) | (c >> 8 & 0xff) << 8) / 32.0;
}

/* Whether the text field in the rectangle is being edited: its cursor or the
 * selection shows in the bright text colour, which an idle field's text never
 * reaches. */
bool editing(const rgba_image& g, int x0, int y0, int x1, int y1)
{
    return light_pixels(g, x0, y0, x1, y1, 0xd8) >= 30;
}
bool editing_width(const rgba_image& g)
{
    return editing(g, kWidthLeft, kFieldTop, kWidthRight, kFieldBottom);
}
bool editing_height(const rgba_image& g)
{
    return editing(g, kHeightLeft, kFieldTop, kHeightRight, kFieldBottom);
}
bool editing_speed(const rgba_image& g)
{
    return editing(g, kSpeedLeft, kSpeedTop, kSpeedRight, kSpeedBottom);
}

/* The top of the thumb of the open preset list's scrollbar (a light grey run
 * down x 369), -1 while the list is closed. */
int list_thumb_top(const rgba_image& g)
{
    for (int y = kListTop; y < kListBottom; y++) {
        const uint32_t c = g.rgb(kListBarX, y);
        const uint32_t r = c & 0xff;
        if (c != 0xdeadbeefu && r >= 0x50 && (c >> 8 & 0xff) == r && (c >> 16 & 0xff) == r)
            return y;
    }
    return -1;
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

    /* Grabs until one holds; false after 30 s (scaled). */
    bool shows(const std::function<bool(const rgba_image&)>& holds)
    {
        return grab_until(win, png, kWaitSeconds, holds);
    }

    /* The next grab's iTime, -1 when none shows the fixture. */
    double time_now()
    {
        double t = -1;
        shows([&](const rgba_image& g) {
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

/* The iTime a file name carries after "_Time_", -1 without one. */
double named_time(const std::string& name)
{
    const size_t at = name.find("_Time_");
    return at == std::string::npos ? -1 : std::atof(name.c_str() + at + 6);
}

TEST(ControlsXvfb, PauseHoldsTimeAndFramePlayMovesOnRestartGoesBack)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    /* A screenshot is served between frames, after the press before it: a
     * frame requested before Pause has finished by then, and none follows. */
    ASSERT_EQ(press(p.win, kPlay), 0);
    const std::string first = p.screenshot();
    const double paused = named_time(first);
    ASSERT_GE(paused, 0) << first << "\n" << p.run.log();
    double shown = -1;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        shown = shown_time(g);
        return std::fabs(shown - paused) <= 0.05;
    })) << "the display holds the paused time "
        << paused << " s, not " << shown << " s";
    /* Nothing on screen moves while paused, so the test lets a second pass:
     * a clock still running would have moved on, and a frame rendered meanwhile
     * would name a later time and frame in the next screenshot. */
    sleep(1);
    const std::string second = p.screenshot();
    EXPECT_EQ(second, first) << "paused: the same iTime and iFrame a second later";
    EXPECT_NEAR(p.time_now(), paused, 0.05) << "the display still holds the paused time";

    ASSERT_EQ(press(p.win, kPlay), 0);
    double later = -1;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        later = shown_time(g);
        return later > paused + 3.0;
    })) << "Play: "
        << paused << " s, then " << later << " s";

    /* A grab taken before the restart reaches the screen still shows the old
     * clock: the first one well below it shows where the clock went. */
    ASSERT_EQ(press(p.win, kRestart), 0);
    double restarted = -1;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        restarted = shown_time(g);
        return restarted >= 0 && restarted < later - 2.0;
    })) << "Restart: from "
        << later << " s to " << restarted << " s";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* About 2 s recorded. A live recording stamps its pictures with the wall time
 * since the program took the start, which it marks by making the file: the
 * test lets 2 s pass from there (the displayed clock moves in frame steps too
 * coarse for this on a busy machine). How long the program then takes to see
 * the stop is its own on a busy machine: the last picture is checked against
 * the file's last write, which the stop makes, not against the 2 s. */
TEST(ControlsXvfb, RecordMakesAnMp4ThatDecodesToItsEnd)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    const auto pressed = std::chrono::system_clock::now();
    ASSERT_EQ(press(p.win, kRecord), 0);
    const std::string name = wait_for_file(p.recordings());
    ASSERT_NE(name, "") << p.run.log();
    sleep(2);
    ASSERT_EQ(press(p.win, kRecord), 0);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4") << name;
    /* Read while the program still runs: the stop alone finishes the file. */
    const std::string path = p.recordings() + "/" + name;
    const media_probe probe = probe_when_done(path, kWaitSeconds);
    struct stat st = {};
    const int stat_rc = stat(path.c_str(), &st);
    /* The log file has the start's line (standard output) while the program
     * still runs, not only once it ends. */
    EXPECT_TRUE(wait_until(kWaitSeconds, [&] {
        return p.run.log(1000).find("Recording started") != std::string::npos;
    })) << p.run.log();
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
    ASSERT_EQ(stat_rc, 0) << path;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const double took = std::chrono::duration<double>(written - pressed).count();
    EXPECT_LT(last, took + 0.05) << "nothing recorded past the stop, at most " << took
                                 << " s after the start";
}

/* The form covers the display up to its top. */
bool export_form_shown(const rgba_image& g) { return shown_time(g, kFormTop) < 0; }

/* The popup shows the result view: the display is back where the form was. */
bool export_result_shown(const rgba_image& g)
{
    return shown_time(g, kFormTop) >= 0 && shown_time(g, kFormBottom) < 0;
}

/* No Export Clip popup: the display shows where it was. */
bool export_closed(const rgba_image& g)
{
    return shown_time(g, kFormTop) >= 0 && shown_time(g, kFormBottom) >= 0;
}

TEST(ControlsXvfb, ExportClipWritesTenSecondsAt24Fps)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();

    ASSERT_EQ(press(p.win, kExport), 0);
    ASSERT_TRUE(p.shows(export_form_shown)) << "the form is up";
    ASSERT_EQ(export_with(p.win, kLength10, kFps24), 0);
    const std::string name = wait_for_file(p.recordings());
    ASSERT_NE(name, "") << p.run.log();
    EXPECT_NE(name.find("_10.00s_24fps_"), std::string::npos) << name;
    const media_probe probe = probe_when_done(p.recordings() + "/" + name, 60);
    EXPECT_TRUE(p.shows(export_result_shown)) << "the result view";
    EXPECT_EQ(press(p.win, kFormBottom), 0) << "Ok";
    EXPECT_TRUE(p.shows(export_closed)) << "Ok closes the popup; Escape would only close it";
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
    /* Typed text reaches a field only once it is being edited. */
    ASSERT_TRUE(p.shows(editing_speed)) << "the speed field takes typing";
    ASSERT_EQ(replace_text(p.win, "10"), 0);
    ASSERT_EQ(keys(p.win, "key Return"), 0);
    ASSERT_TRUE(p.shows([](const rgba_image& g) { return !editing_speed(g); })) << "Return";

    /* Grabs until the clock has wrapped and at least 6 of them show it (slow
     * under the sanitizers, as are the frames). */
    double highest = -1;
    int wraps = 0, seen = 0;
    double last = -1;
    std::string times;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        const double t = shown_time(g);
        if (t < 0)
            return false;
        seen++;
        times += " " + std::to_string(t);
        highest = std::max(highest, t);
        wraps += last >= 0 && t < last;
        last = t;
        return seen >= 6 && wraps >= 1;
    })) << "10x speed wraps:"
        << times;
    /* The frame that crosses 2 pi is shown before the wrap, one step of 10x
     * time past it (a slow frame's step is long); unlooped, the clock would
     * pass 2 pi + 5 within a second of these grabs. */
    EXPECT_LT(highest, 2 * M_PI + 5.0) << "looped at 2 pi:" << times;
    EXPECT_GE(wraps, 1) << "10x speed wraps:" << times;
    EXPECT_EQ(press(p.win, kTimeButton), 0);
    EXPECT_TRUE(p.shows([](const rgba_image& g) { return shown_time(g, kTwoPi) >= 0; }))
        << "closes the popup; Escape would only close it";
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
    EXPECT_TRUE(p.shows(shader_only)) << "fullscreen";
    ASSERT_EQ(keys(p.win, "key Escape"), 0);
    EXPECT_TRUE(p.shows(gui_shown)) << "Escape leaves fullscreen";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* The Export Clip form pauses playback; a click outside it made before it
 * had been on screen 400 ms leaves it open, a later one closes it and
 * playback resumes. */
TEST(ControlsXvfb, ExportFormClosesOnALateClickOutside)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    constexpr window_point kOutside{200, 150};

    /* The Export press and a click outside in one xdotool run, so the click is
     * made before the form can have been on screen 400 ms (a second xdotool
     * can take longer than that to start on a busy machine); then a pick on
     * the form, whose showing selected tells that the GUI took the click before
     * it, and the mouse off the picks. */
    const std::string& id = p.win.id();
    ASSERT_FALSE(id.empty()) << p.run.log();
    const std::string click = " mousedown 1 sleep 0.1 mouseup 1 mousemove --window " + id + " ";
    ASSERT_EQ(p.win.xdotool("mousemove --window", xdo_point(kExport) + click + xdo_point(kOutside) +
                                                      click + xdo_point(kLength15) + click +
                                                      xdo_point(kFormTitle)),
              0);
    double held = -1;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        held = shown_time(g);
        return export_form_shown(g) && pick_selected(g, kLength15);
    })) << "an early click leaves the form up";

    /* The grace runs from when the form was on screen, which the grab above saw:
     * the late click comes a second after it, room for a slow frame. */
    sleep(1);
    EXPECT_NEAR(p.time_now(), held, 0.05) << "paused while the form is up";

    ASSERT_EQ(press(p.win, kOutside), 0);
    double later = -1;
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        later = shown_time(g);
        return !export_form_shown(g) && later > held + 0.5;
    })) << "closed and playing: "
        << held << " s, then " << later << " s";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* Each way of setting the shader's size, then a screenshot at that size. */
TEST(ControlsXvfb, ResolutionPopupSetsTheScreenshotSize)
{
    clock_run p;
    ASSERT_TRUE(p.running()) << p.run.log();
    auto popup_shown = [](const rgba_image& g) { return shown_time(g, kResInside) < 0; };
    /* The preset list open, its scrollbar's thumb at *top. */
    auto open_list = [&](int* top) {
        EXPECT_EQ(press(p.win, kResCombo), 0);
        EXPECT_TRUE(p.shows([top](const rgba_image& g) { return (*top = list_thumb_top(g)) >= 0; }))
            << "the preset list";
    };
    struct size_case {
        const char* how;
        std::function<void()> act;
        int w, h;
    };
    const size_case cases[] = {
        {"720p",
         [&] {
             /* Each wheel step moves the thumb some 11 pixels: both were taken
              * once it moved 16. */
             int top = -1;
             open_list(&top);
             EXPECT_EQ(p.win.xdotool("mousemove --window",
                                     xdo_point(kResList) + " click 5 sleep 0.3 click 5"),
                       0);
             EXPECT_TRUE(p.shows([top](const rgba_image& g) {
                 return list_thumb_top(g) >= top + 16;
             })) << "two wheel steps down the list";
             EXPECT_EQ(press(p.win, k720pScrolled), 0);
         },
         1280, 720},
        {"Half",
         [&] {
             int top = -1;
             open_list(&top);
             EXPECT_EQ(press(p.win, kHalf), 0);
         },
         400, 225},
        {"320, Tab, 200, Enter",
         [&] {
             /* Typing reaches a field once it is being edited. Tab moves the
              * focus in the next GUI frame: text sent before it still reaches
              * the width field, text after it waits for the height field. */
             EXPECT_EQ(press(p.win, kResWidth), 0);
             EXPECT_TRUE(p.shows(editing_width)) << "the width field";
             EXPECT_EQ(replace_text(p.win, "320"), 0);
             EXPECT_EQ(keys(p.win, "key Tab"), 0);
             EXPECT_TRUE(p.shows([](const rgba_image& g) {
                 return editing_height(g) && !editing_width(g);
             })) << "Tab to the height field";
             EXPECT_EQ(replace_text(p.win, "200"), 0);
             EXPECT_EQ(keys(p.win, "key Return"), 0);
             EXPECT_TRUE(p.shows([](const rgba_image& g) { return !editing_height(g); }))
                 << "Return";
         },
         320, 200},
    };
    for (const size_case& c : cases) {
        ASSERT_EQ(press(p.win, kResolution), 0) << c.how;
        ASSERT_TRUE(p.shows(popup_shown)) << c.how;
        {
            SCOPED_TRACE(c.how);
            c.act();
        }
        ASSERT_EQ(press(p.win, kResolution), 0) << c.how;
        ASSERT_TRUE(p.shows([&](const rgba_image& g) { return !popup_shown(g); })) << c.how;
        /* Typed sizes apply as they are typed: a slow machine can show "2"
         * before "200", and the next size waits for that resize to end. */
        rgba_image shot;
        std::string name;
        wait_until(kWaitSeconds, [&] {
            name = p.screenshot();
            shot = name.empty() ? rgba_image{} : load_png(p.run.dir + "/" + name);
            return name.empty() || (shot.w == c.w && shot.h == c.h);
        });
        ASSERT_NE(name, "") << c.how << "\n" << p.run.log();
        EXPECT_EQ(shot.w, c.w) << c.how;
        EXPECT_EQ(shot.h, c.h) << c.how;
    }
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

} // namespace
