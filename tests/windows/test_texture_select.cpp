/* The channel-input picker on the real channel code, drawn with the headless
 * toolkit: what each kind of choice makes and releases, inputs that fail to
 * open, closing, the grid, the description lines, the user slots' buttons
 * (Clear, Open, Download URL, re-selection), the webcam's availability, and
 * choices made while frames sample the channel. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/channel_media_env.h"
#include "media/webcam.h"
#include "shaders/frame.h"
#include "support/gui_fixture.h"
#include "windows/windows.h"
#include "windows/windows_env.h"
#include "windows/windows_internal.hpp"

namespace {

/* Tall enough for every entry of a tab without scrolling. */
constexpr int kW = 1200, kTallH = 1400;
constexpr int64_t kSecond = 1000000000;
constexpr uint64_t kNsPerMs = 1000000;
/* The close button in the title bar of a kW-wide window. */
constexpr float kCloseX = kW - 15, kCloseY = 14;
/* A page flag the Channels tab keeps in a channel's last word. */
constexpr int32_t kPageFlag = 7;

int64_t fake_now = 100 * kSecond;
uint64_t test_clock() { return (uint64_t)fake_now; }

channel none_channel() { return ch(CH_NONE, 0, TS_REPEAT, 1, 0, 0); }

/* The six words a choice writes. */
void expect_words(const channel& got, const channel& want, const std::string& what)
{
    EXPECT_EQ(got.source, want.source) << what;
    EXPECT_EQ(got.filter, want.filter) << what;
    EXPECT_EQ(got.wrap, want.wrap) << what;
    EXPECT_EQ(got.vflip, want.vflip) << what;
    EXPECT_EQ(got.mipmap, want.mipmap) << what;
    EXPECT_EQ(got.srgb, want.srgb) << what;
}

class Picker : public MediaEnv {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, test_clock};
    picker_screen picker;
    ScopedValue<int32_t> was_playing{g->was_playing, 0};
    ScopedValue<int64_t> paused{g->paused_ns, 0};
    ScopedValue<int32_t> screencap_res{g->prefs.screencap_res, 0};
    ScopedValue<int32_t> screencap_fps{g->prefs.screencap_fps, 30};
    shader_slot& main_slot = shader_slots[PASS_MAIN];
    gui_fixture ui;

    void SetUp() override
    {
        MediaEnv::SetUp();
        g->playing = 0;
        ASSERT_EQ(picker_events_set_up(), nullptr);
        /* Every channel of Main starts at None with a page flag. */
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            main_slot.channels[c] = none_channel();
            main_slot.channels[c].reserved = kPageFlag;
            main_slot.tex_handle[c] =
                create_new_gl_tex2D(&g->channel_sources[CH_NONE], 0, TS_REPEAT, 1, 0, 0);
        }
        take_errors();
    }
    void TearDown() override
    {
        webcam_shutdown();
        g_webcam.webcam_available = -1;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        MediaEnv::TearDown();
    }

    static std::function<void(nk_context*)> build(int w)
    {
        /* As the dispatcher: only while the picker's mode lasts. */
        return [w](nk_context* ctx) {
            if (g->gui_mode == GUI_TEXTURE_SELECT)
                draw_texture_select(ctx, (float)w, kTallH);
        };
    }
    void draw(int w = kW, const std::vector<gui_event>& script = {}) { ui.frame(script, build(w)); }
    void click(float x, float y, int w = kW) { ui.click(x, y, build(w)); }
    gui_cmd text_of(const std::string& s)
    {
        const gui_cmd* c = ui.find_text(s);
        return c ? *c : gui_cmd{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
    }
    static std::string index_line(int code) { return "Index: " + std::to_string(code); }
    void click_text(const std::string& s)
    {
        const gui_cmd c = text_of(s);
        ASSERT_EQ(c.type, NK_COMMAND_TEXT) << s << " is not drawn";
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
    }
    /* Opens the picker on the tab (clicking the tab that is shown keeps it). */
    void show_tab(const char* tab)
    {
        g->gui_mode = GUI_TEXTURE_SELECT;
        draw();
        click_text(tab);
        draw();
    }
    /* Presses the thumbnail of an entry on the tab shown: the square left of
     * its description. */
    void press_entry(int code)
    {
        const gui_cmd t = text_of(index_line(code));
        ASSERT_EQ(t.type, NK_COMMAND_TEXT) << index_line(code) << " is not drawn";
        click((float)t.x - 66, (float)t.y + 40);
    }
    /* Opens the picker for Main's channel ch on the tab and presses the entry. */
    void choose(const char* tab, int code, int ch_index = 0)
    {
        g->picker_channel = ch_index;
        show_tab(tab);
        press_entry(code);
    }
    /* The description lines of an entry: the texts below its index line in
     * its column, top to bottom, with the pitch of the rows. */
    std::vector<std::string> lines_of(int code, int* pitch = nullptr)
    {
        const gui_cmd first = text_of(index_line(code));
        std::vector<std::string> out;
        int last_y = first.y;
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.x == first.x && c.y >= first.y && c.y < first.y + 116) {
                out.push_back(c.text);
                if (pitch && c.y > first.y && last_y == first.y)
                    *pitch = c.y - first.y;
                last_y = c.y;
            }
        return out;
    }
    bool picker_closed() const { return g->gui_mode == GUI_NORMAL && g->picker_channel == -1; }
    /* The software-GL texture of Main's channel c. */
    const glTexture* texture_of(int c) { return uglGetTexture(name_of(main_slot.tex_handle[c])); }
    static void camera_known(int available)
    {
        g_webcam.webcam_available = available;
        g_webcam.last_check = SDL_GetTicks64() * kNsPerMs;
    }
};

