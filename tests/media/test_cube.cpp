/* Cube maps: six faces and a panorama made from one environment by the face and
 * longitude mappings must show that environment through the GL's cube lookup;
 * face sets the GL cannot take are refused; face-set titles; and the decoder's
 * size cap shared by every image loader. */
#include <cmath>
#include <numbers>

#include "shaders/channel_env.h"
#include "support/png_dir.h"

namespace {

struct dir3 {
    float x, y, z;
};

dir3 normalised(dir3 d)
{
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / len, d.y / len, d.z / len};
}

/* A smooth environment whose colour says the direction. */
uint32_t env(dir3 d)
{
    d = normalised(d);
    const auto byte = [](float v) { return (uint32_t)std::lround((0.5f + 0.45f * v) * 255); };
    return byte(d.x) | byte(d.y) << 8 | byte(d.z) << 16 | 0xff000000u;
}

/* Through face coordinates a (left to right) and b (bottom to top), -1..1. */
dir3 face_dir(int face, float a, float b)
{
    switch (face) {
    case 0:
        return {1, b, -a};
    case 1:
        return {-1, b, a};
    case 2:
        return {a, 1, -b};
    case 3:
        return {a, -1, b};
    case 4:
        return {a, b, 1};
    default:
        return {-a, b, -1};
    }
}

class CubeMaps : public ChannelEnv {
  protected:
    PngDir dir;
    channel_source& dst = g->channel_sources[CH_USER_CUBE0];

    std::string solid(const std::string& name, int w, int h, uint32_t c)
    {
        return dir.write(name, w, h, std::vector<uint32_t>((size_t)w * h, c));
    }

    void face_paths(const std::string& stem, const std::string& face0,
                    char out[CUBE_FACE_COUNT][LX_PATH_SIZE], int size = 1)
    {
        for (int f = 0; f < 6; f++) {
            const std::string name = f ? stem + "_" + std::to_string(f) + ".png" : face0;
            std::snprintf(out[f], LX_PATH_SIZE, "%s", solid(name, size, size, kRed).c_str());
        }
    }

    /* The largest channel difference to env over ~200 directions spread over
     * the sphere, read through a linear cube texture of the record's faces. */
    int worst_against_env()
    {
        const GLuint name = name_of(create_new_gl_tex_cubemap(&dst, 1, 0, 0, 0));
        int worst = 0;
        const int count = 200;
        for (int k = 0; k < count; k++) {
            const float y = 1 - 2 * ((float)k + 0.5f) / (float)count;
            const float r = std::sqrt(1 - y * y);
            const float phi = (float)k * 2.39996323f;
            const dir3 d{r * std::cos(phi), y, r * std::sin(phi)};
            const vec4 c = texture_cubemap(name, d.x, d.y, d.z);
            const uint32_t want = env(d);
            const float got[3] = {c.x, c.y, c.z};
            for (int ch = 0; ch < 3; ch++)
                worst = std::max(worst, std::abs((int)std::lround(got[ch] * 255) -
                                                 (int)(want >> (8 * ch) & 0xff)));
        }
        return worst;
    }
};

TEST_F(CubeMaps, FacesAndPanoramaShowTheirEnvironmentThroughTheGlLookup)
{
    const int n = 32;
    char paths[CUBE_FACE_COUNT][LX_PATH_SIZE];
    for (int f = 0; f < 6; f++) {
        std::vector<uint32_t> px((size_t)n * n);
        for (int row = 0; row < n; row++) /* row 0 is the top of the file */
            for (int col = 0; col < n; col++)
                px[(size_t)row * n + col] = env(
                    face_dir(f, ((float)col + 0.5f) * 2 / n - 1, 1 - ((float)row + 0.5f) * 2 / n));
        std::snprintf(paths[f], LX_PATH_SIZE, "%s",
                      dir.write("face_" + std::to_string(f) + ".png", n, n, px).c_str());
    }
    ASSERT_EQ(load_cubemap(paths, &dst), 1);
    EXPECT_LE(worst_against_env(), 3);

    /* Longitude atan2(z, x): the middle column looks down +X, a quarter to its
     * right +Z; the top row is the north pole. */
    const int w = 256, h = 128;
    std::vector<uint32_t> pano((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float lon = (((float)x + 0.5f) / (float)w - 0.5f) * 2 * std::numbers::pi_v<float>;
            const float lat = (0.5f - ((float)y + 0.5f) / (float)h) * std::numbers::pi_v<float>;
            pano[(size_t)y * w + x] =
                env({std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)});
        }
    ASSERT_EQ(load_user_cubemap(dir.write("env.png", w, h, pano).c_str(), &dst), 1);
    EXPECT_EQ(dst.width, w / 4);
    EXPECT_LE(worst_against_env(), 4);
}

