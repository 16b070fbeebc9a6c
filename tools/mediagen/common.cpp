/* common.cpp - the image writer, the hash noise and the glyph rasterizer that
 * every group of the media generator shares.
 */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "mediagen.hpp"

namespace mediagen {

namespace {

// The length test comes first because the size subtraction is unsigned and would wrap for a string
// shorter than the tail. The match is case-sensitive, so ".PNG" does not count as ".png".
bool ends_with(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so the noise shows no crease where lattice
// cells meet; 0.25 becomes 0.15625.
float fade(float t) { return t * t * (3 - 2 * t); }

// A period of zero or less means no tiling and leaves the index as it is.
int wrap(int i, int period)
{
    if (period <= 0)
        return i;
    const int m = i % period;
    // The remainder keeps the sign of i, so -1 with period 8 gives -1 and has to be lifted to 7.
    return m < 0 ? m + period : m;
}

} // namespace

bool write_image(const std::string& path, const Image& img)
{
    // Stays 0 when no extension matches, so an unsupported format is reported and returned as a
    // failure just like a failed write.
    int ok = 0;
    const int stride = img.w * img.comp;
    if (ends_with(path, ".png"))
        ok = stbi_write_png(path.c_str(), img.w, img.h, img.comp, img.px.data(), stride);
    else if (ends_with(path, ".jpg"))
        ok = stbi_write_jpg(path.c_str(), img.w, img.h, img.comp, img.px.data(), 88);
    else if (ends_with(path, ".tga"))
        ok = stbi_write_tga(path.c_str(), img.w, img.h, img.comp, img.px.data());
    else if (ends_with(path, ".bmp"))
        ok = stbi_write_bmp(path.c_str(), img.w, img.h, img.comp, img.px.data());
    if (!ok)
        std::fprintf(stderr, "mediagen: cannot write %s\n", path.c_str());
    return ok != 0;
}

// Blends hashed values at the four surrounding lattice corners, first along x, then along y. Only
// the corner indices are wrapped: with period 4, x = 3.5 blends columns 3 and 0, so the pattern
// repeats without a seam.
float value_noise(float x, float y, uint32_t seed, int period)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = (int)fx, iy = (int)fy;
    const float tx = fade(x - fx), ty = fade(y - fy);
    const int x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const int y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float a = hash01(x0, y0, 0, seed), b = hash01(x1, y0, 0, seed);
    const float c = hash01(x0, y1, 0, seed), d = hash01(x1, y1, 0, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums octaves of value_noise, each at twice the frequency and half the weight of the one before.
// Dividing by the summed weights (0.875 for three octaves) keeps the range of a single octave;
// octaves must be at least 1, or this is 0/0.
float fbm(float x, float y, uint32_t seed, int octaves, int period)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; o++) {
        // Each octave gets its own seed, so the layers don't reuse the same lattice values.
        sum += amp * value_noise(x, y, seed + (uint32_t)o * 101u, period);
        norm += amp;
        x *= 2, y *= 2, amp *= 0.5f;
        // The period grows with the coordinates, so each octave still tiles over the caller's
        // original span; 0 stays 0, meaning untiled.
        period *= 2;
    }
    return sum / norm;
}

float value_noise3(float x, float y, float z, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = (int)fx, iy = (int)fy, iz = (int)fz;
    const float tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
    float layer[2];
    // Each pass blends one z slice bilinearly; the two slices are then mixed by tz. There is no
    // period here, so this noise does not tile.
    for (int k = 0; k < 2; k++) {
        const float a = hash01(ix, iy, iz + k, seed), b = hash01(ix + 1, iy, iz + k, seed);
        const float c = hash01(ix, iy + 1, iz + k, seed), d = hash01(ix + 1, iy + 1, iz + k, seed);
        const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
        layer[k] = top + (bottom - top) * ty;
    }
    return layer[0] + (layer[1] - layer[0]) * tz;
}

float fbm3(float x, float y, float z, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; o++) {
        sum += amp * value_noise3(x, y, z, seed + (uint32_t)o * 101u);
        norm += amp;
        x *= 2, y *= 2, z *= 2, amp *= 0.5f;
    }
    return sum / norm;
}

