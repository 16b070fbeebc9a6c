/* The program as a process: the usage text of a lone -h or --help, and the exit
 * code of a start-up that finds no display. */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs a shell command line as a child and checks what it leaves behind: each test builds the
// command, run() collects standard output and exit code into this struct, and the test compares
// them. The code stays -1 unless the shell started and exited normally.
struct run_result {
    std::string out;
    int code = -1;
};

run_result run(const std::string& cmd)
{
    run_result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Reads to end of file before pclose, so a child with much output can't block on a full pipe;
    // buf has no terminator, hence the explicit length.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    // Only a normal exit has a code; death by a signal gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ShellProcess, LoneHelpPrintsUsageAndExitsZero)
{
    const std::string prog = LX_TEST_LUMIVEX;
    const std::string expect =
        "While you can start it with no arguments and load shaders\n"
        "using the GUI, you can also pass it shaders as arguments.\n"
        "\n"
        "Shaders can be source files (.c, .cpp, .cc, .cxx) or compiled shared libraries (.so)\n"
        "Usage: " +
        prog +
        " [Main [BufferA [BufferB [BufferC [BufferD]]]]]\n"
        "\n"
        "Arguments map to those tabs in order. Use - to skip a slot.\n"
        "A combined multipass shader (mainImage_Buffer_A etc.) occupies its named\n"
        "Buffer A-D slots, so skip those to load another shader after it:\n"
        "  " +
        prog +
        " combined.cpp - extra.cpp\n"
        "loads extra.cpp into Buffer B.\n"
        "\n"
        "You can load up to 5 different shaders/passes at a time\n";
    /* No display at all: the text comes before any SDL start. */
    for (const char* flag : {"-h", "--help"}) {
        // A hang ends in timeout's own code 124, not 0. Only standard output is captured, so usage
        // text on stderr would fail the comparison.
        const run_result r = run(
            "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + prog + " " + flag);
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_EQ(r.out, expect) << flag;
    }
}

TEST(ShellProcess, NoDisplayEndsStartUpWithExitCodeOne)
{
    const std::string prog = LX_TEST_LUMIVEX;
    // SDL_VIDEODRIVER is unset too, since an inherited dummy driver would let start-up succeed
    // without a display.
    const run_result r = run("timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                             prog + " 2>/dev/null");
    EXPECT_EQ(r.code, 1);
}

} // namespace
