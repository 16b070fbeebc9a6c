/* The Controls bar drawn with the headless toolkit over the application record:
 * its geometry, the status field's cut, the popup rule, the time slider (also
 * while frames render), live recording with the real recorder and the audio
 * engine on the dummy driver, and the controls an export or a recording turns
 * off. The frame clock is the test's. */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/time.h>
}

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture_env.h"
#include "audio/recorder.h"
#include "core/app_state.h"
#include "gui/nuklear_sdl.h"
#include "shaders/audio_services.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell/shell_internal.hpp"
#include "support/gui_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_restore.h"
#include "windows/icons.h"
#include "windows/windows.h"
#include "windows/windows_env.h"
#include "windows/windows_internal.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1200, kH = 565;

vec2 silent_sound(int, float) { return vec2{0.0f, 0.0f}; }

std::atomic<uint64_t> clock_now{1000000000};
uint64_t test_clock() { return clock_now; }

/* The bar's own state on the record, put back after each test. */
struct BarState {
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, test_clock};
    ScopedValue<float> font{g->font_size, 13.0f};
    ScopedValue<int32_t> win_w{g->win_w, kW}, win_h{g->win_h, kH};
    ScopedValue<int32_t> popup{g->gui_popup, 0};
    ScopedValue<int32_t> playing{g->playing, 0};
    ScopedValue<int64_t> paused{g->paused_ns};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> shot{g->req_screenshot, 0}, cube{g->req_cube_faces, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<int32_t> audio_only{g->record_audio_only, 0};
    ScopedValue<int32_t> full{g->fullscreen, 0};
    ScopedValue<int32_t> res_locked{g->res_locked, 0}, res_opt{g->res_opt, 2};
    ScopedValue<int32_t> rec_locked{g->rec_res_locked, 0}, rec_saved{g->rec_saved_res_opt, 0};
    ScopedValue<int64_t> stamp{g->resize_stamp_ns, 0};
    ScopedValue<int32_t> shown{g->error_shown, 0}, count{g->error_count, 0}, next{g->error_next, 0};
    ScopedValue<shader_slot*> slot{g->cur_slot, nullptr};
    ScopedValue<int32_t> slot_idx{g->cur_slot_idx, PASS_MAIN};
    ScopedValue<float> loop{g->loop_time, 10.0f};
    ScopedValue<float> time{iTime, 1.5f};
    ScopedValue<clip_export_state> clip{g->clip, clip_export_state{}};
    ScopedValue<char*> dir{g->recording_dir, g->recording_dir_buf};
    ScopedValue<int64_t> rec_start{g->rec_start_us};
    ScopedValue<app_prefs> prefs{g->prefs};
    ScopeExit pause_closed{[] { frame_pause_end(0); }};
};

/* Finds and clicks what the bar drew. */
struct BarUi {
    gui_fixture ui;

    void draw(const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [](nk_context* ctx) { draw_controls(ctx); });
    }
    gui_cmd text_of(const std::string& s)
    {
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.text.rfind(s, 0) == 0)
                return c;
        return gui_cmd{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
    }
    bool drawn(const std::string& s) { return text_of(s).type == NK_COMMAND_TEXT; }
    /* The smallest filled box around the text s: its button. */
    gui_cmd button_of(const std::string& s)
    {
        const gui_cmd t = text_of(s);
        gui_cmd best{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
        for (const gui_cmd& r : ui.commands_of(NK_COMMAND_RECT_FILLED))
            if (r.x <= t.x && r.y <= t.y && r.x + r.w >= t.x + t.w && r.y + r.h >= t.y + t.h &&
                (best.type == NK_COMMAND_NOP || r.w * r.h < best.w * best.h))
                best = r;
        return best;
    }
    void click(float x, float y)
    {
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
        draw({gui_move(x + 1, y)});
    }
    void click_text(const std::string& s)
    {
        draw();
        const gui_cmd c = text_of(s);
        ASSERT_EQ(c.type, NK_COMMAND_TEXT) << s << " is not drawn";
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
    }
    /* Drags the time slider's cursor to fraction f of the slider's width. */
    void drag_slider(float f)
    {
        draw();
        const struct nk_vec2 sp = ui.ctx.style.window.spacing, pad = ui.ctx.style.window.padding;
        const float x0 = pad.x + 80 + 2 * sp.x;
        const float w = (float)(int)((float)g->win_w - 560 - 4 * sp.x - 2 * pad.x);
        gui_cmd knob{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_CIRCLE_FILLED))
            if (c.x >= x0 && c.x < x0 + w)
                knob = c;
        ASSERT_EQ(knob.type, NK_COMMAND_CIRCLE_FILLED) << "no slider cursor";
        const float kx = (float)knob.x + (float)knob.w / 2, ky = (float)knob.y + (float)knob.h / 2;
        draw({gui_move(kx, ky), gui_press(kx, ky)});
        draw({gui_move(x0 + f * w, ky)});
        draw({gui_release(x0 + f * w, ky)});
    }
};