Cells voronoi(float x, float y, uint32_t seed, int period)
{
    const int cx = (int)std::floor(x), cy = (int)std::floor(y);
    // Both distances start far above any that the 3 x 3 search can produce, so the first
    // candidates replace them.
    Cells best{1e9f, 1e9f, 0};
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            const int gx = wrap(cx + i, period), gy = wrap(cy + j, period);
            // The hash takes the wrapped cell but the position the unwrapped one. With period 4
            // and x = 3.9, the neighbour in column 4 borrows column 0's jitter yet still lies just
            // to the right, so distances stay correct across the seam.
            const float px = (float)(cx + i) + 0.1f + 0.8f * hash01(gx, gy, 1, seed);
            const float py = (float)(cy + j) + 0.1f + 0.8f * hash01(gx, gy, 2, seed);
            const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < best.d1) {
                // The old nearest becomes the second nearest before it is overwritten: distances
                // 0.7, 0.4, 0.5 end as d1 = 0.4 and d2 = 0.5.
                best.d2 = best.d1;
                best.d1 = d;
                // Built from the wrapped indices, so a cell cut by the tile edge has the same id
                // on both sides.
                best.id = hash_u32((uint32_t)gx, (uint32_t)gy, 3, seed);
            } else if (d < best.d2) {
                best.d2 = d;
            }
        }
    return best;
}

// Keeps only the file's bytes; the parsed info serves as a check and is dropped, and
// font_glyph_cell parses it again. On failure font.data has already been replaced.
bool font_load(const std::string& path, Font& font)
{
    std::ifstream in(path, std::ios::binary);
    font.data.assign(std::istreambuf_iterator<char>(in), {});
    stbtt_fontinfo info;
    // A file that can't be opened leaves the data empty, which must be caught before stb_truetype
    // reads the header.
    if (font.data.empty() || !stbtt_InitFont(&info, font.data.data(),
                                             stbtt_GetFontOffsetForIndex(font.data.data(), 0))) {
        std::fprintf(stderr, "mediagen: cannot read the font %s\n", path.c_str());
        return false;
    }
    return true;
}

// Returns size x size coverage bytes, row by row, with 0 for blank. The font must have passed
// font_load, since the result of parsing it is not checked here.
std::vector<uint8_t> font_glyph_cell(const Font& font, int codepoint, int size, float pixel_height)
{
    std::vector<uint8_t> cell((size_t)size * size, 0);
    stbtt_fontinfo info;
    stbtt_InitFont(&info, font.data.data(), stbtt_GetFontOffsetForIndex(font.data.data(), 0));
    const float scale = stbtt_ScaleForPixelHeight(&info, pixel_height);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&info, codepoint, &advance, &bearing);
    const int gw = x1 - x0, gh = y1 - y0;
    // A glyph with no outline, such as a space, has an empty box and yields a blank cell.
    if (gw <= 0 || gh <= 0)
        return cell;
    // The pen sits so that the advance box is centred across and the line box
    // (ascent to descent) down the cell: every glyph shares one baseline.
    const float line = (float)(ascent - descent) * scale;
    // The descent is normally negative. With size 64, scaled ascent 40 and descent -10, the line
    // is 50 high and the baseline falls at 7 + 40 = 47.
    const int base = (int)std::lround(((float)size - line) * 0.5f + (float)ascent * scale);
    const int pen = (int)std::lround(((float)size - (float)advance * scale) * 0.5f);
    // The box is relative to the pen and baseline with y pointing down, so y0 is usually negative:
    // baseline 47 and y0 = -30 put the top row at 17.
    const int ox = pen + x0, oy = base + y0;
    std::vector<uint8_t> glyph((size_t)gw * gh, 0);
    stbtt_MakeCodepointBitmap(&info, glyph.data(), gw, gh, gw, scale, scale, codepoint);
    for (int y = 0; y < gh; y++)
        for (int x = 0; x < gw; x++) {
            const int cx = ox + x, cy = oy + y;
            // Glyph parts that reach past the cell are cut off, not written into a neighbouring
            // row or outside the buffer.
            if (cx >= 0 && cx < size && cy >= 0 && cy < size)
                cell[(size_t)cy * size + cx] = glyph[(size_t)y * gw + x];
        }
    return cell;
}

} // namespace mediagen
