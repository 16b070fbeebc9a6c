/* window_grab.h - PNG files and X window grabs as RGBA8 pixels, for the tests that
 * look at the program's window (ImageMagick's import does the grabbing). */
#ifndef LX_TESTS_WINDOW_GRAB_H
#define LX_TESTS_WINDOW_GRAB_H

#include <stb/stb_image.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_io.h"

struct rgba_image {
    int w = 0, h = 0;
    std::vector<uint32_t> px; /* RGBA8, R in the low byte */
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    /* The colour without alpha; a marker no 24-bit colour has outside the image. */
    uint32_t rgb(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h ? at(x, y) & 0xffffffu : 0xdeadbeefu;
    }
};

/* An empty image when the file cannot be read. */
inline rgba_image load_png(const std::string& path)
{
    rgba_image img;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4);
    if (!data)
        return rgba_image{};
    img.px.resize((size_t)img.w * img.h);
    std::memcpy(img.px.data(), data, img.px.size() * 4);
    stbi_image_free(data);
    return img;
}

/* The window grabbed into png and read back; empty when there is no window or
 * import failed or hung (it can while the program sets up its renderer). */
inline rgba_image grab_window(named_window& win, const std::string& png, int timeout_s = 10)
{
    const std::string& id = win.id();
    if (id.empty())
        return rgba_image{};
    const std::string cmd = "timeout " + std::to_string(timeout_s) + " import -window " + id +
                            " '" + png + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return rgba_image{};
    return load_png(png);
}

/* Grabs the window until holds() accepts a grab, for at most seconds; false then,
 * or as soon as give_up() says there is nothing more to wait for. */
inline bool grab_until(named_window& win, const std::string& png, int seconds,
                       const std::function<bool(const rgba_image&)>& holds,
                       const std::function<bool()>& give_up = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const rgba_image grab = grab_window(win, png);
        if (grab.w > 0 && holds(grab))
            return true;
        if (give_up && give_up())
            return false;
        usleep(100000);
    }
    return false;
}

#endif