class Controls : public CaptureEnv {
  protected:
    BarState state;
    BarUi bar;
    fs::path dir;
    ScopedValue<const char*> name{shader_slots[PASS_MAIN].name, "Wave"};
    ScopedValue<int32_t> pass_w{g->passes[PASS_MAIN].width, 64};
    ScopedValue<int32_t> pass_h{g->passes[PASS_MAIN].height, 36};

    void SetUp() override
    {
        CaptureEnv::SetUp();
        g->prefs.live_enc_preset = 0; /* ultrafast */
        g->prefs.live_enc_crf = 23;
        char tmpl[] = "/tmp/lx_controls_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        use_recording_dir(dir.string());
    }
    void TearDown() override
    {
        video_recorder_finish(&g->recorder);
        audio_set_master_mute(0);
        std::memset(shader_slots[PASS_MAIN].channels, 0, sizeof shader_slots[PASS_MAIN].channels);
        fs::remove_all(dir);
        CaptureEnv::TearDown();
    }
    /* The files in the recording folder. */
    std::vector<std::string> files() const { return file_names(dir); }
};

/* The bar sits on the bottom edge, 74 pixels high at font 13, and both rows fill
 * win_w - 400 exactly; Cube A adds a button and takes 40 + sx from the status. */
TEST_F(Controls, RowsFillTheBarWithAndWithoutCubeA)
{
    gui_error("%s", "x");
    for (bool cube : {false, true}) {
        SCOPED_TRACE(cube ? "Cube A" : "no Cube A");
        shader_slots[PASS_MAIN].channels[2].source = cube ? CH_CUBE_A : 0;
        bar.draw();
        const struct nk_window* win = nk_window_find(&bar.ui.ctx, "Controls");
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->bounds.y, kH - 74);
        EXPECT_EQ(win->bounds.h, 74);
        EXPECT_EQ(win->bounds.w, kW - 400);

        const struct nk_vec2 sp = bar.ui.ctx.style.window.spacing;
        const struct nk_vec2 pad = bar.ui.ctx.style.window.padding;
        const int right = kW - 400 - (int)pad.x;
        const gui_cmd time = bar.button_of("1.50");
        EXPECT_EQ(time.x + time.w, right);
        EXPECT_EQ(time.w, 80 + (int)sp.x);
        const gui_cmd full = bar.button_of(ICON_FULLSCREEN);
        EXPECT_EQ(full.x + full.w, right);
        EXPECT_GT(full.y, time.y);
        const int status_w = kW - 800 - 10 * (int)sp.x - 2 * (int)pad.x;
        EXPECT_EQ(bar.button_of("x").w, cube ? status_w - 40 - (int)sp.x : status_w);
        EXPECT_EQ(bar.drawn(ICON_CUBE_FACES), cube);
    }
}

/* A window narrower than the fixed columns gives the slider and the status
 * nothing rather than a negative width. */
TEST_F(Controls, NarrowWindowClampsTheWideColumns)
{
    ScopedValue<int32_t> narrow{g->win_w, 500};
    gui_error("%s", "a message");
    bar.draw();
    for (const gui_cmd& c : bar.ui.commands())
        EXPECT_GE(c.w, 0) << "command " << c.type << " at " << c.x;
}

/* The status cut: the longest prefix that fits with "...", whole characters only;
 * a text that fits, or no room at all, is kept. Glyphs are 7 pixels. */
