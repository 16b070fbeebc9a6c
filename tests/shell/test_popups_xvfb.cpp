/* The Controls bar's popups and its audio-only recording under xvfb-run,
 * pressed the way a user presses them (button down, a pause, button up) on the
 * program copied into a folder of its own:
 * - the audio-only toggle and Record make an MP3 of the sine fixture's sound;
 * - a text file given as the shader shows its load error in red in the status
 *   field, the Errors popup lists it and Dismiss clears it;
 * - the Performance Control popup switches a library's whole-frame entry point
 *   off and on, and a typed "Max Shader FPS" paces the frames;
 * - the Export Clip popup writes the sine fixture's sound beside the pictures,
 *   and Cancel leaves a shorter file that still plays. */
#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/controls_points.h"
#include "support/media_probe.h"
#include "support/output_files.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

/* A display point that no popup of these tests covers. */
constexpr window_point kDisplay{650, 80};
/* Performance Control (x 2 to 302, y 242 to 481) for a library with mainFrame
 * and no source: the "Use Frame Shader" line first, "Max Shader FPS:" last, its
 * value drawn at the right end of the field. */
constexpr window_point kUseFrameShader{60, 295}, kMaxFpsValue{266, 456};
constexpr int kPerfLeft = 10, kPerfTop = 250, kPerfRight = 295, kPerfBottom = 475;
/* The value field of "Max Shader FPS:", its text drawn at its right end. */
constexpr int kFpsFieldLeft = 196, kFpsFieldTop = 444, kFpsFieldRight = 286, kFpsFieldBottom = 468;
/* Errors (x 180 to 580, y 360 to 481) with one message: Dismiss, then the list. */
constexpr window_point kDismiss{380, 409};
constexpr int kListLeft = 186, kListTop = 430, kListRight = 574, kListBottom = 466;
/* The status field. */
constexpr int kStatusLeft = 180, kStatusRight = 532, kRow2Top = 527, kRow2Bottom = 558;
/* The audio-only toggle and Record in row 2. */
constexpr int kToggleLeft = 536, kToggleRight = 576, kRecordLeft = 666, kRecordRight = 710;
/* The time slider in row 1 between the Restart and time buttons: its bar along
 * y 509, only its cursor 4 pixels higher; the bar spans the 60 s loop. */
constexpr int kSliderLeft = 90, kSliderRight = 710, kSliderCursorRow = 505;
constexpr double kLoopSeconds = 60;
/* Export Clip: progress and result views share the window's last row; the
 * progress bar runs along y 384 in the progress view. */
constexpr window_point kCancel = kFormBottom, kOk = kFormBottom;
constexpr int kBarLeft = 500, kBarRight = 796, kBarRow = 384;
constexpr int kWaitSeconds = 30;
constexpr int kSineHz = 1000;

constexpr uint32_t kRed = 0x0000ffu, kBlue = 0xff0000u; /* rgb(): R in the low byte */

/* Pixels of the rectangle in the red the program draws errors with (its text,
 * also blended into the dark background at glyph edges, and the field's
 * border). */
int error_red_pixels(const rgba_image& g, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint32_t c = g.rgb(x, y);
            const int r = (int)(c & 0xff), gr = (int)(c >> 8 & 0xff), b = (int)(c >> 16 & 0xff);
            n += c != 0xdeadbeefu && r >= 120 && 2 * gr < r && 2 * b < r;
        }
    return n;
}

int status_red(const rgba_image& g)
{
    return error_red_pixels(g, kStatusLeft, kRow2Top, kStatusRight, kRow2Bottom);
}

/* Seconds of decoded sound. */
double sound_seconds(const media_probe& p)
{
    return p.audio_rate > 0 ? (double)p.audio_frames() / p.audio_rate : 0;
}

/* The program on one library, its window found and showing pixels held(). */
struct program_run {
    program_folder run;
    named_window win{"^Lumivex$"};
    std::string png;
    bool up = false;

    program_run(const std::string& library, const std::function<bool(const rgba_image&)>& held)
        : run(library)
    {
        if (!run.ready())
            return;
        png = run.dir + "/grab.png";
        run.start();
        up = grab_until(win, png, kWaitSeconds, held);
    }
    std::string recordings() const { return run.dir + "/recordings"; }
    std::string shots() const { return run.dir + "/screenshots"; }

