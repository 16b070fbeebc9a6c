/* The camera layer: the test camera on FFmpeg's lavfi input (pictures, real-time
 * pacing, one held frame at a time, closing while the thread waits), open
 * failures, the subsystem count and the v4l2 scan. */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lx_camera.h"
#include "platform/lx_camera_internal.hpp"
#include "support/scoped_restore.h"

namespace {

using namespace std::chrono_literals;
using test_clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Exercises the camera layer end to end, with an environment variable holding a lavfi graph that
// stands in for real hardware. A session object sets the variable and initialises the subsystem; a
// test then opens the first listed camera, polls for frames and closes it. Only one frame can be
// held at a time, so a frame has to be released before the next can be acquired. Thread counts
// taken around an open show that a close or a failed open leaves no thread behind. The remaining
// tests cover the subsystem count, the choice of driver and the device scan.
constexpr const char* camera_variable = "LUMIVEX_TEST_CAMERA";

/* LUMIVEX_TEST_CAMERA for a scope (NULL unsets it); the old value returns at the end. */
struct ScopedCameraVariable : ScopedEnv {
    explicit ScopedCameraVariable(const char* graph) : ScopedEnv(camera_variable, graph) {}
};

/* The variable set to graph and the subsystem initialised, for a scope. */
struct CameraSession {
    // Member order matters: the variable is set before the constructor body runs lx_camera_init,
    // and its old value returns only after the destructor body has called lx_camera_quit.
    ScopedCameraVariable variable;
    explicit CameraSession(const char* graph) : variable(graph) { lx_camera_init(); }
    ~CameraSession() { lx_camera_quit(); }
};

// NULL when the list is empty or the open fails. The list can be freed straight after the open
// because the id is passed by value; the caller closes the camera.
lx_camera* open_first_camera()
{
    int count = 0;
    lx_camera_id* ids = lx_get_cameras(&count);
    lx_camera* camera = count > 0 ? lx_open_camera(ids[0], nullptr) : nullptr;
    SDL_free(ids);
    return camera;
}

/* The next new frame, polled; NULL when none came within limit. */
SDL_Surface* wait_frame(lx_camera* camera, uint64_t* timestamp_ns, test_clock::duration limit = 2s)
{
    const auto end = test_clock::now() + limit;
    // The test comes after the body, so even a zero limit makes one attempt. The 2 ms sleep is
    // short against the 33 ms between frames at 30/s.
    do {
        if (SDL_Surface* frame = lx_acquire_camera_frame(camera, timestamp_ns))
            return frame;
        std::this_thread::sleep_for(2ms);
    } while (test_clock::now() < end);
    return nullptr;
}

// Milliseconds scaled to nanoseconds, so the value moves in steps of 1000000: tick 1234 gives
// 1234000000.
uint64_t now_ns() { return SDL_GetTicks64() * 1000000; }

// Linux keeps one entry per thread in this folder, the calling thread included, so only the
// difference between two counts is meaningful.
size_t thread_count()
{
    size_t n = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator("/proc/self/task"))
        n++;
    return n;
}

// Copies whole rows, padding included: a pitch of 1280 and 240 rows make 307200 bytes. The frame
// must still be held during the copy.
std::vector<uint8_t> copy_pixels(const SDL_Surface* frame)
{
    const auto* p = static_cast<const uint8_t*>(frame->pixels);
    return std::vector<uint8_t>(p, p + size_t(frame->pitch) * frame->h);
}

