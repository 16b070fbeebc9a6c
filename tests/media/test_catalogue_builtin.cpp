/* The built-in catalogue as start-up fills it from the media/ folder the build
 * generates: the six group loaders run in start-up order from the build folder,
 * and every channel type code holds what its generated file makes of it (the
 * sizes come from tools/mediagen and scripts/make_media.sh), the user entries
 * staying empty. Everything is released again at the end. */
#include <SDL2/SDL.h>

#include <filesystem>
#include <string>

#include "media/media.h"
#include "shaders/channel_env.h"
#include "shaders/runtime.h"

namespace {

namespace fs = std::filesystem;

/* What one code holds after start-up; fps and duration 0 where the kind has none. */
struct Want {
    int code;
    int w, h, d, comps;
    const char* title;
    int fps, duration;
    int preview_w, preview_h; /* 0 x 0: no preview */
};

/* Built-ins only; every code not listed is a user entry and stays empty. A size of
 * -1 is not the catalogue's to set, -2 is Cube A's size. */
const Want kWant[] = {
    {CH_NONE, 1, 1, 1, 4, "None", 0, 0, 1, 1},
    {1, 512, 512, 1, 3, "Abstract 1", 0, 0, 512, 512},
    {2, 512, 512, 1, 3, "Abstract 2", 0, 0, 512, 512},
    {3, 256, 256, 1, 3, "Abstract 3", 0, 0, 256, 256},
    {4, 8, 8, 1, 1, "Bayer", 0, 0, 8, 8},
    {5, 128, 128, 1, 1, "Blue Noise", 0, 0, 128, 128},
    {6, 512, 512, 1, 4, "Font 1", 0, 0, 512, 512},
    {7, 256, 256, 1, 1, "Gray Noise Medium", 0, 0, 256, 256},
    {8, 64, 64, 1, 1, "Gray Noise Small", 0, 0, 64, 64},
    {9, 512, 512, 1, 3, "Lichen", 0, 0, 512, 512},
    {10, 512, 512, 1, 3, "London", 0, 0, 512, 512},
    {11, 256, 32, 1, 4, "Nyancat", 0, 0, 256, 32},
    {12, 512, 512, 1, 3, "Organic 1", 0, 0, 512, 512},
    {13, 512, 512, 1, 3, "Organic 2", 0, 0, 512, 512},
    {14, 256, 256, 1, 3, "Organic 3", 0, 0, 256, 256},
    {15, 256, 256, 1, 3, "Organic 4", 0, 0, 256, 256},
    {16, 512, 512, 1, 3, "Pebbles", 0, 0, 512, 512},
    {17, 256, 256, 1, 4, "RGBA Noise Medium", 0, 0, 256, 256},
    {18, 64, 64, 1, 4, "RGBA Noise Small", 0, 0, 64, 64},
    {19, 512, 512, 1, 3, "Rock Tiles", 0, 0, 512, 512},
    {20, 512, 512, 1, 3, "Rusty Metal", 0, 0, 512, 512},
    /* Previews are at most 512 on a side. */
    {21, 1024, 1024, 1, 3, "Stars", 0, 0, 512, 512},
    {22, 512, 512, 1, 3, "Wood", 0, 0, 512, 512},
    {27, 256, 256, 1, 4, "Forest", 0, 0, 256, 256},
    {28, 64, 64, 1, 4, "Forest Blurred", 0, 0, 64, 64},
    {29, 256, 256, 1, 4, "St. Peter's Basilica", 0, 0, 256, 256},
    {30, 64, 64, 1, 4, "St. Peter's Basilica Blurred", 0, 0, 64, 64},
    {31, 256, 256, 1, 4, "Uffizi Gallery", 0, 0, 256, 256},
    {32, 64, 64, 1, 4, "Uffizi Gallery Blurred", 0, 0, 64, 64},
    /* A volume's preview is its first slice. */
    {37, 32, 32, 32, 1, "Grey Noise3D", 0, 0, 32, 32},
    {38, 32, 32, 32, 4, "RGBA Noise3D", 0, 0, 32, 32},
    {43, 640, 480, 1, 4, "1961 Commercial", 24, 20, 640, 480},
    {44, 320, 240, 1, 4, "Test Pattern", 24, 12, 320, 240},
    {45, 320, 240, 1, 4, "Mandelbrot Zoom", 24, 6, 320, 240},
    {46, 320, 240, 1, 4, "Google Logo", 24, 5, 320, 240},
    /* Music shows the shared 64 x 64 music icon. */
    {51, 64, 64, 1, 4, "8 bit mentality", 0, 16, 64, 64},
    {52, 64, 64, 1, 4, "Electronebulae", 0, 18, 64, 64},
    {53, 64, 64, 1, 4, "Experiment", 0, 15, 64, 64},
    {54, 64, 64, 1, 4, "Most Geometric Person", 0, 17, 64, 64},
    {55, 64, 64, 1, 4, "Tropical Beeper", 0, 15, 64, 64},
    {56, 64, 64, 1, 4, "X'trackture", 0, 16, 64, 64},
    {57, 64, 64, 1, 4, "Ourpythyator", 0, 19, 64, 64},
    /* The buffers' records are the passes' own; only the icon and components are the
     * catalogue's. */
    {CH_BUFFER_A, -1, -1, -1, 4, nullptr, 0, 0, 64, 64},
    {CH_BUFFER_B, -1, -1, -1, 4, nullptr, 0, 0, 64, 64},
    {CH_BUFFER_C, -1, -1, -1, 4, nullptr, 0, 0, 64, 64},
    {CH_BUFFER_D, -1, -1, -1, 4, nullptr, 0, 0, 64, 64},
    /* Cube A: the face size its preference names (the test sets the default). */
    {CH_CUBE_A, -2, -2, 1, 4, "Cube A", 0, 0, 64, 64},
    {CH_MAINSOUND, 64, 64, 1, 4, "mainSound", 0, 0, 64, 64},
    {CH_AUDIO_MIX, 64, 64, 1, 4, "Audio mix", 0, 0, 64, 64},
    {CH_MICROPHONE, 64, 64, 1, 4, "Microphone", 0, 0, 64, 64},
    {CH_WEBCAM, 64, 64, 1, 4, "Webcam", 0, 0, 64, 64},
    {CH_SCREENCAP, 64, 64, 1, 4, "Screen Capture", 0, 0, 64, 64},
};

/* The test process works inside the folder while it lives. */
class ScopedCwd {
  public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    fs::path old_;
};

class BuiltinCatalogue : public ChannelEnv {
  protected:
    ScopedValue<int32_t> out_w{g->output_w, 32};
    ScopedValue<int32_t> out_h{g->output_h, 16};