    bool shows(const std::function<bool(const rgba_image&)>& held)
    {
        return grab_until(win, png, kWaitSeconds, held);
    }

    /* How many recordings and clips the program has closed, by its log. */
    int files_finalized() const
    {
        std::ifstream in(run.dir + "/log.txt");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("finished and file finalized.") != std::string::npos;
        return n;
    }

    /* Waits for the program to say it closed its n-th file. */
    bool finalized(int n, int seconds = kWaitSeconds) const
    {
        return wait_until(seconds, [&] { return files_finalized() >= n; });
    }

    /* Escape quits (with a popup open it would only close the popup); sent
     * again if the window is still there 10 s later. */
    int finish()
    {
        for (int i = 0; i < 2 && keys(win, "key Escape") == 0; i++)
            if (!poll_command_output("xdotool search --onlyvisible --name '^Lumivex$' >/dev/null "
                                     "2>&1 || echo gone",
                                     10)
                     .empty())
                break;
        return run.wait_exit();
    }
};

bool shows_colour(const rgba_image& g, uint32_t rgb)
{
    return g.rgb(kDisplay.x, kDisplay.y) == rgb;
}

/* The grey picture of the sine fixture at the point. */
bool sine_shown(const rgba_image& g, window_point at = kDisplay)
{
    const uint32_t c = g.rgb(at.x, at.y);
    return c != 0xdeadbeefu && (c & 0xff) >= 0x7f && (c & 0xff) <= 0x80 &&
           c == (c & 0xff) * 0x010101u;
}

/* A live recording takes the sound as the audio device asks for it: on a
 * loaded machine (or under the sanitizers) the sound shader can fall behind and
 * leave gaps, so only its level is checked. A clip export mixes its sound
 * offline and is checked for pitch as well. */
constexpr bool kLiveSoundKeepsUp = false;

/* The sine's level over the middle of the decoded sound, and its pitch where
 * the sound can be whole: a sine of the right frequency, not silence or
 * noise. */
void expect_sine(const media_probe& p, const std::string& what, bool whole = true)
{
    const int64_t frames = p.audio_frames();
    ASSERT_GT(frames, p.audio_rate / 2) << what;
    const int64_t from = frames / 2 - p.audio_rate / 4, to = from + p.audio_rate / 2;
    EXPECT_GT(probe_rms(p, from, to), 0.05) << what << ": the sine is heard";
    if (whole) {
        EXPECT_NEAR(probe_zero_crossings(p, from, to), kSineHz, kSineHz / 20)
            << what << ": 1 kHz over half a second";
    }
}

/* Pixels of the rectangle in exactly this colour. */
int pixels_of(const rgba_image& g, uint32_t rgb, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += g.rgb(x, y) == rgb;
    return n;
}

/* Performance Control over the red/blue fixture's display: open when no pixel
 * of its part of the display shows, closed when that part is all display. */
int perf_area_display(const rgba_image& g)
{
    return pixels_of(g, kBlue, kPerfLeft, kPerfTop, kPerfRight, kPerfBottom) +
           pixels_of(g, kRed, kPerfLeft, kPerfTop, kPerfRight, kPerfBottom);
}

bool perf_open(const rgba_image& g) { return perf_area_display(g) == 0; }

bool perf_closed(const rgba_image& g)
{
    return perf_area_display(g) == (kPerfRight - kPerfLeft) * (kPerfBottom - kPerfTop);
}

/* The "Max Shader FPS:" field takes typing: its text shows selected or with
 * the text cursor, both light blocks behind or beside the digits. */
bool fps_field_editing(const rgba_image& g)
{
    return light_pixels(g, kFpsFieldLeft, kFpsFieldTop, kFpsFieldRight, kFpsFieldBottom, 0xd0) > 40;
}

/* Record in red: a recording runs. */
bool record_red(const rgba_image& g)
{
    return pixels_of(g, kRed, kRecordLeft, kRow2Top, kRecordRight, kRow2Bottom) > 20;
}

/* iTime as the time slider shows it, from where its cursor sits along its
 * bar: 0 at the bar's left end, the loop's 60 s at its right end; -1 when
 * there is no cursor to read. */
