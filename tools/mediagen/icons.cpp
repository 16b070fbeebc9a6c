/* icons.cpp - the 64 x 64 icons of the live inputs (Buffer A..D, Cube A, the
 * sound-shader output, the audio mix, microphone, webcam, screen capture) and
 * of music entries. Shapes are distance functions in pixels, drawn
 * anti-aliased in light grey over transparency.
 */
#include <cstdio>
#include <functional>
#include <iterator>

#include "mediagen.hpp"

namespace mediagen {

namespace {

// The icon functions below place their shapes with literal pixel coordinates meant for this size,
// so changing it resizes the canvas without scaling the drawings.
constexpr int kIcon = 64;
constexpr Rgb kInk{0.92f, 0.92f, 0.92f};

using Dist = std::function<float(float, float)>;

/* Composites a shape of distance d (negative inside) over the canvas. */
void paint(Image& img, const Dist& d, Rgb colour)
{
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            // Coverage is a one-pixel ramp sampled at the pixel centre: d = -0.5 gives 1, d = 0
            // gives 0.5, d = 0.5 gives 0. It relies on d growing by about 1 per pixel.
            const float a = clamp01(0.5f - d((float)x + 0.5f, (float)y + 0.5f));
            if (a <= 0)
                continue;
            uint8_t* p = img.at(x, y);
            // Source-over with unpremultiplied colour, hence the division by oa, which cannot be
            // zero because a > 0 here. Half coverage over an empty pixel stores the full colour
            // with alpha 128.
            const float da = (float)p[3] / 255.0f, oa = a + da * (1 - a);
            const float src[3] = {colour.r, colour.g, colour.b};
            for (int c = 0; c < 3; c++)
                p[c] = to_byte((src[c] * a + (float)p[c] / 255.0f * da * (1 - a)) / oa);
            p[3] = to_byte(oa);
        }
}

Dist circle(float cx, float cy, float r)
{
    // Captured by value, since the returned function outlives the parameters.
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
Dist ring(float cx, float cy, float r, float half_width)
{
    // The inner abs measures from the centre line, so radius 18 with half width 3 fills radii 15
    // to 21.
    return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - half_width; };
}
Dist box(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y) {
        const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
        // The half extents shrink by radius and the final subtraction grows them back, which
        // rounds the corners. The radius may be at most half the shorter side; at exactly half,
        // the ends become semicircles.
        const float qx = std::abs(x - cx) - ((x1 - x0) * 0.5f - radius);
        const float qy = std::abs(y - cy) - ((y1 - y0) * 0.5f - radius);
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // The first term is the distance outside the shrunken box, the second the negative depth
        // inside it; one of the two is always zero.
        return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}
Dist segment(float ax, float ay, float bx, float by, float half_width)
{
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        // Clamping t to the segment gives round caps. The two ends must differ, because the
        // squared length is the divisor.
        const float t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
        return std::hypot(px - dx * t, py - dy * t) - half_width;
    };
}
/* Convex polygon, corners in clockwise order on screen (y down). */
Dist convex(std::vector<std::pair<float, float>> pts)
{
    return [pts](float x, float y) {
        // Starts below any real distance so the first edge replaces it; the largest edge distance
        // wins, which is negative just where the point is inside all edges.
        float d = -1e9f;
        for (size_t i = 0; i < pts.size(); i++) {
            const auto [ax, ay] = pts[i];
            const auto [bx, by] = pts[(i + 1) % pts.size()];
            // This normal points outward for clockwise corners. The opposite order would flip the
            // signs and leave the interior unpainted.
            const float nx = by - ay, ny = ax - bx, l = std::hypot(nx, ny);
            d = std::max(d, ((x - ax) * nx + (y - ay) * ny) / l);
        }
        return d;
    };
}
/* Part of a ring: the arc within +-span of the angle facing (radians from
 * +x, turning towards +y, which points down), with round ends. */
Dist arc(float cx, float cy, float r, float half_width, float facing, float span)
{
    return [=](float x, float y) {
        float ang = std::atan2(y - cy, x - cx) - facing;
        // Wraps the difference into -pi..pi, so an arc may cross the angle where atan2 jumps.
        ang = std::remainder(ang, 6.28318531f);
        if (std::abs(ang) <= span)
            return std::abs(std::hypot(x - cx, y - cy) - r) - half_width;
        // Beyond the span, the distance is to a round cap at whichever end lies on this side of
        // facing.
        const float end = facing + (ang > 0 ? span : -span);
        return std::hypot(x - (cx + r * std::cos(end)), y - (cy + r * std::sin(end))) - half_width;
    };
}

Image buffer_icon(const Font& font, int index)
{
    // Indexed directly, so index must be 0..3; the same index picks the letter A..D.
    static const Rgb tints[4] = {
        {0.75f, 0.25f, 0.25f}, {0.25f, 0.6f, 0.3f}, {0.25f, 0.4f, 0.8f}, {0.7f, 0.55f, 0.2f}};
    Image img(kIcon, kIcon, 4);
    paint(img, box(4, 4, 60, 60, 10), tints[index] * 0.8f);
    // Turns the plate into its outline: the result is negative for plate distances between -3 and
    // 0, a 3-pixel band just inside the edge.
    paint(
        img, [](float x, float y) { return std::abs(box(4, 4, 60, 60, 10)(x, y) + 1.5f) - 1.5f; },
        kInk);
    const std::vector<uint8_t> glyph = font_glyph_cell(font, 'A' + index, kIcon, 44.0f);
    for (int y = 0; y < kIcon; y++)
        for (int x = 0; x < kIcon; x++) {
            const float a = (float)glyph[(size_t)y * kIcon + x] / 255.0f;
            uint8_t* p = img.at(x, y);
            // The letter is blended into the colour alone and alpha stays as the plate left it.
            // One ink component serves all channels because kInk is grey.
            for (int c = 0; c < 3; c++)
                p[c] = to_byte((float)p[c] / 255.0f * (1 - a) + kInk.r * a);
        }
    return img;
}

