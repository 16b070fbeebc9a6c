/* textures.cpp - the 22 built-in 2D images: noise and dither tables that
 * shaders sample as data, a glyph atlas, and procedural pictures. The noise
 * tables (white and blue) tile, so repeat-wrapped sampling shows no seam.
 */
#include <cstdio>
#include <functional>

#include "mediagen.hpp"

namespace mediagen {

namespace {

// One full turn. A whole multiple of u or v inside kTau * (...) returns to its start across the
// image, which lets such a wave tile.
constexpr float kTau = 6.28318531f;

// phase holds a shift per channel in turns, not a colour. Any t is valid: the palette repeats with
// period 1 and stays within 0..1.
Rgb cosine_palette(float t, Rgb phase)
{
    return {0.5f + 0.5f * std::cos(kTau * (t + phase.r)),
            0.5f + 0.5f * std::cos(kTau * (t + phase.g)),
            0.5f + 0.5f * std::cos(kTau * (t + phase.b))};
}

Rgb cell_colour(uint32_t id, Rgb lo, Rgb hi)
{
    // The low 16 bits become a blend factor from 0 to 1 inclusive, so equal ids give equal
    // colours.
    return mix(lo, hi, (float)(id & 0xffffu) / 65535.0f);
}

/* Independent bytes per texel: white noise tiles by itself. */
Image white_noise(int size, int comp, uint32_t seed)
{
    Image img(size, size, comp);
    // The channel number goes in as the third hash coordinate, which makes the channels differ;
    // the top byte of the hash is kept.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (int c = 0; c < comp; c++)
                img.at(x, y)[c] =
                    (uint8_t)(hash_u32((uint32_t)x, (uint32_t)y, (uint32_t)c, seed) >> 24);
    return img;
}

/* Index of the classic recursive ordered-dither matrix: bit-reversed
 * interleave of x ^ y and y. */
Image bayer(int bits)
{
    // bits must be at least 1, or the scaling below divides by zero; 3 bits give an 8 x 8 matrix.
    const int n = 1 << bits;
    Image img(n, n, 1);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            int v = 0;
            for (int b = 0; b < bits; b++) {
                const int xb = (x >> b) & 1, yb = (y >> b) & 1;
                // The lowest coordinate bits land in the highest index bits, so direct neighbours
                // differ most. With 3 bits, (0,0), (1,0), (0,1) and (1,1) get 0, 32, 48 and 16.
                v |= ((xb ^ yb) << (2 * (bits - 1 - b) + 1)) | (yb << (2 * (bits - 1 - b)));
            }
            // Spreads 0..n*n-1 over the full byte range with rounding: for n = 8, index 32 becomes
            // (8160 + 31) / 63 = 130 and 63 becomes 255.
            img.at(x, y)[0] = (uint8_t)((v * 255 + (n * n - 1) / 2) / (n * n - 1));
        }
    return img;
}

/* Ranks texels by repeatedly filling the emptiest spot of a toroidal Gaussian
 * energy field: neighbouring ranks end up far apart, the mark of blue noise. */
Image blue_noise(int size, uint32_t seed)
{
    const int n = size * size, radius = 6;
    // Twice the squared deviation of 1.9 texels. At 6 texels from the centre the Gaussian has
    // dropped to about 0.007, so cutting it off at radius hardly matters.
    const float sigma2 = 2.0f * 1.9f * 1.9f;
    std::vector<float> energy((size_t)n), kernel((size_t)(2 * radius + 1) * (2 * radius + 1));
    for (int i = 0; i < n; i++) // a tiny jitter decides ties without a scan order bias
        energy[(size_t)i] = hash01(i % size, i / size, 0, seed) * 1e-4f;
    for (int dy = -radius; dy <= radius; dy++)
        for (int dx = -radius; dx <= radius; dx++)
            kernel[(size_t)(dy + radius) * (2 * radius + 1) + (dx + radius)] =
                std::exp(-(float)(dx * dx + dy * dy) / sigma2);
    std::vector<int> rank((size_t)n, -1);
    // One texel is ranked per pass and a pass scans the whole image, so time grows with the square
    // of n: size 128 means about 268 million checks.
    for (int r = 0; r < n; r++) {
        int best = -1;
        // Fewer than n texels are ranked at this point, so an unranked one exists and best is a
        // valid index after the scan.
        for (int i = 0; i < n; i++)
            if (rank[(size_t)i] < 0 && (best < 0 || energy[(size_t)i] < energy[(size_t)best]))
                best = i;
        rank[(size_t)best] = r;
        const int bx = best % size, by = best / size;
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++) {
                // Adding size keeps the operand of % non-negative, which needs size >= radius. At
                // size 128, bx = 2 with dx = -6 wraps to 124; this wrap is what makes the result
                // tile.
                const int x = (bx + dx + size) % size, y = (by + dy + size) % size;
                energy[(size_t)y * size + x] +=
                    kernel[(size_t)(dy + radius) * (2 * radius + 1) + (dx + radius)];
            }
    }
    Image img(size, size, 1);
    // Ranks are a permutation of 0..n-1, so the histogram is flat: at size 128 each byte value
    // occurs 64 times. The 64-bit product avoids overflow at large sizes.
    for (int i = 0; i < n; i++)
        img.px[(size_t)i] = (uint8_t)(((int64_t)rank[(size_t)i] * 256) / n);
    return img;
}

