/* The File Selector in the running program under Xvfb, reached the way a user
 * reaches it: mouse presses (button down, 100 ms, button up) and typed keys on
 * the real window, read back through window grabs and the program's log. The
 * Settings panel's "Open Shader" opens it over the whole window; the sort
 * header, the search field, the breadcrumbs, Cancel and Escape act on it; and a
 * source whose name is full of shell syntax, opened through it, is compiled and
 * shown without anything of its name being run. */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/shell_env.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

/* Window points at 1200 x 565. */
using point = window_point;
constexpr point kOpenShader = {1099, 65};
constexpr point kCancel = {79, 18}, kSearch = {600, 18}, kOpen = {1121, 18};
constexpr point kRootCrumb = {100, 51};
constexpr int kWaitSeconds = 20;
/* A first compile may build zig's runtime for its flags into the cache. */
constexpr int kPictureSeconds = 240;

std::string sh_quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/* The selector covers the display and the Top Bar: no checkerboard, and the top
 * rows differ from the main screen's. */
bool shows_selector(const rgba_image& g, const rgba_image& main_screen)
{
    return !shows_checkerboard(g) && changed_in(g, main_screen, 0, 0, 1200, 41) > 2000;
}

/* A program folder laid out as the build lays out its own, with HOME inside the
 * test's folder; the program runs there until it ends or the test is done. */
class program_run {
  public:
    explicit program_run(const std::string& root) : dir(root + "/program"), home(root + "/home")
    {
        std::string cmd = "mkdir -p " + sh_quoted(dir) + " " + sh_quoted(home) + " && cp " +
                          sh_quoted(LX_TEST_LUMIVEX) + " " + sh_quoted(dir) + "/";
        for (const char* sub : {"src", "libs", "shaders", "media"})
            cmd += " && cp -r " + sh_quoted(std::string(LX_TEST_BUILD) + "/" + sub) + " " +
                   sh_quoted(dir) + "/";
        cmd += " && cp -P " + sh_quoted(std::string(LX_TEST_BUILD) + "/zig") + " " +
               sh_quoted(dir) + "/";
        ready_ = std::system(cmd.c_str()) == 0;
        png = dir + "/grab.png";
    }
    ~program_run()
    {
        if (program_.joinable()) {
            win.xdotool("windowfocus --sync", "key Escape key Escape");
            program_.join();
        }
    }

