/* The real frame thread driven through the request protocol, with a clock the test
 * sets and a sleep that only records its length, so nothing here waits on time.
 * Pass libraries built from C report which slot drew and the uniforms it saw. */
#include <dlfcn.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/lx_time.h"
#include "shaders/camera.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"
#include "support/fail_alloc.h"

namespace {

/* What a pass saw when it drew. */
struct note {
    int id;
    int icon;
    vec3 resolution;
    uint32_t channel0;
    vec3 channel0_res;
    vec4 mouse;
    vec2 drag;
    int key_held, key_pressed;
    float time;
    int frame;
    float frame_rate;
};

std::vector<note> notes;
std::atomic<int64_t> fake_now{0};
std::atomic<int64_t> last_delay{-1};
std::atomic<int> delays{0};
/* How far the clock moves while Main's test frame draws. */
std::atomic<int64_t> work_ns{0};
/* Holds Main's test frame until released. */
std::atomic<bool> in_frame{false}, release{true};
/* Main's test frames that have run to their end. */
std::atomic<int> frames_finished{0};

uint64_t test_clock() { return (uint64_t)fake_now.load(); }
void test_delay(uint64_t ns)
{
    last_delay = (int64_t)ns;
    delays++;
}

constexpr int64_t kMs = LX_NS_PER_MS, kSecond = LX_NS_PER_SECOND;
constexpr int kScancodeW = 26;

} // namespace

extern "C" {
__attribute__((visibility("default"))) int fr_cube_texels = 0;

__attribute__((visibility("default"))) void fr_note(int id)
{
    notes.push_back({id, u_is_icon, iResolution, iChannel0, iChannelResolution[0], iMouse, u_drag,
                     keyboard_texdata[KEY_ROW_HELD][kScancodeW],
                     keyboard_texdata[KEY_ROW_PRESSED][kScancodeW], iTime, iFrame, iFrameRate});
}
}

namespace {

/* Main's frame for the timing tests: notes itself, may wait for the test, and
 * moves the clock by the work it pretends to do. */
void test_main_frame(void*, int, int)
{
    in_frame = true;
    while (!release)
        std::this_thread::yield();
    fr_note(0);
    fake_now += work_ns.load();
    frames_finished++;
}

/* Sends a request and returns once Main's test frame is running and held; the
 * test sets `release` to let it finish. False when the request is refused. */
bool hold_frame(int request)
{
    release = false;
    in_frame = false;
    if (frame_request_send(request) != 1)
        return false;
    while (!in_frame)
        std::this_thread::yield();
    return true;
}

/* A float pass's mainFrame: 16-byte pixels. */
void float_frame(void* pixels, int w, int h)
{
    vec4* px = static_cast<vec4*>(pixels);
    for (int i = 0; i < w * h; i++)
        px[i] = vec4{0.5f, 0.25f, 1.0f, 2.0f};
}

void* pass_library(int id)
{
    static void* libs[SHADER_SLOT_COUNT] = {};
    static const char* const paths[SHADER_SLOT_COUNT] = {LX_FR_0, LX_FR_1, LX_FR_2, LX_FR_3,
                                                         LX_FR_4};
    if (!libs[id])
        libs[id] = dlopen(paths[id], RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(libs[id], nullptr) << dlerror();
    return libs[id];
}

template <class F> F entry(void* lib, const char* name)
{
    return reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
}

class FrameThread : public RuntimeEnv {
  protected:
    ScopedValue<float> time_delta{iTimeDelta};
    ScopedValue<float> frame_rate{iFrameRate};
    ScopedValue<int> frame{iFrame};
    ScopedValue<vec4> mouse{iMouse};
    ScopedValue<vec4> date{iDate};
    ScopedValue<vec2> drag{u_drag};
    ScopedValue<vec3> camera_pos{u_camera_pos};
    ScopedValue<vec3> camera_dir{u_camera_dir, vec3{0, 0, -1}};
    ScopedValue<vec3> main_res{iMainResolution};
    ScopedValue<int32_t> camera_enabled{g->prefs.camera_enabled, 0};
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, test_clock};
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, test_delay};

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        notes.clear();
        fake_now = 0;
        last_delay = -1;
        delays = 0;
        work_ns = 0;
        release = true;
        fr_cube_texels = 0;
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 2;
        g->time_speed = 1.0f;
        g->reset_frame_on_loop = 1;
        g->ns_per_frame = 16 * kMs;
        g->work_time_window = 256;
        for (int k = PASS_A; k <= PASS_D; k++) {
            pass_config& c = g->pass_cfgs[k];
            c.use_size = 1;
            c.width = 2 + k;
            c.height = 1 + k;
        }
        make_pass(PASS_MAIN, 8, 6, 0, true);
        ASSERT_EQ(pass_ensure_all_buffers(8, 6), 1);
        shader_slots[PASS_MAIN].mainFrame = test_main_frame;
        shader_slots[PASS_MAIN].has_mainFrame = 1;
    }

    void TearDown() override
    {
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        *frame_inputs_lock() = frame_inputs{};
        frame_inputs_unlock();
        std::memset(g->lib_handles, 0, sizeof g->lib_handles);
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        std::memset(g->work_times, 0, sizeof g->work_times);
        g->work_time_count = g->work_time_next = g->work_time_window = 0;
        g->graph_paused = 0;
        g->last_work_ms = 0;
        g->clip = clip_export_state{};
        g->paused_ns = 0;
        g->omp_schedule = g->omp_chunk = g->omp_schedule_changed = 0;
        g->icon_state = 0;
        g->req_switch_slot = g->req_zero_dt = 0;
        g->shader_w = g->shader_h = 0;
        for (shader_slot& s : shader_slots)
            std::memset(s.tex_handle, 0, sizeof s.tex_handle);
        RuntimeEnv::TearDown();
    }

    /* Slot k runs pass library id (as its own library, as load_shader would leave it). */
    static void bind(int k, int id)
    {
        void* lib = pass_library(id);
        shader_slot& s = shader_slots[k];
        s.mainImage = entry<mainimage_fn>(lib, "mainImage");
        s.mainFrame = entry<mainframe_fn>(lib, "mainFrame");
        s.has_mainFrame = 1;
        s.mainCubemap = entry<maincubemap_fn>(lib, "mainCubemap");
        s.cube_a_should_update = entry<cube_a_should_update_fn>(lib, "cube_a_should_update");
        g->lib_handles[k] = lib;
    }

    static void read_channels(int k, std::initializer_list<int> sources)
    {
        int j = 0;
        for (int src : sources)
            shader_slots[k].channels[j++].source = src;
    }

    /* Displays slot k the way the shell does and starts the thread. */
    static void show(int k)
    {
        g->cur_slot_idx = k;
        g->cur_slot = &shader_slots[k];
        ASSERT_EQ(set_shader_tex(&shader_slots[k]), 1);
        g->icon_state = 2;
    }

    static int wait_done()
    {
        int code;
        while ((code = frame_done_take()) == 0)
            std::this_thread::yield();
        return code;
    }

    /* Sends code at clock time `at` and waits for the finished frame. */
    static int request(int code, int64_t at)
    {
        fake_now = at;
        EXPECT_EQ(frame_request_send(code), 1);
        return wait_done();
    }

    static std::vector<int> drawn_ids()
    {
        std::vector<int> ids;
        for (const note& n : notes)
            if (!n.icon)
                ids.push_back(n.id);
        return ids;
    }
};