/* Each kind of choice, one after the other on channel 0: the words of the kind
 * table (the page flag kept), the choice line, a new texture or the shared one
 * of a pass, the previous input released (its texture unless shared, its live
 * object), and the same entry again changing nothing. */
TEST_F(Picker, ChoicesFollowTheKindTable)
{
    const struct {
        const char* tab;
        int code;
        channel want;
        int shared_handle; /* 0: a texture of its own */
        bool live;         /* a music record is in use */
        const char* line;
    } rows[] = {
        {"Textures", 1, ch(1, 0, TS_REPEAT, 1, 0, 0), 0, false, "Hit texture 1\n"},
        {"Textures", 1, ch(1, 0, TS_REPEAT, 1, 0, 0), 0, false, "Hit texture 1\n"},
        {"Cubemaps", CH_CUBE_FIRST, ch(CH_CUBE_FIRST, 0, TS_CLAMP, 0, 0, 0), 0, false,
         "Hit texture 27\n"},
        {"Volumes", CH_VOLUME_FIRST, ch(CH_VOLUME_FIRST, 0, TS_CLAMP, 0, 0, 0), 0, false,
         "Hit volume 37\n"},
        {"Misc", CH_BUFFER_B, ch(CH_BUFFER_B, 0, TS_CLAMP, 0, 0, 0), 2, false, "Hit misc 63\n"},
        {"Misc", CH_BUFFER_B, ch(CH_BUFFER_B, 0, TS_CLAMP, 0, 0, 0), 2, false, "Hit misc 63\n"},
        {"Music", CH_MUSIC_FIRST, ch(CH_MUSIC_FIRST, 1, TS_CLAMP, 0, 0, 0), 0, true,
         "Hit music 51\n"},
        {"Misc", CH_CUBE_A, ch(CH_CUBE_A, 0, TS_CLAMP, 0, 0, 0), TEX_HANDLE_CUBE_A, false,
         "Hit Cube A 66\n"},
        {"Misc", CH_MAINSOUND, ch(CH_MAINSOUND, 1, TS_CLAMP, 0, 0, 0), 0, true,
         "Hit mainSound live 67\n"},
        {"Misc", CH_AUDIO_MIX, ch(CH_AUDIO_MIX, 1, TS_CLAMP, 0, 0, 0), 0, true,
         "Hit audio mix live 68\n"},
        {"Textures", CH_NONE, none_channel(), 0, false, "Hit texture 0\n"},
    };
    const GLuint buffer_b = name_of(2), cube_a = name_of(TEX_HANDLE_CUBE_A);
    /* Main's four None textures and the five shared ones. */
    const int baseline = handles_in_use() - 1;
    int previous = CH_NONE;
    for (const auto& r : rows) {
        const std::string what = std::string(r.tab) + " " + std::to_string(r.code);
        const int handle_before = main_slot.tex_handle[0];
        const GLuint name_before = name_of(handle_before);
        g->req_rebind = g->req_zero_dt = 0;

        testing::internal::CaptureStdout();
        choose(r.tab, r.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line) << what;

        EXPECT_TRUE(picker_closed()) << what;
        expect_words(main_slot.channels[0], r.want, what);
        EXPECT_EQ(main_slot.channels[0].reserved, kPageFlag) << what;
        if (r.code == previous) {
            EXPECT_EQ(main_slot.tex_handle[0], handle_before) << what;
            EXPECT_EQ(name_of(handle_before), name_before) << what;
            EXPECT_EQ(g->req_rebind, 0) << what;
        } else {
            EXPECT_EQ(g->req_rebind, 1) << what;
            EXPECT_EQ(g->req_zero_dt, r.live ? 1 : 0) << what;
        }
        if (r.shared_handle) {
            EXPECT_EQ(main_slot.tex_handle[0], r.shared_handle) << what;
        }
        EXPECT_EQ(handles_in_use(), baseline + (r.shared_handle ? 0 : 1)) << what;
        EXPECT_EQ(name_of(2), buffer_b) << what << ": the shared texture stays";
        EXPECT_EQ(name_of(TEX_HANDLE_CUBE_A), cube_a) << what;
        EXPECT_EQ(music_texture_in_use(&main_slot.music_tex[0]) != 0, r.live) << what;
        previous = r.code;
    }
    EXPECT_TRUE(take_errors().empty());
}