TEST_F(Controls, StatusCutFitsWholeCharacters)
{
    const struct nk_user_font* font = bar.ui.ctx.style.font;
    const std::string longer(40, 'a');
    std::string accents; /* ten e-acute, two bytes each */
    for (int i = 0; i < 10; i++)
        accents += "\xc3\xa9";
    struct row {
        std::string text;
        float space;
        int want;
    } rows[] = {
        {"abc", 100, 3},   {longer, 70, 7},  {longer, 23, 0},  {longer, 0, 40},  {longer, -12, 40},
        {longer, 280, 40}, {accents, 42, 6}, {accents, 43, 6}, {accents, 35, 4}, {accents, 70, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text + " in " + std::to_string(r.space));
        EXPECT_EQ(controls_status_fit(font, r.text.c_str(), r.space), r.want);
    }
    /* A font that measures bytes: the bisection lands inside a character. */
    struct nk_user_font bytes = *font;
    bytes.width = [](nk_handle, float, const char*, int len) { return 7.0f * (float)len; };
    EXPECT_EQ(controls_status_fit(&bytes, accents.c_str(), 42), 2);
    EXPECT_EQ(controls_status_fit(&bytes, accents.c_str(), 49), 4);
}

/* The status shows the newest error (cut, with "...") in the error style and
 * opens the error log; without an error it is the shader's name. */
TEST_F(Controls, StatusShowsNewestErrorOrTheName)
{
    bar.draw();
    EXPECT_TRUE(bar.drawn("Wave"));
    gui_error("%s", "older");
    gui_error("%s", std::string(200, 'z').c_str());
    bar.draw();
    const gui_cmd t = bar.text_of("zzz");
    ASSERT_EQ(t.type, NK_COMMAND_TEXT);
    EXPECT_EQ(t.text.substr(t.text.size() - 3), "...");
    EXPECT_LE(t.w, bar.button_of("zzz").w);
    EXPECT_EQ(t.color.r, 220);
    bar.click_text("zzz");
    EXPECT_EQ(g->gui_popup, POPUP_ERRORS);
    gui_error("%s", "");
    bar.draw();
    EXPECT_TRUE(bar.drawn("Error"));
}

/* The status reads the log while another thread adds to it (for ThreadSanitizer):
 * every text drawn is a whole message. */
TEST_F(Controls, StatusReadsTheLogWhileAnotherThreadAdds)
{
    LogCapture quiet;
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        for (int i = 0; i < 2000 && !stop; i++)
            gui_error("message %04d", i);
    });
    for (int f = 0; f < 30; f++) {
        bar.draw();
        const gui_cmd t = bar.text_of("message ");
        if (t.type == NK_COMMAND_TEXT) {
            EXPECT_TRUE(std::regex_match(t.text, std::regex(R"(message \d{4})"))) << t.text;
        }
    }
    stop = true;
    writer.join();
}

/* A tooltip shows once the mouse rests on its own control (not on a neighbour
 * to its right); a click on an icon button hides it until the mouse moves. */
TEST_F(Controls, TooltipsWaitAndHideAfterAClick)
{
    bar.ui.ctx.delta_time_seconds = 1.0f;
    bar.ui.ctx.display = nk_rect(0, 0, kW, kH); /* where tooltips must fit */
    bar.draw();
    const gui_cmd shot = bar.button_of(ICON_SCREENSHOT);
    const float x = (float)shot.x + (float)shot.w / 2, y = (float)shot.y + (float)shot.h / 2;
    const char* tip = "Save a screenshot";
    bar.draw({gui_move(x, y)});
    EXPECT_FALSE(bar.drawn(tip));
    bar.draw();
    bar.draw();
    EXPECT_TRUE(bar.drawn(tip));
    EXPECT_FALSE(bar.drawn("Record only audio"));

    bar.draw({gui_press(x, y)});
    bar.draw({gui_release(x, y)});
    EXPECT_EQ(g->req_screenshot, 1);
    for (int i = 0; i < 3; i++)
        bar.draw();
    EXPECT_FALSE(bar.drawn(tip));
    bar.draw({gui_move(x + 1, y)});
    bar.draw();
    bar.draw();
    EXPECT_TRUE(bar.drawn(tip));
}

/* What the shell reports to the popup rule, one step of a script, at `ms` past
 * the present of the frame that drew the popup: an event poll, one that took a
 * left press into the current input frame, or a new input frame begun with
 * events still held back from an earlier one. */
struct rule_step {
    enum { poll, press, held_frame } kind;
    int64_t ms;
};

void report(const rule_step& s, int64_t shown)
{
    const int64_t at = shown + s.ms * 1000000;
    if (s.kind == rule_step::held_frame) {
        gui_input_frame_begins(at, 1);
        return;
    }
    gui_events_polled(at);
    if (s.kind == rule_step::press)
        gui_press_taken();
}

