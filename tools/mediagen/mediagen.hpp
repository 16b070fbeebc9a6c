/* mediagen.hpp - shared pieces of the built-in media generator: an 8-bit
 * image, the file writer, and the seeded hash noise every picture is built
 * from. Everything here is deterministic: the same build makes the same bytes.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

struct Image {
    int w = 0, h = 0, comp = 0;
    std::vector<uint8_t> px; // rows top first, comp bytes per texel

    Image() = default;
    Image(int width, int height, int channels)
        : w(width), h(height), comp(channels), px((size_t)width * height * channels, 0)
    {
    }
    uint8_t* at(int x, int y) { return &px[((size_t)y * w + x) * comp]; }
};

struct Rgb {
    float r, g, b;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline uint8_t to_byte(float v) { return (uint8_t)(clamp01(v) * 255.0f + 0.5f); }

/* Writes img to path; the extension picks the format (.png, .jpg, .tga, .bmp).
 * Returns false, with a message on stderr, when the file cannot be written. */
bool write_image(const std::string& path, const Image& img);

/* Fills an image from a colour function of the texel centre in 0..1 (v = 0 at
 * the top row). */
template <class F> Image render_rgb(int w, int h, F&& colour)
{
    Image img(w, h, 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const Rgb c = colour((x + 0.5f) / w, (y + 0.5f) / h);
            uint8_t* p = img.at(x, y);
            p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b);
        }
    return img;
}

/* Integer hash of a lattice point and a seed: the only source of randomness. */
inline uint32_t hash_u32(uint32_t x, uint32_t y = 0, uint32_t z = 0, uint32_t seed = 0)
{
    uint32_t h = seed * 0x9e3779b9u ^ x * 0x85ebca6bu ^ y * 0xc2b2ae35u ^ z * 0x27d4eb2fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
inline float hash01(int x, int y, int z, uint32_t seed)
{
    return (float)(hash_u32((uint32_t)x, (uint32_t)y, (uint32_t)z, seed) >> 8) *
           (1.0f / 16777216.0f);
}

/* Value noise with a lattice period (period 0: no wrap), smooth-interpolated. */
float value_noise(float x, float y, uint32_t seed, int period = 0);
/* Octaves of value_noise, roughly in 0..1; a period makes every octave tile. */
float fbm(float x, float y, uint32_t seed, int octaves, int period = 0);
/* 3D value noise and its octaves, for directions of the cube maps. */
float value_noise3(float x, float y, float z, uint32_t seed);
float fbm3(float x, float y, float z, uint32_t seed, int octaves);

/* Distances to the nearest and second-nearest feature point of a jittered
 * grid (cell size 1, optional period), and a hash of the nearest cell. */
struct Cells {
    float d1, d2;
    uint32_t id;
};
Cells voronoi(float x, float y, uint32_t seed, int period = 0);

/* A TrueType font file in memory, and the coverage of one character drawn
 * into a size x size cell (centred, bytes 0..255). */
struct Font {
    std::vector<unsigned char> data;
};
bool font_load(const std::string& path, Font& font);
std::vector<uint8_t> font_glyph_cell(const Font& font, int codepoint, int size, float pixel_height);

/* The groups, each into its folder below the media folder. */
bool make_textures(const std::string& dir, const Font& font);
bool make_cubemaps(const std::string& dir);
bool make_volumes(const std::string& dir);
bool make_icons(const std::string& dir, const Font& font);

} // namespace mediagen