/* A real video: its decoder thread and sound run from the choice on, and Buffer
 * B in its place ends both and deletes its texture. */
TEST_F(Picker, BufferOverAPlayingVideoClosesIt)
{
    channel_source& clip = g->channel_sources[CH_VIDEO_FIRST];
    std::snprintf(clip.path, sizeof clip.path, "%s/bars_tone.mkv", LX_TEST_VIDEO_MEDIA);
    const int baseline = handles_in_use();
    const int sources = M.count;

    choose("Videos", CH_VIDEO_FIRST);
    ASSERT_TRUE(picker_closed());
    expect_words(main_slot.channels[0], ch(CH_VIDEO_FIRST, 0, TS_CLAMP, 1, 0, 0), "video");
    ASSERT_TRUE(video_texture_is_open(&main_slot.video_tex[0]));
    EXPECT_EQ(texture_of(0)->data, main_slot.video_tex[0].upload);
    EXPECT_EQ(M.count, sources + 1) << "the video's sound";
    EXPECT_EQ(g->req_zero_dt, 1);
    EXPECT_TRUE(take_errors().empty());

    choose("Misc", CH_BUFFER_B);
    EXPECT_FALSE(video_texture_is_open(&main_slot.video_tex[0]));
    EXPECT_EQ(M.count, sources);
    EXPECT_EQ(main_slot.tex_handle[0], 2);
    EXPECT_EQ(handles_in_use(), baseline - 1) << "the video's texture is deleted";
    EXPECT_EQ(main_slot.channels[0].reserved, kPageFlag);
}

/* An input that cannot be opened leaves the channel at None with the kind's
 * message, and the picker closes. The webcam is known a moment before it goes. */
TEST_F(Picker, FailedOpensFallBackToNone)
{
    const struct {
        const char* tab;
        int code;
        const char* message;
    } rows[] = {
        {"Misc", CH_WEBCAM, "Error creating live webcam texture"},
        {"Videos", CH_VIDEO_FIRST, "Error opening/creating video texture: /nonexistent/clip.mp4"},
    };
    const int baseline = handles_in_use();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        choose("Textures", 2);
        g->req_rebind = g->req_zero_dt = 0;
        g->picker_channel = 0;
        show_tab(r.tab); /* selecting Misc asks for the cameras: none */
        camera_known(1);
        draw();
        press_entry(r.code);
        EXPECT_TRUE(picker_closed());
        expect_words(main_slot.channels[0], none_channel(), "fallback");
        EXPECT_EQ(main_slot.channels[0].reserved, kPageFlag);
        EXPECT_EQ(texture_of(0)->data, g->channel_sources[CH_NONE].alt_pixels);
        EXPECT_EQ(handles_in_use(), baseline);
        EXPECT_EQ(g->req_rebind, 1);
        EXPECT_EQ(g->req_zero_dt, 1);
        EXPECT_FALSE(main_slot.webcam_tex[0].open);
        EXPECT_FALSE(video_texture_is_open(&main_slot.video_tex[0]));
        const std::vector<std::string> errors = take_errors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), r.message), errors.end());
    }
}

