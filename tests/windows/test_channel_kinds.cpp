/* Every channel code 0..71 has one kind, and every place that sorts codes
 * agrees on it: the kind table and the user entries of core, what the channel
 * binding makes for the code, what the picker makes when the code is pressed
 * on its tab, what the file browser offers for an Open into the code, and
 * whether a URL may be fetched into it. The
 * expected runs are written out here with the numbers the shader header
 * documents, so a table whose range moves by one code fails. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "media/channel_media_env.h"
#include "media/webcam.h"
#include "shell/shell.h"
#include "support/gui_fixture.h"
#include "windows/windows.h"
#include "windows/windows_env.h"

namespace {

constexpr int kW = 1200, kTallH = 1400;
constexpr uint64_t kNsPerMs = 1000000;

struct code_run {
    int first, last;
    channel_kind kind;
    const char* tab; /* the picker's tab that shows it */
};
const code_run kRuns[] = {
    {0, 26, CHANNEL_KIND_IMAGE, "Textures"},  {27, 36, CHANNEL_KIND_CUBE, "Cubemaps"},
    {37, 42, CHANNEL_KIND_VOLUME, "Volumes"}, {43, 50, CHANNEL_KIND_VIDEO, "Videos"},
    {51, 61, CHANNEL_KIND_MUSIC, "Music"},    {62, 65, CHANNEL_KIND_BUFFER, "Misc"},
    {66, 66, CHANNEL_KIND_CUBE_A, "Misc"},    {67, 67, CHANNEL_KIND_MAINSOUND, "Misc"},
    {68, 68, CHANNEL_KIND_AUDIO_MIX, "Misc"}, {69, 69, CHANNEL_KIND_MICROPHONE, "Misc"},
    {70, 70, CHANNEL_KIND_WEBCAM, "Misc"},    {71, 71, CHANNEL_KIND_SCREENCAP, "Misc"},
};
/* The user entries, by file kind: USER_TEX0..3, USER_CUBE0..3, ... */
const int kUserFirst[USER_KIND_COUNT] = {23, 33, 39, 47, 58};
/* The file browser's label for an Open into a user entry of each file kind. */
const char* const kOpenLabels[USER_KIND_COUNT] = {"Images", "Cubemaps", "Volumes", "Videos",
                                                  "Music"};

const code_run& run_of(int code)
{
    for (const code_run& r : kRuns)
        if (code >= r.first && code <= r.last)
            return r;
    ADD_FAILURE() << "no run holds " << code;
    return kRuns[0];
}

/* The file kind whose user entries hold code, or -1. */
int user_kind_expected(int code)
{
    for (int k = 0; k < USER_KIND_COUNT; k++)
        if (code >= kUserFirst[k] && code < kUserFirst[k] + USER_SLOTS_PER_KIND)
            return k;
    return -1;
}

std::string kind_name(int k)
{
    static const char* const names[] = {"image", "cube",       "volume", "video",
                                        "music", "buffer",     "Cube A", "mainSound",
                                        "mix",   "microphone", "webcam", "screencap"};
    return k >= 0 && k < CHANNEL_KIND_COUNT ? names[k] : "none";
}

class ChannelKinds : public MediaEnv {
  protected:
    picker_screen picker;
    ScopedEnv no_display{"DISPLAY", nullptr}; /* no screen to capture */
    shader_slot& main_slot = shader_slots[PASS_MAIN];
    gui_fixture ui;

    void SetUp() override
    {
        MediaEnv::SetUp();
        g->playing = 0;
        ASSERT_EQ(picker_events_set_up(), nullptr);
        /* Every file-backed code holds a 1 x 1 source that serves as an image,
         * a cube map (six faces) and a volume, and a path nothing opens, so a
         * video or music creator says which it was. */
        for (int code = 0; code < CH_BUFFER_A; code++) {
            set_source(code, 1, 1, 1, std::vector<uint32_t>(6, kGreen),
                       std::vector<uint32_t>(6, kGreen));
            std::snprintf(g->channel_sources[code].path, sizeof g->channel_sources[code].path,
                          "/nonexistent/%d.media", code);
        }
        std::snprintf(g->browser.dir, sizeof g->browser.dir, "/");
        take_errors();
    }
    void TearDown() override
    {
        webcam_shutdown();
        g_webcam.webcam_available = -1;
        free_filedeck(&g->browser);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        MediaEnv::TearDown();
    }