/* One run of requests against the clock: each row is sent at its time after its
 * settings, and the rendered pass must have seen the time uniforms of the row. */
TEST_F(FrameThread, TimeAdvancesByTheMeasuredClampedScaledStep)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    struct row {
        const char* what;
        int code;
        int64_t at;
        int64_t paused;
        float speed;
        int reset_on_loop;
        float time, delta;
        int frame;
    };
    const row rows[] = {
        {"restart", RESTART, 10 * kSecond, 0, 1, 1, 0.0f, 0.0f, 0},
        {"next", NEXT_FRAME, 10 * kSecond + 16 * kMs, 0, 1, 1, 0.016f, 0.016f, 1},
        {"0.7 s stall", NEXT_FRAME, 10 * kSecond + 716 * kMs, 0, 1, 1, 0.016f, 0.0f, 2},
        {"redraw keeps time", REDRAW, 10 * kSecond + 750 * kMs, 0, 1, 1, 0.016f, 0.0f, 2},
        {"step from the last advancing frame", NEXT_FRAME, 10 * kSecond + 766 * kMs, 0, 1, 1,
         0.066f, 0.05f, 3},
        {"resume after a 5 s pause", RESUME, 15 * kSecond + 782 * kMs, 5 * kSecond, 1, 1, 0.082f,
         0.016f, 4},
        {"speed 2", NEXT_FRAME, 15 * kSecond + 798 * kMs, 0, 2, 1, 0.114f, 0.032f, 5},
        {"0.3 s at speed 2 passes the stall test", NEXT_FRAME, 16 * kSecond + 98 * kMs, 0, 2, 1,
         0.714f, 0.6f, 6},
        {"loop restart keeping the count", LOOP_RESTART, 17 * kSecond, 0, 1, 0, 0.0f, 0.0f, 7},
        {"loop restart resetting it", LOOP_RESTART, 18 * kSecond, 0, 1, 1, 0.0f, 0.0f, 0},
        {"both restart bits", RESTART | LOOP_RESTART, 19 * kSecond, 0, 1, 0, 0.0f, 0.0f, 0},
        {"resume bit with another is a next frame", RESUME | NEXT_FRAME, 19 * kSecond + 10 * kMs,
         kSecond, 1, 1, 0.01f, 0.01f, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        frame_add_paused_ns(r.paused);
        g->time_speed = r.speed;
        g->reset_frame_on_loop = r.reset_on_loop;
        const vec4 date_before = iDate = vec4{-1, -1, -1, -1};
        notes.clear();
        ASSERT_EQ(request(r.code, r.at), r.code);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NEAR(notes[0].time, r.time, 1e-5);
        EXPECT_NEAR(iTimeDelta, r.delta, 1e-6);
        EXPECT_EQ(notes[0].frame, r.frame);
        if (r.code == REDRAW) {
            EXPECT_EQ(std::memcmp(&iDate, &date_before, sizeof iDate), 0);
        } else {
            EXPECT_GE(iDate.x, 2024.0f);
        }
        if (r.code == RESUME) {
            EXPECT_EQ(frame_paused_ns(), 0);
        }
    }
    /* A paused time that no RESUME took out waits for one. */
    EXPECT_EQ(frame_paused_ns(), kSecond);
}

/* Only active time moves the shader time: each step is the previous frame's
 * rendering time plus the wait since it ended when that wait is at most 0.5 s.
 * Slow frames animate at the wall-clock rate; a long stall adds nothing. */
