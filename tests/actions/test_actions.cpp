/* The user actions apart from the windows: the names of the files the program
 * writes against the rule Preferences' Clear removes them by, and the pause,
 * resume and time move every window shares. Recording, the clip export's start
 * and screenshots are driven through their windows' tests. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "shaders/frame.h"
#include "shaders/shader_api.h"
#include "support/scoped_restore.h"

namespace {

/* 2024-05-01 10:00:00 UTC. */
constexpr int64_t kWhen = 1714557600;
constexpr const char* kStamp = "2024-05-01-10-00-00";

/* Local time is UTC for the tests' stamps. */
class OutputNames : public ::testing::Test {
  protected:
    std::string saved_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool had_tz = std::getenv("TZ") != nullptr;
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

std::string make_path(const char* dir, const output_name& n, size_t size = LX_PATH_SIZE)
{
    std::vector<char> out(size, '#');
    return output_path_make(out.data(), size, dir, &n) ? std::string(out.data()) : "<refused>";
}

output_folder folder_of(output_kind kind)
{
    return kind == OUTPUT_SCREENSHOT || kind == OUTPUT_CUBE_FACE ? OUTPUT_FOLDER_SHOTS
                                                                 : OUTPUT_FOLDER_RECORDINGS;
}

/* Every kind is written as the files have always been named, and each name
 * built is recognised in its own folder and in no other, whatever the slot is
 * called (its name may look like the rest of a name). */
TEST_F(OutputNames, BuiltNamesAreTheProgramsAndMatchTheirFolderOnly)
{
    const std::string long_slot(300, 'x');
    const struct {
        output_name n;
        const char* dir;
        std::string path;
    } rows[] = {
        {{OUTPUT_SCREENSHOT, "wave.c", 12.3456, 0, 740, 0, 0, 0},
         "shots",
         "shots/wave.c_Time_12.35s_Frame_740.png"},
        {{OUTPUT_SCREENSHOT, "a b", -0.5, 0, -1, 0, 0, 0}, "d", "d/a b_Time_-0.50s_Frame_-1.png"},
        {{OUTPUT_CUBE_FACE, "cube.c", 1.0, 0, 3, 5, 0, 0},
         "d",
         "d/cube.c_Time_1.00s_Frame_3_5.png"},
        {{OUTPUT_CUBE_FACE, nullptr, 0.0, 0, 0, 0, 0, 0}, nullptr, "./_Time_0.00s_Frame_0_0.png"},
        {{OUTPUT_RECORDING, "Tunnel.c", 3.5, 0, 0, 0, 0, kWhen},
         "rec",
         std::string("rec/Tunnel.c_Time_3.50s_") + kStamp + ".mp4"},
        {{OUTPUT_AUDIO_RECORDING, "x_Time_1.00s_Frame_2.png", 3.5, 0, 0, 0, 0, kWhen},
         "rec",
         std::string("rec/x_Time_1.00s_Frame_2.png_Time_3.50s_") + kStamp + ".mp3"},
        {{OUTPUT_CLIP, "Tunnel.c", 1.0, 5.0, 0, 0, 30, kWhen},
         "rec",
         std::string("rec/Tunnel.c_t1.00_5.00s_30fps_") + kStamp + ".mp4"},
        /* A date-time localtime cannot give is left empty. */
        {{OUTPUT_CLIP, "", 0.0, 1.0, 0, 0, 120, INT64_MAX}, "rec", "rec/_t0.00_1.00s_120fps_.mp4"},
        {{OUTPUT_SCREENSHOT, long_slot.c_str(), 2.0, 0, 7, 0, 0, 0},
         "d",
         "d/" + long_slot + "_Time_2.00s_Frame_7.png"},
    };
    for (const auto& r : rows) {
        const std::string path = make_path(r.dir, r.n);
        SCOPED_TRACE(path);
        EXPECT_EQ(path, r.path);
        const std::string name = path.substr(path.find('/') + 1);
        const output_folder own = folder_of(r.n.kind);
        for (int folder = 0; folder < OUTPUT_FOLDER_COUNT; folder++)
            EXPECT_EQ(output_name_matches(folder, name.c_str()), folder == own ? 1 : 0) << folder;
    }
}

/* Names that only look like the program's stay: a field cut short or too long,
 * another extension, a face past 5, text after the name. */
TEST_F(OutputNames, NearMissesAreNotMatched)
{
    const std::string stamp = kStamp;
    const struct {
        output_folder folder;
        std::string name;
    } rows[] = {
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.0s_Frame_3.png"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.000s_Frame_3.png"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.00s_Frame_3_6.png"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.00s_Frame_.png"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.00s_Frame_3.png.bak"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.00s_Frame_3.jpg"},
        {OUTPUT_FOLDER_SHOTS, "s_Time_1.00s_Frame_3xpng"},
        {OUTPUT_FOLDER_SHOTS, "holiday.png"},
        {OUTPUT_FOLDER_RECORDINGS, "s_Time_1.00s_edit.mp4"},
        {OUTPUT_FOLDER_RECORDINGS, "s_Time_1.00s_2024-05-01-10-00.mp4"},
        {OUTPUT_FOLDER_RECORDINGS, "s_Time_1.00s_" + stamp + ".mkv"},
        {OUTPUT_FOLDER_RECORDINGS, "s_t1.00_5.00s_30fps_" + stamp + ".mp3"},
        {OUTPUT_FOLDER_RECORDINGS, "s_t1.00_5.00s_-30fps_" + stamp + ".mp4"},
        {OUTPUT_FOLDER_RECORDINGS, "s_t1.00_5s_30fps_" + stamp + ".mp4"},
        {OUTPUT_FOLDER_RECORDINGS, "notes.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(output_name_matches(r.folder, r.name.c_str()), 0) << r.name;
    EXPECT_EQ(output_name_matches(OUTPUT_FOLDER_COUNT, "s_Time_1.00s_Frame_3.png"), 0);
    EXPECT_EQ(output_name_matches(OUTPUT_FOLDER_SHOTS, nullptr), 0);
}

/* A path is written whole or refused, never cut short. */
TEST_F(OutputNames, PathThatDoesNotFitIsRefused)
{
    const output_name n{OUTPUT_SCREENSHOT, "s", 1.0, 0, 3, 0, 0, 0};
    const std::string whole = "d/s_Time_1.00s_Frame_3.png";
    EXPECT_EQ(make_path("d", n, whole.size() + 1), whole);
    EXPECT_EQ(make_path("d", n, whole.size()), "<refused>");
    output_name unknown = n;
    unknown.kind = OUTPUT_KIND_COUNT;
    EXPECT_EQ(make_path("d", unknown), "<refused>");
}

int64_t fake_now;
uint64_t fake_clock() { return (uint64_t)fake_now; }

class Playback : public ::testing::Test {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, fake_clock};
    ScopedValue<int32_t> playing{g->playing, 1};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<int64_t> paused{g->paused_ns, 0};
    ScopedValue<float> time{iTime, 1.0f};
};

/* Only a running playback is paused, and only once: a second pause neither
 * says it stopped playback nor moves the start of the pause, so the resume
 * leaves out the whole time since the first. */
TEST_F(Playback, PauseRemembersARunningPlaybackAndResumeLeavesThePauseOut)
{
    fake_now = 1000;
    EXPECT_EQ(playback_pause(), 1);
    EXPECT_EQ(g->playing, 0);
    fake_now = 5000;
    EXPECT_EQ(playback_pause(), 0);
    fake_now = 9000;
    playback_resume();
    EXPECT_EQ(g->playing, 1);
    EXPECT_EQ(g->req_zero_dt, 1);
    EXPECT_EQ(frame_paused_ns(), 8000);
}

/* A time move writes iTime and asks for the frame there; it pauses a running
 * playback only when asked to. */
TEST_F(Playback, SetTimeDrawsTheFrameThereAndPausesWhenAsked)
{
    for (const int pause : {0, 1}) {
        SCOPED_TRACE(pause);
        g->playing = 1;
        g->pending_request = 0;
        playback_set_time(2.5f, pause);
        EXPECT_EQ(iTime, 2.5f);
        EXPECT_EQ(g->pending_request, REDRAW);
        EXPECT_EQ(g->playing, pause ? 0 : 1);
        playback_resume();
    }
}

} // namespace
