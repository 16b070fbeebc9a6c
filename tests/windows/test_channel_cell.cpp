/* The Channels tab's cell on real channels (images, cube maps, buffers, a WAV as
 * music, a generated clip as video, the audio engine on a manual device), drawn
 * with the headless toolkit: the options each kind offers and what they do to
 * the channel's texture, the transport by channel state, the thumbnail opening
 * the picker, the redraw a paused change asks for, the delayed tooltips, the
 * thumbnails set_shader_tex publishes, and the cell's texture writes beside the
 * real frame thread sampling the channel. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/channel_media_env.h"
#include "shaders/frame.h"
#include "support/gui_fixture.h"
#include "windows/icons.h"
#include "windows/windows.h"

namespace lx::windows {
extern float channel_tip_timer;
} // namespace lx::windows

namespace {

constexpr float kPanelW = 400, kPanelH = 565;
constexpr int kThumbH = 180; /* as the 400-pixel Settings panel sizes it */

std::string clip(const char* name) { return std::string(LX_TEST_VIDEO_MEDIA) + "/" + name; }

class ChannelCell : public MediaEnv {
  protected:
    ScopedValue<float> font_size{g->font_size, 13.0f};
    ScopedValue<int32_t> mode{g->gui_mode, GUI_NORMAL};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    ScopedValue<int32_t> was_playing{g->was_playing, 0};
    ScopedValue<int32_t> picker{g->picker_channel, 0};
    ScopedValue<int64_t> paused{g->paused_ns, 0};
    ScopedValue<float> tip_timer{lx::windows::channel_tip_timer, 0.0f};
    shader_slot& main_slot = shader_slots[PASS_MAIN];
    gui_fixture ui;

    void SetUp() override
    {
        MediaEnv::SetUp();
        make_pass(PASS_A, 4, 2, 0, true);
        others_read_buffers();
        ui.ctx.style.tooltip.delay = 0.8f;
    }

    /* The four cells in a panel-wide window, as the Channels tab lays them out. */
    static void build(nk_context* ctx)
    {
        if (nk_begin(ctx, "Settings", nk_rect(0, 0, kPanelW, kPanelH), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, kThumbH + 13 + 28, 2);
            for (int k = 0; k < CHANNELS_PER_SLOT; k++)
                draw_channel_cell(ctx, k, kThumbH);
        }
        nk_end(ctx);
    }
    void draw(const std::vector<gui_event>& script = {}) { ui.frame(script, build); }
    void click(float x, float y) { ui.click(x, y, build); }
    /* Every drawn text reading s (prefix when prefix is set), in drawing order. */
    std::vector<gui_cmd> texts(const std::string& s, bool prefix = false)
    {
        std::vector<gui_cmd> out;
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (prefix ? c.text.rfind(s, 0) == 0 : c.text == s)
                out.push_back(c);
        return out;
    }
    bool shown(const std::string& s) { return !texts(s).empty(); }
    /* Clicks the n-th text reading s (-1: the last one drawn, as in a drop-down). */
    void click_text(const std::string& s, int n = 0)
    {
        const std::vector<gui_cmd> found = texts(s);
        ASSERT_FALSE(found.empty()) << s << " is not drawn";
        const gui_cmd& c = n < 0 ? found.back() : found.at((size_t)n);
        click((float)c.x + 2, (float)c.y + (float)c.h / 2);
    }
    /* Opens the combo showing `current` and picks `item` from its drop-down. */
    void choose(const std::string& current, const std::string& item)
    {
        draw();
        click_text(current);
        draw();
        click_text(item, -1);
        draw();
    }
    /* Channel 0 reads c; its cell shows the options page (turned by the gear). */
    void show_options(const channel& c)
    {
        bind0(c);
        draw();
        click_text(ICON_SETTINGS);
        ASSERT_EQ(main_slot.channels[0].reserved, 1);
        draw();
    }
    glTexture& tex0() { return *uglGetTexture(channel_gl_texture(&main_slot, 0)); }
};