/* The six faces unfolded into a cross. */
Image cube_icon()
{
    Image img(kIcon, kIcon, 4);
    // Four columns of 14 span x 4..60 and three rows span y 11..53, which centres the cross; the
    // 1-pixel inset per side leaves 2-pixel gaps between faces.
    const float s = 14, x0 = 4, y0 = 11;
    const int cells[6][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}};
    for (const auto& c : cells)
        paint(img,
              box(x0 + (float)c[0] * s + 1, y0 + (float)c[1] * s + 1,
                  x0 + (float)(c[0] + 1) * s - 1, y0 + (float)(c[1] + 1) * s - 1, 2),
              kInk);
    return img;
}

Image wave_icon()
{
    Image img(kIcon, kIcon, 4);
    const float pts[][2] = {{6, 40},  {16, 40}, {16, 22}, {28, 22}, {28, 42},
                            {40, 42}, {40, 22}, {50, 22}, {50, 40}, {58, 40}};
    // Consecutive segments share a point, and their round caps fill the corners.
    for (size_t i = 0; i + 1 < std::size(pts); i++)
        paint(img, segment(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], 2.5f), kInk);
    return img;
}

Image speaker_icon()
{
    Image img(kIcon, kIcon, 4);
    paint(img, box(8, 24, 20, 40, 2), kInk);
    // Overlaps the box by two pixels so no antialiased seam shows between them.
    paint(img, convex({{18, 24}, {32, 12}, {32, 52}, {18, 40}}), kInk);
    paint(img, arc(32, 32, 10, 2.5f, 0, 0.8f), kInk);
    paint(img, arc(32, 32, 19, 2.5f, 0, 0.85f), kInk);
    paint(img, arc(32, 32, 28, 2.5f, 0, 0.9f), kInk);
    return img;
}

Image mic_icon()
{
    Image img(kIcon, kIcon, 4);
    paint(img, box(23, 6, 41, 38, 9), kInk);
    // Facing +y with a quarter turn to either side gives the lower half circle, whose lowest point
    // (32, 43) is where the stem starts.
    paint(img, arc(32, 28, 15, 2.5f, 1.57079633f, 1.57079633f), kInk); // the cradle
    paint(img, segment(32, 43, 32, 54, 2.5f), kInk);
    paint(img, segment(22, 56, 42, 56, 2.5f), kInk);
    return img;
}

Image webcam_icon()
{
    Image img(kIcon, kIcon, 4);
    paint(img, ring(32, 26, 18, 3), kInk);
    paint(img, circle(32, 26, 8), kInk);
    paint(img, convex({{20, 58}, {26, 44}, {38, 44}, {44, 58}}), kInk);
    return img;
}

Image video_camera_icon()
{
    Image img(kIcon, kIcon, 4);
    paint(img, box(4, 18, 42, 48, 6), kInk);
    paint(img, convex({{44, 33}, {60, 20}, {60, 46}}), kInk);
    return img;
}

Image music_icon()
{
    Image img(kIcon, kIcon, 4);
    const auto note = [](float cx, float cy) {
        return [=](float x, float y) {
            // an oval head leaning back, as a note is drawn
            const float dx = x - cx, dy = y - cy;
            const float rx = dx * 0.94f + dy * 0.34f, ry = -dx * 0.34f + dy * 0.94f;
            // Scaling by the short radius turns the ellipse ratio back into approximate pixels, as
            // paint expects; along the long axis it grows by just 6/8 per pixel, so that edge is
            // slightly softer.
            return (std::hypot(rx / 8.0f, ry / 6.0f) - 1.0f) * 6.0f;
        };
    };
    paint(img, note(18, 48), kInk);
    paint(img, note(46, 42), kInk);
    paint(img, segment(25, 46, 25, 12, 2.0f), kInk);
    paint(img, segment(53, 40, 53, 6, 2.0f), kInk);
    // Slants with the stem tops and covers both of their round caps.
    paint(img, convex({{24, 10}, {54, 4}, {54, 12}, {24, 18}}), kInk);
    return img;
}

} // namespace

bool make_icons(const std::string& dir, const Font& font)
{
    for (int i = 0; i < 4; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/buffer%02d.png", i);
        if (!write_image(dir + name, buffer_icon(font, i)))
            return false;
    }
    const struct {
        const char* file;
        Image (*make)();
    } icons[] = {{"cubemap00.png", cube_icon},    {"wave-square.png", wave_icon},
                 {"volume-up.png", speaker_icon}, {"mic.png", mic_icon},
                 {"webcam.png", webcam_icon},     {"video-camera.png", video_camera_icon},
                 {"music.png", music_icon}};
    // Stops at the first failed write; icons already written stay in the folder.
    for (const auto& icon : icons)
        if (!write_image(dir + "/" + icon.file, icon.make()))
            return false;
    return true;
}

} // namespace mediagen