/* A button toggles its popup and replaces another; an outside click closes it
 * only when its press was made more than 400 ms after the popup went on screen,
 * however late the frames that handle it (the frame clock moves as far as the
 * script); an export's end reopens the Export Clip popup. */
TEST_F(Controls, PopupRuleTogglesReplacesAndWaits)
{
    bar.click_text("1.50");
    EXPECT_EQ(g->gui_popup, POPUP_TIME);
    EXPECT_EQ(controls_popup_open_ns(), (int64_t)clock_now);
    bar.click_text("1.50");
    EXPECT_EQ(g->gui_popup, 0);
    bar.click_text("1.50");
    std::snprintf(g->fps_text, sizeof g->fps_text, "60 fps");
    bar.click_text("60 fps");
    EXPECT_EQ(g->gui_popup, POPUP_PERFORMANCE);

    using s = rule_step;
    const struct nk_rect inside = nk_rect(100, 100, 50, 50);
    struct row {
        const char* what;
        bool shown;
        std::vector<rule_step> to_press, to_release;
        float x;
        int want;
    } rows[] = {
        {"pressed in the next frame, a minute on", true, {{s::press, 60000}}, {}, 10, 0},
        {"pressed after a poll 400 ms on", true, {{s::poll, 400}, {s::press, 450}}, {}, 10, 0},
        {"pressed after a poll 401 ms on", true, {{s::poll, 401}, {s::press, 450}}, {}, 10, 1},
        {"pressed early, released 2 s on",
         true,
         {{s::press, 100}},
         {{s::poll, 1000}, {s::poll, 2000}},
         10,
         0},
        {"pressed in a frame begun 2 s on, held back from the next frame",
         true,
         {{s::poll, 10}, {s::poll, 1000}, {s::held_frame, 2000}},
         {},
         10,
         0},
        {"inside", true, {{s::poll, 900}, {s::press, 950}}, {}, 120, 0},
        {"never on screen", false, {{s::poll, 900}, {s::press, 950}}, {}, 10, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        g->gui_popup = 0;
        bar.click_text("60 fps");
        ASSERT_EQ(g->gui_popup, POPUP_PERFORMANCE);
        /* The last poll of the frame that drew it, then its present. */
        const int64_t shown = (int64_t)clock_now + 16000000;
        gui_events_polled(shown - 5000000);
        if (r.shown)
            gui_input_frame_begins(shown, 0);
        int closes = -1;
        auto rule = [&](nk_context* ctx) { closes = controls_popup_clicked_outside(ctx, inside); };
        auto play = [&](const std::vector<rule_step>& script) {
            for (const rule_step& step : script) {
                report(step, shown);
                clock_now = (uint64_t)(shown + step.ms * 1000000);
            }
        };
        play(r.to_press);
        bar.ui.frame({gui_move(r.x, r.x), gui_press(r.x, r.x)}, rule);
        EXPECT_EQ(closes, 0) << "pressed";
        play(r.to_release);
        bar.ui.frame({gui_release(r.x, r.x)}, rule);
        EXPECT_EQ(closes, r.want);
    }

    g->clip.result_reopen = 1;
    bar.draw();
    EXPECT_EQ(g->gui_popup, POPUP_EXPORT_CLIP);
    EXPECT_EQ(g->clip.result_reopen, 0);
    EXPECT_EQ(controls_popup_open_ns(), (int64_t)clock_now);
}

/* The shell's reports from the real SDL backend. A press polled on its own
 * counts from the poll before it. A press polled after a release in the same
 * poll is held back for the next input frame, which keeps the bound of the
 * frame it was polled in however late it begins and however many polls came
 * between. The rule is asked in every frame, as a drawn popup asks it. */
TEST_F(Controls, ShellReportsWhenAPressCanHaveBeenMade)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ScopeExit video([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
    SDL_Window* win = SDL_CreateWindow("bar", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    ScopeExit close_win([win] { SDL_DestroyWindow(win); });
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA8888);
    ScopeExit free_surface([surface] { SDL_FreeSurface(surface); });
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    ScopeExit free_renderer([renderer] { SDL_DestroyRenderer(renderer); });
    nk_context* ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
    ASSERT_NE(ctx, nullptr);
    ScopeExit shutdown([ctx] { nk_sdl_shutdown(ctx); });
    ScopedValue<nk_context*> gui{g->gui_ctx, ctx};
    ScopedValue<SDL_Window*> window{g->window, win};

    const int64_t base = (int64_t)clock_now;
    int64_t shown_ms = 0;
    auto push = [win](Uint32 type) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.button.windowID = SDL_GetWindowID(win);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = e.button.y = 10;
        SDL_PushEvent(&e);
    };
    auto at = [base](int64_t ms) { clock_now = (uint64_t)(base + ms * 1000000); };
    /* A popup at (100, 100), on screen since shown_ms. */
    auto closes = [&] {
        return popup_clicked_outside(ctx, nk_rect(100, 100, 50, 50), base + shown_ms * 1000000);
    };
    auto poll = [&](int64_t ms) {
        at(ms);
        handle_events();
        return closes();
    };
    auto next_frame = [&](int64_t ms) {
        at(ms);
        lx::shell::begin_gui_input();
        return closes();
    };

    poll(-5); /* the last poll before the popup's frame went up at 0 */
    next_frame(0);
    poll(500);
    push(SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(poll(600), 0) << "pressed after a poll 500 ms on";
    next_frame(650);
    push(SDL_MOUSEBUTTONUP);
    EXPECT_EQ(poll(700), 1) << "released";

    shown_ms = 1000; /* a popup up at 1000 */
    next_frame(1000);
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_MOUSEBUTTONUP);
    push(SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(poll(1010), 0) << "a click within the grace, then a press held back";
    poll(1800);
    EXPECT_EQ(next_frame(3000), 0) << "the held press taken in a frame begun 2 s on";
    next_frame(3100);
    push(SDL_MOUSEBUTTONUP);
    EXPECT_EQ(poll(3200), 0) << "its release";
}

/* The slider: a negative time goes to 0, a time past the loop end to the loop
 * end, else the dragged value; a drag while playing pauses and asks a redraw. */
TEST_F(Controls, SliderSetsTheTimeAndPauses)
{
    struct row {
        float time;
        int playing;
        float want_lo, want_hi;
    } rows[] = {
        {-3, 0, 0, 0},
        {20, 0, 10, 10},
        {1.5f, 0, 4.5f, 5.5f},
        {1.5f, 1, 4.5f, 5.5f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.time) + (r.playing ? " playing" : " paused"));
        iTime = r.time;
        g->playing = r.playing;
        g->pending_request = 0;
        bar.drag_slider(0.5f);
        EXPECT_GE(iTime, r.want_lo);
        EXPECT_LE(iTime, r.want_hi);
        EXPECT_EQ(g->playing, 0);
        EXPECT_EQ(g->pending_request, REDRAW);
    }
}

/* A video recording locks the resolution unless it was locked, and gives back
 * only its own lock; a start that fails (no folder, a path over 512 bytes)
 * leaves the lock as it was; audio only writes an MP3 and locks nothing. */
TEST_F(Controls, RecordingLocksAndRestoresTheResolution)
{
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    ScopeExit quiet([] { SDL_LogResetPriorities(); });
    struct row {
        const char* name;
        int locked_before, audio_only;
        std::string folder; /* "" the test's folder */
        bool starts;
        const char* ext;
    } rows[] = {
        {"video", 0, 0, "", true, "mp4"},
        {"video, locked before", 1, 0, "", true, "mp4"},
        {"audio only", 0, 1, "", true, "mp3"},
        {"video, no folder", 0, 0, "/nonexistent/lx_controls", false, nullptr},
        {"video, long path", 0, 0, "/tmp/" + std::string(500, 'd'), false, nullptr},
        {"audio, long path", 0, 1, "/tmp/" + std::string(500, 'd'), false, nullptr},
    };
    const std::regex stamp(R"(Wave_Time_1\.50s_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.mp[34])");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        use_recording_dir(r.folder.empty() ? dir.string() : r.folder);
        g->record_audio_only = r.audio_only;
        g->res_locked = r.locked_before;
        g->res_opt = r.locked_before ? 5 : 2;
        iTime = 1.5f;

        bar.click_text(ICON_RECORD);
        ASSERT_EQ(g->recorder.recording != 0, r.starts);
        if (!r.starts) {
            EXPECT_EQ(g->res_locked, 0);
            EXPECT_EQ(g->res_opt, 2);
            EXPECT_TRUE(log.has("Couldn't start recording")) << "said in the status";
            EXPECT_TRUE(files().empty());
            continue;
        }
        const bool own_lock = !r.locked_before && !r.audio_only;
        EXPECT_EQ(g->res_locked, own_lock || r.locked_before);
        EXPECT_EQ(g->res_opt, own_lock ? 8 : r.locked_before ? 5 : 2);
        EXPECT_EQ(bar.text_of(ICON_RECORD).color.r, 255);
        /* A recording that holds nothing is removed at its stop: a picture or a
         * second of silence goes in. */
        if (r.audio_only) {
            const std::vector<float> silence(48000 * 2);
            video_recorder_push_pcm(&g->recorder, silence.data(), 48000, 2, 48000);
            EXPECT_EQ(video_recorder_process_audio(&g->recorder), 0);
        } else {
            const std::vector<uint8_t> black((size_t)g->recorder.width * g->recorder.height * 4);
            EXPECT_EQ(video_recorder_encode_frame(&g->recorder, black.data(), 0), 0);
        }

        bar.click_text(ICON_RECORD);
        EXPECT_FALSE(g->recorder.recording);
        EXPECT_EQ(g->res_locked, r.locked_before);
        EXPECT_EQ(g->res_opt, r.locked_before ? 5 : 2);
        EXPECT_TRUE(log.has("Stop recording"));
        ASSERT_EQ(files().size(), 1u);
        EXPECT_TRUE(std::regex_match(files()[0], stamp)) << files()[0];
        EXPECT_EQ(fs::path(files()[0]).extension().string(), std::string(".") + r.ext);
        fs::remove(dir / files()[0]);
    }
}