TEST_F(FrameThread, TimeCountsRenderingAndShortWaitsOnly)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    struct row {
        const char* what;
        int code;
        int64_t at, work, paused;
        float speed;
        float time, delta;
    };
    const row rows[] = {
        {"restart, a 2 s frame", RESTART, 100 * kSecond, 2 * kSecond, 0, 1, 0.0f, 0.0f},
        {"2 s frames advance 2 s", NEXT_FRAME, 102 * kSecond, 2 * kSecond, 0, 1, 2.0f, 2.0f},
        {"...each", NEXT_FRAME, 104 * kSecond, 16 * kMs, 0, 1, 4.0f, 2.0f},
        {"a short wait counts", NEXT_FRAME, 104 * kSecond + 116 * kMs, 16 * kMs, 0, 1, 4.116f,
         0.116f},
        {"a 3 s stall adds 0", NEXT_FRAME, 107 * kSecond + 132 * kMs, 16 * kMs, 0, 1, 4.132f,
         0.016f},
        {"a wait of 0.5 s still counts", NEXT_FRAME, 107 * kSecond + 648 * kMs, kSecond, 0, 1,
         4.648f, 0.516f},
        {"the pause is taken out of the wait", RESUME, 113 * kSecond + 658 * kMs, 2 * kSecond,
         5 * kSecond, 1, 5.658f, 1.01f},
        {"speed scales the rendering time", NEXT_FRAME, 115 * kSecond + 658 * kMs, 0, 0, 2, 9.658f,
         4.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        frame_add_paused_ns(r.paused);
        g->time_speed = r.speed;
        work_ns = r.work;
        notes.clear();
        ASSERT_EQ(request(r.code, r.at), r.code);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NEAR(notes[0].time, r.time, 1e-4);
        EXPECT_NEAR(iTimeDelta, r.delta, 1e-6);
    }
}

/* A frame that never finishes: a bounded stop gives up on it and leaves the thread
 * alone, naming the slot whose pass is running (a buffer the displayed slot reads,
 * not necessarily the displayed one); once the frame ends a stop still works. */
TEST_F(FrameThread, BoundedStopGivesUpOnAFrameThatDoesNotFinish)
{
    const struct {
        const char* what;
        int held_slot;
        int main_reads;
    } rows[] = {{"Main itself", PASS_MAIN, 0}, {"Buffer B read by Main", PASS_B, 63}};
    for (auto r : rows) {
        SCOPED_TRACE(r.what);
        shader_slots[PASS_MAIN].mainFrame = nullptr;
        shader_slots[PASS_MAIN].has_mainFrame = 0;
        shader_slots[r.held_slot].mainFrame = test_main_frame;
        shader_slots[r.held_slot].has_mainFrame = 1;
        read_channels(PASS_MAIN, {r.main_reads});
        show(PASS_MAIN);
        ASSERT_EQ(frame_thread_start(), 1);
        EXPECT_EQ(frame_busy_slot(nullptr), -1);

        fake_now = 42 * kSecond;
        ASSERT_TRUE(hold_frame(NEXT_FRAME));
        int64_t since = -1;
        EXPECT_EQ(frame_busy_slot(&since), r.held_slot);
        EXPECT_EQ(since, 42 * kSecond);
        const uint64_t before = lx_get_ticks_ns();
        EXPECT_EQ(frame_thread_stop_within(50 * kMs), 0);
        EXPECT_GE(lx_get_ticks_ns() - before, (uint64_t)(50 * kMs));
        EXPECT_EQ(frame_request_outstanding(), 1) << "nothing was sent over the frame";

        release = true;
        EXPECT_EQ(frame_thread_stop_within(FRAME_WAIT_FOREVER), 1);
        EXPECT_EQ(g->frame_done_code, EXIT_THREAD);
        EXPECT_EQ(frame_busy_slot(&since), -1);
        EXPECT_EQ(since, 0);
        shader_slots[r.held_slot].mainFrame = nullptr;
        shader_slots[r.held_slot].has_mainFrame = 0;
    }
}

TEST_F(FrameThread, ClipExportStepsByTheExportRateWithoutPacing)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    g->clip.exporting = 1;
    const struct {
        int fps;
        float step;
    } rates[] = {{30, 1.0f / 30}, {0, 1.0f}, {1, 1.0f}};
    for (auto r : rates) {
        g->clip.fps = r.fps;
        ASSERT_EQ(request(RESTART, 5 * kSecond), RESTART);
        for (int k = 1; k <= 3; k++)
            ASSERT_EQ(request(NEXT_FRAME, 5 * kSecond), NEXT_FRAME);
        EXPECT_FLOAT_EQ(iTimeDelta, r.step);
        EXPECT_FLOAT_EQ(iFrameRate, (float)(r.fps < 2 ? 1 : r.fps));
        EXPECT_EQ(iFrame, 3);
    }
    EXPECT_NEAR(iTime, 4.0f, 1e-6) << "the restart frame is one step in";
    /* Served, the next request proves the last frame's pacing step has run. */
    request(REDRAW, 5 * kSecond);
    EXPECT_EQ(delays, 0);
}

/* The sleep after a frame is the rest of the period counted from the start of the
 * last frame that advanced time, so a redraw and a slow frame do not add to it. */
TEST_F(FrameThread, PacingSleepsOutTheRestOfThePeriod)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    const struct {
        int code;
        int64_t at, work, sleep; /* sleep 0: none */
    } rows[] = {
        {NEXT_FRAME, kSecond, 5 * kMs, 11 * kMs},
        {REDRAW, kSecond + 8 * kMs, 4 * kMs, 4 * kMs},
        {NEXT_FRAME, 2 * kSecond, 20 * kMs, 0},
    };
    for (auto r : rows) {
        SCOPED_TRACE(r.at);
        g->clip.exporting = 0;
        work_ns = r.work;
        delays = 0;
        request(r.code, r.at);
        /* An exported redraw neither moves time nor sleeps; once it is served, the
         * frame above has finished its own sleep. */
        g->clip.exporting = 1;
        work_ns = 0;
        request(REDRAW, r.at + r.work);
        EXPECT_EQ(delays, r.sleep ? 1 : 0);
        if (r.sleep) {
            EXPECT_EQ(last_delay, r.sleep);
        }
    }
}

/* The displayed slot's channels decide which buffers run, in channel order and each
 * once; a buffer read only by a buffer does not run; due icons first run loaded
 * buffers that were never drawn. */