TEST_F(CubeMaps, FaceSetsTheGlCannotTakeAreRefused)
{
    char good[CUBE_FACE_COUNT][LX_PATH_SIZE];
    face_paths("good", "good_0.png", good, 2);
    ASSERT_EQ(load_cubemap(good, &dst), 1);
    const channel_source before = dst;

    struct Row {
        const char* what;
        int w0, h0, w3, h3; /* face 0 and face 3; the others are w0 x h0 */
    } const rows[] = {
        {"not square", 2, 3, 2, 3},
        {"unequal", 2, 2, 4, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        char paths[CUBE_FACE_COUNT][LX_PATH_SIZE];
        for (int f = 0; f < 6; f++) {
            const bool three = f == 3;
            std::snprintf(paths[f], LX_PATH_SIZE, "%s",
                          solid(std::string("bad_") + std::to_string(f) + ".png",
                                three ? r.w3 : r.w0, three ? r.h3 : r.h0, kBlue)
                              .c_str());
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_cubemap(paths, &dst), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("faces must be square and as large as face 0"), std::string::npos)
            << out;
        EXPECT_EQ(std::memcmp(&before, &dst, sizeof dst), 0);
    }

    std::snprintf(good[4], LX_PATH_SIZE, "%s", dir.path("missing_4.png").c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_cubemap(good, &dst), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error loading image " + dir.path("missing_4.png") + "\n\n");

    /* A face that cannot be decoded is told before one of the wrong size, and of
     * two wrong faces the first. */
    std::snprintf(good[1], LX_PATH_SIZE, "%s", solid("wide_1.png", 3, 2, kBlue).c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_cubemap(good, &dst), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error loading image " + dir.path("missing_4.png") + "\n\n");
    std::snprintf(good[4], LX_PATH_SIZE, "%s", solid("big_4.png", 4, 4, kBlue).c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_cubemap(good, &dst), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cubemap face " + dir.path("wide_1.png") +
                  " is 3 x 2; faces must be square and as large as face 0 (2 x 2)\n");
    EXPECT_EQ(std::memcmp(&before, &dst, sizeof dst), 0);
}

TEST_F(CubeMaps, FacesAreKeptAsTheFilesHaveThemAndUprightInTheOtherLayout)
{
    /* Odd faces, every texel its own value: face, row from the top, column. */
    const int n = 3;
    const auto texel = [](int f, int row, int col) {
        return 0xff000000u | (uint32_t)(f * 40 + row * 8 + col) | (uint32_t)row << 16;
    };
    char paths[CUBE_FACE_COUNT][LX_PATH_SIZE];
    for (int f = 0; f < 6; f++) {
        std::vector<uint32_t> px;
        for (int row = 0; row < n; row++)
            for (int col = 0; col < n; col++)
                px.push_back(texel(f, row, col));
        std::snprintf(paths[f], LX_PATH_SIZE, "%s",
                      dir.write("odd_" + std::to_string(f) + ".png", n, n, px).c_str());
    }
    ASSERT_EQ(load_cubemap(paths, &dst), 1);
    ASSERT_EQ(dst.width, n);
    /* Upright channels read +Y where -Y is and the other way round. */
    const int relaid[6] = {0, 1, 3, 2, 4, 5};
    int wrong = 0;
    for (int f = 0; f < 6; f++)
        for (int row = 0; row < n; row++)
            for (int col = 0; col < n; col++) {
                wrong += dst.pixels[(f * n + row) * n + col] != texel(f, row, col);
                wrong +=
                    dst.alt_pixels[(relaid[f] * n + (n - 1 - row)) * n + col] != texel(f, row, col);
            }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CubeMaps, FaceSetTitleDropsAOneCharacterSuffix)
{
    struct Row {
        const char* face0;
        const char* title;
    } const rows[] = {
        {"Forest_0.png", "Forest"},  {"Pano_12.png", "Pano_12"}, {"Sky_x.png", "Sky"},
        {"a_b_\xc3\xa9.png", "a_b"}, {"plain.png", "plain"},     {"end_.png", "end_"},
    };
    for (const Row& r : rows) {
        char paths[CUBE_FACE_COUNT][LX_PATH_SIZE];
        face_paths("t", r.face0, paths);
        ASSERT_EQ(load_cubemap(paths, &dst), 1);
        EXPECT_STREQ(dst.title, r.title) << r.face0;
        EXPECT_STREQ(dst.path, "");
    }
}

TEST_F(CubeMaps, ImagesOverTheLargestTextureAreRefusedBeforeDecoding)
{
    struct Row {
        int w, h, ok;
    } const rows[] = {{20000, 1, 0}, {1, 16385, 0}, {16384, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        const std::string path = solid("big.png", r.w, r.h, kGreen);
        channel_source img{};
        EXPECT_EQ(load_2D_image(path.c_str(), &img), r.ok);
        const std::vector<std::string> errors = take_errors();
        const std::vector<std::string> want = {"Failed loading image " + path +
                                               ": image larger than 16384 texels on a side"};
        EXPECT_EQ(errors, r.ok ? std::vector<std::string>{} : want);
        channel_source_clear(&img);
    }
}

} // namespace