/* An export turns off playback, recording, mute and fullscreen but not the
 * screenshot; a recording turns off Export clip. */
TEST_F(Controls, ExportAndRecordingDisableTheirControls)
{
    struct row {
        const char* icon;
        bool exporting, recording;
        std::function<bool()> acted;
    } rows[] = {
        {ICON_PLAY, true, false, [] { return g->playing != 0; }},
        {ICON_RECORD, true, false, [] { return g->recorder.recording != 0; }},
        {ICON_VOLUME_UP, true, false, [] { return g_audio_manager.master_mute != 0; }},
        {ICON_FULLSCREEN, true, false, [] { return g->fullscreen != 0; }},
        {ICON_SCREENSHOT, true, false, [] { return g->req_screenshot != 0; }},
        {ICON_PLAY, false, false, [] { return g->playing != 0; }},
        {ICON_VOLUME_UP, false, false, [] { return g_audio_manager.master_mute != 0; }},
        {ICON_FULLSCREEN, false, false, [] { return g->fullscreen != 0; }},
        {ICON_EXPORT_CLIP, false, true, [] { return g->gui_popup == POPUP_EXPORT_CLIP; }},
    };
    const std::vector<bool> wants = {false, false, false, false, true, true, true, true, false};
    for (size_t i = 0; i < std::size(rows); i++) {
        const row& r = rows[i];
        SCOPED_TRACE(std::to_string(i));
        g->clip.exporting = r.exporting;
        g->recorder.recording = r.recording;
        bar.click_text(r.icon);
        EXPECT_EQ(r.acted(), wants[i]);
        g->recorder.recording = 0;
        g->playing = 0;
        frame_pause_end(0);
        audio_set_master_mute(0);
        g->gui_popup = 0;
        g->fullscreen = 0;
    }
}