    bool start()
    {
        if (!ready_)
            return false;
        const std::string cmd = "cd " + sh_quoted(dir) + " && HOME=" + sh_quoted(home) +
                                " XDG_DATA_HOME=" + sh_quoted(home) +
                                " timeout -k 10 300 ./lumivex > log.txt 2>&1";
        program_ = std::thread([this, cmd] {
            const int status = std::system(cmd.c_str());
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
        return !win.id().empty();
    }
    int wait_exit()
    {
        program_.join();
        return exit_code_;
    }
    std::string log() const { return read_file(dir + "/log.txt"); }
    bool log_has(const std::string& s) const { return log().find(s) != std::string::npos; }
    /* Waits until the log holds s. */
    bool log_shows(const std::string& s) const
    {
        for (int i = 0; i < kWaitSeconds * 10; i++) {
            if (log_has(s))
                return true;
            usleep(100000);
        }
        return false;
    }

    std::string dir, home, png;
    named_window win{"^Lumivex$"};

  private:
    bool ready_ = false;
    std::thread program_;
    int exit_code_ = -1;
};

/* Opens the selector from the main screen; false when it does not show. */
bool open_selector(program_run& run, const rgba_image& main_screen, rgba_image* shown)
{
    if (press(run.win, kOpenShader) != 0)
        return false;
    return grab_until(run.win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        *shown = g;
        return shows_selector(g, main_screen);
    });
}

TEST(FiledeckXvfb, OpenShaderShowsTheSelectorAndItsControlsAct)
{
    TempDir root;
    program_run run(root.path);
    write_file(run.home + "/alpha.c", std::string(5000, ' '));
    write_file(run.home + "/beta.c", "x");
    write_file(run.home + "/gamma.cpp", std::string(300, ' '));
    ASSERT_EQ(std::system(("mkdir " + sh_quoted(run.home + "/folder")).c_str()), 0);
    ASSERT_TRUE(run.start());
    named_window& win = run.win;

    rgba_image main_screen;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        main_screen = g;
        return shows_checkerboard(g);
    }));
    rgba_image shown;
    ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();

    /* Sorting by size reorders the list (folder first, alpha last); a second
     * press turns the order round. The list's rows are redrawn each time. */
    const point size_header = {770, 88};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const rgba_image before = shown;
        EXPECT_EQ(press(win, size_header), 0);
        EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            shown = g;
            return changed_in(g, before, 210, 100, 1190, 230) > 300;
        })) << "the rows below the header change order";
    }

    /* Search: typed text, then Enter lists the hits only. */
    EXPECT_EQ(press(win, kSearch), 0);
    EXPECT_EQ(keys(win, "type gam"), 0);
    EXPECT_EQ(keys(win, "key Return"), 0);
    EXPECT_TRUE(run.log_shows("Final text = \"gam\"")) << run.log();
    EXPECT_TRUE(run.log_shows("found 1 matches")) << run.log();

    /* The first crumb lists the root folder. */
    EXPECT_EQ(press(win, kRootCrumb), 0);
    EXPECT_TRUE(run.log_shows("switching to '/'")) << run.log();

    /* Cancel: back to the main screen and its picture. */
    EXPECT_EQ(press(win, kCancel), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Cancel";

    /* Escape leaves the selector too, and the program runs on. */
    ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Escape";

    EXPECT_EQ(keys(win, "key Escape"), 0) << "Escape on the main screen quits";
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
}

/* A source whose name holds quotes, a command substitution and a semicolon is
 * chosen with Open: it compiles and its colour shows, and the name ran nothing. */
TEST(FiledeckXvfb, OpenedSourceWithShellSyntaxInItsNameCompiles)
{
    TempDir root;
    program_run run(root.path);
    const std::string name = "a b'$(touch canary);.c";
    write_file(run.home + "/" + name, "#include \"lumivex.h\"\n"
                                      "LX_BEGIN_DECLS\n"
                                      "void mainImage(vec4* c, vec2 f)\n{\n    (void)f;\n"
                                      "    *c = make_v4(0.2f, 0.6f, 0.4f, 1.0f);\n}\n"
                                      "LX_END_DECLS\n");
    ASSERT_TRUE(run.start());
    named_window& win = run.win;

    rgba_image main_screen, shown;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        main_screen = g;
        return shows_checkerboard(g);
    }));
    ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();
    /* The only row is selected as the folder is listed. */
    EXPECT_EQ(press(win, kOpen), 0);

    const auto near = [](uint32_t got, uint32_t want) {
        for (int s = 0; s < 24; s += 8) {
            const int d = (int)(got >> s & 0xff) - (int)(want >> s & 0xff);
            if (d < -1 || d > 1)
                return false;
        }
        return true;
    };
    const uint32_t colour = 51u | 153u << 8 | 102u << 16;
    EXPECT_TRUE(grab_until(
        win, run.png, kPictureSeconds,
        [&](const rgba_image& g) {
            return near(g.rgb(400, 250), colour) && near(g.rgb(20, 470), colour) &&
                   near(g.rgb(780, 60), colour);
        },
        [&] { return run.log_has("Compile failed") || run.log_has("Error loading"); }))
        << run.log();
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();

    const std::string found =
        command_output("find " + sh_quoted(root.path) + " " + sh_quoted(run.dir) +
                       " -name canary 2>/dev/null; " + "ls canary /tmp/canary 2>/dev/null");
    EXPECT_EQ(found, "") << "a name reached a shell";
    EXPECT_EQ(access((run.home + "/a b'$(touch canary);.so").c_str(), F_OK), 0)
        << "the library is built beside its source";
}

} // namespace
