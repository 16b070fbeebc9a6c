/* The Export Clip popup on the headless toolkit, drawn by the Controls bar: the
 * view each export state shows, the elapsed and remaining time texts, the
 * remaining time refreshed once a second, opening (encoder settings, the start
 * clamped to 0..86400, playback paused) and closing by the bar's button and by
 * a click outside (playback resumed only when no export ran), an export that
 * cannot start keeping the form, and Cancel. Time is a fake frame clock. */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/clip_export.h"
#include "audio/recorder.h"
#include "core/app_state.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "support/gui_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_restore.h"
#include "windows/icons.h"
#include "windows/windows_env.h"
#include "windows/windows_internal.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kH = kMainScreenH;
constexpr int64_t kSecond = 1000000000;
constexpr const char* kFailed = "Failed to start clip export";

int64_t fake_now = 1000 * kSecond;
uint64_t fake_clock() { return (uint64_t)fake_now; }

class PopupExport : public ::testing::Test {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, fake_clock};
    main_screen_geometry screen;
    ScopedValue<int32_t> playing{g->playing, 1};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<int32_t> res_locked{g->res_locked, 0};
    ScopedValue<int32_t> res_opt{g->res_opt, 2};
    ScopedValue<int32_t> rec_locked{g->rec_res_locked, 0};
    ScopedValue<int32_t> vsync{g->vsync, 1};
    ScopedValue<int32_t> shown_slot{g->cur_slot_idx, PASS_MAIN};
    ScopedValue<clip_export_state> clip{g->clip, clip_export_state{}};
    ScopedValue<app_prefs> prefs{g->prefs};
    ScopedValue<char*> recording_dir{g->recording_dir, g->recording_dir_buf};
    ScopedValue<float> time{iTime, 12.5f};
    ScopedValue<vec3> resolution{iResolution, vec3{64.0f, 36.0f, 64.0f / 36.0f}};
    std::string saved_dir = g->recording_dir_buf;
    fs::path dir;
    gui_fixture ui;

    void SetUp() override
    {
        char tmpl[] = "/tmp/lx_popup_export_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        use_recording_dir(dir.string());
        shader_slots[PASS_MAIN].name = "Wave";
        g->clip.export_ui = export_ui_settings{0.0f, 10.0f, 30, 0, 1, 0, 23, 0};
        g->prefs.clip_enc_preset = 7;
        g->prefs.clip_enc_crf = 31;
        g->prefs.clip_enc_maxrate_mbps = 9;
        g->error_count = g->error_next = 0;
        gui_error_clear();
    }
    void TearDown() override
    {
        if (g->clip.exporting)
            clip_export_stop();
        video_recorder_finish(&g->recorder);
        shader_slot_set_default(&shader_slots[PASS_MAIN]);
        use_recording_dir(saved_dir);
        fs::remove_all(dir);
        gui_error_clear();
    }
    static void build(nk_context* ctx) { draw_controls(ctx); }
    void draw(const std::vector<gui_event>& script = {}) { ui.frame(script, build); }
    const gui_cmd* find_text(const std::string& s) { return ui.find_text(s); }
    /* The first text drawn that starts with prefix, "" when none. */
    std::string text_from(const std::string& prefix)
    {
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
            if (t.text.rfind(prefix, 0) == 0)
                return t.text;
        return "";
    }
    void click_at(float x, float y) { ui.click(x, y, build); }
    void click_text(const std::string& s) { ASSERT_TRUE(ui.click_text(s, build)) << s; }
    /* The bar's Export clip button. */
    void click_export_button() { click_text(ICON_EXPORT_CLIP); }
    /* A click on the display area, far from the bar and the popup. */
    void click_outside() { click_at(100, 100); }
    /* What the shell reports to the popup rule: the popup's frame on screen
     * now, then a click pressed after a poll `ms` later. */
    void on_screen_for(int64_t ms)
    {
        gui_input_frame_begins(fake_now, 0);
        fake_now += ms * 1000000;
        gui_events_polled(fake_now);
        gui_events_polled(fake_now + 1);
        gui_press_taken();
    }
    struct nk_rect window(const char* name) { return nk_window_find(&ui.ctx, name)->bounds; }
};

