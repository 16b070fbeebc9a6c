/* shell_env.h - helpers of the shell tests: a temporary directory and a clean
 * error ring (and LogCapture from tests/support). */
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/log_capture.h"

namespace shell_test {

namespace fs = std::filesystem;

/* A fresh directory under /tmp, removed with everything in it. */
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/lxshell.XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

/* Empties the error ring before a test and after it. */
inline void reset_error_ring()
{
    std::memset(g->error_ring, 0, sizeof g->error_ring);
    g->error_next = 0;
    g->error_count = 0;
    g->error_shown = 0;
}

/* Message k of the ring in age order, 0 the oldest. */
inline std::string error_by_age(int k)
{
    return g
        ->error_ring[(g->error_next - g->error_count + k + 2 * ERROR_RING_SIZE) % ERROR_RING_SIZE];
}

} // namespace shell_test
