/* Loading the files a library names: 2D images and their upright copies made on first
 * use, cube-map face discovery, the panorama shape and size rules and its conversion,
 * failure handling, and re-initialising a slot (other slots reading the entries it
 * reloads too). PNG files are written into a temporary folder. */
#include <stb/stb_image.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "media/media.h"
#include "shaders/channel_env.h"
#include "support/fail_alloc.h"
#include "support/http_server.h"
#include "support/png_dir.h"
#include "support/test_time.h"

namespace {

/* A sampled colour as an opaque RGBA8 word. */
uint32_t rgba8(const vec4& c)
{
    return (uint32_t)std::lround(c.x * 255) | (uint32_t)std::lround(c.y * 255) << 8 |
           (uint32_t)std::lround(c.z * 255) << 16 | 0xff000000u;
}

class UserTextures : public ChannelEnv {
  protected:
    PngDir dir;
    ScopedValue<int> equirect{g->prefs.equirect_max_dim, 3};
    channel_source dst{};

    void TearDown() override
    {
        channel_source_clear(&dst);
        ChannelEnv::TearDown();
    }

    /* A w x h picture whose every pixel is one colour. */
    std::string solid(const std::string& name, int w, int h, uint32_t c)
    {
        return dir.write(name, w, h, std::vector<uint32_t>((size_t)w * h, c));
    }
};

TEST_F(UserTextures, ImageKeepsFileRows)
{
    const std::vector<uint32_t> px = {kRed, kGreen, kBlue, kGreen, kBlue, kRed};
    const std::string path = dir.write("photo.v2.png", 2, 3, px);
    ASSERT_EQ(load_2D_image(path.c_str(), &dst), 1);
    EXPECT_EQ(dst.width, 2);
    EXPECT_EQ(dst.height, 3);
    EXPECT_EQ(dst.depth, 1);
    EXPECT_EQ(dst.components, 4);
    EXPECT_TRUE(std::equal(px.begin(), px.end(), dst.pixels));
    EXPECT_STREQ(dst.title, "photo.v2");
    EXPECT_NE(dst.preview_tex, nullptr);

    /* Loading again replaces the entry; a grey file keeps its own component count. */
    const std::string grey = dir.write_grey("grey.png", 1, 1, {200});
    ASSERT_EQ(load_2D_image(grey.c_str(), &dst), 1);
    EXPECT_EQ(dst.components, 1);
    EXPECT_EQ(dst.pixels[0], 0xffc8c8c8u);
}

TEST_F(UserTextures, ImageFailuresLeaveTheEntryAsItWas)
{
    const std::string path = solid("keep.png", 1, 1, kRed);
    ASSERT_EQ(load_2D_image(path.c_str(), &dst), 1);
    const channel_source before = dst;
    take_errors();

    const std::string missing = dir.path("missing.png");
    EXPECT_EQ(load_2D_image(missing.c_str(), &dst), 0);
    std::vector<std::string> errors = take_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed loading image " + missing + ": ", 0), 0u) << errors[0];

    EXPECT_EQ(load_2D_image("", &dst), 0);
    EXPECT_EQ(take_errors(), std::vector<std::string>{"Failed to resolve image path: "});
    EXPECT_EQ(std::memcmp(&before, &dst, sizeof dst), 0);
}

/* A load makes no upright copy. The first channel with vflip on makes it, rows
 * reversed, and later ones adopt the same block; vflip off reads the file's rows.
 * A single row is its own flip and gets no copy. */
TEST_F(UserTextures, UprightCopyIsMadeOnFirstUse)
{
    struct Row {
        int w, h;
    } const rows[] = {{3, 4}, {2, 3}, {4, 1}};
    channel_source& src = g->channel_sources[CH_USER_TEX0];
    const auto channel_data = [] {
        return static_cast<const uint32_t*>(
            uglGetTexture(channel_gl_texture(&shader_slots[PASS_MAIN], 0))->data);
    };
    others_read_buffers();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        std::vector<uint32_t> px((size_t)r.w * r.h);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = 0xff000000u | (uint32_t)(i + 1) * 0x00030507u;
        const std::string path = dir.write("rows.png", r.w, r.h, px);
        bind0(ch(CH_NONE, 0, 0, 1, 0, 0)); /* nothing adopts the entry while it is replaced */
        ASSERT_EQ(load_2D_image(path.c_str(), &src), 1);
        EXPECT_EQ(src.alt_pixels, nullptr);

        bind0(ch(CH_USER_TEX0, 0, TS_CLAMP, 0, 0, 0));
        EXPECT_EQ(channel_data(), src.pixels);
        EXPECT_EQ(src.alt_pixels, nullptr);

        bind0(ch(CH_USER_TEX0, 0, TS_CLAMP, 1, 0, 0));
        const uint32_t* up = channel_data();
        const std::vector<uint32_t> want = rows_reversed(px, r.w, r.h);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), up));
        EXPECT_TRUE(std::equal(px.begin(), px.end(), src.pixels));
        EXPECT_EQ(src.alt_pixels, r.h > 1 ? up : nullptr);

        EXPECT_EQ(channel_source_flipped(&src), up);
        bind0(ch(CH_USER_TEX0, 1, TS_REPEAT, 1, 0, 0));
        EXPECT_EQ(channel_data(), up);
    }
    EXPECT_TRUE(take_errors().empty());
}

