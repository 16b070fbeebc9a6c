/* The GUI windows' dispatcher on the real application record, drawn with the
 * headless toolkit: the File Selector's results against playing and paused
 * playback and the click that closed it, the Top Bar's slot tabs and Menu, and
 * the bar's layout at narrow widths. Time runs on a clock the test moves. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/files.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"
#include "support/gui_fixture.h"
#include "support/png_dir.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr int kW = 1200, kH = 565;
constexpr int64_t kSecond = 1000000000;

int64_t fake_now = 50 * kSecond;
uint64_t test_clock() { return (uint64_t)fake_now; }

/* The playback and request fields the GUI writes, each test starting from the
 * same values and leaving them as it found them. */
class GuiWindows : public RuntimeEnv {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, test_clock};
    ScopedValue<int32_t> mode{g->gui_mode, GUI_NORMAL};
    ScopedValue<int32_t> playing{g->playing, 0};
    ScopedValue<int32_t> was_playing{g->was_playing, 0};
    ScopedValue<int64_t> paused{g->paused_ns, 0};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> rebind{g->req_rebind, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<int32_t> switch_slot{g->req_switch_slot, 0};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    ScopedValue<char*> dir_target{g->dir_target, nullptr};
    ScopedValue<shader_slot*> cur_slot{g->cur_slot};
    int32_t saved_enabled[SHADER_SLOT_COUNT];
    gui_fixture ui;

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        std::copy(std::begin(g->slot_enabled), std::end(g->slot_enabled), saved_enabled);
        g->slot_enabled[0] = 1;
        g->error_count = g->error_next = 0;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        std::copy(std::begin(saved_enabled), std::end(saved_enabled), g->slot_enabled);
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            g->lib_paths[k][0] = g->src_paths[k][0] = '\0';
        g->cur_slot_idx = PASS_MAIN;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        RuntimeEnv::TearDown();
    }

    void draw(int w = kW, const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [w](nk_context* ctx) { draw_gui(ctx, w, kH); });
    }
    /* A press in one frame and its release in the next, as a real click comes. */
    void click(float x, float y, int w = kW)
    {
        draw(w, {gui_move(x, y), gui_press(x, y)});
        draw(w, {gui_release(x, y)});
    }
    /* The drawn text's box, or an empty one when it is not drawn. */
    gui_cmd text_of(const std::string& s)
    {
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.text == s)
                return c;
        return gui_cmd{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
    }
    void click_text(const std::string& s)
    {
        const gui_cmd c = text_of(s);
        ASSERT_EQ(c.type, NK_COMMAND_TEXT) << s << " is not drawn";
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
    }
    bool quit_queued()
    {
        SDL_Event e;
        return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) == 1;
    }
};

/* Opening a full-window screen while playing and leaving it 3 s later: the pause
 * is left out of time; while paused a single redraw shows the result. */
