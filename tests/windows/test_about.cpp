/* The About screen in the toolkit fixture: what it shows, links that reach a fake
 * xdg-open placed first on PATH (one argument, no shell, no waiting), and Ok
 * returning to the main screen with playback resumed. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "shell/shell_env.h"
#include "support/gui_fixture.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"

namespace lx::windows {
bool open_url(const char* url); /* about.cpp's opener, not exported */
}

/* SDL_OpenURL is linked wrapped so a test can play an SDL without an opener. */
static bool sdl_has_no_opener = false;
extern "C" int __real_SDL_OpenURL(const char* url);
extern "C" int __wrap_SDL_OpenURL(const char* url)
{
    return sdl_has_no_opener ? SDL_Unsupported() : __real_SDL_OpenURL(url);
}

namespace {

using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

constexpr nk_flags about_flags = NK_WINDOW_BORDER | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_TITLE;
constexpr int win_w = 1200, win_h = 565;

/* One GUI frame as the dispatcher runs it: About is drawn only while its mode holds. */
void about_frame(gui_fixture& f, const std::vector<gui_event>& script = {})
{
    f.frame(script, [](nk_context* ctx) {
        if (g->gui_mode == GUI_ABOUT)
            draw_about(ctx, win_w, win_h, about_flags);
    });
}

std::vector<gui_cmd> texts(gui_fixture& f) { return f.commands_of(NK_COMMAND_TEXT); }

const gui_cmd* find_text(const std::vector<gui_cmd>& all, const std::string& s)
{
    for (const gui_cmd& c : all)
        if (c.text == s)
            return &c;
    return nullptr;
}

/* A left button press and release on the text drawn as s, over two frames. */
void click_text(gui_fixture& f, const std::string& s)
{
    about_frame(f);
    const std::vector<gui_cmd> all = texts(f);
    const gui_cmd* c = find_text(all, s);
    ASSERT_NE(c, nullptr) << s;
    const float x = (float)c->x + (float)c->w / 2, y = (float)c->y + (float)c->h / 2;
    about_frame(f, {gui_move(x, y), gui_press(x, y)});
    about_frame(f, {gui_release(x, y)});
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool wait_for_file(const std::string& path)
{
    for (int i = 0; i < 1000; i++) {
        if (file_exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/* The About screen open with playback paused by the menu, restored afterwards. */
struct AboutState : ::testing::Test {
    ScopedValue<int32_t> mode{g->gui_mode, (int32_t)GUI_ABOUT};
    ScopedValue<int32_t> playing{g->playing, 0};
    ScopedValue<int32_t> was_playing{g->was_playing, 0};
    ScopedValue<int32_t> request{g->pending_request, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
};

using AboutWindow = AboutState;

TEST_F(AboutWindow, ShowsNameCreditsAndAddresses)
{
    gui_fixture f;
    about_frame(f);
    const std::vector<gui_cmd> all = texts(f);
    ASSERT_NE(find_text(all, "About Lumivex"), nullptr);
    ASSERT_NE(find_text(all, "Credits:"), nullptr);
    ASSERT_NE(find_text(all, "Ok"), nullptr);
    bool versioned = false;
    for (const gui_cmd& c : all)
        versioned |= std::regex_match(c.text, std::regex("Lumivex [0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_TRUE(versioned);
    /* What the build does not link is not credited. */
    EXPECT_EQ(find_text(all, "SDL3"), nullptr);

    /* Each line: its label in the text colour on the left, its address on the
     * same line in the right half; lines top to bottom in this order. The
     * program's own pages and components have placeholder addresses only. */
    struct line {
        const char* label;
        bool own;
    };
    const line lines[] = {
        {"Homepage:", true}, {"Made by:", true},     {"Feedback, issues, bugs, etc:", true},
        {"SDL2", false},     {"Nuklear GUI", false}, {"stb_image, stb_image_write", false},
        {"libcurl", false},  {"FFmpeg", false},      {"Lua 5.4", false},
        {"Umbrix", true},    {"filedeck", true},     {"lnkx", true},
    };
    const struct nk_color text_color = f.ctx.style.text.color;
    int last_y = -1;
    for (const line& l : lines) {
        SCOPED_TRACE(l.label);
        const gui_cmd* label = find_text(all, l.label);
        ASSERT_NE(label, nullptr);
        EXPECT_LT(label->x, win_w / 2);
        EXPECT_GT(label->y, last_y);
        last_y = label->y;
        EXPECT_EQ(0, std::memcmp(&label->color, &text_color, sizeof text_color));
        const gui_cmd* url = nullptr;
        for (const gui_cmd& c : all)
            if (c.y == label->y && c.x >= win_w / 2)
                url = &c;
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(std::regex_match(url->text, std::regex("https://[a-z0-9.-]+/[A-Za-z0-9._/-]*")))
            << url->text;
        const std::string host = url->text.substr(8, url->text.find('/', 8) - 8);
        EXPECT_EQ(host.ends_with(".invalid"), l.own) << url->text;
    }
}

/* A fake xdg-open first on PATH: it writes its argument count and arguments,
 * then holds on until the test lets it go. */
struct FakeOpener {
    TempDir dir;
    ScopedValue<bool> no_sdl_opener;
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    explicit FakeOpener(bool spawned) : no_sdl_opener(sdl_has_no_opener, spawned)
    {
        mkdir((dir / "bin").c_str(), 0755);
        const std::string script = dir / "bin/xdg-open";
        /* It lets itself go after 10 s, so no opener outlives a failed test for long. */
        std::string text = R"(#!/bin/sh
{ echo "$#"; for a in "$@"; do echo "[$a]"; done; } > '%D/args.part'
mv '%D/args.part' '%D/args'
i=0
while [ ! -e '%D/release' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
: > '%D/done'
)";
        for (size_t at; (at = text.find("%D")) != std::string::npos;)
            text.replace(at, 2, dir.path);
        write_file(script, text);
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir.path + "/bin:" + saved_path).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", saved_path.c_str(), 1); }

    /* The arguments of one run, once it started; the call that started it has
     * returned while the opener still waits. */
    std::string take_args()
    {
        if (!wait_for_file(dir / "args"))
            return "(opener never ran)";
        const bool still_running = !file_exists(dir / "done");
        std::string args = read_file(dir / "args");
        write_file(dir / "release", "");
        EXPECT_TRUE(wait_for_file(dir / "done"));
        std::remove((dir / "args").c_str());
        std::remove((dir / "release").c_str());
        std::remove((dir / "done").c_str());
        return still_running ? args : "(call waited for the opener) " + args;
    }
};

class AboutLinks : public AboutState, public ::testing::WithParamInterface<bool> {};

TEST_P(AboutLinks, ReachTheOpenerAsOneArgumentAndAboutStaysOpen)
{
    FakeOpener opener(GetParam());
    gui_fixture f;
    click_text(f, "https://lumivex.invalid/");
    EXPECT_EQ(opener.take_args(), "1\n[https://lumivex.invalid/]\n");
    about_frame(f);
    EXPECT_EQ(g->gui_mode, GUI_ABOUT);
    EXPECT_FALSE(nk_window_is_closed(&f.ctx, "About Lumivex"));
    EXPECT_EQ(g->pending_request, 0);

    /* Spaces split and ';' or $( ) run commands if the URL ever meets a shell. */
    const std::string marker = opener.dir / "ran";
    const std::string odd =
        "https://x.invalid/a b;touch '" + marker + "';$(touch '" + marker + "')";
    EXPECT_TRUE(lx::windows::open_url(odd.c_str()));
    EXPECT_EQ(opener.take_args(), "1\n[" + odd + "]\n");
    EXPECT_FALSE(file_exists(marker)) << "the URL reached a shell";
}

INSTANTIATE_TEST_SUITE_P(Openers, AboutLinks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "spawned" : "sdl";
                         });

TEST_F(AboutWindow, OkReturnsAndResumesUnlessExporting)
{
    struct ok_case {
        const char* name;
        int was_playing, exporting;
        int playing, zero_dt, request;
    };
    const ok_case cases[] = {
        {"was playing", 1, 0, 1, 1, 0},
        {"was paused", 0, 0, 0, 0, REDRAW},
        {"exporting", 1, 1, 0, 0, 0},
    };
    for (const ok_case& c : cases) {
        SCOPED_TRACE(c.name);
        g->gui_mode = GUI_ABOUT;
        g->playing = 0;
        g->was_playing = c.was_playing;
        g->clip.exporting = c.exporting;
        g->pending_request = 0;
        g->req_zero_dt = 0;
        gui_fixture f;
        click_text(f, "Ok");
        EXPECT_EQ(g->gui_mode, GUI_NORMAL);
        EXPECT_TRUE(nk_window_is_closed(&f.ctx, "About Lumivex"));
        EXPECT_EQ(g->playing, c.playing);
        EXPECT_EQ(g->req_zero_dt, c.zero_dt);
        EXPECT_EQ(g->pending_request, c.request);

        /* Opened again from the menu, it shows again. */
        about_frame(f);
        g->gui_mode = GUI_ABOUT;
        about_frame(f);
        EXPECT_NE(find_text(texts(f), "Credits:"), nullptr);
    }
}

} // namespace