/* While an audio-only recording plays the time is the sound's: the first sound
 * shader's, or the recording's clock without one, which leaves the slider
 * undraggable. The slider is red only then; a pause then asks for a redraw. */
TEST_F(Controls, AudioOnlyRecordingDrivesTheTime)
{
    ScopeExit idle([] {
        g->recorder.recording = 0;
        g->recorder.audio_only = 0;
    });
    bar.draw();
    const struct nk_color saved_border = bar.ui.ctx.style.slider.border_color;
    for (bool shader : {false, true}) {
        SCOPED_TRACE(shader ? "sound shader" : "clock");
        const int key = shader ? audio_attach_sound_shader(silent_sound) : 0;
        ScopeExit detach([key] { audio_detach_sound_shader(key); });
        if (shader)
            audio_sound_shaders_seek(7.25);
        g->recorder.recording = g->recorder.audio_only = 1;
        g->playing = 1;
        g->pending_request = 0;
        g->rec_start_us = av_gettime_relative() - 3000000;
        iTime = 0.5f;
        bar.draw();
        const float want = shader ? 7.25f : 3.0f;
        EXPECT_NEAR(iTime, want, 0.5f);
        const gui_cmd knob = bar.ui.commands_of(NK_COMMAND_CIRCLE_FILLED).at(0);
        EXPECT_GT(knob.color.r, 2 * knob.color.g);
        if (shader) {
            EXPECT_EQ(knob.color.r, 220);
            EXPECT_EQ(knob.color.g, 50);
        }

        bar.drag_slider(0.9f);
        EXPECT_EQ(g->playing, shader ? 0 : 1) << "a drag pauses only an enabled slider";
        EXPECT_EQ(g->pending_request, shader ? REDRAW : 0);
        if (!shader) {
            EXPECT_LT(iTime, want + 1.0f);
            bar.click_text(ICON_PAUSE);
            EXPECT_EQ(g->playing, 0);
            EXPECT_EQ(g->pending_request, REDRAW);
        }
        bar.draw(); /* paused: the context's own palette again */
        const gui_cmd plain = bar.ui.commands_of(NK_COMMAND_CIRCLE_FILLED).at(0);
        EXPECT_LE(plain.color.r, 2 * plain.color.g);
        EXPECT_EQ(bar.ui.ctx.style.slider.border_color.r, saved_border.r);
    }
}