TEST_F(GuiWindows, ShaderBrowserResults)
{
    const std::string good = LX_WIN_SHADER;
    const std::string broken = "/nonexistent/none.so";
    const struct {
        const char* name;
        std::string path;
        bool was_playing;
    } cases[] = {
        {"chosen, playing", good, true},    {"chosen, paused", good, false},
        {"cancelled, playing", "", true},   {"cancelled, paused", "", false},
        {"failing, playing", broken, true}, {"failing, paused", broken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_pass(PASS_MAIN, 4, 4, 0, false);
        g->cur_slot_idx = PASS_B;
        shader_slot_set_default(&shader_slots[PASS_B]);
        g->lib_paths[PASS_B][0] = '\0';
        g->playing = c.was_playing;
        g->pending_request = 0;
        g->req_rebind = 0;
        g->req_zero_dt = 0;
        g->paused_ns = 0;
        g->gui_mode = GUI_SHADER_BROWSER;
        gui_modal_pause();
        EXPECT_EQ(g->playing, 0);
        fake_now += 3 * kSecond;
        if (c.path.empty()) {
            draw();
            click_text("Cancel");
        } else
            gui_filedeck_result(c.path.c_str());

        EXPECT_EQ(g->gui_mode, GUI_NORMAL);
        EXPECT_EQ(g->was_playing, c.was_playing ? 1 : 0);
        EXPECT_EQ(g->playing, c.was_playing ? 1 : 0);
        EXPECT_EQ(g->paused_ns, c.was_playing ? 3 * kSecond : 0);
        EXPECT_EQ(g->req_zero_dt, c.was_playing ? 1 : 0);
        EXPECT_EQ(g->pending_request, c.was_playing ? 0 : REDRAW);
        EXPECT_EQ(g->req_rebind, c.path.empty() ? 0 : 1);
        const bool loaded = c.path == good;
        EXPECT_EQ(std::string(g->lib_paths[PASS_B]), loaded ? good : "");
        EXPECT_EQ(shader_slots[PASS_B].mainImage == &default_shader, !loaded);
        EXPECT_EQ(std::string(g->lib_paths[PASS_MAIN]), "") << "only the displayed slot";
        EXPECT_EQ(g->error_count > 0, c.path == broken);
        g->error_count = g->error_next = 0;
        unload_shader_dll(&shader_slots[PASS_B], &g->lib_handles[PASS_B]);
    }
}

TEST_F(GuiWindows, DirectoryBrowserResults)
{
    char folder[LX_PATH_SIZE] = "/kept";
    /* Chosen: copied, a path too long for the field cut to its 511 characters. */
    const std::string longest = "/" + std::string(600, 'd');
    g->dir_target = folder;
    g->gui_mode = GUI_DIR_BROWSER;
    gui_filedeck_result(longest.c_str());
    EXPECT_EQ(g->gui_mode, GUI_PREFS);
    EXPECT_EQ(std::string(folder), longest.substr(0, LX_PATH_SIZE - 1));
    EXPECT_EQ(g->dir_target, folder);

    /* Chosen in the File Selector: the dispatcher takes the browser's path. */
    std::snprintf(g->browser.file, sizeof g->browser.file, "/picked");
    g->gui_mode = GUI_DIR_BROWSER;
    draw();
    g->browser.file[0] = '\0';
    EXPECT_EQ(g->gui_mode, GUI_PREFS);
    EXPECT_STREQ(folder, "/picked");

    /* Cancelled: the folder stays, the target goes. */
    std::snprintf(folder, sizeof folder, "/kept");
    g->gui_mode = GUI_DIR_BROWSER;
    draw();
    click_text("Cancel");
    EXPECT_EQ(g->gui_mode, GUI_PREFS);
    EXPECT_STREQ(folder, "/kept");
    EXPECT_EQ(g->dir_target, nullptr);
    EXPECT_EQ(g->pending_request, 0) << "Preferences stays paused";
}

TEST_F(GuiWindows, SlotTabs)
{
    /* Buffer A reads Buffer C, so choosing it enables both. */
    shader_slots[PASS_A].channels[2].source = CH_BUFFER_C;
    const float tab_y = 18, main_x = 44, buffer_a_x = 138;
    const struct {
        const char* name;
        bool playing, exporting;
        float x;
        int slot, pending, switch_req;
        std::vector<int> enabled;
    } cases[] = {
        {"paused: one redraw", false, false, buffer_a_x, PASS_A, REDRAW, 1, {0, 1, 0, 1, 0}},
        {"playing: no request", true, false, buffer_a_x, PASS_A, 0, 1, {0, 1, 0, 1, 0}},
        {"displayed tab again", false, false, main_x, PASS_MAIN, 0, 0, {1, 0, 0, 0, 0}},
        {"exporting: disabled", false, true, buffer_a_x, PASS_MAIN, 0, 0, {1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->cur_slot_idx = PASS_MAIN;
        std::fill(std::begin(g->slot_enabled), std::end(g->slot_enabled), 0);
        g->slot_enabled[PASS_MAIN] = 1;
        g->playing = c.playing;
        g->clip.exporting = c.exporting;
        g->pending_request = 0;
        g->req_switch_slot = 0;
        click(c.x, tab_y);
        EXPECT_EQ(g->cur_slot_idx, c.slot);
        EXPECT_EQ(g->pending_request, c.pending);
        EXPECT_EQ(g->req_switch_slot, c.switch_req);
        EXPECT_EQ(std::vector<int>(std::begin(g->slot_enabled), std::end(g->slot_enabled)),
                  c.enabled);
        /* The one tab shown selected is the displayed slot's, whatever was clicked. */
        g->clip.exporting = 0;
        draw(kW, {gui_move(600, 300)});
        const nk_color on = ui.ctx.style.selectable.normal_active.data.color;
        std::vector<int> shown;
        for (const gui_cmd& r : ui.commands_of(NK_COMMAND_RECT_FILLED))
            if (r.y < GUI_TOP_BAR_HEIGHT && r.color.r == on.r && r.color.g == on.g &&
                r.color.b == on.b && r.color.a == on.a)
                shown.push_back(r.x);
        EXPECT_EQ(shown, std::vector<int>{c.slot == PASS_MAIN ? 4 : 88});
        EXPECT_FALSE(quit_queued());
    }
}

TEST_F(GuiWindows, MenuItems)
{
    const struct {
        const char* item;
        bool playing, exporting;
        int mode;
        bool quits;
    } cases[] = {
        {"Preferences", true, false, GUI_PREFS, false}, {"About", true, false, GUI_ABOUT, false},
        {"About", false, false, GUI_ABOUT, false},      {"Exit", true, false, GUI_NORMAL, true},
        {"Exit", false, true, GUI_NORMAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.playing ? " playing" : " paused") +
                     (c.exporting ? " exporting" : ""));
        g->gui_mode = GUI_NORMAL;
        g->playing = c.playing;
        g->was_playing = 0;
        g->clip.exporting = c.exporting;
        draw();
        click_text("Menu");
        draw();
        click_text(c.item);
        EXPECT_EQ(g->gui_mode, c.mode);
        EXPECT_EQ(quit_queued(), c.quits);
        const bool pauses = c.mode != GUI_NORMAL;
        EXPECT_EQ(g->playing, pauses ? 0 : (int)c.playing);
        EXPECT_EQ(g->was_playing, pauses && c.playing ? 1 : 0);
        if (pauses) {
            g->gui_mode = GUI_NORMAL;
            gui_modal_resume();
            EXPECT_EQ(g->playing, (int)c.playing);
        }
        draw(); /* the Menu's popup closes */
    }
}

/* The Menu lines up with the window's right edge down to widths where the title
 * has no room left, and the title reads the program's version. */
TEST_F(GuiWindows, TopBarLayout)
{
    for (int w : {1200, 912, 900, 700, 600}) {
        SCOPED_TRACE(w);
        draw(w);
        const gui_cmd menu = text_of("Menu");
        ASSERT_EQ(menu.type, NK_COMMAND_TEXT);
        EXPECT_LE(menu.x + menu.w, w);
        EXPECT_GE(menu.x, w - GUI_PANEL_WIDTH);
    }
    draw(kW);
    const gui_cmd title = text_of("Lumivex " LX_TEST_VERSION);
    ASSERT_EQ(title.type, NK_COMMAND_TEXT);
    EXPECT_NEAR(title.x + title.w / 2.0, (4 + 480 + 5 * 4 + (4 + 480 + 5 * 4 + 288)) / 2.0, 2);
}

/* The picker's file browser: a file that loads takes the user entry's place; one
 * that does not, or a cancel, leaves the entry as it was. Back to the picker each
 * time. */
TEST_F(GuiWindows, TextureBrowserResults)
{
    PngDir files;
    const std::string png = files.write("two.png", 2, 1, {0xff0000ffu, 0xff00ff00u});
    const std::string broken = files.write("broken.png", 1, 1, {0u});
    ASSERT_EQ(truncate(broken.c_str(), 20), 0);
    const int code = CH_USER_TEX0 + 2;
    ScopedValue<int32_t> picker{g->picker_code, code};
    /* Loaders make a preview texture. */
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    ScopedValue<SDL_Renderer*> renderer{g->renderer, SDL_CreateSoftwareRenderer(surface)};
    ASSERT_NE(g->renderer, nullptr);
    channel_source& entry = g->channel_sources[code];

    g->gui_mode = GUI_TEXTURE_BROWSER;
    gui_filedeck_result(png.c_str());
    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
    EXPECT_EQ(entry.width, 2);
    ASSERT_NE(entry.pixels, nullptr);
    EXPECT_EQ(entry.pixels[1], 0xff00ff00u);
    const uint32_t* loaded = entry.pixels;

    for (const std::string& path : {broken, files.path("missing.png"), std::string()}) {
        SCOPED_TRACE(path);
        g->gui_mode = GUI_TEXTURE_BROWSER;
        gui_filedeck_result(path.c_str());
        EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        EXPECT_EQ(entry.pixels, loaded);
        EXPECT_EQ(entry.width, 2);
    }
    channel_source_clear(&entry);
    SDL_DestroyRenderer(g->renderer);
    SDL_FreeSurface(surface);
}

/* A click that closes the File Selector reaches no screen under it: neither the
 * button held on nor the second press of a double-click whose first press opened
 * the selected row or pressed Open (fed as the SDL backend feeds it, with
 * NK_BUTTON_DOUBLE). The next single click reaches the picker again. */
TEST_F(GuiWindows, ClosingClickReachesNoScreenUnder)
{
    PngDir files;
    files.write("a.png", 2, 1, {0xff0000ffu, 0xff00ff00u});
    const char* exts[] = {".png"};
    const int code = CH_USER_TEX0;
    ScopedValue<int32_t> picker{g->picker_code, code};
    ScopedValue<int32_t> picker_channel{g->picker_channel};
    g->cur_slot = &shader_slots[PASS_MAIN];
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    ScopedValue<SDL_Renderer*> renderer{g->renderer, SDL_CreateSoftwareRenderer(surface)};
    ASSERT_NE(g->renderer, nullptr);

    /* Entry 1's thumbnail (left of its index line) lies under the first row; the
     * picker's close button under Open. */
    g->gui_mode = GUI_TEXTURE_SELECT;
    draw();
    const gui_cmd index = text_of("Index: 1");
    ASSERT_EQ(index.type, NK_COMMAND_TEXT);

    const struct {
        const char* name;
        bool on_row; /* else on Open */
        bool twice;  /* else held over frames */
    } cases[] = {
        {"double-click on the selected row", true, true},
        {"double-click on Open", false, true},
        {"held on the selected row", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel_source_clear(&g->channel_sources[code]);
        shader_slots[PASS_MAIN].channels[0].source = CH_NONE;
        g->picker_channel = 0;
        g->gui_mode = GUI_TEXTURE_BROWSER;
        reset_filedeck(&g->browser, exts, 1, files.path("").c_str(), "Images");
        draw();
        const gui_cmd row = text_of("a.png");
        ASSERT_EQ(row.type, NK_COMMAND_TEXT);
        const float x = c.on_row ? (float)index.x - 66 : kW - 15;
        const float y = c.on_row ? (float)row.y + (float)row.h / 2 : 14;
        draw(kW, {gui_move(x, y), gui_press(x, y)});
        ASSERT_EQ(g->gui_mode, GUI_TEXTURE_SELECT) << "the first press opens a.png";
        if (c.twice) {
            draw(kW, {gui_release(x, y)});
            draw(kW, {{gui_event::press, x, y, NK_BUTTON_DOUBLE}, gui_press(x, y)});
            draw(kW, {{gui_event::release, x, y, NK_BUTTON_DOUBLE}, gui_release(x, y)});
        } else {
            draw(kW, {gui_move(x + 3, y)});
            draw(kW, {gui_move(x, y + 3)});
            draw(kW, {gui_release(x, y + 3)});
        }
        draw();
        EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        EXPECT_EQ(g->picker_channel, 0);
        EXPECT_EQ(shader_slots[PASS_MAIN].channels[0].source, CH_NONE);
        EXPECT_EQ(g->channel_sources[code].width, 2) << "a.png went into the user entry";

        click(x, y);
        EXPECT_EQ(g->gui_mode, GUI_NORMAL) << "a new click reaches the picker";
    }
    free_filedeck(&g->browser);
    channel_source_clear(&g->channel_sources[code]);
    SDL_DestroyRenderer(g->renderer);
    SDL_FreeSurface(surface);
}

} // namespace