/* Records whose pixels are no picture of their own rows get no copy: a buffer's (the
 * pass's memory, rewritten every frame) and a volume. */
TEST_F(UserTextures, BufferAndVolumeRecordsGetNoCopy)
{
    make_pass(PASS_A, 4, 2, 0, true);
    for (const int code : {(int)CH_BUFFER_FIRST, (int)CH_VOLUME_FIRST}) {
        SCOPED_TRACE(code);
        channel_source& src = g->channel_sources[code];
        ASSERT_NE(src.pixels, nullptr);
        ASSERT_EQ(src.alt_pixels, nullptr);
        EXPECT_EQ(channel_source_flipped(&src), src.pixels);
        EXPECT_EQ(src.alt_pixels, nullptr);
    }
}

/* Without memory for the copy the channel shows the file's rows and says so; the next
 * ask makes it. */
TEST_F(UserTextures, UprightCopyOutOfMemoryFallsBackToTheFileRows)
{
    constexpr int kSide = 64; /* a 16 KB copy, far above anything else a binding allocates */
    channel_source& src = g->channel_sources[CH_USER_TEX0];
    const std::string path = solid("other.png", kSide, kSide, kBlue);
    ASSERT_EQ(load_2D_image(path.c_str(), &src), 1);
    others_read_buffers();
    fail_alloc_cap_bytes(kSide * kSide * 4 - 1);
    bind0(ch(CH_USER_TEX0, 0, TS_CLAMP, 1, 0, 0));
    fail_alloc_cap_bytes(0);
    EXPECT_EQ(uglGetTexture(channel_gl_texture(&shader_slots[PASS_MAIN], 0))->data, src.pixels);
    EXPECT_EQ(src.alt_pixels, nullptr);
    EXPECT_EQ(take_errors(),
              std::vector<std::string>{"Out of memory for the flipped copy of image other"});
    ASSERT_NE(channel_source_flipped(&src), nullptr);
    EXPECT_EQ(src.alt_pixels[kSide * kSide - 1], kBlue);
}

TEST_F(UserTextures, CubeFacesAreFoundFromAnyNameOfTheSet)
{
    for (int f = 0; f < 6; f++)
        solid("sky_" + std::to_string(f) + ".png", 2, 2, 0xff000000u | (uint32_t)(f * 40));
    solid("half_0.png", 2, 2, kRed);
    struct Row {
        const char* name;
        int ok;
        const char* message; /* prefix of the one message, or "" for none */
    } const rows[] = {
        {"sky.png", 1, ""},
        {"sky_3.png", 1, ""},
        {"sky.jpg", 1, ""}, /* the extension list finds the PNG faces */
        {"half_0.png", 0, "Incomplete cubemap faces (need name_0 .. name_5): "},
        {"sky_6.png", 0, "Failed loading equirect cubemap "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.path(r.name);
        ASSERT_EQ(load_user_cubemap(path.c_str(), &dst), r.ok);
        const std::vector<std::string> errors = take_errors();
        if (!r.message[0]) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(dst.width, 2);
            EXPECT_STREQ(dst.title, "sky");
            for (int f = 0; f < 6; f++)
                EXPECT_EQ(dst.pixels[f * 4] & 0xff, (uint32_t)(f * 40));
            EXPECT_EQ(dst.alt_pixels[2 * 4] & 0xff, 120u); /* faces 2 and 3 exchanged */
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(r.message, 0), 0u) << errors[0];
        }
        channel_source_clear(&dst);
    }
}