TEST_F(FrameThread, PassesRunInChannelOrder)
{
    struct row {
        const char* what;
        int shown;
        int main_reads[4], a_reads[4];
        bool icons_due;
        std::vector<int> order;
    };
    const row rows[] = {
        {"Main reads B then A; A reads C",
         PASS_MAIN,
         {63, 62, 0, 0},
         {64, 0, 0, 0},
         false,
         {2, 1, 0}},
        {"Main reads B twice", PASS_MAIN, {63, 63, 0, 0}, {0, 0, 0, 0}, false, {2, 0}},
        {"shown Buffer A reads itself", PASS_A, {0, 0, 0, 0}, {62, 0, 0, 0}, false, {1}},
        {"icons due: undrawn C runs after Main",
         PASS_MAIN,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         true,
         {0, 3}},
    };
    ASSERT_EQ(frame_thread_start(), 1);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (int k = PASS_MAIN; k <= PASS_D; k++)
            bind(k, k);
        for (int j = 0; j < 4; j++) {
            shader_slots[PASS_MAIN].channels[j].source = r.main_reads[j];
            shader_slots[PASS_A].channels[j].source = r.a_reads[j];
        }
        show(r.shown);
        g->icon_state = r.icons_due ? 0 : 2;
        for (pass& p : g->passes)
            p.drawn = 1;
        g->passes[PASS_C].drawn = 0;
        notes.clear();
        request(NEXT_FRAME, kSecond);
        EXPECT_EQ(drawn_ids(), r.order);
        EXPECT_EQ(g->icon_state, r.icons_due ? 1 : 2);
        EXPECT_EQ(g->passes[PASS_C].drawn, r.icons_due ? 1 : 0);
    }
}

/* While each pass runs the uniforms describe that slot and its target. */
TEST_F(FrameThread, EachPassSeesItsOwnSizeAndChannels)
{
    for (int k = PASS_MAIN; k <= PASS_B; k++)
        bind(k, k);
    read_channels(PASS_MAIN, {62, 63});
    g->tex_handles[7] = 1234;
    shader_slots[PASS_MAIN].tex_handle[0] = PASS_A;
    shader_slots[PASS_A].tex_handle[0] = 7;
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    request(NEXT_FRAME, kSecond);

    ASSERT_EQ(drawn_ids(), (std::vector<int>{1, 2, 0}));
    const vec3 a = notes[0].resolution, b = notes[1].resolution, m = notes[2].resolution;
    EXPECT_EQ(std::vector<float>({a.x, a.y, a.z}), std::vector<float>({3, 2, 1.5f}));
    EXPECT_EQ(std::vector<float>({b.x, b.y, b.z}), std::vector<float>({4, 3, 4.0f / 3}));
    EXPECT_EQ(std::vector<float>({m.x, m.y, m.z}), std::vector<float>({8, 6, 8.0f / 6}));
    EXPECT_EQ(notes[0].channel0, 1234u);
    EXPECT_EQ(notes[2].channel0, g->tex_handles[PASS_A]);
    /* Main reads Buffer A on channel 0: its resolution is that pass's size. */
    EXPECT_EQ(notes[2].channel0_res.x, 3.0f);
    EXPECT_EQ(notes[2].channel0_res.y, 2.0f);
    EXPECT_EQ(iMainResolution.x, 8.0f);
    EXPECT_EQ(g->channel_res[1][0], 4.0f) << "the GUI's copy follows the displayed slot";
    EXPECT_EQ(u_recursion, u_max_recursion - 1);
}

/* Cube A: rendered once however many channels read it, forced once after a resize
 * although the library asks for no update, then kept, and cleared when no slot
 * renders it. */
TEST_F(FrameThread, CubeARendersOnceAndKeepsOrClears)
{
    ScopedValue<int32_t> res{g->prefs.cube_a_res, 0};
    ASSERT_EQ(cube_a_ensure_size(), 1);
    const int n = cube_a_sizes[0];
    const int texels = 6 * n * n;
    bind(PASS_MAIN, 0);
    bind(PASS_B, 2); /* the only slot with mainCubemap */
    read_channels(PASS_MAIN, {66, 0, 66});
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    const uint32_t* faces = g->channel_sources[CH_CUBE_A].pixels;

    request(NEXT_FRAME, kSecond);
    EXPECT_EQ(fr_cube_texels, texels);
    EXPECT_EQ(faces[0], 0xFF007FFFu);
    EXPECT_EQ(g->req_cube_a_update, 0);

    request(NEXT_FRAME, kSecond);
    EXPECT_EQ(fr_cube_texels, texels) << "kept: not forced and no update asked";
    EXPECT_EQ(faces[texels - 1], 0xFF007FFFu);

    shader_slots[PASS_B].mainCubemap = nullptr;
    request(NEXT_FRAME, kSecond);
    for (int i = 0; i < texels; i++)
        ASSERT_EQ(faces[i], 0u) << i;
}

TEST_F(FrameThread, RequestCodesAndTheProtocol)
{
    show(PASS_MAIN);
    /* Written before the thread exists, so before it first waits: still served. */
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    EXPECT_EQ(frame_request_outstanding(), 1);
    EXPECT_EQ(frame_request_send(NEXT_FRAME), 0) << "one request at a time";
    ASSERT_EQ(frame_thread_start(), 1);
    EXPECT_EQ(wait_done(), NEXT_FRAME);
    EXPECT_EQ(frame_done_take(), 0) << "taking the done code clears it";
    EXPECT_EQ(frame_request_outstanding(), 0);
    EXPECT_EQ(frame_request_send(0), 0);

    /* The icon state moves to 2 only once the thread has drawn icons. */
    EXPECT_EQ(frame_icons_claim(), 0);
    g->icon_state = 0;
    request(REDRAW, kSecond);
    EXPECT_EQ(frame_icons_claim(), 1);
    EXPECT_EQ(g->icon_state, 2);

    /* Waiting instead of polling: nothing outstanding returns at once; a frame held
     * in its pass is waited for (the waiter is the only one to see its code). */
    EXPECT_EQ(frame_done_wait(), 0);
    ASSERT_TRUE(hold_frame(RESUME));
    std::atomic<int> waited{-1};
    std::thread waiter([&] { waited = frame_done_wait(); });
    release = true;
    waiter.join();
    EXPECT_EQ(waited.load(), RESUME);
    EXPECT_EQ(frame_done_take(), 0);
    EXPECT_EQ(frame_request_outstanding(), 0);

    /* Shut-down with a frame still outstanding: it finishes, then the thread leaves. */
    notes.clear();
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    frame_thread_stop();
    EXPECT_EQ(drawn_ids(), std::vector<int>{0});
    EXPECT_EQ(g->frame_done_code, EXIT_THREAD);
    EXPECT_EQ(frame_done_take(), EXIT_THREAD) << "gone stays gone";
    EXPECT_EQ(frame_done_wait(), EXIT_THREAD);
    EXPECT_EQ(frame_request_send(NEXT_FRAME), 0);
}

