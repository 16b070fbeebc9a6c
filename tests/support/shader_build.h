/* Builds shader-style C sources into shared libraries with the real shader
 * compiler and loads them, for tests of the host's export table. */
#pragma once

#include <string>
#include <vector>

/* How long a test lets one compile or command run, in seconds before scaling
 * by LUMIVEX_TEST_TIME_SCALE (support/test_time.h): room for zig to build its
 * runtime into a cold cache on a busy machine. */
constexpr double LX_TEST_RUN_SECONDS = 300;

/* Runs argv[0] with the arguments as given (no shell involved); returns the
 * exit code, or -1 when it could not run or was still running after timeout_s
 * (scaled; it is killed then and the log says so). Output goes to `log`. */
int lx_test_run(const std::vector<std::string>& argv, std::string* log,
                double timeout_s = LX_TEST_RUN_SECONDS);

/* Compiles `source` into `<dir>/<name>.so` as a shader library:
 * zig cc -std=c11 -I<src> -shared -fPIC, within lx_test_run's deadline. Returns
 * the library path, or "" with the compiler's output in `log`. */
std::string lx_test_build_shader(const std::string& zig, const std::string& src_dir,
                                 const std::string& source, const std::string& dir,
                                 std::string* log);

/* A fresh temporary folder, removed with its contents by the destructor. */
struct lx_test_tmpdir {
    std::string path;
    lx_test_tmpdir();
    ~lx_test_tmpdir();
};
