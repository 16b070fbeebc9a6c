/* png_dir.cpp - PNG test files through the program's own PNG encoder. */
#include "support/png_dir.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <stdexcept>

// Creates a uniquely named folder under the system's temporary directory, encodes pixel arrays
// into PNG files there through stb_image_write, and deletes the folder with its contents on
// destruction.
PngDir::PngDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lxpngXXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
}

PngDir::~PngDir()
{
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(dir, ec);
}

std::string PngDir::write(const std::string& name, int w, int h, const std::vector<uint32_t>& rgba)
{
    const std::string p = path(name);
    // Rows lie w * 4 bytes apart, so rgba must hold w * h words.
    if (!stbi_write_png(p.c_str(), w, h, 4, rgba.data(), w * 4))
        throw std::runtime_error("stbi_write_png failed");
    return p;
}

std::string PngDir::write_grey(const std::string& name, int w, int h,
                               const std::vector<uint8_t>& grey)
{
    const std::string p = path(name);
    if (!stbi_write_png(p.c_str(), w, h, 1, grey.data(), w))
        throw std::runtime_error("stbi_write_png failed");
    return p;
}