TEST_F(UserTextures, PanoramaShapeAndFaceSize)
{
    struct Row {
        int w, h, option, face; /* face 0: refused */
    } const rows[] = {
        {1000, 520, 3, 0},                         /* difference 40 over the tolerance of 20 */
        {1000, 510, 3, 250},                       /* difference 20: accepted, w / 4 */
        {100, 49, 3, 25},                          /* difference 2 within the least tolerance */
        {100, 47, 3, 0},                           /* difference 6 over a tolerance of 2 */
        {2000, 1000, 0, 128}, {1000, 500, 9, 250}, /* an unknown option limits to 1024 */
        {1, 1, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " option " << r.option);
        g->prefs.equirect_max_dim = r.option;
        const std::string path = solid("pano.png", r.w, r.h, kGreen);
        ASSERT_EQ(load_user_cubemap(path.c_str(), &dst), r.face ? 1 : 0);
        const std::vector<std::string> errors = take_errors();
        if (r.face) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(dst.width, r.face);
            EXPECT_EQ(dst.height, r.face);
            EXPECT_EQ(dst.pixels[6 * r.face * r.face - 1], kGreen);
            EXPECT_STREQ(dst.title, "pano");
        } else {
            EXPECT_EQ(errors,
                      std::vector<std::string>{"Equirect cubemap expected ~2:1 panorama (got " +
                                               std::to_string(r.w) + " x " + std::to_string(r.h) +
                                               "): " + path});
        }
        channel_source_clear(&dst);
    }
}

/* Longitude quarters coloured by the face looking at their middle (the panorama's
 * middle column looks down +X, a quarter to its right +Z), with caps above and below
 * 60 degrees of latitude. */
TEST_F(UserTextures, PanoramaQuartersLandOnTheirFaces)
{
    constexpr uint32_t kPosZ = 0xff0000ffu, kNegX = 0xff00ff00u, kNegZ = 0xffff0000u,
                       kPosX = 0xffffffffu, kNorth = 0xff00ffffu, kSouth = 0xffff00ffu;
    const int w = 64, h = 32;
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float lat = 90.0f - 180.0f * ((float)y + 0.5f) / (float)h;
            const int quarter = (int)std::floor(((float)x + 0.5f) / (float)w * 4.0f + 0.5f) % 4;
            const uint32_t side[4] = {kNegX, kNegZ, kPosX, kPosZ};
            px[(size_t)y * w + x] = lat > 60 ? kNorth : (lat < -60 ? kSouth : side[quarter]);
        }
    const std::string path = dir.write("quarters.png", w, h, px);
    ASSERT_EQ(load_user_cubemap(path.c_str(), &dst), 1);
    g->channel_sources[CH_USER_CUBE0] = dst;
    dst = channel_source{};

    const GLuint name =
        name_of(create_new_gl_tex_cubemap(&g->channel_sources[CH_USER_CUBE0], 0, 0, 0, 0));
    struct Row {
        float x, y, z;
        uint32_t colour;
    } const rows[] = {
        {1, 0, 0, kPosX},   {-1, 0, 0, kNegX}, {0, 1, 0, kNorth},
        {0, -1, 0, kSouth}, {0, 0, 1, kPosZ},  {0, 0, -1, kNegZ},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rgba8(texture_cubemap(name, r.x, r.y, r.z)), r.colour)
            << r.x << ' ' << r.y << ' ' << r.z;
    /* The upright copy turns the cube upside down: +Y reads the south cap. */
    const GLuint flipped =
        name_of(create_new_gl_tex_cubemap(&g->channel_sources[CH_USER_CUBE0], 0, 1, 0, 0));
    EXPECT_EQ(texture_cubemap(flipped, 0, 1, 0).x, 1.0f);
    EXPECT_EQ(texture_cubemap(flipped, 0, 1, 0).y, 0.0f);
}