/* Character c (0..255) in cell (c % 16, c / 16), white on transparent; the
 * printable ASCII range is drawn, the rest stays empty. */
Image font_atlas(const Font& font, int cell)
{
    Image img(cell * 16, cell * 16, 4);
    // Begins after the space, whose cell is blank anyway, and ends before the delete code.
    for (int c = 33; c < 127; c++) {
        const std::vector<uint8_t> g = font_glyph_cell(font, c, cell, (float)cell * 0.9f);
        // With 32-pixel cells, 'A' (65) goes to column 1, row 4, so its corner is at (32, 128).
        const int ox = (c % 16) * cell, oy = (c / 16) * cell;
        for (int y = 0; y < cell; y++)
            for (int x = 0; x < cell; x++) {
                uint8_t* p = img.at(ox + x, oy + y);
                // Coverage goes into all four channels, so a shader can read the glyph from any of
                // them; the colour is thereby already multiplied by alpha.
                p[0] = p[1] = p[2] = p[3] = g[(size_t)y * cell + x];
            }
    }
    return img;
}

Image abstract1()
{
    return render_rgb(512, 512, [](float u, float v) {
        // The coordinates run over 4 lattice cells and the period is 4, so opposite edges match.
        // The scale and the period have to change together; the other pictures pair them in the
        // same way.
        const float w = fbm(u * 4, v * 4, 11, 4, 4);
        const float t =
            0.5f * std::sin(kTau * (2 * u + w)) * std::sin(kTau * (3 * v - w)) + 0.6f * w;
        return cosine_palette(t, {0.0f, 0.33f, 0.67f});
    });
}

Image abstract2()
{
    return render_rgb(512, 512, [](float u, float v) {
        const Cells c = voronoi(u * 8, v * 8, 21, 8);
        // d2 - d1 falls to zero on the border between two cells, which makes it a line mask: 0 at
        // the border, 1 inside.
        const float edge = smoothstep(0.02f, 0.08f, c.d2 - c.d1);
        const Rgb base = cosine_palette((float)(c.id & 0xffu) / 255.0f, {0.1f, 0.2f, 0.3f});
        // Multiplying by edge turns the borders black, and the d1 term darkens a cell away from
        // its feature point.
        return base * (edge * (1.0f - 0.5f * c.d1));
    });
}

Image abstract3()
{
    return render_rgb(256, 256, [](float u, float v) {
        const float w = fbm(u * 3, v * 3, 31, 4, 3);
        // The noise bends the stripes: 6 * w adds up to about six turns, while u adds exactly one
        // across the image and so keeps the wrap intact.
        const float r = std::sin(kTau * (6 * w + u));
        return mix(Rgb{0.08f, 0.1f, 0.3f}, Rgb{0.95f, 0.55f, 0.15f}, smoothstep(-0.3f, 0.3f, r));
    });
}

