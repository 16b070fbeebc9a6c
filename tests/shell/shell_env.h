/* shell_env.h - helpers of the shell tests: a temporary directory, SDL_Log capture
 * that writer threads may share, and a clean error ring. */
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_state.h"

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

/* Keeps every SDL_Log line while it lives; lines may come from several threads. */
class LogCapture {
  public:
    LogCapture()
    {
        SDL_LogGetOutputFunction(&old_fn_, &old_data_);
        SDL_LogSetOutputFunction(
            [](void* self, int, SDL_LogPriority, const char* msg) {
                auto* c = static_cast<LogCapture*>(self);
                std::lock_guard<std::mutex> lock(c->mutex_);
                c->lines_.emplace_back(msg);
            },
            this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(old_fn_, old_data_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    /* Lines that begin with prefix. */
    size_t count(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& l : lines())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
};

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