TEST_F(UserTextures, PanoramaOutOfMemoryIsReported)
{
    const std::string path = solid("big.png", 40, 20, kGreen);
    fail_alloc_after(1 << 30);
    int w, h, comp;
    const char* why;
    stbi_image_free(media_decode_rgba8(path.c_str(), &w, &h, &comp, &why));
    const int decoder_allocs = fail_alloc_calls();
    {
        FailAllocScope fail(decoder_allocs + 1); /* the face buffer, not its copy */
        EXPECT_EQ(load_user_cubemap(path.c_str(), &dst), 0);
    }
    EXPECT_EQ(take_errors(), std::vector<std::string>{
                                 "Out of memory converting equirect cubemap (10\xc2\xb2 x 6)"});
    EXPECT_EQ(dst.pixels, nullptr);
    EXPECT_EQ(dst.alt_pixels, nullptr);
}

TEST_F(UserTextures, VolumeVideoAndMusicGoThroughTheMediaLoaders)
{
    EXPECT_EQ(load_user_volume("https://example.invalid/v.bin", &dst), 0);
    EXPECT_EQ(load_user_video("", &dst), 0);
    EXPECT_EQ(load_user_music("http://example.invalid/a.ogg", &dst), 0);
    EXPECT_EQ(take_errors(), (std::vector<std::string>{
                                 "Failed to resolve volume path: https://example.invalid/v.bin",
                                 "Failed to resolve video path: ",
                                 "Failed to resolve music path: http://example.invalid/a.ogg"}));
    /* A tenth of a second of 8-bit silence (the entry shows the built-in music icon). */
    const std::string wav = dir.path("quiet.wav");
    {
        const uint32_t rate = 8000, n = rate / 10;
        std::ofstream f(wav, std::ios::binary);
        auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f << "RIFF";
        u32(36 + n);
        f << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(rate), u32(rate), u16(1), u16(8);
        f << "data";
        u32(n);
        f << std::string(n, '\x80');
    }
    EXPECT_EQ(load_user_music(wav.c_str(), &dst), 1);
    EXPECT_GT(dst.width, 0);
}

/* ---- re-initialisation -------------------------------------------------------------- */

std::string g_user_image, g_user_cube;

void name_files(user_textures* t)
{
    t->tex[0] = g_user_image.c_str();
    t->tex[1] = "no/such/file.png";
    t->cube[2] = g_user_cube.c_str();
    t->music[3] = ""; /* empty: the entry stays */
}

void extreme_iterations(pass_config cfg[5])
{
    cfg[0].iterations = 100;
    cfg[2].iterations = 0;
}

