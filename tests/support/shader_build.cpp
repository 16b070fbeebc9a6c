/* Shader-library build helpers for tests: no shell, paths passed verbatim. */
#include "support/shader_build.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/test_time.h"

// Runs commands straight from an argument vector and, on top of that, compiles a C source into a
// shared library with zig cc. lx_test_run puts both output streams of the child on one pipe,
// drains it under a deadline, then reaps the child and turns its status into a result.
// lx_test_build_shader accepts exit code 0 alone as success.
extern char** environ;

int lx_test_run(const std::vector<std::string>& argv, std::string* log, double timeout_s)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The spawned program finds the end of its arguments by this null pointer.
    args.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this write end open, read could not report end of file after the child
    // exits.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    /* Output is read until the command closes it or the deadline passes. */
    const test_deadline end(timeout_s);
    bool timed_out = false;
    char buf[4096];
    for (;;) {
        pollfd pfd{pipefd[0], POLLIN, 0};
        // Each wait is capped at one second: 2.5 s left gives 1000 ms, 0.2 s left gives 200 ms.
        const int ready = poll(&pfd, 1, (int)std::min(end.left() * 1000.0, 1000.0));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            const ssize_t n = read(pipefd[0], buf, sizeof buf);
            if (n <= 0)
                break;
            if (log)
                log->append(buf, (size_t)n);
        } else if (end.passed()) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(pipefd[0]);
    int status = 0;
    // The child is reaped after a kill too, so that no zombie stays behind.
    waitpid(pid, &status, 0);
    if (timed_out) {
        if (log)
            *log += "\n" + argv[0] + ": still running after " +
                    std::to_string(scaled_whole_seconds(timeout_s)) + " s; killed\n";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string lx_test_build_shader(const std::string& zig, const std::string& src_dir,
                                 const std::string& source, const std::string& dir,
                                 std::string* log)
{
    /* zig keeps its global cache under $HOME; give it one when the
     * environment has no home (some CI runners). */
    if (!getenv("HOME") && !getenv("XDG_CACHE_HOME") && !getenv("ZIG_GLOBAL_CACHE_DIR"))
        setenv("ZIG_GLOBAL_CACHE_DIR",
               (std::filesystem::temp_directory_path() / "lumivex-zig-cache").c_str(), 0);
    // The stem drops folder and extension: /a/wave.c built into /t becomes /t/wave.so.
    std::string name = std::filesystem::path(source).stem().string();
    std::string out = dir + "/" + name + ".so";
    int rc = lx_test_run({zig, "cc", "-std=c11", "-g", "-Wall", "-Wextra", "-Werror",
                          "-I" + src_dir, "-shared", "-fPIC", "-o", out, source},
                         log);
    return rc == 0 ? out : std::string();
}

lx_test_tmpdir::lx_test_tmpdir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
    // On failure path stays empty, which callers can test and which makes the destructor skip the
    // removal.
    if (mkdtemp(tmpl.data()))
        path = tmpl;
}

lx_test_tmpdir::~lx_test_tmpdir()
{
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}
