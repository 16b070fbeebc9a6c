/* test_mediagen.cpp - the media/ folder the build generates holds, under the
 * program's own name tables and extension lists, one decodable file of the
 * right kind for every built-in the catalogue loads at start-up, and nothing
 * that could shadow one. Cube-map faces meet without seams under the face
 * mapping of the program's panorama conversion.
 */
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "media/media.h"
#include "shaders/media_services.h"

namespace fs = std::filesystem;

namespace {

const fs::path kMedia = LX_TEST_MEDIA;

/* Every candidate "<folder>/<stem><ext>" that exists, in extension order. */
std::vector<fs::path> present(const char* folder, const std::string& stem,
                              std::span<const char* const> exts)
{
    std::vector<fs::path> out;
    for (const char* ext : exts) {
        const fs::path p = kMedia / folder / (stem + ext);
        if (fs::exists(p))
            out.push_back(p);
    }
    return out;
}

/* The one file for stem; a second one would be a stale file the loader might
 * pick first. */
fs::path the_file(const char* folder, const std::string& stem, std::span<const char* const> exts,
                  std::set<fs::path>& seen)
{
    const std::vector<fs::path> found = present(folder, stem, exts);
    EXPECT_EQ(found.size(), 1u) << folder << "/" << stem;
    if (found.empty())
        return {};
    seen.insert(found[0]);
    return found[0];
}

/* Files in folder that no table names. */
std::vector<std::string> strays(const char* folder, const std::set<fs::path>& named)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kMedia / folder))
        if (!named.contains(e.path()))
            out.push_back(e.path().filename().string());
    return out;
}

std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Probe {
    std::vector<std::map<std::string, std::string>> streams;
    double duration = 0;
    int count(const char* type) const
    {
        int n = 0;
        for (const auto& s : streams)
            n += s.count("codec_type") && s.at("codec_type") == type;
        return n;
    }
    const std::map<std::string, std::string>* first(const char* type) const
    {
        for (const auto& s : streams)
            if (s.count("codec_type") && s.at("codec_type") == type)
                return &s;
        return nullptr;
    }
};

Probe probe(const fs::path& path)
{
    const std::string cmd = "ffprobe -v error -show_entries "
                            "stream=codec_type,codec_name,width,height,sample_rate,channels:"
                            "format=duration -of compact " +
                            shell_quote(path.string());
    Probe out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        std::map<std::string, std::string> fields;
        size_t pos = s.find('|');
        const std::string section = s.substr(0, pos);
        while (pos != std::string::npos) {
            const size_t next = s.find('|', pos + 1);
            const std::string kv =
                s.substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
            const size_t eq = kv.find('=');
            if (eq != std::string::npos)
                fields[kv.substr(0, eq)] = kv.substr(eq + 1);
            pos = next;
        }
        if (section == "stream")
            out.streams.push_back(fields);
        else if (section == "format" && fields.count("duration"))
            out.duration = std::atof(fields["duration"].c_str());
    }
    pclose(f);
    return out;
}

/* The program's panorama conversion fills face f's texel (row, column) from
 * this direction; a (across) and b (up the face) are in -1..1. */
std::array<float, 3> face_dir(int f, float a, float b)
{
    const std::array<std::array<float, 3>, 6> d = {
        {{1, b, -a}, {-1, b, a}, {a, 1, -b}, {a, -1, b}, {a, b, 1}, {-a, b, -1}}};
    return d[(size_t)f];
}

/* The inverse: the face and (a, b) that a direction lands on. */
int face_of(std::array<float, 3> v, float& a, float& b)
{
    const float ax = std::abs(v[0]), ay = std::abs(v[1]), az = std::abs(v[2]);
    if (ax >= ay && ax >= az) {
        a = (v[0] > 0 ? -v[2] : v[2]) / ax, b = v[1] / ax;
        return v[0] > 0 ? 0 : 1;
    }
    if (ay >= az) {
        a = v[0] / ay, b = v[1] > 0 ? -v[2] / ay : v[2] / ay;
        return v[1] > 0 ? 2 : 3;
    }
    a = (v[2] > 0 ? v[0] : -v[0]) / az, b = v[1] / az;
    return v[2] > 0 ? 4 : 5;
}

