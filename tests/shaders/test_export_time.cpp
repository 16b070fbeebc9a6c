/* The clip export's time rule: export frame N after the first one's base t0 is at
 * (float)(t0 + N / fps), however long the export runs. Checked on the frame
 * thread's step function for an hour of frames, and through real requests for
 * how the thread anchors it (RESTART, REDRAW, a frame that is not an export's). */
#include "shaders/frame.h"
#include "shaders/kernel_env.h"

/* The frame thread's export clock step (shaders/frame.cpp): served_as RESTART
 * anchors at 0, REDRAW at `time` without a step; any other code steps, anchoring
 * at `time` first when no export frame at this rate came before. */
namespace lx::shaders {
float frame_export_time_step(int served_as, int fps, float time);
}

namespace {

using lx::shaders::frame_export_time_step;

constexpr int kHour = 3600;

float exact_time(double t0, int64_t n, int fps) { return (float)(t0 + (double)n / (double)fps); }

/* Summed in float, 1/30 s is seconds off after an hour; counted, frame 108000 is
 * exactly 3600 s. */
TEST(ExportTime, FrameCountGivesTheExactTimeAfterAnHour)
{
    struct row {
        int fps;
        int first; /* RESTART: a warm-up from 0; REDRAW: the first frame at t0 */
        float t0;
    } rows[] = {{120, RESTART, 0.0f},
                {120, REDRAW, 5.3f},
                {30, RESTART, 0.0f},
                {7, REDRAW, 86400.0f},
                {1, REDRAW, 0.25f}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fps << " fps from " << r.t0);
        float t = frame_export_time_step(r.first, r.fps, r.t0);
        int64_t n = r.first == RESTART ? 1 : 0;
        EXPECT_EQ(t, exact_time(r.t0, n, r.fps));
        int64_t wrong_at = -1;
        for (const int64_t last = (int64_t)r.fps * kHour; n < last;) {
            t = frame_export_time_step(NEXT_FRAME, r.fps, t);
            n++;
            if (wrong_at < 0 && t != exact_time(r.t0, n, r.fps))
                wrong_at = n;
        }
        EXPECT_EQ(wrong_at, -1) << "first frame off its time";
        EXPECT_EQ(t, exact_time(r.t0, n, r.fps));
        if (r.fps == 30 && r.first == RESTART) {
            EXPECT_EQ(n, 108000);
            EXPECT_EQ(t, 3600.0f);
        }
    }
}

void no_frame(void*, int, int) {}

/* The frame thread with a 2 x 2 Main whose frame does nothing, unpaced. */
class ExportTimeThread : public RuntimeEnv {
  protected:
    ScopedValue<float> time_delta{iTimeDelta};
    ScopedValue<float> frame_rate{iFrameRate};
    ScopedValue<int> frame{iFrame};
    ScopedValue<int32_t> camera_enabled{g->prefs.camera_enabled, 0};
    ScopedValue<int64_t> period{g->ns_per_frame, 0};
    ScopedValue<float> speed{g->time_speed, 1.0f};

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        make_pass(PASS_MAIN, 2, 2, 0, true);
        shader_slots[PASS_MAIN].mainFrame = no_frame;
        shader_slots[PASS_MAIN].has_mainFrame = 1;
        g->cur_slot = &shader_slots[PASS_MAIN];
        ASSERT_EQ(set_shader_tex(g->cur_slot), 1);
        g->icon_state = 2; /* no icons to draw */
        ASSERT_EQ(frame_thread_start(), 1);
    }

    void TearDown() override
    {
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        g->clip = clip_export_state{};
        g->icon_state = 0;
        g->req_zero_dt = 0;
        g->shader_w = g->shader_h = 0;
        RuntimeEnv::TearDown();
    }

    /* Sends code and returns the time the frame was rendered at. */
    static float render(int code)
    {
        EXPECT_EQ(frame_request_send(code), 1);
        EXPECT_EQ(frame_done_wait(), code);
        return iTime;
    }
};

/* A warm-up starts at RESTART, an export without one at REDRAW on the start time
 * the main thread set; every NEXT_FRAME after is on the counted time. */
TEST_F(ExportTimeThread, ExportFramesAreOnTheCountedTime)
{
    struct row {
        int fps;
        int first;
        float t0;
    } rows[] = {{30, RESTART, 0.0f}, {24, REDRAW, 1234.5f}, {60, REDRAW, 0.1f}};
    constexpr int kFrames = 400;
    g->clip.exporting = 1;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fps << " fps from " << r.t0);
        g->clip.fps = r.fps;
        iTime = 77.0f; /* a RESTART starts from 0 whatever the time was */
        if (r.first == REDRAW)
            iTime = r.t0;
        const int64_t first_n = r.first == RESTART ? 1 : 0;
        ASSERT_EQ(render(r.first), exact_time(r.t0, first_n, r.fps));
        int64_t wrong_at = -1;
        for (int64_t n = first_n + 1; n <= kFrames; n++)
            if (render(NEXT_FRAME) != exact_time(r.t0, n, r.fps) && wrong_at < 0)
                wrong_at = n;
        EXPECT_EQ(wrong_at, -1);
        EXPECT_EQ(iTimeDelta, 1.0f / (float)r.fps);
        EXPECT_EQ(iFrameRate, (float)r.fps);
    }
}

/* Time that moves outside the export (a played frame between two exports) is
 * the next export frame's base: the count starts again from it. */
TEST_F(ExportTimeThread, AFrameOutsideTheExportStartsANewBase)
{
    g->clip.exporting = 1;
    g->clip.fps = 30;
    render(RESTART);
    for (int k = 0; k < 9; k++)
        render(NEXT_FRAME);
    g->clip.exporting = 0;
    iTime = 100.0f;
    const float played = render(NEXT_FRAME);
    g->clip.exporting = 1;
    EXPECT_EQ(render(NEXT_FRAME), exact_time(played, 1, 30));
    EXPECT_EQ(render(NEXT_FRAME), exact_time(played, 2, 30));
}

} // namespace