/* Export clip opens the dialog, which pauses playback; closing it by the button
 * or by Escape resumes it. After an export the button only shows the result. */
TEST_F(Controls, ExportDialogResumesOnButtonAndEscape)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ScopeExit events([] { SDL_QuitSubSystem(SDL_INIT_EVENTS); });
    ScopedValue<int32_t> mode{g->gui_mode, GUI_NORMAL};
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "button");
        g->playing = 1;
        bar.click_text(ICON_EXPORT_CLIP);
        EXPECT_EQ(g->gui_popup, POPUP_EXPORT_CLIP);
        EXPECT_EQ(g->playing, 0);
        if (escape) {
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&e);
            EXPECT_EQ(handle_events(), 0);
        } else {
            bar.click_text(ICON_EXPORT_CLIP);
        }
        EXPECT_EQ(g->gui_popup, 0);
        EXPECT_EQ(g->playing, 1);
    }
    g->playing = 1;
    g->clip.result_shown = 1;
    bar.click_text(ICON_EXPORT_CLIP);
    EXPECT_EQ(g->gui_popup, POPUP_EXPORT_CLIP);
    EXPECT_EQ(g->playing, 1);
}

/* The frame thread adds its step to iTime as it renders: a drag while a frame is
 * in flight waits for it, so the dragged time is what the next redraw shows. */
std::atomic<bool> hold_frames{false};
void held_frame(void*, int, int)
{
    while (hold_frames)
        std::this_thread::yield();
}

class ControlsFrames : public RuntimeEnv {
  protected:
    BarState state;
    BarUi bar;

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 2;
        make_pass(PASS_MAIN, 8, 6, 0, true);
        shader_slots[PASS_MAIN].mainFrame = held_frame;
        shader_slots[PASS_MAIN].has_mainFrame = 1;
        ASSERT_EQ(set_shader_tex(&shader_slots[PASS_MAIN]), 1);
        g->icon_state = 2;
        ASSERT_EQ(frame_thread_start(), 1);
    }
    void TearDown() override
    {
        hold_frames = false;
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 0;
        RuntimeEnv::TearDown();
    }
};

TEST_F(ControlsFrames, DraggedTimeSurvivesAFrameInFlight)
{
    g->playing = 1;
    iTime = 1.5f;
    bar.draw();
    hold_frames = true;
    clock_now += 500000000; /* the frame's step: half a second */
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold_frames = false;
    });
    bar.drag_slider(0.5f);
    EXPECT_FALSE(hold_frames) << "the drag wrote iTime while a frame was in flight";
    release.join();
    const float dragged = iTime;
    EXPECT_GT(dragged, 4.0f);
    EXPECT_EQ(g->playing, 0);

    ASSERT_EQ(g->pending_request, REDRAW);
    g->pending_request = 0;
    frame_done_take();
    ASSERT_EQ(frame_request_send(REDRAW), 1);
    EXPECT_EQ(frame_done_wait(), REDRAW);
    EXPECT_EQ(iTime, dragged);
    shown_uniforms u;
    frame_shown_uniforms(&u);
    EXPECT_EQ(u.time, dragged);
}

} // namespace