TEST(CameraTestSource, RedGraphIsOneNamedCameraDeliveringRed)
{
    CameraSession session("color=c=red:size=320x240:rate=30");
    // Starts at a value no list can have, so a call that leaves it unwritten fails the check
    // below.
    int count = -1;
    lx_camera_id* ids = lx_get_cameras(&count);
    ASSERT_NE(ids, nullptr) << SDL_GetError();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 1u);
    // The list ends with a 0 id, so one camera takes two entries.
    EXPECT_EQ(ids[1], 0u);
    EXPECT_STREQ(lx_get_camera_name(ids[0]), "Test camera");
    EXPECT_EQ(lx_get_camera_name(0), nullptr);
    EXPECT_EQ(lx_get_camera_name(2), nullptr);
    EXPECT_STREQ(lx_get_current_camera_driver(), "lavfi");

    /* Taken before the open: the camera's thread may stamp its first frame
     * before this thread runs again. */
    const uint64_t before = now_ns();
    lx_camera* camera = lx_open_camera(ids[0], nullptr);
    SDL_free(ids);
    ASSERT_NE(camera, nullptr) << SDL_GetError();
    lx_camera_spec spec{};
    // The format is already known here, before a first frame has been acquired.
    ASSERT_EQ(lx_get_camera_format(camera, &spec), 1);
    EXPECT_EQ(spec.format, uint32_t(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(spec.width, 320);
    EXPECT_EQ(spec.height, 240);
    EXPECT_EQ(spec.framerate_numerator, 30);
    EXPECT_EQ(spec.framerate_denominator, 1);
    EXPECT_EQ(lx_get_camera_permission_state(camera), LX_CAMERA_PERMISSION_GRANTED);

    uint64_t stamp = 0;
    SDL_Surface* frame = wait_frame(camera, &stamp);
    ASSERT_NE(frame, nullptr) << "no frame within 2 s";
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, now_ns());
    EXPECT_EQ(frame->w, 320);
    EXPECT_EQ(frame->h, 240);
    EXPECT_EQ(frame->format->format, uint32_t(SDL_PIXELFORMAT_ABGR8888));
    ASSERT_GE(frame->pitch, 320 * 4);
    // The four corners and the centre: a wrong row step or an unconverted edge would show at one
    // of them.
    const int spots[][2] = {{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}};
    for (const auto& [x, y] : spots) {
        // Rows are stepped by pitch, which may exceed 1280. On a little-endian machine ABGR8888
        // lies in memory as R, G, B, A, so t[0] is red and t[3] alpha.
        const uint8_t* t = static_cast<const uint8_t*>(frame->pixels) + y * frame->pitch + x * 4;
        SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
        EXPECT_NEAR(t[0], 255, 3);
        EXPECT_NEAR(t[1], 0, 3);
        EXPECT_NEAR(t[2], 0, 3);
        EXPECT_EQ(t[3], 255);
    }
    lx_release_camera_frame(camera, frame);
    lx_close_camera(camera);
}

TEST(CameraTestSource, FramesAdvanceInRealTimeOneHeldAtATime)
{
    CameraSession session("testsrc2=size=320x240:rate=30");
    lx_camera* camera = open_first_camera();
    ASSERT_NE(camera, nullptr) << SDL_GetError();

    uint64_t first_stamp = 0;
    SDL_Surface* held = wait_frame(camera, &first_stamp);
    ASSERT_NE(held, nullptr);
    const std::vector<uint8_t> first = copy_pixels(held);
    std::this_thread::sleep_for(150ms); // newer frames are published meanwhile
    // Preset to a nonzero value, so the 0 checked below must have been written by the refused
    // acquire.
    uint64_t stamp = 1;
    EXPECT_EQ(lx_acquire_camera_frame(camera, &stamp), nullptr)
        << "a second frame while one is held";
    EXPECT_EQ(stamp, 0u);
    // Compared inside EXPECT_TRUE so that a failure doesn't print both pixel buffers.
    EXPECT_TRUE(copy_pixels(held) == first) << "the thread wrote into the held frame";
    lx_release_camera_frame(camera, held);

    /* Every frame is new (a later timestamp); testsrc2 moves, so the pixels
     * change; 10 frames at 30/s take about 1/3 s, where an unpaced lavfi source
     * would hand them out at once. */
    const auto start = test_clock::now();
    // Starting from the held frame's stamp makes the first frame of the loop prove itself newer
    // too.
    uint64_t last = first_stamp;
    bool changed = false;
    for (int i = 0; i < 10; i++) {
        SDL_Surface* frame = wait_frame(camera, &stamp);
        ASSERT_NE(frame, nullptr) << "frame " << i;
        EXPECT_GT(stamp, last) << "frame " << i;
        last = stamp;
        changed = changed || copy_pixels(frame) != first;
        lx_release_camera_frame(camera, frame);
    }
    // If the first frame taken is the newest one published, it may already be 33 ms old; nine more
    // gaps then end about 300 - 33 = 267 ms after start, still above the limit.
    EXPECT_GE(test_clock::now() - start, 250ms);
    EXPECT_TRUE(changed);
    lx_close_camera(camera);
}

