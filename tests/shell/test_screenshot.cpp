/* Screenshots and Cube A faces as PNG files: pixels and row order as decoded back,
 * the alpha rule, file names, and failures (missing directory, a name too long,
 * a write cut short by the file-size limit). */
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "shaders/shader_api.h"
#include "shell_env.h"
#include "support/fail_alloc.h"
#include "support/scoped_restore.h"

using namespace shell_test;

namespace {

/* 3 x 2, top row first: alpha 0, 128 and 255 on each row; colours all differ. */
const std::vector<uint32_t> kPattern = {
    0x00302010u, 0x80605040u, 0xFF908070u, //
    0x00C0B0A0u, 0x80F0E0D0u, 0xFF0A0B0Cu,
};

uint32_t opaque(uint32_t p) { return p | 0xFF000000u; }

/* The PNG at path decoded to RGBA8 words; empty when it cannot be read. */
std::vector<uint32_t> decode(const std::string& path, int* w, int* h)
{
    int comp = 0;
    unsigned char* px = stbi_load(path.c_str(), w, h, &comp, 4);
    if (!px)
        return {};
    std::vector<uint32_t> out((size_t)*w * *h);
    std::memcpy(out.data(), px, out.size() * 4);
    stbi_image_free(px);
    return out;
}

class Screenshot : public ::testing::Test {
  protected:
    TempDir tmp;
    LogCapture log;
    ScopedValue<vec3> res{iResolution, vec3{3.0f, 2.0f, 1.5f}};
    ScopedValue<float> time{iTime, 12.3456f};
    ScopedValue<int> frame{iFrame, 740};
    ScopedValue<int32_t> force_opaque{g->prefs.screenshot_force_opaque, 1};
    ScopedValue<channel_source> cube{g->channel_sources[CH_CUBE_A]};
    std::vector<uint32_t> faces;

    void SetUp() override { reset_error_ring(); }
    void TearDown() override { reset_error_ring(); }

    /* Cube A with faces of n x n, every texel of face k holding k and its position. */
    void set_cube(int n)
    {
        faces.resize((size_t)6 * n * n);
        for (size_t i = 0; i < faces.size(); i++)
            faces[i] = (uint32_t)((i / ((size_t)n * n)) << 24 | (i % ((size_t)n * n)));
        channel_source& c = g->channel_sources[CH_CUBE_A];
        c.pixels = faces.data();
        c.width = c.height = n;
    }
    std::string shot_name() const { return "wave.c_Time_12.35s_Frame_740.png"; }
};

TEST_F(Screenshot, PixelsRowsAndAlpha)
{
    for (int force : {1, 0}) {
        SCOPED_TRACE(force);
        g->prefs.screenshot_force_opaque = force;
        fs::remove(tmp / shot_name());
        save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());

        int w = 0, h = 0;
        const std::vector<uint32_t> got = decode(tmp / shot_name(), &w, &h);
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        for (size_t i = 0; i < kPattern.size(); i++)
            EXPECT_EQ(got[i], force ? opaque(kPattern[i]) : kPattern[i]) << i;
    }
    EXPECT_EQ(log.count("Saved " + (tmp / shot_name())), 2u);
    EXPECT_EQ(g->error_count, 0);
}

TEST_F(Screenshot, FileNameFromSlotTimeAndFrame)
{
    save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());
    EXPECT_EQ(tmp.names(), std::vector<std::string>{shot_name()});

    /* The width and height are iResolution truncated. */
    ScopedValue<vec3> odd(iResolution, vec3{3.9f, 1.99f, 1.0f});
    fs::remove(tmp / shot_name());
    save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());
    int w = 0, h = 0;
    ASSERT_EQ(decode(tmp / shot_name(), &w, &h).size(), 3u);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
}

TEST_F(Screenshot, CubeFacesOneFilePerFace)
{
    constexpr int n = 4;
    set_cube(n);
    for (int force : {1, 0}) {
        SCOPED_TRACE(force);
        g->prefs.screenshot_force_opaque = force;
        save_cubemap_faces(tmp.path.c_str(), "cube.c");
        for (int k = 0; k < 6; k++) {
            const std::string name = "cube.c_Time_12.35s_Frame_740_" + std::to_string(k) + ".png";
            int w = 0, h = 0;
            const std::vector<uint32_t> got = decode(tmp / name, &w, &h);
            ASSERT_EQ(w, n) << name;
            ASSERT_EQ(h, n);
            for (int i = 0; i < n * n; i++) {
                const uint32_t want = faces[(size_t)k * n * n + i];
                ASSERT_EQ(got[i], force ? opaque(want) : want) << name << " texel " << i;
            }
        }
        EXPECT_EQ(tmp.names().size(), 6u);
    }
    EXPECT_EQ(log.count("Saved "), 12u);
}