/* ---- options page ------------------------------------------------------------ */

struct KindRow {
    const char* what;
    int code;
    const char* wrap_shown;
    std::vector<std::string> wrap_items; /* the wrap drop-down */
    bool vflip, mipmap_srgb;
};

TEST_F(ChannelCell, OptionsFollowTheChannelKind)
{
    const KindRow rows[] = {
        {"Buffer A", CH_BUFFER_A, "Repeat", {"Repeat", "Clamp", "Mirror"}, false, false},
        {"image", 1, "Repeat", {"Repeat", "Clamp", "Mirror"}, true, true},
        {"cube map", CH_CUBE_FIRST, "Clamp", {"Clamp"}, true, true},
        {"Cube A", CH_CUBE_A, "Clamp", {"Clamp"}, false, false},
        {"volume", CH_VOLUME_FIRST, "Repeat", {"Repeat", "Clamp", "Mirror"}, false, false},
        {"music", CH_MUSIC_FIRST, "Clamp", {"Repeat", "Clamp", "Mirror"}, false, false},
    };
    for (const KindRow& r : rows) {
        SCOPED_TRACE(r.what);
        const int wrap = std::string(r.wrap_shown) == "Clamp" ? TS_CLAMP : TS_REPEAT;
        show_options(ch(r.code, 0, wrap, 0, 0, 0));
        EXPECT_TRUE(shown("Nearest"));
        EXPECT_EQ(shown("Vflip"), r.vflip);
        EXPECT_EQ(shown("Mipmap"), r.mipmap_srgb);
        EXPECT_EQ(shown("sRGB"), r.mipmap_srgb);

        click_text(r.wrap_shown);
        draw();
        std::vector<std::string> listed;
        for (const char* item : {"Repeat", "Clamp", "Mirror"}) {
            /* The drop-down repeats the shown item below the combo. */
            const size_t n = texts(item).size() - (item == std::string(r.wrap_shown) ? 1 : 0);
            if (n > 0)
                listed.push_back(item);
        }
        EXPECT_EQ(listed, r.wrap_items);
        click(kPanelW - 2, kPanelH - 2); /* closes the drop-down */
        main_slot.channels[0].reserved = 0;
    }
}

/* A cube map's only wrap is Clamp: picking it changes neither the channel nor the
 * texture, and asks for no redraw. */
TEST_F(ChannelCell, CubeWrapClampChangesNothing)
{
    g->playing = 0;
    show_options(ch(CH_CUBE_FIRST, 0, TS_CLAMP, 0, 0, 0));
    choose("Clamp", "Clamp");
    EXPECT_EQ(main_slot.channels[0].wrap, TS_CLAMP);
    EXPECT_EQ(tex0().wrap_s, (GLenum)GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex0().wrap_r, (GLenum)GL_CLAMP_TO_EDGE);
    EXPECT_EQ(g->pending_request, 0);
}

/* Filter and wrap choices land in the channel and on the texture: the shared buffer
 * texture too, with all three wrap axes. */
TEST_F(ChannelCell, FilterAndWrapReachTheTexture)
{
    for (const int code : {1, (int)CH_BUFFER_A}) {
        SCOPED_TRACE(code);
        show_options(ch(code, 0, TS_REPEAT, 0, 0, 0));
        choose("Nearest", "Linear");
        EXPECT_EQ(main_slot.channels[0].filter, TF_LINEAR);
        EXPECT_EQ(tex0().mag_filter, (GLenum)GL_LINEAR);
        EXPECT_EQ(tex0().min_filter, (GLenum)GL_LINEAR);

        choose("Repeat", "Mirror");
        EXPECT_EQ(main_slot.channels[0].wrap, TS_MIRROR);
        for (GLenum w : {tex0().wrap_s, tex0().wrap_t, tex0().wrap_r})
            EXPECT_EQ(w, (GLenum)GL_MIRRORED_REPEAT);
        main_slot.channels[0].reserved = 0;
    }
}