Image lichen()
{
    return render_rgb(512, 512, [](float u, float v) {
        // Three separate seeds and scales keep the stone grain, the patch outline and the moss
        // colour from following one another.
        const float rock = fbm(u * 16, v * 16, 41, 5, 16);
        const float patch = fbm(u * 6, v * 6, 42, 5, 6);
        const Rgb stone = mix(Rgb{0.25f, 0.25f, 0.24f}, Rgb{0.55f, 0.54f, 0.5f}, rock);
        const Rgb moss =
            mix(Rgb{0.45f, 0.55f, 0.15f}, Rgb{0.8f, 0.75f, 0.3f}, fbm(u * 40, v * 40, 43, 3, 40));
        // The narrow 0.5..0.56 ramp turns smooth noise into patches with a crisp but not jagged
        // outline.
        return mix(stone, moss, smoothstep(0.5f, 0.56f, patch));
    });
}

/* A city skyline at dusk: block towers with lit windows against a warm sky. */
Image london()
{
    return render_rgb(512, 512, [](float u, float v) {
        const float sky_t = v; // 0 at the top
        Rgb c = mix(Rgb{0.1f, 0.12f, 0.35f}, Rgb{0.95f, 0.55f, 0.3f}, sky_t * sky_t);
        const int col = (int)(u * 24);
        // Heights run from 0.25 to 0.6 of the image; columns 3, 10 and 17 get 0.2 more and stand
        // out as towers.
        const float height = 0.25f + 0.35f * hash01(col, 0, 0, 51) + (col % 7 == 3 ? 0.2f : 0.0f);
        // v grows downwards, so 1 - v is the height above the bottom edge.
        if (1.0f - v < height) {
            c = {0.06f, 0.06f, 0.09f};
            // A tower is four window columns wide, and 80 floors would fill the whole image
            // height.
            const float wx = u * 24 * 4, wy = (1.0f - v) * 80;
            const int ix = (int)wx, iy = (int)wy;
            // The fractions leave dark frames between windows, and skipping every fourth column
            // keeps neighbouring towers apart.
            const bool window = (wx - (float)ix) > 0.3f && (wy - (float)iy) > 0.4f && (ix % 4) != 0;
            // Hashing the whole-number window position gives all texels of a window the same
            // state; about 45 percent are lit.
            if (window && hash01(ix, iy, 0, 52) > 0.55f)
                c = {0.95f, 0.8f, 0.4f};
        }
        return c;
    });
}

/* Eight 32 x 32 frames of a small pixel-art creature riding a rainbow; it bobs
 * up and down through the strip. */
Image nyancat()
{
    const int frames = 8, fs = 32;
    Image img(fs * frames, fs, 4);
    static const uint8_t rainbow[6][3] = {{230, 40, 40}, {240, 150, 30}, {240, 230, 40},
                                          {60, 200, 60}, {40, 130, 240}, {120, 60, 200}};
    for (int f = 0; f < frames; f++) {
        // Two frames down, two frames up: the offsets are 0, 0, 1, 1, 0, 0, 1, 1, so the strip
        // loops without a jump.
        const int bob = (f / 2) % 2;
        for (int y = 0; y < fs; y++)
            for (int x = 0; x < fs; x++) {
                uint8_t* p = img.at(f * fs + x, y);
                // Shifts alternate 4-pixel blocks by one row and swaps them on the next frame,
                // which makes the trail ripple.
                const int wave = ((x / 4 + f) % 2);
                const int band = (y - 8 - wave) / 3;
                if (x < 14 && band >= 0 && band < 6) {
                    p[0] = rainbow[band][0], p[1] = rainbow[band][1], p[2] = rainbow[band][2],
                    p[3] = 255;
                }
                // Body coordinates. The body is drawn after the trail and covers its last two
                // columns, so no gap opens between them.
                const int bx = x - 12, by = y - 8 - bob;
                if (bx >= 0 && bx < 16 && by >= 0 && by < 13) {
                    const bool rim = bx == 0 || bx == 15 || by == 0 || by == 12;
                    const bool eye = (bx == 11 || bx == 13) && by == 4;
                    const uint8_t c[3] = {rim ? (uint8_t)30 : (uint8_t)250,
                                          rim ? (uint8_t)30 : (uint8_t)170,
                                          rim ? (uint8_t)30 : (uint8_t)200};
                    p[0] = eye ? 20 : c[0], p[1] = eye ? 20 : c[1], p[2] = eye ? 20 : c[2],
                    p[3] = 255;
                }
            }
    }
    return img;
}