    /* The kind of what channel 0 of Main reads now, told by its texture and
     * live object, or by the message of the creator that failed. */
    int made_kind(const std::vector<std::string>& errors)
    {
        static const struct {
            const char* words;
            channel_kind kind;
        } failures[] = {
            {"video texture", CHANNEL_KIND_VIDEO},           {"music texture", CHANNEL_KIND_MUSIC},
            {"mainSound", CHANNEL_KIND_MAINSOUND},           {"audio mix", CHANNEL_KIND_AUDIO_MIX},
            {"live microphone", CHANNEL_KIND_MICROPHONE},    {"live webcam", CHANNEL_KIND_WEBCAM},
            {"live screen capture", CHANNEL_KIND_SCREENCAP},
        };
        for (const std::string& e : errors)
            for (const auto& f : failures)
                if (e.find(f.words) != std::string::npos)
                    return f.kind;
        const int h = main_slot.tex_handle[0];
        if (h >= PASS_A && h <= PASS_D)
            return CHANNEL_KIND_BUFFER;
        if (h == TEX_HANDLE_CUBE_A)
            return CHANNEL_KIND_CUBE_A;
        const music_texture& m = main_slot.music_tex[0];
        if (m.is_mainsound)
            return CHANNEL_KIND_MAINSOUND;
        if (m.is_postmix)
            return CHANNEL_KIND_AUDIO_MIX;
        if (m.is_mic)
            return CHANNEL_KIND_MICROPHONE;
        if (m.audio_key > 0)
            return CHANNEL_KIND_MUSIC;
        if (video_texture_is_open(&main_slot.video_tex[0]))
            return CHANNEL_KIND_VIDEO;
        if (main_slot.webcam_tex[0].open)
            return CHANNEL_KIND_WEBCAM;
        if (main_slot.screencap_tex[0].open)
            return CHANNEL_KIND_SCREENCAP;
        const glTexture* t = uglGetTexture(name_of(h));
        if (!t)
            return CHANNEL_KIND_NONE;
        switch (t->type_index + GL_TEXTURE_1D) {
        case GL_TEXTURE_2D:
            return CHANNEL_KIND_IMAGE;
        case GL_TEXTURE_CUBE_MAP:
            return CHANNEL_KIND_CUBE;
        case GL_TEXTURE_3D:
            return CHANNEL_KIND_VOLUME;
        default:
            return CHANNEL_KIND_NONE;
        }
    }

    std::function<void(nk_context*)> build()
    {
        return [](nk_context* ctx) {
            if (g->gui_mode == GUI_TEXTURE_SELECT)
                draw_texture_select(ctx, (float)kW, kTallH);
        };
    }
    void draw() { ui.frame({}, build()); }

    /* Opens the picker on the tab and presses the thumbnail left of the code's
     * description; false when the tab does not show the code. */
    bool pick(const char* tab, int code)
    {
        g->picker_channel = 0;
        g->gui_mode = GUI_TEXTURE_SELECT;
        draw();
        if (!ui.click_text(tab, build()))
            return false;
        /* The webcam can be pressed only when a camera is known. */
        g_webcam.webcam_available = 1;
        g_webcam.last_check = SDL_GetTicks64() * kNsPerMs;
        draw();
        const gui_cmd* t = ui.find_text("Index: " + std::to_string(code));
        if (!t)
            return false;
        const float x = (float)t->x - 66, y = (float)t->y + 40;
        ui.click(x, y, build());
        return true;
    }

    /* The browser's filter label after an Open into code. */
    std::string open_label(int code)
    {
        g->picker_code = code;
        SDL_Event e{};
        e.type = g->user_event_type;
        e.user.code = EVENT_OPEN_TEXTURE;
        EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        handle_events();
        return g->browser.filter_label;
    }
};

TEST_F(ChannelKinds, EveryPlaceAgreesOnTheKindOfEachCode)
{
    std::vector<int> bound(CH_SCREENCAP + 1), picked(CH_SCREENCAP + 1);
    std::vector<std::string> labels(CH_SCREENCAP + 1);
    for (int code = 0; code <= CH_SCREENCAP; code++) {
        bind0(ch(code, TF_NEAREST, TS_CLAMP, 0, 0, 0));
        bound[code] = made_kind(take_errors());
    }
    /* The pick of code 0 must replace something. */
    bind0(ch(1, TF_NEAREST, TS_CLAMP, 0, 0, 0));
    for (int code = 0; code <= CH_SCREENCAP; code++) {
        testing::internal::CaptureStdout(); /* the choice lines */
        const bool shown = pick(run_of(code).tab, code);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(shown) << code << " is not on the " << run_of(code).tab << " tab";
        picked[code] = shown ? made_kind(take_errors()) : CHANNEL_KIND_NONE;
        labels[code] = open_label(code);
    }

    for (int code = -1; code <= CH_SCREENCAP + 1; code++) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        /* A URL is fetched only into a user entry. */
        if (user_kind_expected(code) < 0) {
            EXPECT_EQ(user_fetch_start(code, "http://127.0.0.1:9/x.png", -1), 0);
            EXPECT_EQ(take_errors(), std::vector<std::string>{"ERROR: " + std::to_string(code) +
                                                              " is not a user texture slot"});
        }
        if (code < 0 || code > CH_SCREENCAP) {
            EXPECT_EQ(channel_kind_of(code), CHANNEL_KIND_NONE);
            EXPECT_EQ(channel_user_kind_of(code), nullptr);
            continue;
        }
        const channel_kind want = run_of(code).kind;
        EXPECT_EQ(kind_name(channel_kind_of(code)), kind_name(want));
        const channel_code_range& r = channel_kind_codes[want];
        EXPECT_TRUE(code >= r.first && code <= r.last) << r.first << ".." << r.last;

        const int user = user_kind_expected(code);
        int holders = 0;
        for (const channel_user_kind& u : channel_user_kinds)
            holders += code >= u.first_code && code < u.first_code + u.count;
        EXPECT_EQ(holders, user >= 0 ? 1 : 0);
        const channel_user_kind* u = channel_user_kind_of(code);
        ASSERT_EQ(u != nullptr, user >= 0);
        if (u) {
            EXPECT_EQ(u->kind, want);
            EXPECT_EQ(u->kind, user);
        }

        EXPECT_EQ(kind_name(bound[code]), kind_name(want)) << "made by the channel binding";
        EXPECT_EQ(kind_name(picked[code]), kind_name(want)) << "made by the picker";
        EXPECT_EQ(labels[code], kOpenLabels[user >= 0 ? user : CHANNEL_KIND_IMAGE])
            << "offered by an Open";
    }
}

} // namespace