/* A done code left untaken by the caller does not answer the next request's wait:
 * the wait returns with the code of the frame it waited for, once that has ended. */
TEST_F(FrameThread, DoneWaitWaitsForTheRequestInFlightNotAnEarlierCode)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    ASSERT_TRUE(hold_frame(REDRAW));
    release = true;
    frame_wait_idle(); /* REDRAW's code stays */
    ASSERT_TRUE(hold_frame(NEXT_FRAME));
    const int finished = frames_finished.load();
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = true;
    });
    EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
    EXPECT_EQ(frames_finished.load(), finished + 1) << "returned before the frame ended";
    releaser.join();
    EXPECT_EQ(frame_done_take(), 0);
}

/* The main thread's wait for an idle thread sleeps through a frame in flight and
 * returns only when it has finished, leaving its done code for frame_done_take (the
 * main loop's only way to learn that a frame is ready to show). */
TEST_F(FrameThread, WaitingForIdleSleepsThroughTheFrameAndLeavesItsDoneCode)
{
    show(PASS_MAIN);
    EXPECT_EQ(frame_is_idle(), 1);
    ASSERT_EQ(frame_thread_start(), 1);
    frame_wait_idle(); /* nothing in flight: at once */
    EXPECT_EQ(frame_wait_idle_within(0), 1);

    for (int code : {NEXT_FRAME, REDRAW, RESUME}) {
        SCOPED_TRACE(code);
        const int finished = frames_finished.load();
        ASSERT_TRUE(hold_frame(code));
        EXPECT_EQ(frame_is_idle(), 0);
        const uint64_t before = lx_get_ticks_ns();
        EXPECT_EQ(frame_wait_idle_within(10 * kMs), 0);
        EXPECT_GE(lx_get_ticks_ns() - before, (uint64_t)(10 * kMs));

        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release = true;
        });
        frame_wait_idle();
        EXPECT_EQ(frames_finished.load(), finished + 1) << "returned before the frame ended";
        EXPECT_EQ(frame_is_idle(), 1);
        EXPECT_EQ(frame_done_take(), code) << "the wait took the done code";
        EXPECT_EQ(frame_done_take(), 0);
        releaser.join();
    }

    /* A thread that has left is idle for good. */
    frame_thread_stop();
    EXPECT_EQ(frame_is_idle(), 1);
    frame_wait_idle();
    EXPECT_EQ(frame_done_take(), EXIT_THREAD);
}

/* A pause is counted from its begin to its end on the caller's clock and added to
 * what no RESUME frame has taken yet; a repeated begin or a lone end changes nothing. */
TEST_F(FrameThread, PauseBeginAndEndCountTheTimeBetween)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    frame_pause_end(3 * kSecond);
    EXPECT_EQ(frame_paused_ns(), 0) << "no pause was open";

    frame_add_paused_ns(kSecond);
    frame_pause_begin(10 * kSecond);
    frame_pause_begin(12 * kSecond);
    EXPECT_EQ(frame_paused_ns(), kSecond) << "an open pause is not counted yet";
    frame_pause_end(15 * kSecond);
    EXPECT_EQ(frame_paused_ns(), 6 * kSecond);
    frame_pause_end(20 * kSecond);
    EXPECT_EQ(frame_paused_ns(), 6 * kSecond);

    EXPECT_EQ(request(NEXT_FRAME, 15 * kSecond), NEXT_FRAME);
    EXPECT_EQ(frame_paused_ns(), 6 * kSecond) << "only RESUME takes the paused time";
    EXPECT_EQ(request(RESUME, 15 * kSecond), RESUME);
    EXPECT_EQ(frame_paused_ns(), 0);
}

/* Inputs the main thread changes while a frame renders reach the next frame whole:
 * the running frame keeps the values taken when it was accepted. */
TEST_F(FrameThread, InputsAreTakenWhenAFrameIsAccepted)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    auto stage = [](vec4 m, vec2 d, int held, int pressed) {
        frame_inputs* in = frame_inputs_lock();
        in->mouse = m;
        in->drag = d;
        in->frame_rate = 59.0f;
        in->keys[KEY_ROW_HELD][kScancodeW] = (unsigned char)held;
        if (pressed >= 0)
            in->keys[KEY_ROW_PRESSED][kScancodeW] = (unsigned char)pressed;
        frame_inputs_unlock();
    };
    stage({1, 2, 3, 4}, {5, 6}, 1, 1);

    fake_now = kSecond;
    ASSERT_TRUE(hold_frame(NEXT_FRAME));
    stage({9, 9, 9, 9}, {7, 7}, 0, -1); /* mid-frame */
    release = true;
    wait_done();
    request(NEXT_FRAME, kSecond);
    stage({9, 9, 9, 9}, {7, 7}, 1, -1);
    request(NEXT_FRAME, kSecond);
    request(RESTART, kSecond);

    ASSERT_EQ(notes.size(), 4u);
    const note& first = notes[0];
    EXPECT_EQ(std::vector<float>({first.mouse.x, first.mouse.w, first.drag.y}),
              std::vector<float>({1, 4, 6}));
    EXPECT_EQ(first.key_pressed, 1);
    EXPECT_EQ(first.frame_rate, 59.0f);
    EXPECT_EQ(notes[1].mouse.x, 9.0f);
    EXPECT_EQ(notes[1].drag.x, 7.0f);
    EXPECT_EQ(notes[1].key_held, 0);
    EXPECT_EQ(notes[1].key_pressed, 0) << "a press reaches one frame";
    EXPECT_EQ(notes[2].key_held, 1);
    EXPECT_EQ(notes[3].mouse.x, 0.0f) << "a restart clears the mouse";
    EXPECT_EQ(frame_inputs_lock()->mouse.x, 0.0f) << "...at its source too";
    frame_inputs_unlock();
}