/* Mipmap on builds the levels and filters trilinearly; off filters as the
 * magnification filter again and keeps the levels. */
TEST_F(ChannelCell, MipmapBuildsLevelsAndKeepsThemWhenOff)
{
    struct Row {
        int filter;
        GLenum on, off;
    };
    for (const Row r : {Row{TF_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
                        Row{TF_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST}}) {
        SCOPED_TRACE(r.filter);
        show_options(ch(1, r.filter, TS_REPEAT, 0, 0, 0));
        ASSERT_EQ(tex0().level_count, 1);
        click_text("Mipmap");
        EXPECT_EQ(main_slot.channels[0].mipmap, 1);
        EXPECT_EQ(tex0().min_filter, r.on);
        ASSERT_EQ(tex0().level_count, 2); /* 2 x 2, then 1 x 1 */
        /* The 1 x 1 level averages the red and the blue row. */
        const uint32_t mean = *static_cast<const uint32_t*>(tex0().levels[1].data);
        EXPECT_NEAR((int)(mean & 0xff), 128, 1);
        EXPECT_NEAR((int)(mean >> 16 & 0xff), 128, 1);

        click_text("Mipmap");
        EXPECT_EQ(main_slot.channels[0].mipmap, 0);
        EXPECT_EQ(tex0().min_filter, r.off);
        EXPECT_EQ(tex0().mag_filter, r.off);
        EXPECT_EQ(tex0().level_count, 2);
        main_slot.channels[0].reserved = 0;
    }
}

/* Vflip makes the texture use the source's other buffer (both ways), keeping the
 * filter, mipmaps and sRGB. Code 1 has a red top row over a blue one. */
TEST_F(ChannelCell, VflipSwapsTheBufferKeepingTheSampling)
{
    struct Row {
        const char* what;
        int code, mipmap;
    };
    for (const Row r :
         {Row{"image", 1, 0}, Row{"image with mipmaps", 1, 1}, Row{"cube map", CH_CUBE_FIRST, 0}}) {
        SCOPED_TRACE(r.what);
        const int wrap = r.code == CH_CUBE_FIRST ? TS_CLAMP : TS_REPEAT;
        show_options(ch(r.code, TF_LINEAR, wrap, 0, r.mipmap, 1));
        const channel_source& src = g->channel_sources[r.code];
        const bool cube = r.code == CH_CUBE_FIRST;
        for (const int vflip : {1, 0}) {
            click_text("Vflip");
            EXPECT_EQ(main_slot.channels[0].vflip, vflip);
            const uint32_t* want = vflip ? src.alt_pixels : src.pixels;
            const glTexture& t = tex0();
            if (!r.mipmap) {
                EXPECT_EQ(t.data, want) << "adopts the buffer in place";
            }
            EXPECT_EQ(std::memcmp(t.levels[0].data, want,
                                  (size_t)src.width * src.height * (cube ? 6 : 1) * 4),
                      0);
            EXPECT_EQ(t.srgb, 1);
            EXPECT_EQ(t.mag_filter, (GLenum)GL_LINEAR);
            EXPECT_EQ(t.min_filter, (GLenum)(r.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
            EXPECT_EQ(t.level_count, r.mipmap ? 2 : 1);
        }
        main_slot.channels[0].reserved = 0;
    }
}

/* sRGB sets the texture's flag; with mipmaps on the levels are built again
 * through the sRGB table. */
TEST_F(ChannelCell, SrgbSetsTheFlagAndRebuildsLevels)
{
    set_image(3, 2, 1, {0xff000000u, 0xffffffffu});
    show_options(ch(3, TF_LINEAR, TS_REPEAT, 0, 1, 0));
    const uint32_t linear_mean = *static_cast<const uint32_t*>(tex0().levels[1].data);
    click_text("sRGB");
    EXPECT_EQ(main_slot.channels[0].srgb, 1);
    EXPECT_EQ(tex0().srgb, 1);
    EXPECT_NE(*static_cast<const uint32_t*>(tex0().levels[1].data), linear_mean);
    click_text("sRGB");
    EXPECT_EQ(tex0().srgb, 0);
    EXPECT_EQ(*static_cast<const uint32_t*>(tex0().levels[1].data), linear_mean);
}

/* A sampler change while paused asks for one redraw; while playing, none; turning
 * the page is no sampler change. */
TEST_F(ChannelCell, PausedChangeAsksForOneRedraw)
{
    for (const int running : {0, 1}) {
        SCOPED_TRACE(running);
        g->playing = running;
        g->pending_request = 0;
        show_options(ch(1, 0, TS_REPEAT, 0, 0, 0));
        EXPECT_EQ(g->pending_request, 0) << "the gear";
        click_text("Vflip");
        EXPECT_EQ(g->pending_request, running ? 0 : REDRAW);
        g->pending_request = 0;
        draw();
        EXPECT_EQ(g->pending_request, 0) << "a frame without a change";
        main_slot.channels[0].reserved = 0;
    }
}

/* The option tooltips wait for the mouse to rest on the checkbox for the delay;
 * moving on starts the wait again. */
TEST_F(ChannelCell, OptionTooltipsWaitForTheDelay)
{
    show_options(ch(1, 0, TS_REPEAT, 0, 0, 0));
    const gui_cmd mip = texts("Mipmap").at(0), srgb = texts("sRGB").at(0);
    ui.ctx.delta_time_seconds = 0.5f;
    const auto tip = [&](const char* start) { return !texts(start, true).empty(); };

    draw({gui_move((float)mip.x + 2, (float)mip.y + 4)});
    EXPECT_FALSE(tip("Only useful"));
    draw();
    EXPECT_FALSE(tip("Only useful")) << "0.5 s still";
    draw();
    EXPECT_TRUE(tip("Only useful if you use manual LODs in sampling."));

    draw({gui_move((float)srgb.x + 2, (float)srgb.y + 4)});
    EXPECT_FALSE(tip("Decode U8 RGB as sRGB (linear sample)."));
    draw();
    draw();
    EXPECT_TRUE(tip("Decode U8 RGB as sRGB (linear sample)."));
    EXPECT_FALSE(tip("Only useful"));
}

/* ---- thumbnail page ------------------------------------------------------------ */

/* The thumbnail (above the cell's name) opens the picker for its channel and
 * pauses; during a clip export it does nothing. */
TEST_F(ChannelCell, ThumbnailOpensThePickerUnlessExporting)
{
    for (const int exporting_now : {1, 0}) {
        SCOPED_TRACE(exporting_now);
        g->clip.exporting = exporting_now;
        g->playing = 1;
        draw();
        const gui_cmd name = texts("iChannel2").at(0);
        click((float)name.x + 10, (float)name.y - kThumbH / 2);
        if (exporting_now) {
            EXPECT_EQ(g->gui_mode, GUI_NORMAL);
            EXPECT_EQ(g->playing, 1);
            continue;
        }
        EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        EXPECT_EQ(g->picker_channel, 2);
        EXPECT_STREQ(g->picker_title, "Select input for iChannel2");
        EXPECT_EQ(g->playing, 0);
        EXPECT_EQ(g->was_playing, 1);
    }
    frame_pause_end(0);
}

/* ---- bottom row ---------------------------------------------------------------- */

TEST_F(ChannelCell, BottomRowFollowsTheChannelState)
{
    struct Row {
        const char* what;
        int code;
        std::vector<std::string> shown, hidden;
    };
    const std::vector<std::string> transport = {ICON_PLAY, ICON_PAUSE, ICON_RESTART, ICON_VOLUME_UP,
                                                ICON_VOLUME_OFF};
    const Row rows[] = {
        {"Buffer A", CH_BUFFER_A, {"iChannel0"}, transport},
        {"audio mix", CH_AUDIO_MIX, {"0.00s"}, transport},
        {"mainSound",
         CH_MAINSOUND,
         {"0.00s", ICON_RESTART},
         {ICON_PLAY, ICON_PAUSE, ICON_VOLUME_UP}},
        {"music", CH_MUSIC_FIRST, {"0.00s", ICON_PAUSE, ICON_RESTART, ICON_VOLUME_UP}, {ICON_PLAY}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bind0(ch(r.code, 0, TS_CLAMP, 0, 0, 0));
        draw();
        const int y = texts(ICON_SETTINGS).at(0).y;
        for (const std::string& s : r.shown) {
            const std::vector<gui_cmd> found = texts(s);
            ASSERT_FALSE(found.empty()) << s;
            EXPECT_EQ(found[0].y, y) << s << " on the gear's row";
        }
        for (const std::string& s : r.hidden)
            EXPECT_FALSE(shown(s)) << s;
    }
}

/* Play/pause, restart and mute of a real video and a real music file; the mute
 * button does nothing during a clip export. */
TEST_F(ChannelCell, TransportOfVideoAndMusic)
{
    std::snprintf(g->channel_sources[CH_VIDEO_FIRST].path, LX_PATH_SIZE, "%s",
                  clip("bars_tone.mkv").c_str());
    video_texture& v = main_slot.video_tex[0];
    music_texture& m = main_slot.music_tex[0];
    struct Row {
        const char* what;
        int code;
        std::function<bool()> playing, muted;
        std::function<void()> advance;
        const char* advanced;
        std::function<double()> time;
    };
    const Row rows[] = {
        {"video", CH_VIDEO_FIRST, [&] { return v.playing != 0; }, [&] { return v.muted != 0; },
         [&] {
             SDL_LockMutex(v.mutex);
             v.shown_time = 0.5;
             SDL_UnlockMutex(v.mutex);
         },
         "0.50s",
         [&] {
             SDL_LockMutex(v.mutex);
             const double t = v.shown_time;
             SDL_UnlockMutex(v.mutex);
             return t;
         }},
        {"music", CH_MUSIC_FIRST, [&] { return m.playing != 0; }, [&] { return m.muted != 0; },
         [&] { m.time = 0.25; }, "0.25s", [&] { return m.time; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bind0(ch(r.code, 0, TS_CLAMP, 0, 0, 0));
        ASSERT_EQ(main_slot.channels[0].source, r.code) << take_errors().size();
        draw();
        ASSERT_TRUE(r.playing());
        click_text(ICON_PAUSE);
        EXPECT_FALSE(r.playing());
        click_text(ICON_PLAY);
        EXPECT_TRUE(r.playing());

        r.advance();
        draw();
        EXPECT_TRUE(shown(r.advanced));
        click_text(ICON_RESTART);
        EXPECT_EQ(r.time(), 0.0);

        g->clip.exporting = 1;
        click_text(ICON_VOLUME_UP);
        EXPECT_FALSE(r.muted()) << "disabled during an export";
        g->clip.exporting = 0;
        click_text(ICON_VOLUME_UP);
        EXPECT_TRUE(r.muted());
        EXPECT_TRUE(shown(ICON_VOLUME_OFF));
        click_text(ICON_VOLUME_OFF);
        EXPECT_FALSE(r.muted());
    }
}

/* Vflip of a video turns the frame its texture shows at once, also while
 * paused; the picture is redrawn. */
TEST_F(ChannelCell, VideoVflipTurnsTheShownFrame)
{
    g->playing = 0;
    std::snprintf(g->channel_sources[CH_VIDEO_FIRST].path, LX_PATH_SIZE, "%s",
                  clip("bars.mkv").c_str());
    show_options(ch(CH_VIDEO_FIRST, 0, TS_CLAMP, 0, 0, 0));
    ASSERT_TRUE(shown("Vflip"));
    EXPECT_FALSE(shown("Mipmap"));
    video_texture& v = main_slot.video_tex[0];
    const size_t row = (size_t)v.width * 4;
    /* Each row of the shown frame carries its index. */
    SDL_LockMutex(v.mutex);
    for (int r = 0; r < v.height; r++)
        std::memset(v.upload + r * row, r, row);
    const std::vector<uint8_t> before(v.upload, v.upload + row * v.height);
    SDL_UnlockMutex(v.mutex);

    click_text("Vflip");
    EXPECT_EQ(main_slot.channels[0].vflip, 1);
    EXPECT_EQ(g->pending_request, REDRAW);
    for (int r = 0; r < v.height; r++)
        ASSERT_EQ(std::memcmp(v.upload + r * row, before.data() + (v.height - 1 - r) * row, row), 0)
            << "row " << r;
    EXPECT_EQ(tex0().data, v.upload);
}

/* ---- thumbnails ---------------------------------------------------------------- */

/* set_shader_tex shows each channel by its source's preview. */
TEST_F(ChannelCell, SetShaderTexPublishesTheThumbnails)
{
    const int codes[CHANNELS_PER_SLOT] = {2, CH_BUFFER_B, CH_CUBE_FIRST, CH_NONE};
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        struct nk_image& img = g->channel_sources[codes[k]].preview_img;
        img = {};
        img.handle.id = 100 + k;
        img.w = (nk_ushort)(10 + k);
        g_ask[k] = ch(codes[k], 0, k == 2 ? TS_CLAMP : TS_REPEAT, 0, 0, 0);
        g_ask_set[k] = true;
    }
    set_channel_wrapper(&main_slot);
    make_pass(PASS_MAIN, 4, 4, 0, true);
    ASSERT_EQ(set_shader_tex(&main_slot), 1);
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        EXPECT_EQ(g->channel_thumbs[k].handle.id, 100 + k) << k;
        EXPECT_EQ(g->channel_thumbs[k].w, 10 + k) << k;
    }
    std::memset(g->channel_thumbs, 0, sizeof g->channel_thumbs);
}

/* ---- beside the frame thread ---------------------------------------------------- */

/* Reads the base level and, where there are any, the mip levels. */
void sample_channel0(vec4* out, vec2 at)
{
    *out = texture2DLod(iChannel0, at.x / 4.0f, at.y / 4.0f, at.x / 2.0f);
}
void no_delay(uint64_t) {}

/* Frames sample iChannel0 while the cell re-adopts, builds levels, re-filters and
 * re-wraps its texture, one change per GUI frame: every write waits for the frame
 * in flight (ThreadSanitizer and ASan see any that does not). */
TEST_F(ChannelCell, OptionChangesBesideFramesSamplingTheChannel)
{
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, no_delay};
    ScopedValue<int64_t> ns_per_frame{g->ns_per_frame, 0};
    ASSERT_EQ(frame_sync_create(), 1);
    const ScopeExit stop([] {
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 0;
        g->shader_w = g->shader_h = 0;
    });
    g->frame_request = g->frame_done_code = 0;
    set_image(3, 8, 8, std::vector<uint32_t>(64, kGreen));
    show_options(ch(3, TF_NEAREST, TS_REPEAT, 0, 0, 0));
    make_pass(PASS_MAIN, 4, 4, 0, true);
    main_slot.mainImage = sample_channel0;
    main_slot.mainFrame = nullptr;
    main_slot.has_mainFrame = 0;
    ASSERT_EQ(set_shader_tex(&main_slot), 1);
    g->icon_state = 2;
    ASSERT_EQ(frame_thread_start(), 1);

    const char* toggles[] = {"Vflip", "Mipmap", "sRGB"};
    for (int round = 0; round < 24; round++) {
        ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
        if (round % 8 == 7) {
            const bool linear = main_slot.channels[0].filter == TF_LINEAR;
            choose(linear ? "Linear" : "Nearest", linear ? "Nearest" : "Linear");
        } else {
            click_text(toggles[round % 3]);
        }
        frame_done_wait();
    }
    EXPECT_EQ(frame_is_idle(), 1);
}

} // namespace
