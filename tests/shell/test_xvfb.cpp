/* The program on a real X server (run under xvfb-run): the built binary copied
 * into a folder of its own and run bare and with a shader library whose pixels
 * say where they are, its window grabbed with ImageMagick's import and closed
 * with Escape sent by xdotool; started on a broken config.lua, its error box
 * answered with Return; then the same program in-process, saving a screenshot
 * through the request the Controls bar raises. */
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "platform/lx_time.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
constexpr int kGrabSeconds = 60;
/* How long the in-process loop may take to reach a state. */
constexpr int kLoopSeconds = 30;

std::string make_temp_dir()
{
    char tmpl[] = "/tmp/lx_shell_xvfb_XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

/* The expected colour of display pixel (x, y), y counted up from the bottom of
 * the 800 x 450 pass; alpha 255 throughout. */
using formula = std::function<uint32_t(int x, int y)>;

uint32_t checkerboard(int x, int y)
{
    const bool white = (x / 20) % 2 == (y / 20) % 2;
    return white ? 0xffffffffu : 0xff000000u;
}

uint32_t position_code(int x, int y)
{
    const uint32_t r = y == kAreaH - 1 ? 255u : 0u;
    return r | (uint32_t)(x % 256) << 8 | (uint32_t)(y % 256) << 16 | 0xff000000u;
}

/* The first display pixel of the window grab that differs from the formula, as
 * text; "" when all match. */
std::string display_mismatch(const rgba_image& win, const formula& f)
{
    if (win.w < kAreaW || win.h < kTop + kAreaH)
        return "grab of " + std::to_string(win.w) + "x" + std::to_string(win.h);
    for (int wy = kTop; wy < kTop + kAreaH; wy++) {
        for (int x = 0; x < kAreaW; x++) {
            const int y = kAreaH - 1 - (wy - kTop);
            const uint32_t want = f(x, y), got = win.at(x, wy) | 0xff000000u;
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %08x, want %08x", x, wy, got, want);
                return text;
            }
        }
    }
    return "";
}

/* Grabs the window until its display matches the formula (the first frames may
 * not be up yet) or a minute has passed; the last difference otherwise. */
std::string grab_until_match(named_window& win, const std::string& png, const formula& f)
{
    std::string diff = "no grab";
    grab_until(win, png, kGrabSeconds, [&](const rgba_image& g) {
        diff = display_mismatch(g, f);
        return diff.empty();
    });
    return diff;
}

int count_reload_copies(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += std::strstr(e->d_name, ".reload.") != nullptr;
        closedir(d);
    }
    return n;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

/* The id of the top-level window titled exactly title, "" after timeout_s. SDL's
 * X11 message boxes name themselves in UTF-8, which xdotool's name search does
 * not decode, so the tree is read with xwininfo. */
std::string find_window_by_title(const std::string& title, int timeout_s)
{
    return poll_command_output("xwininfo -root -tree | awk -v t='\"" + title +
                                   "\":' 'index($0, t) { print $1; exit }'",
                               timeout_s);
}

/* A folder holding a copy of the program, the test media and the position
 * library. */
std::string make_program_dir()
{
    const std::string dir = make_temp_dir();
    if (dir.empty())
        return dir;
    const std::string setup_cmd = "cp '" LX_TEST_LUMIVEX "' '" + dir + "/' && cp -r '" +
                                  LX_TEST_MEDIA + "' '" + dir +
                                  "/' && cp '" LX_TEST_POSITION_SO "' '" + dir + "/position.so'";
    return std::system(setup_cmd.c_str()) == 0 ? dir : "";
}

/* Runs the program in dir with args: before_window (if any) runs while the
 * program starts, then the window must show the formula and Escape closes it;
 * the program must exit with 0. */