/* The work time of each frame in the ring, clamped to a second, with the count held
 * to the window the graph shows. */
TEST_F(FrameThread, WorkTimeRing)
{
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    g->work_time_count = 200;
    g->work_time_next = 200;
    g->work_time_window = 64;
    work_ns = 3 * kMs;
    request(NEXT_FRAME, kSecond);
    EXPECT_EQ(g->work_time_count, 64);
    EXPECT_EQ(g->work_time_next, 201);
    EXPECT_FLOAT_EQ(g->work_times[200], 3.0f);

    g->work_time_next = 255;
    g->work_time_window = 0; /* unset: the default window */
    work_ns = 2500 * kMs;
    request(NEXT_FRAME, kSecond);
    EXPECT_FLOAT_EQ(g->work_times[255], 1000.0f);
    EXPECT_FLOAT_EQ(g->last_work_ms, 1000.0f);
    EXPECT_EQ(g->work_time_next, 0);
    EXPECT_EQ(g->work_time_count, 65);

    g->graph_paused = 1;
    work_ns = 7 * kMs;
    request(NEXT_FRAME, kSecond);
    EXPECT_EQ(g->work_time_next, 0);
    EXPECT_FLOAT_EQ(g->last_work_ms, 7.0f);
}

/* The thread applies the configured schedule when it starts and again when the
 * settings change. */
TEST_F(FrameThread, OpenMpScheduleFollowsTheSettings)
{
    static omp_sched_t kind;
    static int chunk;
    shader_slots[PASS_MAIN].mainFrame = [](void*, int, int) { omp_get_schedule(&kind, &chunk); };
    show(PASS_MAIN);
    g->omp_schedule = 2;
    g->omp_chunk = 5;
    ASSERT_EQ(frame_thread_start(), 1);
    const struct {
        int schedule, chunk;
        bool changed;
        omp_sched_t kind;
        int seen_chunk;
    } rows[] = {
        {2, 5, false, omp_sched_dynamic, 5},
        {1, 3, true, omp_sched_guided, 3},
        {0, 9, true, omp_sched_static, 0},
        {2, 4, false, omp_sched_static, 0},
    };
    for (auto r : rows) {
        /* The settings are the frame thread's to read under frame_mutex. */
        frame_inputs_lock();
        g->omp_schedule = r.schedule;
        g->omp_chunk = r.chunk;
        g->omp_schedule_changed = r.changed;
        frame_inputs_unlock();
        request(NEXT_FRAME, kSecond);
        EXPECT_EQ((int)kind & ~(int)omp_sched_monotonic, (int)r.kind) << r.schedule;
        if (r.kind != omp_sched_static) {
            EXPECT_EQ(chunk, r.seen_chunk);
        }
        EXPECT_EQ(g->omp_schedule_changed, 0);
    }
}

/* A float slot's mainFrame writes 16-byte pixels; its icon is drawn into floats and
 * shown rounded like the display. */
TEST_F(FrameThread, FloatSlotIconsAreConvertedNotOverrun)
{
    g->pass_cfgs[PASS_A].format = PASS_FORMAT_FLOAT;
    shader_slots[PASS_A].mainFrame = float_frame;
    shader_slots[PASS_A].has_mainFrame = 1;
    show(PASS_MAIN);
    g->icon_state = 0;
    ASSERT_EQ(frame_thread_start(), 1);
    request(NEXT_FRAME, kSecond);

    const uint32_t want = 128u | 64u << 8 | 255u << 16 | 255u << 24;
    for (int i = 0; i < SHADER_ICON_SIZE * SHADER_ICON_SIZE; i++)
        ASSERT_EQ(shader_icons_mem[PASS_A][i], want) << i;
    EXPECT_EQ(u_is_icon, 0);
}

/* set_shader_tex: enabled set, channel sizes (live music by its own), the media
 * time reset, and a failed pass allocation that leaves a running program. */
