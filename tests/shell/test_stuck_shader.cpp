/* The program (run under xvfb-run) with a shader whose mainImage never returns:
 * quitting by Escape and by SIGTERM still ends it: the program gives up on the
 * frame at its quit bound and says so, with the exit code of an abandoned
 * frame, a message naming the stuck slot and its file, and config.lua written
 * on the way out. A reload asked for while the
 * frame is stuck is reported once. */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shaders/compile.h"
#include "shell/shell.h"
#include "support/shader_build.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"

extern char** environ;

namespace {

/* How long the test waits for the program to start, to report and to end: only
 * a hang runs into these (scaled by LUMIVEX_TEST_TIME_SCALE). The quit bound
 * itself is the program's promise, checked through what it says it did. */
constexpr double kStartSeconds = 60, kReportSeconds = 30, kExitSeconds = 60;

const char* const kLoopSource = R"(#include "shaders/shader_api.h"

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    volatile int spinning = 1;
    while (spinning) {
    }
    fragColor->x = fragCoord.x;
}
)";

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

/* Files in dir whose names hold part. */
int files_named(const std::string& dir, const std::string& part)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().find(part) != std::string::npos;
    return n;
}

/* The program copied into a folder of its own with the test media and the
 * looping shader library, started with its output in log.txt. */
class StuckShader : public ::testing::Test {
  protected:
    lx_test_tmpdir dir;
    pid_t pid = -1;

    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        const std::string copy = "cp '" LX_TEST_LUMIVEX "' '" + dir.path + "/' && cp -r '" +
                                 LX_TEST_MEDIA + "' '" + dir.path + "/' && mkdir '" + dir.path +
                                 "/home'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        const std::string src = dir.path + "/loop.c";
        std::ofstream(src) << kLoopSource;
        std::string log;
        ASSERT_EQ(lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR, src, dir.path, &log),
                  dir.path + "/loop.so")
            << log;
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string log() { return read_file(dir.path + "/log.txt"); }

    /* Starts the program on the looping library in Main, one shader thread so
     * the stuck frame spins on a single core. */
    void start()
    {
        const std::string home = dir.path + "/home";
        std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home,
                                        "LX_SHADER_THREADS=1"};
        for (char** e = environ; *e; e++) {
            const std::string kv = *e;
            if (kv.rfind("HOME=", 0) && kv.rfind("XDG_DATA_HOME=", 0) &&
                kv.rfind("LX_SHADER_THREADS=", 0))
                env.push_back(kv);
        }
        std::vector<char*> envp;
        for (std::string& kv : env)
            envp.push_back(kv.data());
        envp.push_back(nullptr);
        const std::string prog = dir.path + "/lumivex", lib = dir.path + "/loop.so";
        char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(lib.c_str()), nullptr};

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir.path + "/log.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_EQ(rc, 0);
    }

    /* The program's window. */
    named_window window{"^Lumivex$", (int)kStartSeconds};

    /* Waits until the log holds text; false after seconds or when the program ended. */
    bool log_shows(const std::string& text, double seconds)
    {
        return wait_until(seconds,
                          [&] {
                              return log().find(text) != std::string::npos ||
                                     waitpid(pid, nullptr, WNOHANG) != 0;
                          }) &&
               log().find(text) != std::string::npos;
    }

    /* The exit code once the program has ended; -1 for a signal or when it is
     * still running after kExitSeconds (killed then by TearDown). */
    int exit_code()
    {
        int status = 0;
        if (!wait_until(kExitSeconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /* True once the loader's safe-reload copy of the library is there. */
    bool library_loaded()
    {
        return wait_until(kStartSeconds,
                          [&] { return files_named(dir.path, "loop.so.reload.") > 0; });
    }

    /* Start-up wrote config.lua: it goes, so that only the quit can bring it back. */
    void remove_config() { ASSERT_EQ(std::remove((dir.path + "/config.lua").c_str()), 0); }

    /* The program gave up on the frame at its own bound and said so. */
    void expect_abandoned_quit(int code)
    {
        const std::string text = log();
        EXPECT_EQ(code, SHELL_EXIT_FRAME_STUCK) << text;
        const std::string gave_up = "The frame of Main (loop.so) did not finish within " +
                                    std::to_string(SHELL_QUIT_FRAME_WAIT_NS / 1000000000) +
                                    " s of quitting";
        EXPECT_NE(text.find(gave_up), std::string::npos) << text;
        EXPECT_NE(text.find("configuration saved"), std::string::npos) << text;
        struct stat st {};
        EXPECT_EQ(stat((dir.path + "/config.lua").c_str(), &st), 0) << "config.lua written";
        EXPECT_EQ(files_named(dir.path, ".reload."), 0) << "safe-reload copies left";
    }
};

TEST_F(StuckShader, EscapeQuitsWithinTheBound)
{
    start();
    ASSERT_FALSE(window.id().empty()) << log();
    remove_config();
    ASSERT_EQ(window.xdotool("windowfocus --sync", "key Escape"), 0);
    expect_abandoned_quit(exit_code());
}

/* SIGTERM, after a newer library was saved: the reload waits for the stuck frame
 * and says so once; the signal still ends the program. */
TEST_F(StuckShader, SigtermQuitsWithinTheBoundAndAWaitingReloadIsReported)
{
    start();
    ASSERT_FALSE(window.id().empty()) << log();
    remove_config();
    /* The window comes up before the command line's library is loaded; the newer
     * file must come after the load to be seen as newer. */
    ASSERT_TRUE(library_loaded()) << log();
    const timespec later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.path + "/loop.so").c_str(), later, 0), 0);
    const std::string report = "The frame of Main (loop.so) has not finished for";
    EXPECT_TRUE(log_shows(report, kReportSeconds)) << log();
    EXPECT_NE(log().find("the reload waits for it"), std::string::npos);
    /* Something that must not happen is watched for a while: two and a half
     * watcher ticks with the main loop running, ended early by a second report. */
    const auto watch_end = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(SHADER_WATCH_INTERVAL_MS * 5 / 2);
    while (std::chrono::steady_clock::now() < watch_end && count_of(log(), report) < 2)
        usleep(100000);
    EXPECT_EQ(count_of(log(), report), 1u) << log();

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    expect_abandoned_quit(exit_code());
}

} // namespace