// Closing must interrupt the thread's wait. At rate 0.2 the next frame is 5 s away, so a close
// that sat out the wait would miss the 1 s limit.
TEST(CameraTestSource, CloseReturnsFastWhileTheThreadWaits)
{
    struct Case {
        const char* what;
        const char* graph;
    };
    const Case cases[] = {
        {"paced: the next frame is 5 s away", "testsrc2=size=64x64:rate=0.2"},
        {"idle at the end of input", "color=c=blue:size=64x64:rate=30:duration=0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraSession session(c.graph);
        // Counted after the subsystem is up but before the open, so the comparison at the end
        // concerns what the open started.
        const size_t threads = thread_count();
        lx_camera* camera = open_first_camera();
        ASSERT_NE(camera, nullptr) << SDL_GetError();
        EXPECT_NE(wait_frame(camera, nullptr), nullptr); // held through the close
        // In the second case 0.2 s of input is only 6 frames, so the source runs dry within this
        // sleep; in the first the thread is still far from its next frame.
        std::this_thread::sleep_for(400ms);
        const auto start = test_clock::now();
        lx_close_camera(camera);
        EXPECT_LT(test_clock::now() - start, 1s);
        EXPECT_EQ(thread_count(), threads);
    }
}

TEST(CameraOpen, FailuresGiveAReasonAndLeaveNoThread)
{
    int count = -1;
    {
        // A good graph but no session: the missing lx_camera_init is the only reason to fail.
        ScopedCameraVariable variable("color=c=red:size=64x64");
        EXPECT_EQ(lx_open_camera(1, nullptr), nullptr) << "before lx_camera_init";
        EXPECT_EQ(lx_get_cameras(&count), nullptr);
        EXPECT_EQ(count, 0);
    }
    struct Case {
        const char* what;
        const char* graph;
        lx_camera_id id;
        bool with_spec;
    };
    const Case cases[] = {
        {"bad graph", "nosuchsource=size=64x64", 1, false},
        {"graph without video", "sine=frequency=440", 1, false},
        {"id 0", "color=c=red:size=64x64", 0, false},
        {"id not in the list", "color=c=red:size=64x64", 2, false},
        {"a format asked for", "color=c=red:size=64x64", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraSession session(c.graph);
        SDL_free(lx_get_cameras(&count));
        // One camera is listed even for a graph that can't work; such a graph fails only at the
        // open.
        ASSERT_EQ(count, 1);
        const size_t threads = thread_count();
        // Has the same size as the graph, yet passing it must fail: here only a null spec opens
        // the camera.
        const lx_camera_spec spec{SDL_PIXELFORMAT_ABGR8888, 64, 64, 30, 1};
        // Clears earlier messages, so the text checked below comes from this open.
        SDL_ClearError();
        EXPECT_EQ(lx_open_camera(c.id, c.with_spec ? &spec : nullptr), nullptr);
        EXPECT_STRNE(SDL_GetError(), "");
        EXPECT_EQ(thread_count(), threads);
    }
}

TEST(CameraSubsystem, InitIsCountedAndTheVariableChoosesTheDriver)
{
    ScopedCameraVariable variable(nullptr);
    EXPECT_EQ(lx_get_current_camera_driver(), nullptr);
    ASSERT_EQ(lx_camera_init(), 1);
    ASSERT_EQ(lx_camera_init(), 1);
    // Two inits and one quit leave the subsystem running, so a driver is still reported.
    lx_camera_quit();
    EXPECT_STREQ(lx_get_current_camera_driver(), "v4l2");

    /* This machine may or may not have cameras: the list only has to be well formed. */
    int count = -1;
    lx_camera_id* ids = lx_get_cameras(&count);
    ASSERT_NE(ids, nullptr) << SDL_GetError();
    ASSERT_GE(count, 0);
    EXPECT_EQ(ids[count], 0u);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(ids[i], lx_camera_id(i + 1));
        EXPECT_NE(lx_get_camera_name(ids[i]), nullptr);
    }
    SDL_free(ids);

    // The subsystem stays initialised here: the driver follows the variable's present value, not
    // the one at init. The scope object still restores the original value.
    setenv(camera_variable, "color", 1);
    EXPECT_STREQ(lx_get_current_camera_driver(), "lavfi");
    setenv(camera_variable, "", 1);
    EXPECT_STREQ(lx_get_current_camera_driver(), "v4l2") << "an empty variable is unset";

    // Balances the second init; the count reaches zero and the driver and list are gone.
    lx_camera_quit();
    EXPECT_EQ(lx_get_current_camera_driver(), nullptr);
    EXPECT_EQ(lx_get_cameras(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(CameraScan, FolderWithoutCaptureNodesGivesNoCameras)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/lx_camera_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    EXPECT_TRUE(lx_camera_scan_v4l2(dir.c_str()).empty()) << "empty folder";

    // Each entry has a capture node's name but fails in its own way: a regular file, a folder, a
    // foreign device and a dangling link.
    std::ofstream(dir / "video0") << "not a device";
    fs::create_directory(dir / "video1");
    fs::create_symlink("/dev/null", dir / "video2"); // a device, but no V4L2
    fs::create_symlink(dir / "gone", dir / "video3");
    EXPECT_TRUE(lx_camera_scan_v4l2(dir.c_str()).empty());
    EXPECT_TRUE(lx_camera_scan_v4l2((dir / "missing").c_str()).empty());
    // Removes the links themselves, not their targets, so /dev/null is untouched.
    fs::remove_all(dir);
}

} // namespace