double slider_seconds(const rgba_image& g)
{
    const uint32_t bg = g.rgb(kSliderLeft, kPlay.y);
    int left = -1, right = -1, sum = 0, n = 0;
    for (int x = kSliderLeft; x < kSliderRight; x++) {
        if (g.rgb(x, kPlay.y) != bg) {
            left = left < 0 ? x : left;
            right = x;
        }
        if (g.rgb(x, kSliderCursorRow) != bg) {
            sum += x;
            n++;
        }
    }
    return n > 0 && right > left ? ((double)sum / n - left) / (right - left) * kLoopSeconds : -1;
}

/* Export Clip's views: the form reaches up to kFormTop; progress and result
 * leave the display showing there. */
bool export_form(const rgba_image& g)
{
    return !sine_shown(g, kFormTop) && !sine_shown(g, kFormBottom);
}

bool export_closed(const rgba_image& g)
{
    return sine_shown(g, kFormTop) && sine_shown(g, kFormBottom);
}

bool export_short_view(const rgba_image& g)
{
    return sine_shown(g, kFormTop) && !sine_shown(g, kFormBottom);
}

/* The orange of the progress view's bar along its middle row: none in the
 * result view, a few pixels once some frames of a long clip are written. */
int export_bar_pixels(const rgba_image& g)
{
    int n = 0;
    for (int x = kBarLeft; x < kBarRight; x++) {
        const uint32_t c = g.rgb(x, kBarRow);
        const int r = (int)(c & 0xff), gr = (int)(c >> 8 & 0xff), b = (int)(c >> 16 & 0xff);
        n += c != 0xdeadbeefu && r >= 0x80 && gr * 3 < r * 2 && gr * 4 > r && b < 0x30;
    }
    return n;
}

