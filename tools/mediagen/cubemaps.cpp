/* cubemaps.cpp - the six built-in cube maps. Each set is one environment
 * function of the view direction, sampled through the texel centres of the six
 * face files, so the faces meet without seams; a "Blurred" set averages the
 * same function over a cone around each direction.
 *
 * Face files run +X, -X, +Y, -Y, +Z, -Z with their first row at the top, and
 * a texel maps to its direction exactly as the program's panorama conversion
 * fills a face: a panorama of an environment and that environment's face set
 * give the same cube.
 */
#include <array>
#include <cstdio>

#include "mediagen.hpp"

namespace mediagen {

namespace {

constexpr float kPi = 3.14159265f;

struct Vec3 {
    float x, y, z;
};

Vec3 normalize(Vec3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/* Direction through face coordinates a (across, left to right) and b (up the
 * face, bottom to top), both in -1..1. */
Vec3 face_direction(int face, float a, float b)
{
    static constexpr std::array<std::array<float, 9>, 6> axes = {{
        // x = (xa, xb, xc), y = (...), z = (...): each component is
        // ka * a + kb * b + kc
        {0, 0, 1, 0, 1, 0, -1, 0, 0},
        {0, 0, -1, 0, 1, 0, 1, 0, 0},
        {1, 0, 0, 0, 0, 1, 0, -1, 0},
        {1, 0, 0, 0, 0, -1, 0, 1, 0},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {-1, 0, 0, 0, 1, 0, 0, 0, -1},
    }};
    const std::array<float, 9>& k = axes[(size_t)face];
    return normalize(
        {k[0] * a + k[1] * b + k[2], k[3] * a + k[4] * b + k[5], k[6] * a + k[7] * b + k[8]});
}

float azimuth(Vec3 d) { return std::atan2(d.z, d.x); }

/* Sky over a ring of trees on rolling ground, sun low in the west. */
Rgb env_forest(Vec3 d)
{
    const float elev = std::asin(d.y < -1 ? -1 : (d.y > 1 ? 1 : d.y));
    const float horiz = std::sqrt(d.x * d.x + d.z * d.z) + 1e-6f;
    const float cx = d.x / horiz, cz = d.z / horiz; // the azimuth on the unit circle: no seam
    Rgb sky = mix(Rgb{0.8f, 0.86f, 0.9f}, Rgb{0.22f, 0.42f, 0.78f}, smoothstep(0.0f, 0.9f, elev));
    const Vec3 sun = normalize({-0.8f, 0.25f, 0.3f});
    const float s = d.x * sun.x + d.y * sun.y + d.z * sun.z;
    sky = sky + Rgb{1.0f, 0.85f, 0.6f} *
                    (std::pow(clamp01(s), 64.0f) + 0.25f * std::pow(clamp01(s), 6.0f));
    if (d.y > 0) { // clouds on a plane overhead
        const float k = 2.0f / (d.y + 0.3f);
        const float cloud = smoothstep(0.55f, 0.75f, fbm3(d.x * k, d.z * k, 0, 201, 4));
        sky = mix(sky, Rgb{0.95f, 0.95f, 0.97f}, cloud * smoothstep(0.0f, 0.2f, d.y));
    }
    const float ridge = 0.12f + 0.18f * fbm3(cx * 2, cz * 2, 0, 202, 3) +
                        0.08f * value_noise3(cx * 40, cz * 40, 0, 203);
    if (elev > ridge)
        return sky;
    if (elev > 0.0f) {
        const float leaf = fbm3(d.x * 30, d.y * 30, d.z * 30, 204, 3);
        const float depth = elev / ridge;
        return mix(Rgb{0.05f, 0.15f, 0.06f}, Rgb{0.18f, 0.35f, 0.15f}, leaf) *
               (0.7f + 0.3f * depth);
    }
    const float grass = fbm3(d.x * 12, d.y * 12, d.z * 12, 205, 4);
    return mix(Rgb{0.25f, 0.3f, 0.12f}, Rgb{0.4f, 0.45f, 0.2f}, grass) *
           (0.6f + 0.4f * smoothstep(-1.0f, 0.0f, d.y));
}

/* A domed hall: marble floor, a colonnade, a coffered dome with a bright eye. */
Rgb env_basilica(Vec3 d)
{
    const float elev = std::asin(d.y < -1 ? -1 : (d.y > 1 ? 1 : d.y));
    const float az = azimuth(d);
    if (d.y < -0.15f) {
        const float t = -1.0f / d.y;
        // Tile edges fall off the cube's edges (px = +-1 there), where a hard
        // colour step would look like a seam.
        const float px = d.x * t + 0.5f, pz = d.z * t + 0.5f;
        const int check = ((int)std::floor(px) + (int)std::floor(pz)) & 1;
        const float marble = fbm3(px * 2, pz * 2, 0, 211, 4);
        const Rgb tile = check ? Rgb{0.85f, 0.8f, 0.7f} : Rgb{0.5f, 0.2f, 0.15f};
        return tile * (0.75f + 0.25f * marble) * (0.5f + 0.5f * smoothstep(10.0f, 1.0f, t));
    }
    if (elev < 0.55f) {
        const float col = 0.5f + 0.5f * std::cos(az * 16.0f);
        const bool column = col > 0.6f;
        const float arch =
            0.25f + 0.1f * std::sqrt(clamp01(1.0f - std::pow(std::cos(az * 16.0f + kPi), 2.0f)));
        if (column || elev > arch)
            return Rgb{0.85f, 0.78f, 0.62f} * (0.6f + 0.4f * col) *
                   (0.8f + 0.2f * fbm3(d.x * 20, d.y * 20, d.z * 20, 212, 3));
        return mix(Rgb{0.25f, 0.15f, 0.08f}, Rgb{0.75f, 0.6f, 0.25f},
                   smoothstep(-0.15f, arch, elev));
    }
    if (d.y > 0.97f)
        return Rgb{1.0f, 0.98f, 0.9f} * 1.2f;
    const float ring = std::fmod((elev - 0.55f) * 14.0f, 1.0f);
    const float seg = 0.5f + 0.5f * std::cos(az * 24.0f);
    const float coffer = smoothstep(0.1f, 0.25f, ring) * smoothstep(0.9f, 0.75f, ring) *
                         smoothstep(0.15f, 0.35f, seg);
    return mix(Rgb{0.9f, 0.85f, 0.7f}, Rgb{0.45f, 0.35f, 0.2f}, coffer) * (0.6f + 0.4f * d.y);
}

/* A long gallery down the z axis: tiled floor, framed paintings on pale
 * walls, skylights in the ceiling; both ends fade into haze. */
Rgb env_gallery(Vec3 d)
{
    // Straight down the corridor nothing is hit: the haze stands in beyond
    // far, which also keeps the hit point's lattice coordinates in int range.
    // The corners of the corridor stay off the cube's 45-degree edges.
    const float half_width = 1.0f, floor_y = -1.3f, ceil_y = 1.6f, far = 1000.0f;
    const float tw = std::abs(d.x) > 1e-3f ? half_width / std::abs(d.x) : far;
    const float tf = d.y < -1e-3f ? floor_y / d.y : far;
    const float tc = d.y > 1e-3f ? ceil_y / d.y : far;
    const float t = std::min(far, std::min(tw, std::min(tf, tc)));
    const float px = d.x * t, py = d.y * t, pz = d.z * t;
    Rgb c;
    if (t == tf) {
        const int check = ((int)std::floor(px * 2 + 0.5f) + (int)std::floor(pz * 2)) & 1;
        c = check ? Rgb{0.7f, 0.4f, 0.25f} : Rgb{0.85f, 0.8f, 0.72f};
    } else if (t == tc) {
        const float zc = pz - 2.0f * std::floor(pz / 2.0f);
        const bool skylight = zc > 0.3f && zc < 1.3f && std::abs(px) < 0.6f;
        c = skylight ? Rgb{1.0f, 1.0f, 0.97f} * 1.3f : Rgb{0.9f, 0.9f, 0.86f};
    } else {
        c = {0.86f, 0.78f, 0.6f};
        const float slot = std::floor(pz / 3.0f);
        const float zc = pz - 3.0f * slot;
        const int side = d.x > 0 ? 1 : 0;
        if (zc > 0.6f && zc < 2.4f && py > -0.3f && py < 0.85f) {
            const bool frame = zc < 0.7f || zc > 2.3f || py < -0.2f || py > 0.75f;
            const uint32_t seed = hash_u32((uint32_t)(int)slot, (uint32_t)side, 0, 221);
            const Rgb paint = mix(Rgb{0.2f, 0.25f, 0.3f}, Rgb{0.8f, 0.6f, 0.3f},
                                  fbm3(zc * 2, py * 2, (float)(seed & 255u), 222, 4));
            c = frame ? Rgb{0.6f, 0.45f, 0.15f} : paint;
        }
    }
    return mix(Rgb{0.75f, 0.72f, 0.65f}, c, std::exp(-t * 0.06f));
}

using Env = Rgb (*)(Vec3);

/* The mean of env over a cone of about 20 degrees: a fixed spiral of offsets,
 * so the blur is the same on every run. */
Rgb env_blurred(Env env, Vec3 d)
{
    const Vec3 helper = std::abs(d.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 t1 = normalize(cross(d, helper)), t2 = cross(d, t1);
    const int samples = 48;
    const float spread = 0.35f;
    Rgb sum{0, 0, 0};
    for (int i = 0; i < samples; i++) {
        const float r = spread * std::sqrt(((float)i + 0.5f) / samples);
        const float ang = (float)i * 2.39996323f; // the golden angle
        const float u = r * std::cos(ang), v = r * std::sin(ang);
        sum = sum + env(normalize({d.x + u * t1.x + v * t2.x, d.y + u * t1.y + v * t2.y,
                                   d.z + u * t1.z + v * t2.z}));
    }
    return sum * (1.0f / samples);
}

bool write_face_set(const std::string& dir, const std::string& name, const char* ext, int n,
                    Env env, bool blurred)
{
    for (int face = 0; face < 6; face++) {
        Image img(n, n, 3);
        for (int row = 0; row < n; row++) {
            const int l = n - 1 - row;
            const float b = ((float)l + 0.5f) * 2.0f / (float)n - 1.0f;
            for (int j = 0; j < n; j++) {
                const float a = ((float)j + 0.5f) * 2.0f / (float)n - 1.0f;
                const Vec3 d = face_direction(face, a, b);
                const Rgb c = blurred ? env_blurred(env, d) : env(d);
                uint8_t* p = img.at(j, row);
                p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b);
            }
        }
        if (!write_image(dir + "/" + name + "_" + std::to_string(face) + ext, img))
            return false;
    }
    return true;
}

} // namespace

bool make_cubemaps(const std::string& dir)
{
    const struct {
        const char* name;
        Env env;
    } sets[] = {{"Forest", env_forest},
                {"St. Peter's Basilica", env_basilica},
                {"Uffizi Gallery", env_gallery}};
    for (const auto& s : sets)
        if (!write_face_set(dir, s.name, ".jpg", 256, s.env, false) ||
            !write_face_set(dir, std::string(s.name) + " Blurred", ".png", 64, s.env, true))
            return false;
    return true;
}

} // namespace mediagen