TEST_F(PopupExport, ViewsByState)
{
    const struct {
        const char* what;
        int exporting, warming, result;
        std::vector<std::string> texts;
    } rows[] = {
        {"setup form",
         0,
         0,
         0,
         {"Export", "Start:", "Length:", "FPS:", "Master", "Upload", "Warm up from 0",
          "Include audio", "300 frames, ~?"}},
        {"encoding", 1, 0, 0, {"Encoding  3 / 10", "Cancel"}},
        {"warming up", 1, 1, 0, {"Cancel"}},
        {"result", 0, 0, 1, {"Export complete", "240 frames in 10s", "12.5 fps average", "Ok"}},
        {"a result does not hide a running export", 1, 0, 1, {"Encoding  3 / 10", "Cancel"}},
    };
    g->gui_popup = POPUP_EXPORT_CLIP;
    const float e = 33; /* font 13 + 20 */
    float form_h = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        clip_export_state& c = g->clip;
        c.exporting = r.exporting;
        c.warming_up = r.warming;
        c.result_shown = r.result;
        c.frames_written = 3;
        c.total_frames = 10;
        c.progress_total = 10;
        c.start_ticks_ns = fake_now;
        c.result_frames = 240;
        c.result_seconds = 10;
        c.result_fps = 12.5f;
        draw();
        for (const std::string& t : r.texts)
            EXPECT_NE(find_text(t), nullptr) << t;
        EXPECT_EQ(find_text("Export") != nullptr, !r.exporting && !r.result);
        EXPECT_EQ(text_from("Warming up  t=").empty(), !r.warming);
        /* Right above the bar's right end; the form is five rows taller. */
        const struct nk_rect w = window("Export Clip");
        EXPECT_EQ(w.x, 800 - 302);
        EXPECT_EQ(w.w, 300);
        EXPECT_EQ(w.y + w.h, kH - 2 * e - 18);
        if (!r.exporting && !r.result)
            form_h = w.h;
        else
            EXPECT_EQ(form_h - w.h, 5 * (e + ui.ctx.style.window.spacing.y));
    }
    g->clip.exporting = 0;
    click_text("Ok");
    EXPECT_EQ(g->clip.result_shown, 0);
    EXPECT_EQ(g->gui_popup, 0);
}

/* Every elapsed or remaining time, here the result's length. */
TEST_F(PopupExport, DurationTexts)
{
    const struct {
        float seconds;
        const char* text;
    } rows[] = {
        {59.4f, "59s"},      {60, "1m 0s"},   {119.6f, "2m 0s"}, /* 60 s round up a minute */
        {3599.6f, "60m 0s"}, {3600, "1h 0m"}, {7322, "2h 2m"},   {-4, "0s"},
    };
    g->gui_popup = POPUP_EXPORT_CLIP;
    g->clip.result_shown = 1;
    g->clip.result_frames = 7;
    for (const auto& r : rows) {
        g->clip.result_seconds = r.seconds;
        draw();
        EXPECT_EQ(text_from("7 frames in "), std::string("7 frames in ") + r.text) << r.seconds;
    }
}