Image organic1()
{
    return render_rgb(512, 512, [](float u, float v) {
        const float w = fbm(u * 4, v * 4, 61, 6, 4);
        // The folded sine touches zero along thin lines. The power of 0.4 below lifts everything
        // else (0.1 becomes about 0.4), which keeps the dark veins narrow.
        const float vein = std::abs(std::sin(kTau * (u * 2 + v + 3 * w)));
        return mix(Rgb{0.3f, 0.05f, 0.08f}, Rgb{0.95f, 0.8f, 0.75f}, std::pow(vein, 0.4f));
    });
}

Image organic2()
{
    return render_rgb(512, 512, [](float u, float v) {
        // Shifts the lookup by up to about half a cell (0.04 * 12), so the walls bend. The shift
        // is periodic too, so the cells still meet at the edges.
        const float wu = u + 0.04f * fbm(u * 8, v * 8, 71, 3, 8);
        const Cells c = voronoi(wu * 12, v * 12, 72, 12);
        const float wall = 1.0f - smoothstep(0.0f, 0.12f, c.d2 - c.d1);
        const Rgb inside = mix(Rgb{0.6f, 0.75f, 0.4f}, Rgb{0.85f, 0.9f, 0.5f}, c.d1);
        return mix(inside, Rgb{0.15f, 0.3f, 0.1f}, wall);
    });
}

Image organic3()
{
    return render_rgb(256, 256, [](float u, float v) {
        const float w = fbm(u * 5, v * 5, 81, 5, 5);
        // The sine depends on the noise value alone, so the bands follow its contour lines; 60
        // radians give roughly nine or ten bands over the noise range.
        const float s = 0.5f + 0.5f * std::sin(w * 60.0f);
        return mix(Rgb{0.9f, 0.85f, 0.7f}, Rgb{0.2f, 0.1f, 0.05f}, smoothstep(0.3f, 0.7f, s));
    });
}

Image organic4()
{
    return render_rgb(256, 256, [](float u, float v) {
        // 32 cells across but 2 down stretch the noise into vertical fibres. Just u covers the
        // full period here, so the picture wraps sideways and not vertically.
        const float grain = fbm(u * 32, v * 2, 91, 5, 32);
        const float knot = fbm(u * 4, v * 4, 92, 3, 4);
        const float t = 0.6f * grain + 0.4f * knot;
        return mix(Rgb{0.2f, 0.13f, 0.08f}, Rgb{0.55f, 0.42f, 0.3f}, t);
    });
}

Image pebbles()
{
    return render_rgb(512, 512, [](float u, float v) {
        const Cells c = voronoi(u * 10, v * 10, 101, 10);
        // Close to a cell border this drops to 0 and the dark gap colour takes over in the final
        // mix.
        const float stone = smoothstep(0.02f, 0.12f, c.d2 - c.d1);
        const float shade = 1.0f - 0.6f * c.d1;
        // The cell id is constant over a pebble, so it has one base colour; shade and speck supply
        // the variation within it.
        const Rgb base = cell_colour(c.id, Rgb{0.45f, 0.42f, 0.38f}, Rgb{0.8f, 0.75f, 0.68f});
        const float speck = 0.85f + 0.15f * fbm(u * 64, v * 64, 102, 2, 64);
        return mix(Rgb{0.12f, 0.1f, 0.08f}, base * (shade * speck), stone);
    });
}

