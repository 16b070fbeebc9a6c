/* The shell's pure decisions, case by case: the command line, the default thread
 * count over a made-up sysfs tree, which request goes out, when and to what size
 * a relayout resizes the shader, and where a click lands in the pass. */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell/shell_util.h"
#include "support/scoped_restore.h"

namespace {

struct args_result {
    std::string paths[SHELL_ARG_SLOTS];
    std::vector<std::string> errors;
};

args_result parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "lumivex");
    const int before = g->error_count;
    char* paths[SHELL_ARG_SLOTS];
    shell_parse_args((int)args.size(), const_cast<char**>(args.data()), paths);
    args_result r;
    for (int k = 0; k < SHELL_ARG_SLOTS; k++) {
        r.paths[k] = paths[k] ? paths[k] : "";
        std::free(paths[k]);
    }
    for (int i = before; i < g->error_count; i++)
        r.errors.push_back(g->error_ring[i % ERROR_RING_SIZE]);
    return r;
}

class ShellArgs : public ::testing::Test {
  protected:
    std::string cwd;
    void SetUp() override
    {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        cwd = buf;
        g->error_count = g->error_next = 0;
    }
};

TEST_F(ShellArgs, SlotsSkipsAndExtras)
{
    const args_result skip = parse({"-", "-", "x.c"});
    EXPECT_EQ(skip.paths[0], "");
    EXPECT_EQ(skip.paths[1], "");
    EXPECT_EQ(skip.paths[2], cwd + "/x.c");
    EXPECT_TRUE(skip.errors.empty());

    const args_result seven = parse({"a.c", "b.c", "c.c", "d.c", "e.c", "f.c", "-", "g.c"});
    for (int k = 0; k < SHELL_ARG_SLOTS; k++)
        EXPECT_EQ(seven.paths[k], cwd + "/" + std::string(1, (char)('a' + k)) + ".c");
    ASSERT_EQ(seven.errors.size(), 2u);
    EXPECT_EQ(seven.errors[0], "Warning, ignoring extra shader argument: f.c");
    EXPECT_EQ(seven.errors[1], "Warning, ignoring extra shader argument: g.c");

    /* With more arguments "-h" is a shader path like any other. */
    const args_result help = parse({"-h", "x"});
    EXPECT_EQ(help.paths[0], cwd + "/-h");
    EXPECT_EQ(help.paths[1], cwd + "/x");
}

TEST_F(ShellArgs, BadPathIsReportedAndItsSlotStaysEmpty)
{
    const std::string long_name(600, 'n');
    const args_result r = parse({long_name.c_str(), "y.c"});
    EXPECT_EQ(r.paths[0], "");
    EXPECT_EQ(r.paths[1], cwd + "/y.c");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].rfind("Bad shader path for arg 1: nnn", 0), 0u);
}

TEST(ShellPaths, AbsoluteFormIsLexical)
{
    struct row {
        const char* in;
        const char* out;
    } rows[] = {{"/a/b/../c", "/a/c"},
                {"/a//b/./c/", "/a/b/c"},
                {"/..", "/"},
                {"/a/b/../../..", "/"},
                {"/", "/"},
                {"/x/.hidden", "/x/.hidden"},
                {"/x/a\\b.c", "/x/a\\b.c"}};
    for (const row& r : rows) {
        char out[LX_PATH_SIZE];
        ASSERT_EQ(shell_absolute_path(r.in, out, sizeof out), 1) << r.in;
        EXPECT_STREQ(out, r.out) << r.in;
    }
    char small[8];
    EXPECT_EQ(shell_absolute_path("/abcdefgh", small, sizeof small), 0);
    EXPECT_EQ(shell_absolute_path("/abcdef", small, sizeof small), 1);
    EXPECT_EQ(shell_absolute_path("", small, sizeof small), 0);
}