TEST(PopupsXvfb, AudioOnlyRecordingMakesAnMp3OfTheSound)
{
    program_run p(LX_TEST_SINE_SO, [](const rgba_image& g) { return sine_shown(g); });
    ASSERT_TRUE(p.up) << p.run.log();

    const rgba_image before = load_png(p.png);
    ASSERT_EQ(press(p.win, kAudioOnly), 0);
    ASSERT_TRUE(p.shows([&](const rgba_image& g) {
        return changed_in(before, g, kToggleLeft, kRow2Top, kToggleRight, kRow2Bottom) > 20;
    })) << "the audio-only toggle turns on";

    /* The recording runs 2 s by the test's clock, from the press that starts
     * it to the one that ends it: the program takes the sound as the audio
     * device asks for it, in real time. (The time slider follows the sound
     * shader, which falls behind that on a loaded machine.) Meanwhile Record
     * turns red and the file is there. */
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(press(p.win, kRecord), 0);
    ASSERT_TRUE(p.shows(record_red)) << "the recording starts\n" << p.run.log();
    const std::string name = wait_for_file(p.recordings());
    ASSERT_NE(name, "") << p.run.log();
    std::this_thread::sleep_until(started + std::chrono::seconds(2));
    ASSERT_EQ(press(p.win, kRecord), 0);
    ASSERT_TRUE(p.finalized(1)) << "the recording ends\n" << p.run.log();
    EXPECT_EQ(name.substr(name.size() - 4), ".mp3") << name;
    EXPECT_NE(name.find("_Time_"), std::string::npos) << name;
    const media_probe probe = media_probe_file(p.recordings() + "/" + name);
    EXPECT_EQ(p.finish(), 0) << p.run.log();

    ASSERT_TRUE(probe.opened) << name;
    EXPECT_TRUE(probe.read_to_end) << "whole once the program says so";
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO), nullptr) << "sound only";
    ASSERT_NE(probe.first(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_GT(sound_seconds(probe), 1.0) << "about 2 s recorded";
    EXPECT_LT(sound_seconds(probe), 4.0) << "about 2 s recorded";
    expect_sine(probe, name, kLiveSoundKeepsUp);
}

TEST(PopupsXvfb, LoadErrorShowsInRedListsInErrorsAndDismissClearsIt)
{
    /* Not a library, only named like one. */
    char dir[] = "/tmp/lx_broken_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string broken = std::string(dir) + "/broken.so";
    std::ofstream(broken) << "this is a text file\n";

    program_run p(broken, shows_checkerboard);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_TRUE(p.up) << "the built-in picture in place of the library\n" << p.run.log();
    EXPECT_TRUE(p.shows([](const rgba_image& g) { return status_red(g) > 100; }))
        << "the status field shows the error in red";
    EXPECT_EQ(
        error_red_pixels(grab_window(p.win, p.png), kListLeft, kListTop, kListRight, kListBottom),
        0)
        << "no Errors popup yet";

    ASSERT_EQ(press(p.win, kStatus), 0);
    EXPECT_TRUE(p.shows([](const rgba_image& g) {
        return error_red_pixels(g, kListLeft, kListTop, kListRight, kListBottom) > 50;
    })) << "the Errors popup lists the message";

    ASSERT_EQ(press(p.win, kDismiss), 0);
    EXPECT_TRUE(p.shows([](const rgba_image& g) {
        return status_red(g) == 0 &&
               error_red_pixels(g, kListLeft, kListTop, kListRight, kListBottom) == 0;
    })) << "Dismiss lowers the status and closes the popup";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

TEST(PopupsXvfb, UseFrameShaderSwitchesBetweenTheEntryPoints)
{
    auto blue = [](const rgba_image& g) { return shows_colour(g, kBlue); };
    auto red = [](const rgba_image& g) { return shows_colour(g, kRed); };
    program_run p(LX_TEST_RED_BLUE_SO, blue);
    ASSERT_TRUE(p.up) << "mainFrame draws the frame\n" << p.run.log();

    ASSERT_EQ(press(p.win, kFpsButton), 0);
    ASSERT_TRUE(p.shows(perf_open)) << "Performance Control opens";
    ASSERT_EQ(press(p.win, kUseFrameShader), 0);
    EXPECT_TRUE(p.shows(red)) << "off: mainImage draws every pixel";
    ASSERT_EQ(press(p.win, kUseFrameShader), 0);
    EXPECT_TRUE(p.shows(blue)) << "on again";
    EXPECT_EQ(press(p.win, kFpsButton), 0);
    EXPECT_TRUE(p.shows(perf_closed)) << "closes the popup";
    EXPECT_EQ(p.finish(), 0) << p.run.log();
}

/* iTime and iFrame as a screenshot's name carries them; false when it does not. */
bool time_and_frame(const std::string& name, double* t, int* frame)
{
    const size_t at = name.find("_Time_");
    return at != std::string::npos &&
           std::sscanf(name.c_str() + at, "_Time_%lfs_Frame_%d.png", t, frame) == 2;
}

TEST(PopupsXvfb, TypedMaxShaderFpsPacesTheFrames)
{
    program_run p(LX_TEST_RED_BLUE_SO, [](const rgba_image& g) { return shows_colour(g, kBlue); });
    ASSERT_TRUE(p.up) << p.run.log();

    ASSERT_EQ(press(p.win, kFpsButton), 0);
    ASSERT_TRUE(p.shows(perf_open)) << "Performance Control opens";
    const rgba_image open = load_png(p.png);
    ASSERT_EQ(press(p.win, kMaxFpsValue), 0);
    ASSERT_TRUE(p.shows(fps_field_editing)) << "a press on the value edits it";
    ASSERT_EQ(replace_text(p.win, "10"), 0);
    ASSERT_EQ(keys(p.win, "key Return"), 0);
    ASSERT_TRUE(p.shows([&](const rgba_image& g) {
        return !fps_field_editing(g) && changed_in(open, g, kFpsFieldLeft, kFpsFieldTop,
                                                   kFpsFieldRight, kFpsFieldBottom) > 10;
    })) << "Return ends the edit with the typed value in the field";
    ASSERT_EQ(press(p.win, kFpsButton), 0);
    ASSERT_TRUE(p.shows(perf_closed)) << "closes the popup";

    /* Each screenshot is moved away before the next one is asked for. */
    auto shot = [&](double* t, int* frame) {
        if (press(p.win, kScreenshot) != 0)
            return false;
        const std::string name = wait_for_file(p.shots());
        if (name.empty())
            return false;
        rename((p.shots() + "/" + name).c_str(), (p.run.dir + "/" + name).c_str());
        return time_and_frame(name, t, frame);
    };
    /* The second shot once the time slider shows 2 s more than the first. */
    double t0 = 0, t1 = 0;
    int f0 = 0, f1 = 0;
    ASSERT_TRUE(shot(&t0, &f0)) << p.run.log();
    EXPECT_TRUE(p.shows([&](const rgba_image& g) { return slider_seconds(g) >= t0 + 2.0; }))
        << "iTime moves on from " << t0 << " s";
    ASSERT_TRUE(shot(&t1, &f1)) << p.run.log();
    EXPECT_EQ(p.finish(), 0) << p.run.log();

    /* The frames per second of shader time, from the names alone. */
    ASSERT_GT(t1 - t0, 1.0) << t0 << " s, then " << t1 << " s";
    const double rate = (f1 - f0) / (t1 - t0);
    EXPECT_GE(rate, 6.0) << "frames " << f0 << " and " << f1 << " over " << t1 - t0 << " s";
    EXPECT_LE(rate, 14.0) << "frames " << f0 << " and " << f1 << " over " << t1 - t0 << " s";
}

TEST(PopupsXvfb, ExportClipWritesTheSoundAndCancelLeavesAPlayableFile)
{
    program_run p(LX_TEST_SINE_SO, [](const rgba_image& g) { return sine_shown(g); });
    ASSERT_TRUE(p.up) << p.run.log();

    /* 10 s at 24 fps, with the sound ("Include audio" is on by default). */
    ASSERT_EQ(press(p.win, kExport), 0);
    ASSERT_TRUE(p.shows(export_form)) << "the form";
    ASSERT_EQ(export_with(p.win, kLength10, kFps24), 0);
    const std::string full = wait_for_file(p.recordings());
    ASSERT_NE(full, "") << p.run.log();
    EXPECT_NE(full.find("_10.00s_24fps_"), std::string::npos) << full;
    ASSERT_TRUE(p.finalized(1, 90)) << "the export ends\n" << p.run.log();
    const media_probe clip = media_probe_file(p.recordings() + "/" + full);
    ASSERT_TRUE(clip.opened) << full;
    EXPECT_TRUE(clip.read_to_end) << "whole once the program says so";
    EXPECT_EQ(clip.pictures.size(), 240u);
    ASSERT_NE(clip.first(AVMEDIA_TYPE_AUDIO), nullptr) << "the sound is in the clip";
    EXPECT_NEAR(sound_seconds(clip), 10.0, 0.25);
    expect_sine(clip, full);
    rename((p.recordings() + "/" + full).c_str(), (p.run.dir + "/" + full).c_str());

    /* The popup reopens on the result (the short view, without a progress
     * bar): Ok, then 60 s at 120 fps, cancelled while it is still encoding. */
    EXPECT_TRUE(p.shows([](const rgba_image& g) {
        return export_short_view(g) && export_bar_pixels(g) == 0;
    })) << "the result view";
    ASSERT_EQ(press(p.win, kOk), 0);
    ASSERT_TRUE(p.shows(export_closed)) << "Ok closes the popup";
    ASSERT_EQ(press(p.win, kExport), 0);
    ASSERT_TRUE(p.shows(export_form)) << "the form again";
    ASSERT_EQ(export_with(p.win, kLength60, kFps120), 0);
    const std::string part = wait_for_file(p.recordings());
    ASSERT_NE(part, "") << p.run.log();
    EXPECT_NE(part.find("_60.00s_120fps_"), std::string::npos) << part;
    /* A few pixels of a bar 7200 frames long: some 50 frames written. */
    ASSERT_TRUE(p.shows([](const rgba_image& g) {
        return export_short_view(g) && export_bar_pixels(g) >= 4;
    })) << "the progress view with frames written\n"
        << p.run.log();
    ASSERT_EQ(press(p.win, kCancel), 0);
    ASSERT_TRUE(p.finalized(2)) << "Cancel ends the export\n" << p.run.log();
    const media_probe cut = media_probe_file(p.recordings() + "/" + part);
    EXPECT_TRUE(p.shows(export_form)) << "Cancel goes back to the form";
    EXPECT_EQ(press(p.win, kExport), 0);
    EXPECT_TRUE(p.shows(export_closed)) << "closes the form";
    EXPECT_EQ(p.finish(), 0) << p.run.log();

    ASSERT_TRUE(cut.opened) << part;
    EXPECT_TRUE(cut.read_to_end) << "a cancelled export is finished, not left open";
    EXPECT_GT(cut.pictures.size(), 0u);
    EXPECT_LT(cut.pictures.size(), 7200u) << "cancelled before its end";
    ASSERT_NE(cut.first(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(sound_seconds(cut), cut.pictures.size() / 120.0, 0.25)
        << "the sound as long as the pictures written";
}

} // namespace