/* The title-bar close button: running playback resumes without the paused
 * time; paused playback asks for one redraw. Either way the window goes and
 * the tab shown stays for the next opening. */
TEST_F(Picker, CloseButtonResumesAndKeepsTheTab)
{
    for (const bool was_running : {true, false}) {
        SCOPED_TRACE(was_running);
        g->playing = was_running;
        g->paused_ns = 0;
        g->pending_request = g->req_zero_dt = 0;
        gui_modal_pause();
        show_tab("Volumes");
        fake_now += 3 * kSecond;
        click(kCloseX, kCloseY);

        EXPECT_EQ(g->gui_mode, GUI_NORMAL);
        EXPECT_EQ(g->playing, was_running ? 1 : 0);
        EXPECT_EQ(g->paused_ns, was_running ? 3 * kSecond : 0);
        EXPECT_EQ(g->req_zero_dt, was_running ? 1 : 0);
        EXPECT_EQ(g->pending_request, was_running ? 0 : REDRAW);
        expect_words(main_slot.channels[0], none_channel(), "unchanged");

        g->gui_mode = GUI_TEXTURE_SELECT;
        draw();
        EXPECT_EQ(text_of(index_line(CH_VOLUME_FIRST)).type, NK_COMMAND_TEXT)
            << "opens again on Volumes";
        EXPECT_EQ(text_of(index_line(CH_NONE)).type, NK_COMMAND_NOP);
    }
}

/* Columns by the content width (window padding 4 on each side): 488 gives two,
 * a window narrower than one cell still one; rows are 128 high plus spacing.
 * The index lines (cut short in a narrow cell) mark the cells. */
TEST_F(Picker, GridColumns)
{
    const struct {
        int width, cols;
    } rows[] = {{488 + 8, 2}, {200 + 8, 1}, {kW, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.width);
        show_tab("Textures");
        draw(r.width);
        std::vector<int> row_y;
        int cols = 0;
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT)) {
            if (c.text.rfind("Index", 0) != 0)
                continue;
            if (row_y.empty() || c.y != row_y.back())
                row_y.push_back(c.y);
            cols += c.y == row_y.front();
        }
        EXPECT_EQ(cols, r.cols);
        ASSERT_GE(row_y.size(), 2u);
        EXPECT_EQ(row_y[1] - row_y[0], 128 + 4);
    }
}

/* The description lines of every form of entry, and their row heights where
 * they are set (21 for built-in entries with a title, 19 for filled slots). */