/* A sysfs cpu folder with the given (package, core) of each CPU. */
class FakeSysfs : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override
    {
        char tmpl[] = "/tmp/lx_sysfs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    void cpu(int n, int package, int core)
    {
        const std::string dir = root + "/cpu" + std::to_string(n) + "/topology";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        write(dir + "/physical_package_id", std::to_string(package) + "\n");
        write(dir + "/core_id", std::to_string(core) + "\n");
    }
    static void write(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

TEST_F(FakeSysfs, DefaultThreadsFromPhysicalCoresOfAllowedCpus)
{
    /* Two packages of two cores with two threads each; core ids repeat across packages. */
    int n = 0;
    for (int p = 0; p < 2; p++)
        for (int c = 0; c < 2; c++)
            for (int t = 0; t < 2; t++)
                cpu(n++, p, c);
    const int all[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int siblings[] = {0, 1};
    const int one_per_core[] = {0, 2, 4, 6};
    const int missing[] = {0, 9};
    struct row {
        const int* cpus;
        int count, cores, logical, threads;
    } rows[] = {
        {all, 8, 4, 8, 4},          /* SMT: the physical count */
        {siblings, 2, 1, 2, 1},     /* two threads of one core */
        {one_per_core, 4, 4, 4, 4}, /* no SMT: equal counts give the logical one */
        {missing, 2, -1, 2, 2},     /* unreadable topology: the logical count */
        {all, 0, -1, 8, 8},
    };
    for (const row& r : rows) {
        const int cores = shell_physical_cores(root.c_str(), r.cpus, r.count);
        EXPECT_EQ(cores, r.cores) << r.count;
        EXPECT_EQ(shell_default_threads(cores, r.logical), r.threads) << r.count;
    }
    /* A core count above the logical one (a tree that lies) also gives the logical count. */
    EXPECT_EQ(shell_default_threads(16, 8), 8);
}

TEST(ShellRequests, ChoiceOfTheNextRequest)
{
    struct row {
        int pending;
        int64_t paused_ns;
        int playing, audio_only, expect;
    } rows[] = {
        {0, 0, 1, 0, NEXT_FRAME},
        {0, 5, 1, 0, RESUME},
        {0, 0, 0, 0, 0},
        {0, 5, 0, 0, 0},
        {REDRAW, 0, 0, 0, REDRAW},
        {RESTART, 5, 1, 0, RESTART},
        {LOOP_RESTART, 0, 1, 1, LOOP_RESTART},
        {0, 0, 1, 1, 0},
        {0, 5, 1, 1, 0},
        {REDRAW, 0, 1, 1, REDRAW},
    };
    for (const row& r : rows)
        EXPECT_EQ(shell_choose_request(r.pending, r.paused_ns, r.playing, r.audio_only), r.expect)
            << r.pending << " " << r.paused_ns << " " << r.playing << " " << r.audio_only;
}

class ShellGeometry : public ::testing::Test {
  protected:
    ScopedValue<int32_t> area_w{g->disp_area_w}, area_h{g->disp_area_h}, top{g->disp_area_top};
    ScopedValue<int32_t> res_opt{g->res_opt}, locked{g->res_locked}, fullscreen{g->fullscreen};
    ScopedValue<int32_t> locked_fit{g->locked_fit}, resizing_fit{g->resizing_fit};
    ScopedValue<int32_t> win_w{g->win_w}, win_h{g->win_h};
    ScopedValue<int32_t> shader_w{g->shader_w}, shader_h{g->shader_h};
    ScopedValue<int64_t> stamp{g->resize_stamp_ns};
    ScopedValue<vec3> res{iResolution}, main_res{iMainResolution};
    ScopedValue<SDL_FRect> rect{g->display_rect};
    ScopedValue<int32_t> shown{g->cur_slot_idx};
    ScopedValue<pass> main_pass{g->passes[PASS_MAIN]}, a_pass{g->passes[PASS_A]};
};

TEST_F(ShellGeometry, ResizeTiming)
{
    const int64_t quiet = RESIZE_QUIET_NS;
    struct row {
        int64_t stamp;
        uint64_t now;
        int due;
    } rows[] = {
        {0, 10 * (uint64_t)quiet, 0},
        {1000, 1000 + (uint64_t)quiet - 1, 0},
        {1000, 1000 + (uint64_t)quiet, 1},
        {RESIZE_STAMP_CUSTOM, 0, 1}, /* the custom-size marker is due at once */
    };
    for (const row& r : rows)
        EXPECT_EQ(shell_resize_due(r.stamp, r.now), r.due) << r.stamp << " " << r.now;
}

TEST_F(ShellGeometry, ResizeTargetFollowsOptionAndNeverGoesBelowOnePixel)
{
    struct row {
        int area_w, area_h, opt;
        const char *cw, *ch;
        int64_t stamp;
        int w, h;
    } rows[] = {
        {800, 450, 0, "", "", 2, 200, 112},
        {800, 450, 1, "", "", 2, 400, 225},
        {800, 450, 2, "", "", 2, 800, 450},
        {800, 450, 3, "", "", 2, 1600, 900},
        {-50, -10, 2, "", "", 2, 1, 1}, /* a window under 400 x 115 */
        {3, 3, 0, "", "", 2, 1, 1},     /* a quarter of 3 */
        {800, 450, 2, "640", "360", RESIZE_STAMP_CUSTOM, 640, 360},
        {800, 450, 2, "0", "", RESIZE_STAMP_CUSTOM, 1, 1}, /* an empty custom size */
    };
    for (const row& r : rows) {
        g->disp_area_w = r.area_w;
        g->disp_area_h = r.area_h;
        g->res_opt = r.opt;
        std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "%s", r.cw);
        std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "%s", r.ch);
        int w = 0, h = 0;
        shell_resize_target(r.stamp, &w, &h);
        EXPECT_EQ(w, r.w) << r.area_w << "x" << r.area_h << " opt " << r.opt;
        EXPECT_EQ(h, r.h) << r.area_w << "x" << r.area_h << " opt " << r.opt;
    }
}

TEST_F(ShellGeometry, RelayoutAreaAndFitModes)
{
    /* The displayed pass's own size is fitted. iResolution is the frame thread's:
     * mid-frame it holds whatever it draws, the icons' 64 x 64 among them. */
    iResolution = vec3{64, 64, 1};
    g->passes[PASS_MAIN].width = 400;
    g->passes[PASS_MAIN].height = 100;
    g->passes[PASS_A].width = 30;
    g->passes[PASS_A].height = 60;
    struct row {
        int slot, fs, locked, fit, w, h;
        SDL_FRect rect;
        int area_w, area_h, top;
    } rows[] = {
        {PASS_MAIN, 0, 0, FIT_BEST, 1200, 565, {0, 41 + 125, 800, 200}, 800, 450, 41},
        {PASS_MAIN, 0, 1, FIT_ACTUAL, 1200, 565, {200, 41 + 175, 400, 100}, 800, 450, 41},
        {PASS_MAIN, 0, 0, FIT_STRETCH, 1200, 565, {0, 41, 800, 450}, 800, 450, 41},
        {PASS_MAIN, 1, 0, FIT_BEST, 800, 600, {0, 200, 800, 200}, 800, 600, 0},
        /* A buffer shown at its own size, not Main's. */
        {PASS_A, 0, 1, FIT_ACTUAL, 1200, 565, {385, 41 + 195, 30, 60}, 800, 450, 41},
        /* A window smaller than the GUI frame: the area goes negative and the
         * picture is not shown (an empty rectangle, marked by a negative width here). */
        {PASS_MAIN, 0, 0, FIT_BEST, 300, 100, {0, 0, -1, 0}, -100, -15, 41},
    };
    for (const row& r : rows) {
        g->cur_slot_idx = r.slot;
        g->fullscreen = r.fs;
        g->res_locked = r.locked;
        g->locked_fit = g->resizing_fit = r.fit;
        g->resize_stamp_ns = 0;
        relayout_display_area(r.w, r.h);
        EXPECT_EQ(g->disp_area_w, r.area_w);
        EXPECT_EQ(g->disp_area_h, r.area_h);
        EXPECT_EQ(g->disp_area_top, r.top);
        if (r.rect.w < 0) {
            EXPECT_TRUE(g->display_rect.w <= 0 || g->display_rect.h <= 0);
            continue;
        }
        EXPECT_EQ(g->display_rect.x, r.rect.x) << r.w << "x" << r.h << " fit " << r.fit;
        EXPECT_EQ(g->display_rect.y, r.rect.y) << r.w << "x" << r.h << " fit " << r.fit;
        EXPECT_EQ(g->display_rect.w, r.rect.w) << r.w << "x" << r.h << " fit " << r.fit;
        EXPECT_EQ(g->display_rect.h, r.rect.h) << r.w << "x" << r.h << " fit " << r.fit;
        /* Only a size that follows the window waits for the resize. */
        EXPECT_EQ(g->resize_stamp_ns != 0, !r.locked);
    }
}

TEST_F(ShellGeometry, MouseMappingFollowingTheWindow)
{
    g->res_locked = 0;
    g->fullscreen = 0;
    g->disp_area_w = 800;
    g->disp_area_h = 450;
    struct row {
        int opt;
        float x, y;
        int maps;
        float px, py;
    } rows[] = {
        {2, 0, 41, 1, 0, 449},    /* top-left pixel of the area */
        {2, 799, 490, 1, 799, 0}, /* bottom-right */
        {0, 400, 41, 1, 100, 112.25f}, {3, 10, 91, 1, 20, 798},
        {2, 800, 100, 0, 0, 0}, /* right of the area */
        {2, 10, 40, 0, 0, 0},   /* in the Top Bar */
        {2, 10, 491, 0, 0, 0},  /* below the area */
        {2, -1, 100, 0, 0, 0},
    };
    for (const row& r : rows) {
        g->res_opt = r.opt;
        float p[2] = {-7, -7};
        ASSERT_EQ(shell_map_mouse(r.x, r.y, p), r.maps) << r.x << "," << r.y;
        if (r.maps) {
            EXPECT_EQ(p[0], r.px) << r.x << "," << r.y;
            EXPECT_EQ(p[1], r.py) << r.x << "," << r.y;
        }
    }
}

TEST_F(ShellGeometry, MouseMappingLockedInsideTheRectangle)
{
    g->res_locked = 1;
    g->shader_w = 640;
    g->shader_h = 360;
    g->display_rect = SDL_FRect{100, 50, 321, 181};
    float p[2];
    ASSERT_EQ(shell_map_mouse(100, 50, p), 1);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 359.0f);
    ASSERT_EQ(shell_map_mouse(420, 230, p), 1);
    EXPECT_EQ(p[0], 639.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(shell_map_mouse(421, 100, p), 0);
    EXPECT_EQ(shell_map_mouse(99.5f, 100, p), 0);

    /* A rectangle one pixel wide and high maps its one pixel, with no NaN. */
    g->shader_w = g->shader_h = 1;
    g->display_rect = SDL_FRect{10, 10, 1, 1};
    ASSERT_EQ(shell_map_mouse(10.5f, 10.5f, p), 1);
    EXPECT_FALSE(std::isnan(p[0]));
    EXPECT_FALSE(std::isnan(p[1]));
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
}

} // namespace