TEST_F(UserTextures, ReinitLoadsNamedFilesBindsAndAppliesPassSettings)
{
    make_pass(PASS_MAIN, 4, 4, PASS_FORMAT_RGBA8, true);
    g_user_image = solid("mine.png", 2, 2, kBlue);
    for (int f = 0; f < 6; f++)
        solid("box_" + std::to_string(f) + ".png", 1, 1, kRed);
    g_user_cube = dir.path("box.png");
    g->channel_sources[CH_USER_MUSIC0 + 3].width = 7; /* left alone */

    int dummy_lib;
    ScopedValue<void*> lib0(g->lib_handles[PASS_MAIN], &dummy_lib);
    ScopedValue<void*> lib3(g->lib_handles[PASS_C], &dummy_lib);
    shader_slot& s = shader_slots[PASS_MAIN];
    s.load_user_textures = name_files;
    s.set_pass_config = extreme_iterations;
    shader_slots[PASS_C].set_channels = ask_setter;
    g_ask[0] = ch(CH_USER_TEX0, 0, 0, 1, 0, 0);
    g_ask_set[0] = true;
    g->icon_state = 2;

    reinit_shader(PASS_MAIN, 1);
    const std::vector<std::string> errors = take_errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Failed loading image no/such/file.png: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "load_user_textures: failed image USER_TEX1 (no/such/file.png)");
    EXPECT_EQ(g->channel_sources[CH_USER_TEX0].pixels[0], kBlue);
    EXPECT_EQ(g->channel_sources[CH_USER_CUBE0 + 2].width, 1);
    EXPECT_EQ(g->channel_sources[CH_USER_MUSIC0 + 3].width, 7);
    EXPECT_EQ(s.channels[0].source, CH_USER_TEX0);
    EXPECT_EQ(g_set_channels_calls, 2); /* Main and Buffer C, which shares its library */
    EXPECT_EQ(g->pass_cfgs[PASS_MAIN].iterations, 64);
    EXPECT_EQ(g->pass_cfgs[PASS_B].iterations, 1);
    EXPECT_EQ(g->icon_state, 0);

    /* Not full: only this slot, and a library naming no files still rebinds. */
    s.load_user_textures = nullptr;
    g_set_channels_calls = 0;
    reinit_shader(PASS_MAIN, 0);
    EXPECT_EQ(g_set_channels_calls, 1);
    EXPECT_TRUE(take_errors().empty());
    g->channel_sources[CH_USER_MUSIC0 + 3].width = 0;
}

std::string g_reload_image, g_reload_volume;

void name_reloads(user_textures* t)
{
    t->tex[0] = g_reload_image.c_str();
    t->vol[0] = g_reload_volume.c_str();
}

std::string g_url_found, g_url_missing, g_url_held;

void name_urls(user_textures* t)
{
    t->tex[0] = g_url_found.c_str();
    t->tex[1] = g_url_missing.c_str();
    t->tex[2] = g_url_held.c_str();
}

/* Entries a library names by URL are fetched while the program goes on: empty
 * at first, each filled (and every channel reading it bound to the pixels) when
 * its file arrives, a failure said with the entry it was for; quitting ends a
 * transfer still held by a silent server and leaves no file behind. */
TEST_F(UserTextures, UrlEntriesBindWhenTheirFilesArrive)
{
    unset_proxies();
    const std::string site = dir.path("site");
    std::filesystem::create_directories(site + "/www");
    std::filesystem::copy_file(solid("blue.png", 2, 2, kBlue), site + "/www/blue.png");
    TestServer server(site, "server", kStaticFilesServerPy);
    SilentServer silent;
    ASSERT_TRUE(server.up() && silent.up());
    std::string cache = dir.path("cache");
    ScopedValue<char*> cache_dir{g->cache_dir, cache.data()};
    g_url_found = server.url("/blue.png");
    g_url_missing = server.url("/gone.png");
    g_url_held = silent.url("/held.png");

    int dummy_lib;
    ScopedValue<void*> lib{g->lib_handles[PASS_MAIN], &dummy_lib};
    ScopedValue<decltype(shader_slot::load_user_textures)> files{
        shader_slots[PASS_MAIN].load_user_textures, name_urls};
    g_ask[0] = ch(CH_USER_TEX0, 0, TS_CLAMP, 0, 0, 0);
    g_ask_set[0] = true;
    reinit_shader(PASS_MAIN, 0);
    EXPECT_TRUE(take_errors().empty());
    EXPECT_EQ(g->channel_sources[CH_USER_TEX0].pixels, nullptr) << "not loaded on the spot";
    EXPECT_EQ(shader_slots[PASS_MAIN].channels[0].source, CH_NONE) << "None until it arrives";

    ASSERT_TRUE(wait_until(
        30,
        [] {
            if (user_fetches_arrived())
                user_fetches_serve();
            return user_fetch_state(CH_USER_TEX0, nullptr, nullptr) == USER_FETCH_NONE &&
                   user_fetch_state(CH_USER_TEX0 + 1, nullptr, nullptr) == USER_FETCH_NONE;
        },
        5));
    const channel_source& entry = g->channel_sources[CH_USER_TEX0];
    ASSERT_NE(entry.pixels, nullptr);
    EXPECT_EQ(shader_slots[PASS_MAIN].channels[0].source, CH_USER_TEX0);
    const GLuint image = name_of(shader_slots[PASS_MAIN].tex_handle[0]);
    EXPECT_EQ(uglGetTexture(image)->data, entry.pixels) << "the reader was bound to the file";
    EXPECT_EQ(rgba8(texture2D(image, 0.5f, 0.5f)), kBlue);
    EXPECT_EQ(take_errors(),
              (std::vector<std::string>{"Failed to resolve image path: " + g_url_missing,
                                        "load_user_textures: failed image USER_TEX1 (" +
                                            g_url_missing + ")"}));

    EXPECT_EQ(user_fetch_state(CH_USER_TEX0 + 2, nullptr, nullptr), USER_FETCH_RUNNING);
    const auto start = std::chrono::steady_clock::now();
    user_fetches_cancel_all();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              scaled_seconds(1.0));
    EXPECT_EQ(user_fetch_state(CH_USER_TEX0 + 2, nullptr, nullptr), USER_FETCH_NONE);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(cache))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{".sources", "blue.png"}));
}