TEST_F(FrameThread, SetShaderTexPreparesTheDisplayedSlot)
{
    g->channel_sources[43] = channel_source{};
    g->channel_sources[43].width = 320;
    g->channel_sources[43].height = 200;
    g->channel_sources[43].depth = 1;
    uint32_t music_pixels[4] = {};
    shader_slot& a = shader_slots[PASS_A];
    a.music_tex[2].pixels = reinterpret_cast<uint8_t*>(music_pixels);
    a.music_tex[2].width = 512;
    a.music_tex[2].height = 2;
    const ScopeExit unhook([&] { a.music_tex[2] = music_texture{}; });

    const struct {
        int sources[4];
        int zero_dt;
        int enabled[SHADER_SLOT_COUNT];
    } rows[] = {
        {{0, 0, 0, 0}, 0, {0, 1, 0, 0, 0}},
        {{43, 0, 0, 0}, 1, {0, 1, 0, 0, 0}},
        {{0, 65, 51, 62}, 1, {0, 1, 0, 0, 1}},
        {{70, 0, 0, 0}, 1, {0, 1, 0, 0, 0}},
    };
    for (auto r : rows) {
        read_channels(PASS_A, {r.sources[0], r.sources[1], r.sources[2], r.sources[3]});
        g->req_rebind = 1;
        g->cur_slot_idx = PASS_A;
        ASSERT_EQ(set_shader_tex(&a), 1);
        EXPECT_EQ(g->req_zero_dt, r.zero_dt);
        EXPECT_EQ(g->req_rebind, 0);
        EXPECT_EQ(std::vector<int>(g->slot_enabled, g->slot_enabled + 5),
                  std::vector<int>(r.enabled, r.enabled + 5));
        EXPECT_EQ(g->icon_state, 0);
    }
    /* The last row: music with pixels on channel 2 gives 512 x 2; the GUI copies. */
    read_channels(PASS_A, {43, 0, 51, 0});
    ASSERT_EQ(set_shader_tex(&a), 1);
    EXPECT_EQ(std::vector<float>(&g->channel_res[0][0], &g->channel_res[0][0] + 12),
              std::vector<float>({320, 200, 1, 0, 0, 0, 512, 2, 1, 0, 0, 0}));

    /* Growing Main fails: the passes keep their sizes and frames still render. */
    g->shader_w = 1920;
    g->shader_h = 1080;
    g->req_switch_slot = 1;
    g->icon_state = 2;
    g->cur_slot_idx = PASS_MAIN;
    {
        FailAllocScope fail(0);
        EXPECT_EQ(set_shader_tex(&shader_slots[PASS_MAIN]), 0);
    }
    EXPECT_EQ(g->icon_state, 2) << "a slot change keeps the icons";
    EXPECT_EQ(g->passes[PASS_MAIN].width, 8);
    ASSERT_EQ(frame_thread_start(), 1);
    request(NEXT_FRAME, kSecond);
    EXPECT_EQ(drawn_ids(), std::vector<int>{0});
}

/* The GUI may change the displayed slot while a frame renders (under frame_mutex, as
 * the frame thread reads it there). The frame goes on with the slot it accepted:
 * Main's ping-pong swaps keep the GL's colour buffer on Main's new front. */
TEST_F(FrameThread, DisplayedSlotChangedMidFrameDoesNotReachTheSwap)
{
    show(PASS_MAIN);
    g->icon_state = 2;
    GLuint* const gl_before = gl.back_buffer.pixels;
    ASSERT_EQ(frame_thread_start(), 1);
    fake_now = kSecond;
    ASSERT_TRUE(hold_frame(NEXT_FRAME));
    frame_inputs_lock();
    g->cur_slot_idx = PASS_B;
    frame_inputs_unlock();
    release = true;
    EXPECT_EQ(wait_done(), NEXT_FRAME);

    const pass& m = g->passes[PASS_MAIN];
    EXPECT_NE(m.buf[0], (void*)gl_before) << "Main swapped";
    EXPECT_EQ(gl.back_buffer.pixels, m.buf[0]);
    EXPECT_EQ(g->back_buffer, m.buf[0]);
    g->cur_slot_idx = PASS_MAIN;
}

} // namespace

namespace {

/* Its frame number into every pixel of the pass, one word at a time, so that a reader
 * overlapping the writes would see a mixed picture. */
void numbering_frame(void* pixels, int w, int h)
{
    uint32_t* px = static_cast<uint32_t*>(pixels);
    for (int i = 0; i < w * h; i++)
        px[i] = (uint32_t)iFrame;
}

/* The same for a float pass: the frame number's low byte in red, green and blue. */
void numbering_float_frame(void* pixels, int w, int h)
{
    vec4* px = static_cast<vec4*>(pixels);
    const float c = (float)(iFrame & 0xFF) / 255.0f;
    for (int i = 0; i < w * h; i++)
        px[i] = vec4{c, c, c, 1.0f};
}

/* The word a numbered frame leaves in the picture. */
uint32_t numbered_word(int frame, bool is_float)
{
    const uint32_t b = (uint32_t)frame & 0xFF;
    return is_float ? b | b << 8 | b << 16 | 0xFFu << 24 : (uint32_t)frame;
}

/* The first word of the picture that differs from `want`, or -1. */
long first_other(const frame_picture& pic, uint32_t want)
{
    for (long i = 0; i < (long)pic.width * pic.height; i++)
        if (pic.pixels[i] != want)
            return i;
    return -1;
}

} // namespace

/* The display reads the picture of frame n while frame n + 1 renders, as the main loop
 * uploads it: the frame thread writes another block, so every picture is whole and
 * one frame's (and the thread sanitizer sees no access to the block read). Main
 * draws into its back buffer, a buffer that does not read itself draws in place into
 * its front, a float pass is converted. */
TEST_F(FrameThread, DisplayReadsFrameNWhileTheNextRenders)
{
    const struct {
        int slot, format;
    } rows[] = {
        {PASS_MAIN, PASS_FORMAT_RGBA8}, {PASS_A, PASS_FORMAT_RGBA8}, {PASS_A, PASS_FORMAT_FLOAT}};
    g->clip.exporting = 1; /* no pacing: frames follow each other at once */
    for (auto r : rows) {
        SCOPED_TRACE(r.slot * 10 + r.format);
        const bool is_float = r.format == PASS_FORMAT_FLOAT;
        g->pass_cfgs[PASS_A].use_size = 0;
        g->pass_cfgs[PASS_A].format = r.format;
        make_pass(PASS_MAIN, 160, 90, 0, true);
        shader_slot& s = shader_slots[r.slot];
        s.mainFrame = is_float ? numbering_float_frame : numbering_frame;
        s.has_mainFrame = 1;
        show(r.slot);
        ASSERT_EQ(g->passes[r.slot].pingpong, r.slot == PASS_MAIN ? 1 : 0);
        ASSERT_EQ(frame_thread_start(), 1);

        frame_picture pic{};
        request(RESTART, kSecond);
        ASSERT_EQ(frame_picture_take(&pic), 1);
        for (int n = 0; n < 40; n++) {
            ASSERT_EQ(iFrame, n);
            EXPECT_EQ(pic.slot, r.slot);
            EXPECT_EQ(pic.width, 160);
            EXPECT_EQ(pic.height, 90);
            EXPECT_EQ(pic.changed, 1);
            ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
            EXPECT_EQ(first_other(pic, numbered_word(n, is_float)), -1);
            EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
            ASSERT_EQ(frame_picture_take(&pic), 1);
        }
        EXPECT_EQ(first_other(pic, numbered_word(40, is_float)), -1);
        frame_thread_stop();
        frame_sync_destroy();
        ASSERT_EQ(frame_sync_create(), 1);
        s.mainFrame = test_main_frame;
        g->frame_request = g->frame_done_code = 0;
    }
}