TEST_F(Picker, DescriptionLines)
{
    std::snprintf(g->channel_sources[1].title, 64, "bricks");
    set_image(CH_USER_TEX0 + 1, 3, 2, std::vector<uint32_t>(6, kRed));
    std::snprintf(g->channel_sources[CH_USER_TEX0 + 1].title, 64, "mine");
    channel_source& video = g->channel_sources[CH_VIDEO_FIRST];
    video.width = 64, video.height = 36, video.fps = 24, video.duration = 9;
    std::snprintf(video.title, 64, "clip");
    g->channel_sources[CH_MUSIC_FIRST].duration = 12;
    g->channel_sources[CH_CUBE_A].width = g->channel_sources[CH_CUBE_A].height = 256;
    g->prefs.screencap_res = 2;
    g->prefs.screencap_fps = 15;
    camera_known(0);
    using lines = std::vector<std::string>;
    const struct {
        const char* tab;
        int code;
        lines want;
        int pitch; /* 0: not checked */
    } rows[] = {
        {"Textures", CH_NONE, {"Index: 0", "1 x 1", "4 channels"}, 0},
        {"Textures", 1, {"Index: 1", "bricks", "2 x 2", "4 channels"}, 21 + 4},
        {"Textures", CH_USER_TEX0, {"Index: 23", "1 x 1", "4 channels"}, 0},
        {"Textures", CH_USER_TEX0 + 1, {"Index: 24", "mine", "3 x 2", "4 channels"}, 19 + 4},
        {"Volumes", CH_VOLUME_FIRST, {"Index: 37", "2 x 2 x 2", "4 channels"}, 21 + 4},
        {"Volumes", CH_USER_VOL0, {"Index: 39", "1 x 1 x 1", "4 channels"}, 0},
        {"Videos", CH_VIDEO_FIRST, {"Index: 43", "clip", "64 x 36, 24 fps", "9 seconds"}, 21 + 4},
        {"Videos", CH_USER_VIDEO0, {"Index: 47", "User video", "slot empty"}, 0},
        {"Music", CH_MUSIC_FIRST, {"Index: 51", "512x2 analysis", "12 seconds"}, 21 + 4},
        {"Music", CH_USER_MUSIC0, {"Index: 58", "User music", "slot empty"}, 0},
        {"Misc", CH_BUFFER_A, {"Index: 62", "Viewport Res", "4 channels"}, 0},
        {"Misc", CH_CUBE_A, {"Index: 66", "Cube A", "256 x 256 x 6", "mainCubemap"}, 21 + 4},
        {"Misc", CH_MAINSOUND, {"Index: 67", "mainSound", "512x2 analysis", "live"}, 21 + 4},
        {"Misc", CH_AUDIO_MIX, {"Index: 68", "Audio mix", "512x2 analysis", "live postmix"}, 0},
        {"Misc",
         CH_MICROPHONE,
         {"Index: 69", "Microphone", "512x2 analysis", "live (speakers)"},
         0},
        {"Misc", CH_WEBCAM, {"Index: 70", "Webcam (none)", "no camera detected", "2D RGBA"}, 0},
        {"Misc",
         CH_SCREENCAP,
         {"Index: 71", "Screen Capture", "720p @ 15 fps", "2D RGBA live"},
         21 + 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        show_tab(r.tab);
        camera_known(0);
        draw();
        int pitch = 0;
        EXPECT_EQ(lines_of(r.code, &pitch), r.want);
        if (r.pitch) {
            EXPECT_EQ(pitch, r.pitch);
        }
    }
    /* The slots' buttons by kind and state. */
    show_tab("Textures");
    for (const char* label : {"Open Image", "Download URL", "Clear Image"})
        EXPECT_EQ(text_of(label).type, NK_COMMAND_TEXT) << label;
    for (const auto& [tab, label] : {std::pair{"Cubemaps", "Open Cubemap"},
                                     {"Volumes", "Open Volume"},
                                     {"Videos", "Open Video"},
                                     {"Music", "Open Music"}}) {
        show_tab(tab);
        EXPECT_EQ(text_of(label).type, NK_COMMAND_TEXT) << label;
    }
}

/* The buttons of an empty slot name it in picker_code and ask the shell for the
 * screen that fills it; the picker stays. */
TEST_F(Picker, EmptySlotButtonsAskTheShell)
{
    const struct {
        const char* tab;
        const char* button;
        int code, event;
    } rows[] = {
        {"Textures", "Open Image", CH_USER_TEX0, EVENT_OPEN_TEXTURE},
        {"Videos", "Download URL", CH_USER_VIDEO0, EVENT_DOWNLOAD_TEXTURE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        show_tab(r.tab);
        click_text(r.button); /* the first slot's */
        EXPECT_EQ(g->picker_code, r.code);
        EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        SDL_Event e;
        ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, g->user_event_type, g->user_event_type), 1);
        EXPECT_EQ(e.user.code, r.event);
        EXPECT_EQ(e.user.data1, nullptr);
        EXPECT_EQ(e.user.data2, nullptr);
        EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    }
}

/* A user slot read by two channels of the displayed slot and one of Buffer A,
 * beside a channel reading something else. */
class PickerSlotReaders : public Picker {
  protected:
    const int code = CH_USER_TEX0 + 1;
    shader_slot& buffer_a = shader_slots[PASS_A];

    void SetUp() override
    {
        Picker::SetUp();
        set_image(code, 2, 2, std::vector<uint32_t>(4, kRed));
        for (int c : {0, 2})
            choose("Textures", code, c);
        choose("Textures", 2, 1);
        buffer_a.channels[1] = ch(code, 1, TS_CLAMP, 1, 0, 0);
        buffer_a.tex_handle[1] =
            create_new_gl_tex2D(&g->channel_sources[code], 1, TS_CLAMP, 1, 0, 0);
        g->req_rebind = 0;
    }
    void TearDown() override
    {
        buffer_a.channels[1] = channel{};
        Picker::TearDown();
    }
    std::vector<const glTexture*> readers()
    {
        return {texture_of(0), texture_of(2), uglGetTexture(name_of(buffer_a.tex_handle[1]))};
    }
};

