/* Helpers shared by the compile tests: SDL_Log capture, file writing and fixed
 * modification times. */
#pragma once

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

/* Keeps every SDL_Log line while it lives. */
class LogCapture {
  public:
    std::vector<std::string> lines;
    LogCapture()
    {
        SDL_LogGetOutputFunction(&old_fn_, &old_data_);
        SDL_LogSetOutputFunction(
            [](void* self, int, SDL_LogPriority, const char* msg) {
                static_cast<LogCapture*>(self)->lines.emplace_back(msg);
            },
            this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(old_fn_, old_data_); }
    bool has(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
};

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* Sets a file's modification time to sec seconds plus nsec nanoseconds. */
inline bool set_mtime(const std::string& path, time_t sec, long nsec)
{
    const timespec t[2] = {{sec, nsec}, {sec, nsec}};
    return utimensat(AT_FDCWD, path.c_str(), t, 0) == 0;
}