Image rock_tiles()
{
    return render_rgb(512, 512, [](float u, float v) {
        const int rows = 6;
        const float y = v * rows;
        const int row = (int)y;
        // Odd rows move by half a tile, as in brickwork, so x can reach 6.5.
        const float x = u * rows + (row % 2 ? 0.5f : 0.0f);
        const float fx = x - std::floor(x), fy = y - (float)row;
        // Distance to the nearest tile edge, measured in tiles: 0 on the joint, 0.5 at the centre.
        const float gap = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
        const float grout = smoothstep(0.02f, 0.05f, gap);
        const float rock = fbm(u * 24, v * 24, 111, 5, 24);
        // The modulo joins the half tiles of an odd row: at the right edge floor(x) is 6, which
        // becomes 0 and takes the tint of the half tile on the left.
        const float tint = hash01((int)std::floor(x) % rows, row, 0, 112);
        const Rgb stone =
            mix(Rgb{0.35f, 0.33f, 0.3f}, Rgb{0.65f, 0.6f, 0.52f}, 0.5f * rock + 0.5f * tint);
        return mix(Rgb{0.15f, 0.14f, 0.13f}, stone, grout);
    });
}

Image rusty_metal()
{
    return render_rgb(512, 512, [](float u, float v) {
        const float rust = fbm(u * 8, v * 8, 121, 6, 8);
        // Cells two texels wide and 128 high make fine vertical streaks that vary the brightness
        // between 0.9 and 1.
        const float brushed = 0.9f + 0.1f * value_noise(u * 256, v * 4, 122, 256);
        const Rgb metal = Rgb{0.55f, 0.57f, 0.6f} * brushed;
        const Rgb oxide = mix(Rgb{0.35f, 0.12f, 0.04f}, Rgb{0.75f, 0.38f, 0.12f},
                              fbm(u * 32, v * 32, 123, 3, 32));
        return mix(metal, oxide, smoothstep(0.45f, 0.6f, rust));
    });
}

/* Sparse stars, a few bright ones with a soft halo, over a faint band of haze. */
Image stars()
{
    // The star grid has 8-texel cells with at most one star in each, which spreads the stars
    // without clumps.
    const int size = 1024, cells = 128;
    Image img = render_rgb(size, size, [](float u, float v) {
        const float haze = fbm(u * 4, v * 4, 131, 5, 4);
        // A Gaussian around the middle row whose centre sways by one whole sine period, so the
        // band meets itself at the left and right edges.
        const float band = std::exp(-std::pow((v - 0.5f + 0.1f * std::sin(kTau * u)) * 5.0f, 2.0f));
        return Rgb{0.02f, 0.02f, 0.05f} + Rgb{0.12f, 0.08f, 0.15f} * (band * haze);
    });
    for (int cy = 0; cy < cells; cy++)
        for (int cx = 0; cx < cells; cx++) {
            // Leaves about 40 percent of the cells empty. The third hash argument (0 to 4) gives
            // each property of a star its own random value.
            if (hash01(cx, cy, 0, 132) > 0.6f)
                continue;
            // The sixth power makes bright stars rare: 0.5 becomes 0.016, 0.9 becomes 0.53.
            const float bright = std::pow(hash01(cx, cy, 1, 132), 6.0f);
            const float sx = ((float)cx + hash01(cx, cy, 2, 132)) * size / cells;
            const float sy = ((float)cy + hash01(cx, cy, 3, 132)) * size / cells;
            const float radius = 0.8f + 3.0f * bright;
            const float warm = hash01(cx, cy, 4, 132);
            for (int dy = -4; dy <= 4; dy++)
                for (int dx = -4; dx <= 4; dx++) {
                    // Wraps the stamp so a halo cut by one edge continues on the opposite one.
                    const int x = ((int)sx + dx + size) % size, y = ((int)sy + dy + size) % size;
                    // Measured from the unwrapped position; with the wrapped x and y a star at the
                    // edge would seem almost a whole image away.
                    const float ddx = (float)((int)sx + dx) + 0.5f - sx,
                                ddy = (float)((int)sy + dy) + 0.5f - sy;
                    const float k = (0.3f + bright) *
                                    std::exp(-(ddx * ddx + ddy * ddy) / (radius * radius * 0.5f));
                    uint8_t* p = img.at(x, y);
                    const float add[3] = {k * (0.8f + 0.2f * warm), k * 0.85f,
                                          k * (1.0f - 0.2f * warm)};
                    // Adds to what is already there, so haze and overlapping halos build up;
                    // to_byte caps the sum at 255.
                    for (int c = 0; c < 3; c++)
                        p[c] = to_byte((float)p[c] / 255.0f + add[c]);
                }
        }
    return img;
}