/* Largest mean colour step across one of the cube's 24 face edges: each border
 * texel against the texel just past the edge, found through the directions. */
double worst_seam(const std::array<std::vector<unsigned char>, 6>& faces, int n)
{
    double worst = 0;
    for (int f = 0; f < 6; f++)
        for (int side = 0; side < 4; side++) {
            double sum = 0;
            for (int k = 0; k < n; k++) {
                const int col = side == 0 ? 0 : side == 1 ? n - 1 : k;
                const int row = side == 2 ? 0 : side == 3 ? n - 1 : k;
                const float a = (col + 0.5f) * 2 / n - 1, b = (n - 1 - row + 0.5f) * 2 / n - 1;
                const float step = 2.0f / n;
                const float a2 = side == 0 ? a - step : side == 1 ? a + step : a;
                const float b2 = side == 2 ? b + step : side == 3 ? b - step : b;
                float na, nb;
                const int g = face_of(face_dir(f, a2, b2), na, nb);
                const int ncol = std::min(n - 1, (int)((na + 1) * 0.5f * n));
                const int nrow = n - 1 - std::min(n - 1, (int)((nb + 1) * 0.5f * n));
                for (int c = 0; c < 3; c++)
                    sum += std::abs(faces[(size_t)f][((size_t)row * n + col) * 4 + c] -
                                    faces[(size_t)g][((size_t)nrow * n + ncol) * 4 + c]);
            }
            worst = std::max(worst, sum / (3.0 * n));
        }
    return worst;
}

} // namespace

TEST(Mediagen, TestsFolderSeesTheProgramsMedia)
{
    // In-process start-up tests run in tests/ and read media/ relative to it.
    EXPECT_TRUE(fs::equivalent(fs::path(LX_TEST_TESTS_DIR) / "media", kMedia));
}

TEST(Mediagen, EveryBuiltinImageDecodes)
{
    // The noise tables are data: their channel count is part of what shaders read.
    const std::map<std::string, int> channels = {{"Gray Noise Medium", 1},
                                                 {"Gray Noise Small", 1},
                                                 {"RGBA Noise Medium", 4},
                                                 {"RGBA Noise Small", 4}};
    std::set<fs::path> seen;
    for (const char* name : builtin_image_names) {
        const fs::path p = the_file("textures", name, image_exts, seen);
        int w = 0, h = 0, comp = 0;
        ASSERT_TRUE(stbi_info(p.c_str(), &w, &h, &comp)) << name << ": " << stbi_failure_reason();
        EXPECT_TRUE(w >= 8 && w <= 1024 && h >= 8 && h <= 1024) << name << " " << w << "x" << h;
        if (channels.count(name)) {
            EXPECT_EQ(comp, channels.at(name)) << name;
        }
    }
    EXPECT_EQ(strays("textures", seen), std::vector<std::string>{});
}

TEST(Mediagen, CubeMapSetsAreCompleteSquareAndSeamless)
{
    std::set<fs::path> seen;
    for (const char* name : builtin_cubemap_names) {
        SCOPED_TRACE(name);
        int sets = 0;
        for (const char* ext : image_exts) {
            std::array<std::vector<unsigned char>, 6> faces;
            int n = 0, missing = 0;
            for (int f = 0; f < 6; f++) {
                const fs::path p =
                    kMedia / "cubemaps" / (std::string(name) + "_" + std::to_string(f) + ext);
                if (!fs::exists(p)) {
                    missing++;
                    continue;
                }
                seen.insert(p);
                int w, h, comp;
                unsigned char* px = stbi_load(p.c_str(), &w, &h, &comp, 4);
                ASSERT_NE(px, nullptr) << p;
                EXPECT_EQ(w, h) << p;
                EXPECT_TRUE(n == 0 || n == w) << p << ": faces of one set differ in size";
                n = w;
                faces[(size_t)f].assign(px, px + (size_t)w * h * 4);
                stbi_image_free(px);
            }
            if (missing == 6)
                continue;
            sets++;
            ASSERT_EQ(missing, 0) << ext;
            // Lossy faces blur the edge a little; a face turned or swapped
            // shows a step of tens of levels.
            EXPECT_LT(worst_seam(faces, n), 12.0) << ext;
        }
        EXPECT_EQ(sets, 1);
    }
    EXPECT_EQ(strays("cubemaps", seen), std::vector<std::string>{});
}

