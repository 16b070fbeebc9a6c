/* png_dir.h - a temporary folder of PNG files written for a test, removed with it. */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class PngDir {
  public:
    PngDir();
    ~PngDir();
    PngDir(const PngDir&) = delete;
    PngDir& operator=(const PngDir&) = delete;

    /* Writes w x h RGBA8 words (first row = top) as <dir>/<name>; returns the path. */
    std::string write(const std::string& name, int w, int h, const std::vector<uint32_t>& rgba);
    /* The same for one byte a pixel (a grey-scale file). */
    std::string write_grey(const std::string& name, int w, int h, const std::vector<uint8_t>& grey);
    std::string path(const std::string& name) const { return (dir / name).string(); }

  private:
    std::filesystem::path dir;
};