/* "0s" left until a frame is counted, then a new figure at most once a second. */
TEST_F(PopupExport, RemainingTimeOncePerSecond)
{
    g->gui_popup = POPUP_EXPORT_CLIP;
    clip_export_state& c = g->clip;
    c.exporting = 1;
    c.progress_total = 10;
    c.start_ticks_ns = fake_now;
    const struct {
        int64_t at_ms;
        int progress;
        const char* text;
    } steps[] = {
        {200, 0, "0s elapsed, ~0s left"},
        {900, 3, "1s elapsed, ~0s left"},  /* counted, but within the second */
        {1200, 3, "1s elapsed, ~3s left"}, /* 1.2 / 3 x 7 = 2.8 */
        {1500, 9, "2s elapsed, ~3s left"},
        {2300, 9, "2s elapsed, ~0s left"}, /* 2.3 / 9 x 1 */
        {62300, 9, "1m 2s elapsed, ~7s left"},
    };
    const int64_t t0 = fake_now;
    for (const auto& s : steps) {
        fake_now = t0 + s.at_ms * 1000000;
        c.progress = s.progress;
        draw();
        EXPECT_NE(find_text(s.text), nullptr) << s.at_ms << " ms: " << text_from("") << " ...";
    }
    /* A new export starts its own figure at once. */
    c.start_ticks_ns = fake_now;
    c.progress = 0;
    draw();
    EXPECT_NE(find_text("0s elapsed, ~0s left"), nullptr);
}

/* Dragging the start shows the frame at the new start: the time and the sound
 * shaders move there and one frame is drawn. */
TEST_F(PopupExport, StartDragMovesTheShownTime)
{
    g->gui_popup = POPUP_EXPORT_CLIP;
    g->playing = 0;
    draw();
    const gui_cmd* label = find_text("Start:");
    ASSERT_NE(label, nullptr);
    const float x = (float)label->x + 2, y = (float)label->y + (float)label->h / 2;
    draw({gui_move(x, y), gui_press(x, y)});
    draw({gui_move(x + 40, y)});
    draw({gui_release(x + 40, y)});
    EXPECT_GT(g->clip.export_ui.start_time, 0.0f) << iTime;
    EXPECT_EQ(iTime, g->clip.export_ui.start_time);
    EXPECT_EQ(g->pending_request, REDRAW);
}

/* Opening takes the encoder preferences and the time as start, clamped, moving
 * the shown time to it. */
TEST_F(PopupExport, OpeningClampsTheStart)
{
    const struct {
        float time, start;
        bool redraw;
    } rows[] = {{500, 500, false}, {90000, 86400, true}, {-3, 0, true}, {86400, 86400, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.time);
        iTime = r.time;
        g->pending_request = 0;
        g->clip.export_ui.enc_preset = 0;
        export_dialog_open();
        EXPECT_EQ(g->clip.export_ui.start_time, r.start);
        EXPECT_EQ(iTime, r.start);
        EXPECT_EQ(g->pending_request, r.redraw ? REDRAW : 0);
        EXPECT_EQ(g->clip.export_ui.enc_preset, 7);
        EXPECT_EQ(g->clip.export_ui.enc_crf, 31);
        EXPECT_EQ(g->clip.export_ui.enc_maxrate_mbps, 9);
        export_dialog_resume();
    }
}

/* The dialog pauses what played and gives it back however it closes without an
 * export; paused before, it stays paused; an outside click in the first 400 ms
 * is ignored. */