Image wood()
{
    return render_rgb(512, 512, [](float u, float v) {
        // u covers one period of 2 and v covers four of them, so the warp wraps both ways while
        // staying stretched along u.
        const float w = fbm(u * 2, v * 8, 141, 4, 2);
        // Six straight stripes across, bent by up to about 2.5 turns of noise into uneven growth
        // rings.
        const float rings = std::sin(kTau * (u * 6 + 2.5f * w));
        const float grain = fbm(u * 64, v * 4, 142, 3, 64);
        const float t = 0.5f + 0.5f * rings;
        const Rgb c =
            mix(Rgb{0.45f, 0.25f, 0.1f}, Rgb{0.8f, 0.55f, 0.3f}, smoothstep(0.1f, 0.9f, t));
        return c * (0.85f + 0.15f * grain);
    });
}

// All generators get the font so that the table has one signature; the lambdas for pictures
// without text ignore it.
struct TextureEntry {
    const char* file;
    std::function<Image(const Font&)> make;
};

} // namespace

bool make_textures(const std::string& dir, const Font& font)
{
    // The extension picks the file format. The noise, dither and glyph tables use .png because
    // shaders read their bytes as data and lossy compression would alter them; the noise tables
    // also have distinct seeds, so none is a crop of another.
    const TextureEntry entries[] = {
        {"Abstract 1.jpg", [](const Font&) { return abstract1(); }},
        {"Abstract 2.jpg", [](const Font&) { return abstract2(); }},
        {"Abstract 3.tga", [](const Font&) { return abstract3(); }},
        {"Bayer.png", [](const Font&) { return bayer(3); }},
        {"Blue Noise.png", [](const Font&) { return blue_noise(128, 151); }},
        {"Font 1.png", [](const Font& f) { return font_atlas(f, 32); }},
        {"Gray Noise Medium.png", [](const Font&) { return white_noise(256, 1, 161); }},
        {"Gray Noise Small.png", [](const Font&) { return white_noise(64, 1, 162); }},
        {"Lichen.jpg", [](const Font&) { return lichen(); }},
        {"London.jpg", [](const Font&) { return london(); }},
        {"Nyancat.png", [](const Font&) { return nyancat(); }},
        {"Organic 1.jpg", [](const Font&) { return organic1(); }},
        {"Organic 2.jpg", [](const Font&) { return organic2(); }},
        {"Organic 3.tga", [](const Font&) { return organic3(); }},
        {"Organic 4.bmp", [](const Font&) { return organic4(); }},
        {"Pebbles.jpg", [](const Font&) { return pebbles(); }},
        {"RGBA Noise Medium.png", [](const Font&) { return white_noise(256, 4, 171); }},
        {"RGBA Noise Small.png", [](const Font&) { return white_noise(64, 4, 172); }},
        {"Rock Tiles.jpg", [](const Font&) { return rock_tiles(); }},
        {"Rusty Metal.jpg", [](const Font&) { return rusty_metal(); }},
        {"Stars.jpg", [](const Font&) { return stars(); }},
        {"Wood.jpg", [](const Font&) { return wood(); }},
    };
    // Images are made one at a time, just before being written, so the whole set is never held in
    // memory. The first failed write ends the run.
    for (const TextureEntry& e : entries)
        if (!write_image(dir + "/" + e.file, e.make(font)))
            return false;
    return true;
}

} // namespace mediagen