/* Clear: all three readers become None on the None texture (sampling them
 * would read freed pixels otherwise), the page flag kept; the slot is empty;
 * the other channel and the picker stay. */
TEST_F(PickerSlotReaders, ClearResetsEveryReader)
{
    const int other_handle = main_slot.tex_handle[1];
    const int baseline = handles_in_use();
    show_tab("Textures");
    click_text("Clear Image");

    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
    EXPECT_EQ(g->channel_sources[code].width, 0);
    EXPECT_EQ(g->channel_sources[code].pixels, nullptr);
    expect_words(main_slot.channels[0], none_channel(), "Main 0");
    expect_words(main_slot.channels[2], none_channel(), "Main 2");
    expect_words(buffer_a.channels[1], none_channel(), "Buffer A 1");
    EXPECT_EQ(main_slot.channels[0].reserved, kPageFlag);
    for (const glTexture* t : readers()) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->data, g->channel_sources[CH_NONE].alt_pixels);
    }
    EXPECT_EQ(handles_in_use(), baseline);
    EXPECT_EQ(main_slot.channels[1].source, 2);
    EXPECT_EQ(main_slot.tex_handle[1], other_handle);
    EXPECT_EQ(g->req_rebind, 1);
    draw();
    EXPECT_EQ(text_of("Open Image").type, NK_COMMAND_TEXT) << "the slot shows empty";
}

/* A replaced slot: the same three are made again on the new pixels, their own
 * settings kept. The new record comes as a load makes it, without an upright
 * copy: the first reader makes it and the others share it. */
TEST_F(PickerSlotReaders, ReplaceRebuildsEveryReader)
{
    channel_source fresh{};
    fresh.width = fresh.height = 2;
    fresh.depth = 1;
    fresh.components = 4;
    fresh.pixels = dup_pixels({kGreen, kGreen, kBlue, kBlue});
    ASSERT_EQ(replace_user_source(code, &fresh), 1);
    const channel_source& now = g->channel_sources[code];
    ASSERT_NE(now.alt_pixels, nullptr);
    for (const glTexture* t : readers())
        EXPECT_EQ(t->data, now.alt_pixels);
    /* vflip on: the first row in memory is the file's bottom one. */
    const vec4 first_row = texture2D(name_of(main_slot.tex_handle[0]), 0.5f, 0.25f);
    EXPECT_EQ(first_row.z, 1.0f);
    EXPECT_EQ(first_row.y, 0.0f);
    EXPECT_EQ(buffer_a.channels[1].filter, 1);
}

/* Choosing the slot the channel reads again: rebuilt with the picker's
 * settings only when the last Open or Download went to it. */
TEST_F(PickerSlotReaders, ReselectionFollowsPickerCode)
{
    for (const bool target : {false, true}) {
        SCOPED_TRACE(target);
        main_slot.channels[0].filter = 1; /* as the channel cell changes it */
        const GLuint name = name_of(main_slot.tex_handle[0]);
        g->picker_code = target ? code : code + 1;
        g->req_rebind = 0;
        choose("Textures", code);
        EXPECT_TRUE(picker_closed());
        EXPECT_EQ(main_slot.channels[0].filter, target ? 0 : 1);
        EXPECT_EQ(g->req_rebind, target ? 1 : 0);
        if (!target) {
            EXPECT_EQ(name_of(main_slot.tex_handle[0]), name);
        }
        EXPECT_EQ(texture_of(0)->data, g->channel_sources[code].alt_pixels);
    }
}

/* A picker_channel outside 0..3 binds nothing anywhere; the picker closes. */
TEST_F(Picker, ChannelOutOfRangeChangesNothing)
{
    for (const int bad : {-1, CHANNELS_PER_SLOT}) {
        SCOPED_TRACE(bad);
        const int handles = handles_in_use();
        g->req_rebind = 0;
        choose("Textures", 2, bad);
        EXPECT_EQ(g->gui_mode, GUI_NORMAL);
        for (const channel& c : main_slot.channels)
            expect_words(c, none_channel(), "untouched");
        EXPECT_EQ(handles_in_use(), handles);
        EXPECT_EQ(g->req_rebind, 0);
    }
}