TEST_F(PopupExport, OpenAndCloseResume)
{
    const struct {
        const char* how;
        int playing_before;
        int64_t wait_ms;
        bool outside;
        int open_after, playing_after;
    } rows[] = {
        {"button", 1, 1000, false, 0, 1},         {"outside", 1, 1000, true, 0, 1},
        {"outside early", 1, 300, true, 1, 0},    {"paused, outside", 0, 1000, true, 0, 0},
        {"paused, button", 0, 1000, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        g->gui_popup = 0;
        g->playing = r.playing_before;
        g->req_zero_dt = 0;
        iTime = 4;
        click_export_button();
        ASSERT_EQ(g->gui_popup, POPUP_EXPORT_CLIP);
        EXPECT_EQ(g->playing, 0);
        EXPECT_EQ(g->clip.popup_paused_play, r.playing_before);
        EXPECT_EQ(g->clip.export_ui.start_time, 4);
        on_screen_for(r.wait_ms);
        if (r.outside)
            click_outside();
        else
            click_export_button();
        EXPECT_EQ(g->gui_popup, r.open_after ? POPUP_EXPORT_CLIP : 0);
        EXPECT_EQ(g->playing, r.playing_after);
        EXPECT_EQ(g->req_zero_dt, r.playing_after);
        if (r.open_after) {
            fake_now += kSecond;
            click_export_button();
            EXPECT_EQ(g->playing, 1);
        }
    }
}

/* Export into a folder that cannot exist (its parent is a file): the error is
 * shown and the form stays as it was, pause included. Into a real folder: the
 * progress view, Cancel back to the form with the file written, and playback
 * paused after the export whichever way the popup closes. */
TEST_F(PopupExport, ExportFailureKeepsTheFormAndCancelKeepsThePause)
{
    std::ofstream((dir / "file").string()) << "x";
    use_recording_dir((dir / "file" / "clips").string());
    iTime = 2;
    click_export_button();
    ASSERT_EQ(g->clip.popup_paused_play, 1);
    g->clip.export_ui.duration = 1;
    g->clip.export_ui.fps = 24;
    const export_ui_settings before = g->clip.export_ui;

    click_text("Export");
    EXPECT_STREQ(gui_error_last(), kFailed);
    EXPECT_EQ(g->clip.exporting, 0);
    EXPECT_EQ(g->res_locked, 0);
    EXPECT_EQ(g->gui_popup, POPUP_EXPORT_CLIP);
    EXPECT_EQ(g->clip.popup_paused_play, 1);
    EXPECT_EQ(g->clip.export_ui.start_time, before.start_time);
    EXPECT_EQ(g->clip.export_ui.duration, before.duration);
    EXPECT_EQ(g->clip.export_ui.fps, before.fps);
    draw();
    EXPECT_NE(find_text("24 frames, ~?"), nullptr);

    use_recording_dir(dir.string());
    click_text("Export");
    ASSERT_EQ(g->clip.exporting, 1);
    EXPECT_EQ(g->clip.popup_paused_play, 0);
    draw();
    EXPECT_NE(find_text("Encoding  0 / 24"), nullptr);

    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    ScopeExit quiet([] { SDL_LogResetPriorities(); });
    LogCapture log;
    click_text("Cancel");
    EXPECT_EQ(g->clip.exporting, 0);
    EXPECT_EQ(log.count("Clip export cancelled"), 1u);
    EXPECT_EQ(g->res_locked, 0);
    draw();
    EXPECT_NE(find_text("Export"), nullptr);
    /* Cancelled before its first frame: the file held nothing and is gone. */
    size_t mp4 = 0;
    for (const fs::directory_entry& f : fs::directory_iterator(dir))
        mp4 += f.path().extension() == ".mp4";
    EXPECT_EQ(mp4, 0u);

    on_screen_for(1000);
    click_outside();
    EXPECT_EQ(g->gui_popup, 0);
    EXPECT_EQ(g->playing, 0) << "an export keeps playback paused";
}

/* "Warm up from 0" needs a start past 0; "Include audio" a sound to include:
 * disabled, a click leaves the value. */
TEST_F(PopupExport, CheckboxesNeedTheirCause)
{
    g->gui_popup = POPUP_EXPORT_CLIP;
    const struct {
        const char* box;
        float start;
        int32_t export_ui_settings::*field;
        int before, after;
    } rows[] = {
        {"Warm up from 0", 0, &export_ui_settings::warmup, 0, 0},
        {"Warm up from 0", 5, &export_ui_settings::warmup, 0, 1},
        {"Include audio", 5, &export_ui_settings::with_audio, 1, 1}, /* no sources here */
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.box);
        g->clip.export_ui.start_time = r.start;
        g->clip.export_ui.*r.field = r.before;
        click_text(r.box);
        EXPECT_EQ(g->clip.export_ui.*r.field, r.after);
    }
}

} // namespace
