/* The whole program in-process, in a child process under an address-space limit
 * (RLIMIT_AS) a little above what it uses: render sizes whose passes cannot be
 * allocated are refused or left short, the user is told why through the error
 * ring, and frames go on. The child reports what it found through a pipe. */
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell_env.h"
#include "support/test_io.h"
#include "support/test_time.h"

namespace {

/* Room left above the address space in use when a step starts: more than
 * 3840 x 2160 with RGBA8 passes takes (the pass, the pictures handed to the
 * display, the display's texture: about 250 MB), far less than with four float
 * ones (each two blocks of 16 bytes a pixel, 265 MB a buffer). */
constexpr uint64_t kHeadroom = 512ull << 20;

int report_fd = -1;

/* A failed check of the child: the reason goes to the parent and the child ends. */
void child_fail(const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n > 0 && write(report_fd, text, std::strlen(text)) < 0)
        _exit(2);
    _exit(1);
}

uint64_t address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}

/* Each step gets its own limit: memory a refused size grew stays with the passes. */
void limit_address_space()
{
    const uint64_t in_use = address_space_in_use();
    rlimit lim{};
    if (in_use == 0 || getrlimit(RLIMIT_AS, &lim) != 0)
        child_fail("no address space size to limit");
    lim.rlim_cur = std::min<rlim_t>(in_use + kHeadroom, lim.rlim_max);
    if (setrlimit(RLIMIT_AS, &lim) != 0)
        child_fail("setrlimit: %s", std::strerror(errno));
}

bool error_ring_has(const char* text)
{
    for (int k = 0; k < g->error_count && k < ERROR_RING_SIZE; k++)
        if (std::strstr(g->error_ring[k], text))
            return true;
    return false;
}

main_loop_state loop;

void turn()
{
    handle_events();
    main_loop_iterate(&loop);
}

/* Turns the loop until the frame count has moved on by two from now. */
void expect_frames(const char* step)
{
    const int from = loop.frame_count;
    const test_deadline end(60);
    while (loop.frame_count < from + 2 && !end.passed())
        turn();
    if (loop.frame_count < from + 2)
        child_fail("%s: no frames after it (%d)", step, loop.frame_count);
}

/* Asks for w x h as the Resolution popup's custom size does and serves it. */
void ask_size(int w, int h)
{
    std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "%d", w);
    std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "%d", h);
    g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
    const test_deadline end(60);
    while (g->resize_stamp_ns != 0 && !end.passed())
        turn();
    if (g->resize_stamp_ns != 0)
        child_fail("%dx%d: the resize was not served", w, h);
}

/* Opens a shader into the displayed slot as the File Selector does, between frames. */
void open_shader(const char* path)
{
    g->playing = 0;
    const test_deadline end(60);
    while (!frame_is_idle() && !end.passed())
        turn();
    if (!frame_is_idle())
        child_fail("the frame in flight did not finish");
    setup_shader(path, g->cur_slot_idx);
    g->req_rebind = 1;
    g->playing = 1;
}

void expect_size(const char* step, int w, int h)
{
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", w, h);
    if (g->shader_w != w || g->shader_h != h || g->passes[PASS_MAIN].width != w ||
        g->passes[PASS_MAIN].height != h || std::strcmp(g->res_text, text) != 0)
        child_fail("%s: %dx%d (Main %dx%d, \"%s\") instead of %s", step, g->shader_w, g->shader_h,
                   g->passes[PASS_MAIN].width, g->passes[PASS_MAIN].height, g->res_text, text);
}

void expect_error(const char* step, const char* text)
{
    if (!error_ring_has(text))
        child_fail("%s: no \"%s\" in the error ring (last \"%s\")", step, text, gui_error_last());
}

void run_child()
{
    /* One malloc arena: each thread's own would reserve 64 MB of address space
     * as it first allocates, whenever that is, and eat the headroom. */
    mallopt(M_ARENA_MAX, 1);
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    main_loop_begin(&loop);
    expect_size("start", 800, 450);

    /* The built-in shader's one RGBA8 pass fits at 4K. */
    limit_address_space();
    ask_size(3840, 2160);
    expect_size("4K with the built-in shader", 3840, 2160);

    /* Four float buffers do not: the shader still opens and draws at the size, the
     * passes that could not grow keep what they had. */
    limit_address_space();
    shell_test::reset_error_ring();
    open_shader(LX_TEST_FLOAT_BUFFERS_SO);
    if (!g->lib_handles[PASS_MAIN])
        child_fail("the float shader did not open: %s", gui_error_last());
    expect_size("float shader at 4K", 3840, 2160);
    expect_error("float shader at 4K", "Out of memory for a 3840x2160 render buffer");
    expect_error("float shader at 4K", "Couldn't allocate the passes of");
    expect_frames("float shader at 4K");

    /* A smaller size takes every float pass. */
    limit_address_space();
    ask_size(800, 450);
    expect_size("back to 800x450", 800, 450);
    for (int x = PASS_A; x <= PASS_D; x++)
        if (!g->passes[x].is_float || g->passes[x].width != 800 || !g->passes[x].buf[1])
            child_fail("back to 800x450: Buffer %c is %dx%d, float %d", 'A' + x - PASS_A,
                       g->passes[x].width, g->passes[x].height, g->passes[x].is_float);
    expect_frames("back to 800x450");

    /* 4K again is refused: the size stays and frames go on. */
    limit_address_space();
    shell_test::reset_error_ring();
    ask_size(3840, 2160);
    expect_size("4K refused", 800, 450);
    expect_error("4K refused", "Couldn't allocate a 3840x2160 shader resolution, keeping 800x450");
    expect_frames("4K refused");
}

TEST(ShellOutOfMemory, SizesWhosePassesCannotBeAllocatedLeaveTheProgramRunning)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory is more address space than any limit leaves";
#endif
    const std::string home = use_temp_home("lx_oom_home");
    ASSERT_FALSE(home.empty());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        report_fd = fds[1];
        run_child();
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::system(("rm -rf '" + home + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << (report.empty() ? "the program ended by itself" : report);
}

} // namespace