TEST_F(Screenshot, CubeWithoutPixelsWritesNothing)
{
    channel_source& c = g->channel_sources[CH_CUBE_A];
    c.pixels = nullptr;
    c.width = c.height = 8;
    save_cubemap_faces(tmp.path.c_str(), "cube.c");
    EXPECT_TRUE(tmp.names().empty());
    EXPECT_EQ(log.count("Saved "), 0u);
}

TEST_F(Screenshot, MissingDirectoryIsReported)
{
    set_cube(2);
    const std::string dir = tmp / "missing";
    save_screenshot(dir.c_str(), "wave.c", kPattern.data());
    EXPECT_EQ(g->error_count, 1);
    EXPECT_EQ(std::string(gui_error_last()).rfind("Failed to save " + dir + "/", 0), 0u)
        << gui_error_last();

    /* The faces stop at the first file that cannot be created. */
    save_cubemap_faces(dir.c_str(), "cube.c");
    EXPECT_EQ(g->error_count, 2);
    EXPECT_EQ(log.count("Saved "), 0u);
    EXPECT_TRUE(tmp.names().empty());
}

TEST_F(Screenshot, NameCutShortIsRefused)
{
    /* An existing directory so long that the name would be cut inside it. */
    const std::string dir = tmp.path + "/" + std::string(200, 'a') + "/" + std::string(250, 'b');
    ASSERT_EQ(mkdir_p(dir.c_str()), 0);
    set_cube(2);
    const std::string name(40, 's');
    save_screenshot(dir.c_str(), name.c_str(), kPattern.data());
    save_cubemap_faces(dir.c_str(), name.c_str());
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(g->error_count, 2);
    EXPECT_EQ(log.count("Saved "), 0u);
}

TEST_F(Screenshot, RefusedBeforeWriting)
{
    set_cube(2);
    {
        /* The opaque copy cannot be allocated. */
        FailAllocScope fail(0);
        save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());
        save_cubemap_faces(tmp.path.c_str(), "cube.c");
    }
    EXPECT_EQ(g->error_count, 2);
    EXPECT_EQ(error_by_age(0), "Failed to allocate screenshot buffer");
    EXPECT_EQ(error_by_age(1), "Failed to allocate screenshot buffer");

    /* The encoder counts (width * 4 + 1) * height bytes in an int. */
    iResolution = vec3{40000.0f, 20000.0f, 2.0f};
    save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());
    EXPECT_STREQ(gui_error_last(), "Screenshot of 40000x20000 pixels is too large to encode");

    /* No size at all, or one no int holds: nothing to save, nothing to report. */
    for (vec3 r : {vec3{0, 2, 0}, vec3{3, NAN, 0}, vec3{3e10f, 2, 0}, vec3{-5, 2, 0}}) {
        iResolution = r;
        save_screenshot(tmp.path.c_str(), "wave.c", kPattern.data());
    }
    EXPECT_EQ(g->error_count, 3);
    EXPECT_TRUE(tmp.names().empty());
    EXPECT_EQ(log.count("Saved "), 0u);
}

/* In a child process whose file-size limit is a few bytes (root ignores
 * permissions, not this), the write fails part way: it is reported, nothing is
 * announced and no truncated file is left. Exit code 0 when all of that holds. */
int save_under_size_limit(const std::string& dir, const std::vector<uint32_t>& pixels)
{
    signal(SIGXFSZ, SIG_IGN); /* the write then fails with EFBIG */
    const rlimit lim{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return 10;
    reset_error_ring();
    LogCapture log;
    save_screenshot(dir.c_str(), "wave.c", pixels.data());
    if (g->error_count != 1)
        return 11;
    if (std::string(gui_error_last()).rfind("Failed to save ", 0) != 0)
        return 12;
    if (log.count("Saved ") != 0)
        return 13;
    if (!fs::is_empty(dir))
        return 14;
    return 0;
}

TEST_F(Screenshot, WriteCutShortByFileSizeLimit)
{
    /* A small PNG stays in the stream's buffer until the close fails; a large one of
     * noise fails in the write itself. */
    std::vector<uint32_t> noise(128 * 128);
    uint32_t x = 12345;
    for (uint32_t& p : noise)
        p = x = x * 1664525u + 1013904223u;
    const struct {
        vec3 res;
        const std::vector<uint32_t>* pixels;
    } cases[] = {{{3, 2, 1.5f}, &kPattern}, {{128, 128, 1}, &noise}};
    for (const auto& c : cases) {
        iResolution = c.res;
        EXPECT_EXIT(std::exit(save_under_size_limit(tmp.path, *c.pixels)),
                    ::testing::ExitedWithCode(0), "")
            << c.res.x;
    }
}

} // namespace