/* A redraw, a pause (no request) and the export's unpaced steps hand over the picture
 * and iFrame they always had: a redraw draws the same frame number, which comes back
 * as the picture already taken (unchanged, nothing to upload); each export step is
 * the next frame. */
TEST_F(FrameThread, RedrawPauseAndExportStepsThroughTheHandOff)
{
    make_pass(PASS_MAIN, 32, 16, 0, true);
    show(PASS_MAIN);
    ASSERT_EQ(frame_thread_start(), 1);
    frame_picture pic{};
    ASSERT_TRUE(hold_frame(NEXT_FRAME));
    EXPECT_EQ(frame_picture_take(&pic), 0) << "none while a frame renders";
    release = true;
    wait_done();

    shader_slots[PASS_MAIN].mainFrame = numbering_frame;
    request(RESTART, kSecond);
    ASSERT_EQ(frame_picture_take(&pic), 1);
    request(NEXT_FRAME, kSecond + 16 * kMs);
    ASSERT_EQ(frame_picture_take(&pic), 1);
    const uint32_t* const shown = pic.pixels;
    EXPECT_EQ(first_other(pic, 1), -1);

    request(REDRAW, kSecond + 40 * kMs);
    EXPECT_EQ(iFrame, 1);
    ASSERT_EQ(frame_picture_take(&pic), 1);
    EXPECT_EQ(pic.changed, 0);
    EXPECT_EQ(pic.pixels, shown) << "an unchanged picture is the one held";
    EXPECT_EQ(first_other(pic, 1), -1);

    /* Paused: nothing is sent, nothing new comes. */
    EXPECT_EQ(frame_picture_take(&pic), 0);
    EXPECT_EQ(pic.pixels, shown);

    g->clip.exporting = 1;
    g->clip.fps = 30;
    delays = 0;
    for (int k = 2; k <= 5; k++) {
        request(NEXT_FRAME, 3 * kSecond);
        EXPECT_EQ(iFrame, k);
        ASSERT_EQ(frame_picture_take(&pic), 1);
        EXPECT_EQ(pic.changed, 1);
        EXPECT_EQ(first_other(pic, (uint32_t)k), -1);
    }
    EXPECT_FLOAT_EQ(iTimeDelta, 1.0f / 30);
    request(REDRAW, 3 * kSecond);
    EXPECT_EQ(delays, 0) << "export steps are not paced";
}

/* Running ahead: after one request the thread goes on by itself, one NEXT_FRAME
 * after another, while the main thread takes the newest whole picture when it
 * likes; frames go on with the size given with the permission, not the one the
 * main thread has changed since. The loop time stops it after the frame that
 * passes it. Ended, the frame in flight finishes and no other starts; a wait for
 * an idle thread ends it too. */
TEST_F(FrameThread, RunningAheadHandsOverTheNewestWholePicture)
{
    make_pass(PASS_MAIN, 16, 8, 0, true);
    shader_slots[PASS_MAIN].mainFrame = numbering_frame;
    show(PASS_MAIN);
    g->shader_w = 16;
    g->shader_h = 8;
    ASSERT_EQ(frame_thread_start(), 1);
    frame_picture pic{};
    request(RESTART, kSecond);
    ASSERT_EQ(frame_picture_take(&pic), 1);

    frame_run_ahead(1, 1e9f);
    g->shader_w = 640; /* changed after the permission: not seen by the frames */
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    uint32_t last = 0;
    for (int taken = 0; taken < 30;) {
        fake_now += kMs;
        if (!frame_picture_take(&pic))
            continue;
        taken++;
        ASSERT_EQ(first_other(pic, pic.pixels[0]), -1) << "a whole picture, one frame's";
        EXPECT_GT(pic.pixels[0], last) << "newer than the one taken before";
        last = pic.pixels[0];
        EXPECT_FALSE(frame_is_idle());
    }
    EXPECT_EQ(frame_wait_idle_within(10 * kSecond), 1) << "a wait for idle ends running ahead";
    EXPECT_FLOAT_EQ(iMainResolution.x, 16.0f);
    const int finished = iFrame;
    EXPECT_EQ(frame_done_take(), NEXT_FRAME);
    /* The frame in flight finished, or the next was withdrawn before it began and
     * the last picture taken is the last frame's. */
    frame_picture_take(&pic);
    EXPECT_EQ(pic.pixels[0], (uint32_t)finished);
    EXPECT_TRUE(frame_is_idle());

    /* The loop time: the thread stops at the first frame past it. */
    g->shader_w = 16;
    const float until = iTime + 0.05f;
    frame_run_ahead(1, until);
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    while (!frame_is_idle())
        fake_now += kMs;
    EXPECT_GT(iTime, until);
    EXPECT_LE(iTime - iTimeDelta, until);
    EXPECT_EQ(frame_done_take(), NEXT_FRAME);

    /* Ended while a frame renders: that frame finishes and none follows. */
    shader_slots[PASS_MAIN].mainFrame = test_main_frame;
    frame_run_ahead(1, 1e9f);
    const int before = frames_finished;
    ASSERT_TRUE(hold_frame(NEXT_FRAME));
    frame_run_ahead(0, 0);
    release = true;
    EXPECT_NE(wait_done(), 0);
    EXPECT_TRUE(frame_is_idle());
    EXPECT_EQ(frames_finished, before + 1);
}