/* Buffer A and Main read the same image and volume entries; Main's library names
 * other files for them, present or missing. Buffer A's textures adopt the entry's
 * pixels, so they must follow it to the new record (or keep the old one, still
 * alive), never hold pixels the reload let go. */
TEST_F(UserTextures, ReloadKeepsOtherReadersOnLivePixels)
{
    const std::string blue_image = solid("blue.png", 2, 2, kBlue);
    const std::string blue_volume = dir.path("blue.bin");
    {
        const int32_t head[5] = {0x004E4942, 2, 2, 2, 3}; /* "BIN", 2 x 2 x 2, RGB */
        std::ofstream f(blue_volume, std::ios::binary);
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        for (int i = 0; i < 8; i++)
            f.write("\0\0\xff", 3);
    }
    struct Row {
        const char* what;
        std::string image, volume;
        uint32_t colour; /* what both slots sample after the reload */
    } const rows[] = {
        {"new files", blue_image, blue_volume, kBlue},
        {"missing files", dir.path("gone.png"), dir.path("gone.bin"), kRed},
    };
    ScopedValue<decltype(shader_slot::set_channels)> a_setter{shader_slots[PASS_A].set_channels,
                                                              ask_setter};
    ScopedValue<decltype(shader_slot::load_user_textures)> main_files{
        shader_slots[PASS_MAIN].load_user_textures, name_reloads};
    g_ask[0] = ch(CH_USER_TEX0, 0, TS_CLAMP, 0, 0, 0);
    g_ask[1] = ch(CH_USER_VOL0, 0, TS_CLAMP, 0, 0, 0);
    g_ask_set[0] = g_ask_set[1] = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        set_image(CH_USER_TEX0, 2, 2, std::vector<uint32_t>(4, kRed));
        set_source(CH_USER_VOL0, 2, 2, 2, std::vector<uint32_t>(8, kRed), {});
        set_channel_wrapper(&shader_slots[PASS_A]);
        set_channel_wrapper(&shader_slots[PASS_MAIN]);
        g_reload_image = r.image;
        g_reload_volume = r.volume;

        reinit_shader(PASS_MAIN, 0);
        take_errors();
        for (const int slot : {PASS_A, PASS_MAIN}) {
            SCOPED_TRACE(slot);
            const shader_slot& s = shader_slots[slot];
            const GLuint image = name_of(s.tex_handle[0]), volume = name_of(s.tex_handle[1]);
            EXPECT_EQ(uglGetTexture(image)->data, g->channel_sources[CH_USER_TEX0].pixels);
            EXPECT_EQ(uglGetTexture(volume)->data, g->channel_sources[CH_USER_VOL0].pixels);
            EXPECT_EQ(rgba8(texture2D(image, 0.5f, 0.5f)), r.colour);
            EXPECT_EQ(rgba8(texture3D(volume, 0.5f, 0.5f, 0.5f)), r.colour);
        }
    }
}

} // namespace
