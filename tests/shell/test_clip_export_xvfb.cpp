/* A clip export in the real program on an X server (run under xvfb-run),
 * in-process: started as the Export button starts it, run by main-loop
 * iterations to its result. The window then shows the export's last frame, and
 * the renderer's vsync, off while the export ran, is back. The clock library
 * paints iTime into every pixel, so the last frame is told from the others. */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "actions/actions.h"
#include "core/app_state.h"
#include "platform/lx_time.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "support/media_probe.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"
#include "windows/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitSeconds = 60;
constexpr float kStart = 1.0f, kLength = 1.0f;
constexpr int kFps = 10;

bool renderer_vsync()
{
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(g->renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

/* The clock library's colour for time t: R, G the 1/32 s steps, B 255. */
uint32_t clock_colour(float t)
{
    const uint32_t steps = (uint32_t)(t * 32.0f);
    return (steps & 0xffu) | ((steps >> 8) & 0xffu) << 8 | 0xffu << 16 | 0xff000000u;
}

/* The first pixel of the window's display area that differs from the picture
 * (w x h, top row first, shown 1:1 at display_rect), as text; "" when none. */
std::string display_mismatch(const rgba_image& win, const std::vector<uint32_t>& pic, int w, int h)
{
    const int left = (int)g->display_rect.x, top = (int)g->display_rect.y;
    if (win.w < left + w || win.h < top + h)
        return "grab of " + std::to_string(win.w) + "x" + std::to_string(win.h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t got = win.at(left + x, top + y) | 0xff000000u;
            const uint32_t want = pic[(size_t)y * w + x] | 0xff000000u;
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %08x, want %08x", x, y, got, want);
                return text;
            }
        }
    return "";
}

TEST(ClipExportXvfb, TheWindowEndsOnTheLastExportedFrameWithVsyncBack)
{
    const std::string home = use_temp_home("lx_clip_xvfb");
    ASSERT_FALSE(home.empty());
    static char arg0[] = "lumivex";
    static char arg1[] = LX_TEST_CLOCK_SO;
    char* argv[] = {arg0, arg1, nullptr};
    setup(2, argv);
    main_loop_state state;
    main_loop_begin(&state);
    /* Main-loop turns until done() holds, for at most seconds (scaled). */
    auto iterate_until = [&](double seconds, auto done) {
        const test_deadline end(seconds);
        while (!done() && !end.passed()) {
            handle_events();
            main_loop_iterate(&state);
        }
        return done();
    };
    EXPECT_TRUE(iterate_until(kWaitSeconds, [&] { return state.frame_count >= 3; }));

    const std::string clips = home + "/clips";
    fs::create_directories(clips);
    std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "%s", clips.c_str());
    g->recording_dir = g->recording_dir_buf;
    /* The dialog's start values, with the encoder preferences. */
    export_ui_settings& ui = g->clip.export_ui;
    EXPECT_EQ(ui.start_time, 0.0f);
    EXPECT_EQ(ui.duration, 10.0f);
    EXPECT_EQ(ui.fps, 30);
    EXPECT_EQ(ui.warmup, 0);
    EXPECT_EQ(ui.with_audio, 1);
    EXPECT_EQ(ui.enc_preset, g->prefs.clip_enc_preset);
    EXPECT_EQ(ui.enc_crf, g->prefs.clip_enc_crf);
    EXPECT_EQ(ui.enc_maxrate_mbps, g->prefs.clip_enc_maxrate_mbps);
    EXPECT_NE(ui.enc_crf, 0) << "the preferences were loaded first";
    ui.start_time = kStart;
    ui.duration = kLength;
    ui.fps = kFps;
    ui.warmup = 0;
    ui.enc_preset = 0; /* ultrafast */
    const bool vsync_before = renderer_vsync();
    EXPECT_EQ(vsync_before, g->vsync != 0);

    ASSERT_EQ(clip_export_start(), 1) << gui_error_last();
    const int w = g->recorder.width, h = g->recorder.height;
    EXPECT_FALSE(renderer_vsync()) << "vsync is off while the export runs";
    EXPECT_TRUE(
        iterate_until(kWaitSeconds, [] { return g->clip.result_shown && !g->clip.exporting; }));
    EXPECT_EQ(renderer_vsync(), vsync_before);
    EXPECT_EQ(g->clip.result_frames, kFps);

    ASSERT_GE(g->clip_frame_buf_size, (uint64_t)w * h * 4);
    const uint32_t* buf = reinterpret_cast<const uint32_t*>(g->clip_frame_buf);
    const std::vector<uint32_t> last(buf, buf + (size_t)w * h);
    const float last_time = (float)((double)kStart + (double)(kFps - 1) / kFps);
    EXPECT_EQ(last[0], clock_colour(last_time)) << "the last frame's time";

    /* The result view opens over the display when an export ends; Ok closes
     * it. A few more turns then present the window with whatever it shows. */
    g->clip.result_shown = 0;
    g->clip.result_reopen = 0;
    g->gui_popup = 0;
    const uint64_t presented = state.last_present_ns;
    iterate_until(kWaitSeconds, [&] { return state.last_present_ns != presented; });
    named_window win("^Lumivex$");
    std::string diff = "no window";
    if (!win.id().empty())
        grab_until(win, home + "/grab.png", kWaitSeconds, [&](const rgba_image& grab) {
            handle_events();
            main_loop_iterate(&state);
            diff = display_mismatch(grab, last, w, h);
            return diff.empty();
        });
    main_loop_end();
    cleanup();
    EXPECT_EQ(diff, "");

    std::string file;
    for (const fs::directory_entry& e : fs::directory_iterator(clips))
        file = e.path().string();
    const media_probe p = media_probe_file(file);
    EXPECT_TRUE(p.read_to_end) << file;
    EXPECT_EQ(p.pictures.size(), (size_t)kFps);
    fs::remove_all(home);
}

} // namespace