void run_program_in(const std::string& dir, const std::string& args, const formula& f,
                    const std::function<void()>& before_window = nullptr)
{
    int exit_code = -1;
    std::thread program([&] {
        /* The per-user folders away from the program: its data folder would be
         * "<XDG_DATA_HOME>/lumivex", the program's own name. */
        const std::string home = dir + "/home";
        const std::string cmd = "mkdir -p '" + home + "' && cd '" + dir + "' && HOME='" + home +
                                "' XDG_DATA_HOME='" + home + "' timeout -k 10 " +
                                std::to_string(scaled_whole_seconds(120)) + " ./lumivex " + args +
                                " > log.txt 2>&1";
        const int status = std::system(cmd.c_str());
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    if (before_window)
        before_window();
    named_window win("^Lumivex$");
    EXPECT_FALSE(win.id().empty());
    if (!win.id().empty()) {
        EXPECT_EQ(grab_until_match(win, dir + "/grab.png", f), "") << args;
        EXPECT_EQ(win.xdotool("windowfocus --sync", "key Escape"), 0);
    }
    program.join();
    EXPECT_EQ(exit_code, 0) << args << "\n" << command_output("tail -40 '" + dir + "/log.txt'");
}

void run_program_case(const std::string& args, const formula& f)
{
    const std::string dir = make_program_dir();
    ASSERT_FALSE(dir.empty());
    run_program_in(dir, args, f);
    EXPECT_EQ(count_reload_copies(dir), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(ShellXvfb, ProgramShowsTheDefaultShaderAndQuitsOnEscape)
{
    run_program_case("", checkerboard);
}

TEST(ShellXvfb, ProgramShowsALibraryFromTheCommandLine)
{
    run_program_case("position.so", position_code);
}

/* A config.lua that does not parse: the box "Error Loading Config File" comes
 * up before the window, Return dismisses it, the program runs on defaults; the
 * broken file is kept as config.lua.err and config.lua holds what a start
 * without any file writes. */
TEST(ShellXvfb, BrokenConfigShowsTheBoxAndStartsOnDefaults)
{
    const std::string dir = make_program_dir();
    ASSERT_FALSE(dir.empty());
    const std::string broken = "shader_fps = 30\nvsync_status = (((\n";
    write_file(dir + "/config.lua", broken);
    run_program_in(dir, "", checkerboard, [&] {
        const std::string box = find_window_by_title("Error Loading Config File", 60);
        EXPECT_FALSE(box.empty());
        if (!box.empty()) {
            const std::string keys = "xdotool windowfocus --sync " + box + " key Return";
            EXPECT_EQ(std::system(keys.c_str()), 0);
        }
    });
    EXPECT_EQ(read_file(dir + "/config.lua.err"), broken);
    const std::string written = read_file(dir + "/config.lua");

    /* The same folder started without a file. */
    ASSERT_EQ(std::rename((dir + "/config.lua.err").c_str(), (dir + "/kept.err").c_str()), 0);
    ASSERT_EQ(std::remove((dir + "/config.lua").c_str()), 0);
    run_program_in(dir, "", checkerboard);
    const std::string defaults = read_file(dir + "/config.lua");
    EXPECT_NE(defaults.find("shader_fps = 60\n"), std::string::npos);
    EXPECT_EQ(written, defaults);
    std::system(("rm -rf '" + dir + "'").c_str());
}

/* In-process: frames, then a screenshot through req_screenshot, as the Controls
 * bar raises it. The picture and the window grab both show the formula. */
TEST(ShellXvfb, ScreenshotRequestWritesTheDisplayedPicture)
{
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    static char arg0[] = "lumivex";
    static char arg1[] = LX_TEST_POSITION_SO;
    char* argv[] = {arg0, arg1, nullptr};
    setup(2, argv);
    main_loop_state state;
    main_loop_begin(&state);
    /* The loop iterated, a millisecond apart, until done() or kLoopSeconds
     * (scaled) have passed. */
    auto iterate_until = [&](const std::function<bool()>& done) {
        const test_deadline end(kLoopSeconds);
        while (!done() && !end.passed()) {
            handle_events();
            main_loop_iterate(&state);
            lx_delay_ns(1000000);
        }
        return done();
    };
    EXPECT_TRUE(iterate_until([&] { return state.frame_count >= 3; }));

    char shots[LX_PATH_SIZE];
    std::snprintf(shots, sizeof shots, "%s/shots", dir.c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + std::string(shots) + "'").c_str()), 0);
    char* const kept_dir = g->screenshot_dir;
    g->screenshot_dir = shots;
    g->req_screenshot = 1;
    auto png_in_shots = [&]() -> std::string {
        if (DIR* d = opendir(shots)) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
                    closedir(d);
                    return std::string(shots) + "/" + name;
                }
            }
            closedir(d);
        }
        return "";
    };
    EXPECT_TRUE(iterate_until([&] { return !png_in_shots().empty() && g->req_screenshot == 0; }));
    /* The window, presented a few more times with the same picture. */
    iterate_until([&] { return state.frame_count >= 6; });
    named_window win("^Lumivex$");
    std::string grab_diff = "no window";
    if (!win.id().empty())
        grab_diff = grab_until_match(win, dir + "/grab.png", position_code);
    g->screenshot_dir = kept_dir;
    main_loop_end();
    cleanup();

    EXPECT_EQ(grab_diff, "");
    const rgba_image shot = load_png(png_in_shots());
    ASSERT_EQ(shot.w, kAreaW);
    ASSERT_EQ(shot.h, kAreaH);
    int bad = 0;
    for (int row = 0; row < kAreaH; row++)
        for (int x = 0; x < kAreaW; x++)
            bad += shot.at(x, row) != position_code(x, kAreaH - 1 - row); /* top row first */
    EXPECT_EQ(bad, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