TEST(Mediagen, VolumesAreBinFilesOfTheirChannelCount)
{
    const struct {
        const char* name;
        int channels;
    } volumes[] = {{"Grey Noise3D", 1}, {"RGBA Noise3D", 4}};
    std::set<fs::path> seen;
    for (const auto& v : volumes) {
        const fs::path p = the_file("volumes", v.name, volume_exts, seen);
        FILE* f = std::fopen(p.c_str(), "rb");
        ASSERT_NE(f, nullptr) << p;
        unsigned char head[20];
        ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
        std::fclose(f);
        auto le32 = [&](int at) {
            return (int32_t)((uint32_t)head[at] | (uint32_t)head[at + 1] << 8 |
                             (uint32_t)head[at + 2] << 16 | (uint32_t)head[at + 3] << 24);
        };
        EXPECT_EQ(le32(0), 0x004E4942) << v.name;
        const int w = le32(4), h = le32(8), d = le32(12), c = le32(16);
        EXPECT_TRUE(w > 0 && h > 0 && d > 0) << v.name;
        EXPECT_EQ(c, v.channels) << v.name;
        EXPECT_EQ(fs::file_size(p), 20u + (uintmax_t)w * h * d * c) << v.name;
    }
    EXPECT_EQ(strays("volumes", seen), std::vector<std::string>{});
}

TEST(Mediagen, VideosProbeAsVideo)
{
    std::set<fs::path> seen;
    fs::path first_video;
    for (const char* name : builtin_video_names) {
        const fs::path p = the_file("videos", name, video_exts, seen);
        if (first_video.empty())
            first_video = p;
        const Probe pr = probe(p);
        const auto* v = pr.first("video");
        ASSERT_NE(v, nullptr) << name;
        EXPECT_GT(std::atoi(v->at("width").c_str()), 0) << name;
        EXPECT_GT(pr.duration, 1.0) << name;
    }
    // The picker's thumbnail is taken 10 s in; the first video is long enough
    // to have one there, and carries sound.
    const Probe first = probe(first_video);
    EXPECT_GT(first.duration, 10.0);
    EXPECT_EQ(first.count("audio"), 1);
    EXPECT_EQ(strays("videos", seen), std::vector<std::string>{});
}

TEST(Mediagen, MusicProbesAsAudioOnly)
{
    std::set<fs::path> seen;
    for (const char* name : builtin_music_names) {
        const fs::path p = the_file("music", name, music_exts, seen);
        const Probe pr = probe(p);
        EXPECT_EQ(pr.count("audio"), 1) << name;
        EXPECT_EQ(pr.count("video"), 0) << name;
        EXPECT_TRUE(pr.duration >= 14.5 && pr.duration <= 20.5) << name << " " << pr.duration;
    }
    EXPECT_EQ(strays("music", seen), std::vector<std::string>{});
}

TEST(Mediagen, IconsDecode)
{
    const char* icons[] = {"buffer00",  "buffer01",     "buffer02",  "buffer03",
                           "cubemap00", "wave-square",  "volume-up", "mic",
                           "webcam",    "video-camera", "music"};
    std::set<fs::path> seen;
    const char* const png[] = {".png"};
    for (const char* icon : icons) {
        const fs::path p = the_file("misc", icon, png, seen);
        int w = 0, h = 0, comp = 0;
        EXPECT_TRUE(stbi_info(p.c_str(), &w, &h, &comp)) << icon;
        EXPECT_TRUE(w > 0 && h > 0) << icon;
    }
    EXPECT_EQ(strays("misc", seen), std::vector<std::string>{});
}