/* Without a camera the webcam entry does not react; once the test camera is
 * on, the next frame drawing Misc finds it and the entry binds. */
TEST_F(Picker, WebcamPressableOnceACameraExists)
{
    camera_known(0);
    choose("Misc", CH_WEBCAM);
    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT) << "a disabled button";
    EXPECT_EQ(main_slot.channels[0].source, CH_NONE);
    EXPECT_EQ(text_of("Webcam (none)").type, NK_COMMAND_TEXT);

    ScopedEnv camera{"LUMIVEX_TEST_CAMERA", "color=c=red:size=64x64:rate=30"};
    g_webcam.last_check -= 1000 * kNsPerMs; /* the cached answer is old */
    draw();
    EXPECT_EQ(text_of("Webcam").type, NK_COMMAND_TEXT);
    press_entry(CH_WEBCAM);
    EXPECT_TRUE(picker_closed());
    expect_words(main_slot.channels[0], ch(CH_WEBCAM, 1, TS_CLAMP, 1, 0, 0), "webcam");
    EXPECT_TRUE(main_slot.webcam_tex[0].open);
    EXPECT_TRUE(take_errors().empty());
    webcam_texture_free(&main_slot.webcam_tex[0]);
}

/* ---- choices while frames render --------------------------------------------------- */

std::atomic<int> samples{0};
/* Frames hold in their pixels until released. */
std::atomic<bool> in_frame{false}, release{true};

void sample_channel0(vec4* out, vec2 at)
{
    in_frame = true;
    while (!release)
        std::this_thread::yield();
    *out = texture2D(iChannel0, at.x / 4, at.y / 4);
    samples++;
}

void no_delay(uint64_t) {}

/* The frame thread samples iChannel0 while the picker replaces what it reads: a
 * choice waits for the frame in flight (ThreadSanitizer and ASan see the
 * texture deleted under a sampling frame otherwise). */
class PickerWithFrames : public Picker {
  protected:
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, no_delay};

    void SetUp() override
    {
        Picker::SetUp();
        samples = 0;
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        g->ns_per_frame = 0;
        make_pass(PASS_MAIN, 4, 4, 0, true);
        ASSERT_EQ(pass_ensure_all_buffers(4, 4), 1);
        main_slot.mainImage = sample_channel0;
        main_slot.has_mainFrame = 0;
        ASSERT_EQ(set_shader_tex(&main_slot), 1);
        g->icon_state = 2; /* the icons exist: frames draw Main only */
    }
    void TearDown() override
    {
        release = true;
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 0;
        g->shader_w = g->shader_h = 0;
        Picker::TearDown();
    }
};

TEST_F(PickerWithFrames, ChoicesWaitForTheFrameSamplingTheChannel)
{
    ASSERT_EQ(frame_thread_start(), 1);
    const struct {
        const char* tab;
        int code;
    } picks[] = {{"Textures", 1},       {"Textures", 2}, {"Cubemaps", CH_CUBE_FIRST},
                 {"Misc", CH_BUFFER_A}, {"Textures", 1}, {"Textures", CH_NONE}};
    int frames = 0;
    for (const auto& p : picks) {
        SCOPED_TRACE(p.code);
        g->picker_channel = 0;
        show_tab(p.tab);
        const gui_cmd t = text_of(index_line(p.code));
        ASSERT_EQ(t.type, NK_COMMAND_TEXT);
        const float x = (float)t.x - 66, y = (float)t.y + 40;
        draw(kW, {gui_move(x, y)});

        /* A frame sampling the channel is held while the press chooses. */
        release = false;
        in_frame = false;
        ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
        frames++;
        while (!in_frame)
            std::this_thread::yield();
        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release = true;
        });
        draw(kW, {gui_press(x, y)});
        EXPECT_EQ(samples.load(), 16 * frames) << "the frame had finished before the choice";
        releaser.join();
        draw(kW, {gui_release(x, y)});
        EXPECT_TRUE(picker_closed());
        EXPECT_EQ(main_slot.channels[0].source, p.code);
        EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
        /* The main loop's rebind, between frames. */
        ASSERT_EQ(set_shader_tex(&main_slot), 1);
        g->icon_state = 2; /* no icons: Main's pixels only */
    }
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
    EXPECT_EQ(samples.load(), 16 * (frames + 1));
}

} // namespace
