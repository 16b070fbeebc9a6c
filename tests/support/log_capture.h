/* LogCapture: every SDL_Log message while it lives, in place of the output
 * function it finds (restored at the end). SDL drops a message's final line
 * feed before it gets here; messages may come from several threads. */
#pragma once

#include <SDL2/SDL.h>

#include <mutex>
#include <string>
#include <vector>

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
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    /* Lines that begin with prefix. */
    size_t count(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& l : lines())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    /* Is text anywhere in a line? */
    bool has(const std::string& text)
    {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
};