    void TearDown() override
    {
        /* Entry 0 points at the catalogue's static texel, which is never freed. */
        channel_source& none = g->channel_sources[CH_NONE];
        if (!std::strcmp(none.title, "None")) {
            SDL_DestroyTexture(none.preview_tex);
            none = channel_source{};
        }
        /* The icons' previews above the file entries; SDL would also drop them
         * with the renderer. */
        for (int k = CH_BUFFER_FIRST; k < CHANNEL_SOURCE_COUNT; k++) {
            channel_source& s = g->channel_sources[k];
            if (s.preview_tex)
                SDL_DestroyTexture(s.preview_tex);
            s.preview_tex = nullptr;
        }
        ChannelEnv::TearDown();
    }
};

TEST_F(BuiltinCatalogue, StartUpFillsEveryCodeFromTheGeneratedMedia)
{
    ASSERT_TRUE(fs::is_directory(fs::path(LX_TEST_BUILD_DIR) / "media/textures"));
    g->prefs.cube_a_res = CUBE_A_SIZE_DEFAULT;
    {
        ScopedCwd cwd(LX_TEST_BUILD_DIR);
        struct Group {
            const char* name;
            int (*load)(void);
        } const groups[] = {
            {"images", load_2D_images}, {"cube maps", load_cubemaps},
            {"volumes", load_volumes},  {"videos", load_videos},
            {"music", load_music},      {"icons", load_misc_ui_and_buffer_textures},
        };
        for (const Group& grp : groups)
            ASSERT_EQ(grp.load(), 1) << grp.name;
    }

    bool listed[CHANNEL_SOURCE_COUNT] = {};
    for (const Want& w : kWant) {
        const channel_source& s = g->channel_sources[w.code];
        SCOPED_TRACE("code " + std::to_string(w.code));
        listed[w.code] = true;
        if (w.w == -2) {
            EXPECT_EQ(s.width, cube_a_sizes[CUBE_A_SIZE_DEFAULT]);
            EXPECT_EQ(s.height, cube_a_sizes[CUBE_A_SIZE_DEFAULT]);
            EXPECT_EQ(s.depth, w.d);
        } else if (w.w >= 0) {
            EXPECT_EQ(s.width, w.w);
            EXPECT_EQ(s.height, w.h);
            EXPECT_EQ(s.depth, w.d);
        }
        EXPECT_EQ(s.components, w.comps);
        if (w.title) {
            EXPECT_STREQ(s.title, w.title);
        }
        EXPECT_EQ(s.fps, w.fps);
        EXPECT_EQ(s.duration, w.duration);
        if (w.code < CH_BUFFER_FIRST) {
            EXPECT_NE(s.pixels, nullptr);
        }
        if (w.preview_w) {
            ASSERT_NE(s.preview_tex, nullptr);
            EXPECT_EQ(s.preview_img.handle.ptr, s.preview_tex);
            EXPECT_EQ(s.preview_img.w, w.preview_w);
            EXPECT_EQ(s.preview_img.h, w.preview_h);
            int tw = 0, th = 0;
            EXPECT_EQ(SDL_QueryTexture(s.preview_tex, nullptr, nullptr, &tw, &th), 0);
            EXPECT_EQ(tw, w.preview_w);
            EXPECT_EQ(th, w.preview_h);
        } else {
            EXPECT_EQ(s.preview_tex, nullptr);
        }
    }
    for (int k = 0; k < CHANNEL_SOURCE_COUNT; k++) {
        if (listed[k])
            continue;
        const channel_source& s = g->channel_sources[k];
        SCOPED_TRACE("user entry " + std::to_string(k));
        EXPECT_EQ(s.pixels, nullptr);
        EXPECT_EQ(s.preview_tex, nullptr);
        EXPECT_EQ(s.width, 0);
        EXPECT_STREQ(s.title, "");
    }
    /* The images make their upright copy when first asked, not at start-up: its
     * first row is the file's last. "None" is its own. */
    for (int n = 1; n <= BUILTIN_IMAGE_COUNT; n++) {
        channel_source& s = g->channel_sources[n];
        EXPECT_EQ(s.alt_pixels, nullptr) << n;
        const uint32_t* up = channel_source_flipped(&s);
        ASSERT_NE(up, nullptr) << n;
        EXPECT_EQ(std::memcmp(up, s.pixels + (size_t)(s.height - 1) * s.width, (size_t)s.width * 4),
                  0)
            << n;
    }
    channel_source& none = g->channel_sources[CH_NONE];
    EXPECT_EQ(channel_source_flipped(&none), none.pixels);
}

} // namespace
