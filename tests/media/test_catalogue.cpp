/* The built-in catalogue read from a media folder the test writes (tiny PNG and JPG
 * files; built-ins are found by relative "media/..." paths, so the test works from
 * inside that folder), the title rule, and releasing a record. */
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/media.h"
#include "shaders/channel_env.h"
#include "support/log_capture.h"
#include "support/png_dir.h"

namespace {

namespace fs = std::filesystem;

/* The test process works inside the folder while it lives. */
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    fs::path old_;
};

std::string title_of(const char* path)
{
    char title[64] = "unchanged";
    media_title_from_path(path, title);
    return title;
}

TEST(MediaTitles, StemOfTheLastPathPartCutTo63BytesOnACharacter)
{
    const std::string a100(100, 'a');
    std::string e40;
    for (int i = 0; i < 40; i++)
        e40 += "\xc3\xa9"; /* 80 bytes: the 63rd is the first half of a character */
    struct Row {
        std::string path, title;
    } const rows[] = {
        {"C:\\media\\clips\\clip.final.mp4", "clip.final"},
        {"media/a\\b/noext", "noext"},
        {"dir.v2/file", "file"},
        {"/x/" + a100 + ".png", std::string(63, 'a')},
        {"/x/" + e40 + ".png", e40.substr(0, 62)},
        {"", "unchanged"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(title_of(r.path.c_str()), r.title) << r.path;

    channel_source src{};
    set_image_title_from_path(&src, "a/b/clip.mp4");
    EXPECT_STREQ(src.title, "clip");
    set_image_title_from_path(&src, nullptr);
    set_image_title_from_path(nullptr, "a/b/c.png");
    EXPECT_STREQ(src.title, "clip");
}

class Catalogue : public ChannelEnv {
  protected:
    PngDir dir;

    void TearDown() override
    {
        /* The catalogue's entry 0 points at a static texel, which is never freed. */
        channel_source& none = g->channel_sources[CH_NONE];
        if (!std::strcmp(none.title, "None")) {
            SDL_DestroyTexture(none.preview_tex);
            none = channel_source{};
        }
        ChannelEnv::TearDown();
    }

    void png(const std::string& rel, uint32_t colour, int w = 2, int h = 2)
    {
        fs::create_directories(fs::path(dir.path(rel)).parent_path());
        dir.write(rel, w, h, std::vector<uint32_t>((size_t)w * h, colour));
    }

    void jpg(const std::string& rel, uint32_t colour)
    {
        fs::create_directories(fs::path(dir.path(rel)).parent_path());
        const std::vector<uint32_t> px(4, colour);
        ASSERT_TRUE(stbi_write_jpg(dir.path(rel).c_str(), 2, 2, 4, px.data(), 90));
    }

    void bin(const std::string& rel, int w, int h, int d, int comps)
    {
        fs::create_directories(fs::path(dir.path(rel)).parent_path());
        FILE* f = std::fopen(dir.path(rel).c_str(), "wb");
        const int32_t head[5] = {0x004E4942, w, h, d, comps};
        std::fwrite(head, 4, 5, f);
        const std::vector<uint8_t> vox((size_t)w * h * d * comps, 7);
        std::fwrite(vox.data(), 1, vox.size(), f);
        std::fclose(f);
    }

    /* Every image by name but "Abstract 1" (only tex01.jpg) and "Wood" (tex22.png). */
    void write_images()
    {
        jpg("media/textures/tex01.jpg", kRed);
        for (int n = 2; n <= 21; n++)
            png(std::string("media/textures/") + builtin_image_names[n - 1] + ".png", kBlue);
        png("media/textures/tex22.png", kGreen);
    }

    /* "Forest": a .jpg set without face 4 and a whole .png set; the other five by
     * number. Face f of the PNG sets has red f * 40. */
    void write_cubemaps()
    {
        for (int f = 0; f < 6; f++) {
            const uint32_t c = 0xff000000u | (uint32_t)(f * 40);
            if (f != 4)
                jpg("media/cubemaps/Forest_" + std::to_string(f) + ".jpg", kGreen);
            png("media/cubemaps/Forest_" + std::to_string(f) + ".png", c);
            for (int i = 1; i < 6; i++)
                png("media/cubemaps/" + std::to_string(i) + "_" + std::to_string(f) + ".png", c);
        }
    }
};

TEST_F(Catalogue, GroupsFillTheirEntriesWithNumberedFallbacks)
{
    write_images();
    write_cubemaps();
    bin("media/volumes/Grey Noise3D.bin", 2, 2, 2, 1);
    bin("media/volumes/vol01.bin", 2, 2, 3, 4);
    ScopedCwd cwd(dir.path(""));

    ASSERT_EQ(load_2D_images(), 1);
    const channel_source* e = g->channel_sources;
    EXPECT_STREQ(e[CH_NONE].title, "None");
    EXPECT_EQ(e[CH_NONE].pixels[0], 0xffffffffu);
    EXPECT_EQ(e[CH_NONE].preview_img.handle.ptr, e[CH_NONE].preview_tex);
    EXPECT_STREQ(e[1].title, "tex01");
    EXPECT_GT(e[1].pixels[0] & 0xff, 200u); /* the red JPG */
    EXPECT_STREQ(e[2].title, "Abstract 2");
    EXPECT_STREQ(e[22].title, "tex22");
    EXPECT_EQ(e[22].pixels[0], kGreen);
    EXPECT_EQ(e[22].preview_img.handle.ptr, e[22].preview_tex);
    EXPECT_EQ(e[22].preview_img.w, 2);
    EXPECT_EQ(e[22].preview_img.region[3], 2);

    ASSERT_EQ(load_cubemaps(), 1);
    for (int i = 0; i < 6; i++) {
        const channel_source& c = e[CH_CUBE_FIRST + i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(c.title, i ? std::to_string(i).c_str() : "Forest");
        for (int f = 0; f < 6; f++)
            EXPECT_EQ(c.pixels[f * 4], 0xff000000u | (uint32_t)(f * 40));
    }

    ASSERT_EQ(load_volumes(), 1);
    EXPECT_STREQ(e[CH_VOLUME_FIRST].title, "Grey Noise3D");
    EXPECT_EQ(e[CH_VOLUME_FIRST].components, 1);
    EXPECT_STREQ(e[CH_VOLUME_FIRST + 1].title, "vol01");
    EXPECT_EQ(e[CH_VOLUME_FIRST + 1].depth, 3);
}

TEST_F(Catalogue, AMissingBuiltInFailsItsGroupWithItsLogLine)
{
    write_images();
    write_cubemaps();
    bin("media/volumes/Grey Noise3D.bin", 1, 1, 1, 1);
    fs::remove(dir.path("media/textures/Bayer.png"));
    fs::remove(dir.path("media/cubemaps/3_5.png"));
    ScopedCwd cwd(dir.path(""));
    struct Row {
        int (*load)(void);
        const char* line;
    } const rows[] = {
        {load_2D_images, "Failed to find texture 4 (tried 'Bayer' and tex04.*)"},
        {load_cubemaps, "Failed to find cubemap 3 (tried 'St. Peter's Basilica Blurred_0..5.*' "
                        "and 3_0..5.*)"},
        {load_volumes, "Failed to find volume 1 (tried 'RGBA Noise3D' and vol01.bin)"},
    };
    for (const Row& r : rows) {
        LogCapture log;
        EXPECT_EQ(r.load(), 0);
        EXPECT_EQ(log.count(r.line), 1u) << r.line;
    }
}

TEST_F(Catalogue, PreviewsShrinkLargePicturesByAWholeFactorToBlockMeans)
{
    struct Row {
        int w, h, k, pw, ph; /* k x k blocks */
    } const rows[] = {
        {512, 300, 1, 512, 300}, /* small enough: as it is */
        {513, 9, 2, 257, 5},     /* halved, the last column and row blocks one texel */
        {1024, 1024, 2, 512, 512},
        {1030, 515, 3, 344, 172}, /* a third: the last blocks one and two texels */
        {3, 1537, 4, 1, 385},     /* a quarter, on the long side */
        {16384, 1, 32, 512, 1},   /* the widest picture */
    };
    uint32_t seed = 99;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        /* Random texels, the top-left 40 x 40 all 255 for the largest sums. */
        std::vector<uint32_t> px((size_t)r.w * r.h);
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++)
                px[(size_t)y * r.w + x] =
                    x < 40 && y < 40 ? 0xffffffffu : (seed = seed * 1664525u + 1013904223u);
        /* The preview is drawn on a surface of its own size, 1:1. */
        SDL_Surface* target =
            SDL_CreateRGBSurfaceWithFormat(0, r.pw, r.ph, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(target, nullptr);
        SDL_Renderer* const drawer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(drawer, nullptr);
        {
            ScopedValue<SDL_Renderer*> use{g->renderer, drawer};
            channel_source src{};
            ASSERT_EQ(media_create_preview(&src, px.data(), r.w, r.h), 1);
            int tw = 0, th = 0;
            EXPECT_EQ(SDL_QueryTexture(src.preview_tex, nullptr, nullptr, &tw, &th), 0);
            EXPECT_EQ(tw, r.pw);
            EXPECT_EQ(th, r.ph);
            EXPECT_EQ(src.preview_img.handle.ptr, src.preview_tex);
            EXPECT_EQ(src.preview_img.w, r.pw);
            EXPECT_EQ(src.preview_img.region[3], r.ph);
            EXPECT_EQ(SDL_RenderCopy(drawer, src.preview_tex, nullptr, nullptr), 0);
            SDL_DestroyTexture(src.preview_tex);
        }
        SDL_DestroyRenderer(drawer);

        /* Each texel the rounded mean of its block, channel by channel. */
        const int k = r.k;
        int wrong = 0;
        for (int oy = 0; oy < r.ph; oy++)
            for (int ox = 0; ox < r.pw; ox++) {
                const uint32_t got = static_cast<const uint32_t*>(
                    target->pixels)[(size_t)oy * (target->pitch / 4) + ox];
                for (int c = 0; c < 4; c++) {
                    uint64_t sum = 0, n = 0;
                    for (int y = oy * k; y < std::min(r.h, oy * k + k); y++)
                        for (int x = ox * k; x < std::min(r.w, ox * k + k); x++, n++)
                            sum += px[(size_t)y * r.w + x] >> (8 * c) & 0xff;
                    const int want = (int)((sum + n / 2) / n);
                    wrong += std::abs((int)(got >> (8 * c) & 0xff) - want) > 1;
                }
            }
        EXPECT_EQ(wrong, 0);
        SDL_FreeSurface(target);
    }
}

TEST_F(Catalogue, FreeReleasesAFilledRecordOnly)
{
    png("a.png", kRed);
    channel_source& src = g->channel_sources[CH_USER_TEX0];
    ASSERT_EQ(load_2D_image(dir.path("a.png").c_str(), &src), 1);
    const struct nk_image img = src.preview_img;
    channel_source_free(&src);
    EXPECT_EQ(src.pixels, nullptr);
    EXPECT_EQ(src.preview_tex, nullptr);
    EXPECT_EQ(src.width, 0);
    EXPECT_STREQ(src.title, "");
    EXPECT_EQ(std::memcmp(&src.preview_img, &img, sizeof img), 0);

    /* No pixels: even a preview stays where it is. */
    src.preview_tex =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    src.width = 5;
    const channel_source before = src;
    channel_source_free(&src);
    EXPECT_EQ(std::memcmp(&src, &before, sizeof src), 0);
    channel_source_clear(&src);
}

} // namespace
