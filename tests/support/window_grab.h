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
 * import failed or hung (it can while the program sets up its renderer) for
 * timeout_s (scaled). */
inline rgba_image grab_window(named_window& win, const std::string& png, int timeout_s = 10)
{
    const std::string& id = win.id();
    if (id.empty())
        return rgba_image{};
    const std::string cmd = "timeout " + std::to_string(scaled_whole_seconds(timeout_s)) +
                            " import -window " + id + " '" + png + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return rgba_image{};
    return load_png(png);
}

/* Grabs the window until holds() accepts a grab, for at most seconds (scaled);
 * false then, or as soon as give_up() says there is nothing more to wait for. */
inline bool grab_until(named_window& win, const std::string& png, int seconds,
                       const std::function<bool(const rgba_image&)>& holds,
                       const std::function<bool()>& give_up = nullptr)
{
    const test_deadline end(seconds);
    while (!end.passed()) {
        const rgba_image grab = grab_window(win, png);
        if (grab.w > 0 && holds(grab))
            return true;
        if (give_up && give_up())
            return false;
        usleep(100000);
    }
    return false;
}

/* A point in window coordinates. */
struct window_point {
    int x, y;
};

/* A press as a user makes it: button down at the point, held 100 ms, released. */
inline int press(named_window& win, window_point at)
{
    const int rc = win.xdotool("mousemove --window",
                               std::to_string(at.x) + " " + std::to_string(at.y) + " mousedown 1");
    usleep(100000);
    return rc | std::system("xdotool mouseup 1");
}

/* Keys or typing (xdotool's words) sent to the focused window. */
inline int keys(named_window& win, const std::string& what)
{
    return win.xdotool("windowfocus --sync", what);
}

/* Replaces the text of the focused field with `text`: select all, then type.
 * The GUI takes a key once per frame, so a run of BackSpaces can merge into one
 * on a slow machine; typed text is never merged. */
inline int replace_text(named_window& win, const std::string& text)
{
    return keys(win, "key ctrl+a") | keys(win, "type " + text);
}

/* How many pixels of the rectangle have red, green and blue all at least level
 * (light text, selections and text cursors over the dark GUI). */
inline int light_pixels(const rgba_image& grab, int x0, int y0, int x1, int y1, int level)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint32_t c = grab.rgb(x, y);
            n += c != 0xdeadbeefu && (int)(c & 0xff) >= level && (int)(c >> 8 & 0xff) >= level &&
                 (int)(c >> 16 & 0xff) >= level;
        }
    return n;
}

/* How many pixels of the rectangle differ between two grabs. */
inline int changed_in(const rgba_image& a, const rgba_image& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += a.rgb(x, y) != b.rgb(x, y);
    return n;
}

/* The built-in picture in the 800 x 450 display area below the 41-pixel Top Bar:
 * 20-pixel black and white squares from its bottom left corner, looked at in the
 * middle of each square. */
inline bool shows_checkerboard(const rgba_image& grab)
{
    constexpr int top = 41, bottom = 491, right = 800;
    for (int cy = bottom - 10; cy > top + 10; cy -= 20)
        for (int cx = 10; cx < right - 20; cx += 20) {
            const uint32_t c = grab.rgb(cx, cy);
            if ((c != 0x000000u && c != 0xffffffu) || c == grab.rgb(cx + 20, cy) ||
                (cy - 20 > top && c == grab.rgb(cx, cy - 20)))
                return false;
        }
    return true;
}

#endif
