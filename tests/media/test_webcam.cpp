/* The shared webcam on a scripted camera: the lx_camera calls are wrapped
 * (linker --wrap) and served from a script the test fills with cameras,
 * formats, permission and frames, counting what the module asks for. One
 * test hands the calls through to the real camera layer on its lavfi test
 * source. */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "media/media.h"
#include "media/webcam.h"
#include "shaders/media_services.h"
#include "support/log_capture.h"

/* ---- the scripted camera --------------------------------------------------- */

namespace {

// The test sets the fields down to frames, and the wrappers below write the counters and
// opened_id. An untouched script is one camera with id 7 that opens at once, has permission and
// reports 4x2 ABGR8888 at 30/1.
struct CameraScript {
    bool real = false; /* hand every call to the camera layer */
    bool init_ok = true;
    std::vector<lx_camera_id> ids{7};
    bool open_ok = true;
    bool format_ok = true;
    lx_camera_spec spec{SDL_PIXELFORMAT_ABGR8888, 4, 2, 30, 1};
    int permission = LX_CAMERA_PERMISSION_GRANTED;
    std::deque<SDL_Surface*> frames; /* handed out one per acquire */

    // These count scripted calls only, since with real set each wrapper returns before it counts.
    // Failed attempts count too: opens goes up on a refused open, and acquires on a poll that
    // finds no frame.
    int inits = 0, quits = 0, lists = 0, opens = 0, closes = 0, acquires = 0, releases = 0;
    lx_camera_id opened_id = 0;
};

CameraScript script;
// The handle is only compared, never read through, so any object with a unique address will do.
int fake_camera; /* its address is the open camera */
lx_camera* const kCamera = reinterpret_cast<lx_camera*>(&fake_camera);

} // namespace

extern "C" {
// With --wrap, calls to a wrapped name land in its __wrap_ function, and __real_ reaches the
// wrapped one. Both are matched by symbol name, so they need C linkage, and a wrapper takes effect
// only if its name is also passed to the linker.
int __real_lx_camera_init(void);
void __real_lx_camera_quit(void);
lx_camera_id* __real_lx_get_cameras(int* count);
const char* __real_lx_get_camera_name(lx_camera_id id);
const char* __real_lx_get_current_camera_driver(void);
lx_camera* __real_lx_open_camera(lx_camera_id id, const lx_camera_spec* spec);
int __real_lx_get_camera_format(lx_camera* camera, lx_camera_spec* spec);
int __real_lx_get_camera_permission_state(lx_camera* camera);
SDL_Surface* __real_lx_acquire_camera_frame(lx_camera* camera, uint64_t* timestamp_ns);
void __real_lx_release_camera_frame(lx_camera* camera, SDL_Surface* frame);
void __real_lx_close_camera(lx_camera* camera);

int __wrap_lx_camera_init(void)
{
    if (script.real)
        return __real_lx_camera_init();
    script.inits++;
    // The comma drops SDL_SetError's own return value of -1, which would read as true, and returns
    // 0, the failure value of this call.
    if (!script.init_ok)
        return SDL_SetError("scripted init failure"), 0;
    return 1;
}
void __wrap_lx_camera_quit(void)
{
    if (script.real)
        return __real_lx_camera_quit();
    script.quits++;
}
lx_camera_id* __wrap_lx_get_cameras(int* count)
{
    if (script.real)
        return __real_lx_get_cameras(count);
    script.lists++;
    // The extra zeroed element ends the list with a 0 and makes an empty script return a valid
    // pointer with a count of 0, so "no cameras" differs from a failed call. Nothing here keeps
    // the pointer, so the list is the caller's.
    auto* ids = static_cast<lx_camera_id*>(SDL_calloc(script.ids.size() + 1, sizeof(lx_camera_id)));
    for (size_t i = 0; i < script.ids.size(); i++)
        ids[i] = script.ids[i];
    *count = int(script.ids.size());
    return ids;
}
const char* __wrap_lx_get_camera_name(lx_camera_id id)
{
    if (script.real)
        return __real_lx_get_camera_name(id);
    // Only the first scripted camera has a name; with ids {3, 4}, camera 4 gets null. at() throws
    // on an empty list, so a name may be asked for only while a camera is scripted.
    return id == script.ids.at(0) ? "Scripted camera" : nullptr;
}
const char* __wrap_lx_get_current_camera_driver(void)
{
    return script.real ? __real_lx_get_current_camera_driver() : "script";
}
lx_camera* __wrap_lx_open_camera(lx_camera_id id, const lx_camera_spec* spec)
{
    if (script.real)
        return __real_lx_open_camera(id, spec);
    script.opens++;
    script.opened_id = id;
    // A non-null spec fails as well, which holds the module to opening the camera in its own
    // format instead of requesting one.
    if (!script.open_ok || spec)
        return SDL_SetError("scripted open failure"), nullptr;
    return kCamera;
}
int __wrap_lx_get_camera_format(lx_camera* camera, lx_camera_spec* spec)
{
    if (script.real)
        return __real_lx_get_camera_format(camera, spec);
    // On failure *spec is left unwritten, so the caller must not read it after a 0.
    if (!script.format_ok)
        return SDL_SetError("scripted format unknown"), 0;
    *spec = script.spec;
    return 1;
}
int __wrap_lx_get_camera_permission_state(lx_camera* camera)
{
    return script.real ? __real_lx_get_camera_permission_state(camera) : script.permission;
}
SDL_Surface* __wrap_lx_acquire_camera_frame(lx_camera* camera, uint64_t* timestamp_ns)
{
    if (script.real)
        return __real_lx_acquire_camera_frame(camera, timestamp_ns);
    script.acquires++;
    // An empty queue returns null without setting an error: the camera merely has nothing new. The
    // timestamp is never written in scripted mode.
    if (script.frames.empty())
        return nullptr;
    SDL_Surface* f = script.frames.front();
    // The frame leaves the script here and is owned by the module until it is released, which
    // frees it. TearDown frees only what is still queued.
    script.frames.pop_front();
    return f;
}
void __wrap_lx_release_camera_frame(lx_camera* camera, SDL_Surface* frame)
{
    if (script.real)
        return __real_lx_release_camera_frame(camera, frame);
    script.releases++;
    SDL_FreeSurface(frame);
}
void __wrap_lx_close_camera(lx_camera* camera)
{
    if (script.real)
        return __real_lx_close_camera(camera);
    // Fails if the module closes a null or stale handle instead of the one it was given at open.
    EXPECT_EQ(camera, kCamera);
    script.closes++;
}
}

namespace {

/* Texel (x, y) of a frame tagged t holds the bytes x, y, t, 255. */
uint32_t texel_at(const uint8_t* px, int w, int x, int y)
{
    // Rows are taken as tightly packed, w * 4 bytes each, which fits a channel's pixels but not
    // the padded surfaces from tagged_frame.
    const uint8_t* p = px + (size_t(y) * w + x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Must pack its bytes in the same order as texel_at: tagged(1, 0, 2) is 0xff020001, with x in the
// lowest byte.
constexpr uint32_t tagged(int x, int y, int t) { return x | y << 8 | t << 16 | 0xffu << 24; }

/* A w x h ABGR8888 frame tagged t, its rows padded to show the pitch is used. */
SDL_Surface* tagged_frame(int w, int h, int t)
{
    // Three extra columns make the pitch (w + 3) * 4. For w = 4 that is 28 bytes, the value the
    // surface log line is checked for.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w + 3, h, 32, SDL_PIXELFORMAT_ABGR8888);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            auto* p = static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch + x * 4;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(t), p[3] = 255;
        }
    // Only the width shrinks and the pitch stays, so at w = 4 row 1 starts at byte 28. A copy that
    // assumed w * 4 would start it at byte 16 and read padding.
    s->w = w; /* the padding stays outside the picture */
    return s;
}

/* Every texel of w carries tag t, rows in order or upside down. */
void expect_picture(const webcam_texture& w, int width, int height, int t, bool flipped = false)
{
    // The size is checked first because the loops index pixels by the expected size. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(w.width, width);
    ASSERT_EQ(w.height, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            ASSERT_EQ(texel_at(w.pixels, width, x, flipped ? height - 1 - y : y), tagged(x, y, t))
                << x << "," << y;
}

// Alpha must be zero too, which tells a fresh buffer from any delivered picture, whose alpha is
// 255.
void expect_zeroed(const webcam_texture& w, int width, int height)
{
    ASSERT_EQ(w.width, width);
    ASSERT_EQ(w.height, height);
    for (int i = 0; i < width * height * 4; i++)
        ASSERT_EQ(w.pixels[i], 0) << i;
}

// The module keeps its state in the global g_webcam, so each test starts by resetting both that
// and the script, and ends by closing whatever it left open.
class Webcam : public ::testing::Test {
  protected:
    void SetUp() override
    {
        script = CameraScript{};
        // The values are positional and must follow the member order of webcam_state; a member
        // added in the middle shifts the ones after it.
        g_webcam = webcam_state{-1, 30.0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
    }
    void TearDown() override
    {
        // Channels go first, then the shared camera. The script is reset last because script.real
        // must still hold while a real camera closes, and because its queued frames have to be
        // freed before the queue is overwritten.
        for (webcam_texture& w : views)
            webcam_texture_free(&w);
        webcam_shutdown();
        for (SDL_Surface* f : script.frames)
            SDL_FreeSurface(f);
        script = CameraScript{};
    }

    /* Queues a frame, polls with the output on and checks it was taken. */
    void deliver(SDL_Surface* frame)
    {
        // The script takes over the surface. The call needs an open camera with permission
        // granted, otherwise the frame stays queued and the check below fails.
        script.frames.push_back(frame);
        webcam_set_output_active(1);
        webcam_poll();
        ASSERT_TRUE(script.frames.empty());
    }

    webcam_texture views[3] = {};
    LogCapture log;
};

TEST_F(Webcam, ChannelsShareOneCameraUntilTheLastCloses)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    ASSERT_TRUE(webcam_texture_open(&views[1]));
    EXPECT_EQ(g_webcam.users, 2);
    EXPECT_EQ(script.opens, 1);
    EXPECT_EQ(script.opened_id, 7u);
    EXPECT_TRUE(log.has("webcam: device 0/1 id=7 \"Scripted camera\""));
    EXPECT_TRUE(log.has("webcam: opening device 0/1 \"Scripted camera\" (id=7)"));
    EXPECT_TRUE(log.has("webcam opened: 4x2 format=SDL_PIXELFORMAT_ABGR8888"));
    /* The format's size is known at open: both start zeroed at it. */
    expect_zeroed(views[0], 4, 2);
    EXPECT_TRUE(views[0].open && views[0].playing);

    // One frame serves both channels: each update copies from the shared buffer and does not use
    // the picture up.
    deliver(tagged_frame(4, 2, 1));
    EXPECT_TRUE(webcam_texture_update(&views[0], 0));
    EXPECT_TRUE(webcam_texture_update(&views[1], 0));
    expect_picture(views[1], 4, 2, 1);

    webcam_texture_free(&views[0]);
    EXPECT_FALSE(views[0].open || views[0].pixels);
    EXPECT_EQ(g_webcam.users, 1);
    EXPECT_EQ(script.closes, 0);
    deliver(tagged_frame(4, 2, 2));
    EXPECT_TRUE(webcam_texture_update(&views[1], 0));
    expect_picture(views[1], 4, 2, 2);

    /* A channel opened now starts with the newest picture. */
    ASSERT_TRUE(webcam_texture_open(&views[2]));
    EXPECT_EQ(views[2].serial, g_webcam.frame_serial);
    expect_picture(views[2], 4, 2, 2);
    webcam_texture_free(&views[2]);

    webcam_texture_free(&views[1]);
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(g_webcam.users, 0);
    EXPECT_EQ(g_webcam.camera, nullptr);
    EXPECT_EQ(g_webcam.buffer, nullptr);
    // Closing the last channel also resets the shared state. The width then reads 1, not 0, the
    // same as before any size is known.
    EXPECT_EQ(g_webcam.output_active, 0);
    EXPECT_EQ(g_webcam.frame_serial, 0u);
    EXPECT_EQ(webcam_width(), 1);
    EXPECT_EQ(script.quits, 0) << "the camera subsystem stays started";

    /* Freeing a closed record again does not drop a user. */
    webcam_texture_free(&views[1]);
    EXPECT_EQ(g_webcam.users, 0);
    EXPECT_EQ(script.closes, 1);
}

TEST_F(Webcam, BeforeTheFirstFrameAChannelIsOneTexelThenTheCameraSizeThenThePicture)
{
    script.format_ok = false;
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    EXPECT_TRUE(log.has("webcam: format not available yet (permission pending?): scripted"));
    expect_zeroed(views[0], 1, 1);
    EXPECT_EQ(webcam_width(), 1);
    EXPECT_EQ(webcam_height(), 1);
    EXPECT_FALSE(webcam_texture_update(&views[0], 0));

    /* The size is known before a picture is: the caller re-adopts zeroed texels. */
    webcam_alloc_frame_buffer(5, 3);
    // Called directly to reach the state between the two events: a size is known but no frame has
    // come. The update returns true for the new size alone, while serial stays 0.
    EXPECT_TRUE(webcam_texture_update(&views[0], 0));
    expect_zeroed(views[0], 5, 3);
    EXPECT_EQ(views[0].serial, 0u);

    deliver(tagged_frame(5, 3, 9));
    EXPECT_TRUE(webcam_texture_update(&views[0], 0));
    expect_picture(views[0], 5, 3, 9);
    EXPECT_EQ(views[0].serial, 1u);
    EXPECT_FALSE(webcam_texture_update(&views[0], 0)) << "no newer picture";
}

TEST_F(Webcam, CopiesOnlyNewerPicturesFlippedWhenAsked)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    ASSERT_TRUE(webcam_texture_open(&views[1]));
    for (int t = 1; t <= 3; t++) {
        deliver(tagged_frame(4, 2, t));
        EXPECT_EQ(g_webcam.frame_serial, uint64_t(t));
        EXPECT_TRUE(webcam_texture_update(&views[0], 0));
        // Flipping is chosen per update call, so two channels can show the same frame in different
        // orientations.
        EXPECT_TRUE(webcam_texture_update(&views[1], 1));
        EXPECT_EQ(views[0].serial, uint64_t(t));
        expect_picture(views[0], 4, 2, t);
        expect_picture(views[1], 4, 2, t, true);
        EXPECT_FALSE(webcam_texture_update(&views[0], 0));
        // A channel's time is the picture count over the frame rate, not wall time: after the
        // second frame it is 2 / 30, about 0.067 s.
        EXPECT_DOUBLE_EQ(views[0].time, t / 30.0);
    }
    webcam_poll();
    EXPECT_FALSE(webcam_texture_update(&views[0], 0)) << "the camera had nothing new";
    EXPECT_EQ(g_webcam.frames_received, 3);
}

TEST_F(Webcam, OutputOffTakesAndCopiesNothing)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    deliver(tagged_frame(4, 2, 1));
    ASSERT_TRUE(webcam_texture_update(&views[0], 0));

    webcam_set_output_active(0);
    script.frames.push_back(tagged_frame(4, 2, 2));
    // deliver has already polled, so the count is compared with this snapshot and not with zero.
    // The queued frame is never taken, and TearDown frees it.
    const int acquires = script.acquires;
    webcam_poll();
    EXPECT_EQ(script.acquires, acquires);
    EXPECT_FALSE(webcam_texture_update(&views[0], 0));
    expect_picture(views[0], 4, 2, 1);

    /* A paused channel keeps its flag only while open. */
    webcam_texture_pause(&views[0]);
    EXPECT_EQ(views[0].playing, 0);
    webcam_texture_play(&views[0]);
    EXPECT_EQ(views[0].playing, 1);
    webcam_texture_free(&views[0]);
    // Play on a closed record is ignored, so playing stays at the 0 that the free left.
    webcam_texture_play(&views[0]);
    EXPECT_EQ(views[0].playing, 0);
}

TEST_F(Webcam, NewFrameSizesAndFramesThatCannotBeTaken)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    ASSERT_TRUE(webcam_texture_open(&views[1]));
    deliver(tagged_frame(4, 2, 1));
    webcam_texture_update(&views[0], 0);
    webcam_texture_update(&views[1], 0);

    /* Mid-stream the camera changes size: every channel reallocates, then copies. */
    deliver(tagged_frame(6, 5, 2));
    EXPECT_EQ(g_webcam.width, 6);
    EXPECT_EQ(g_webcam.height, 5);
    // The resize is adopted and the picture copied in a single update per channel; no second call
    // is needed after a size change.
    for (webcam_texture* w : {&views[0], &views[1]}) {
        EXPECT_TRUE(webcam_texture_update(w, 0));
        expect_picture(*w, 6, 5, 2);
    }
    /* Empty and oversized frames are released untouched. */
    struct {
        int w, h;
    } refused[] = {{0, 4}, {4, 0}, {16385, 1}};
    for (auto [w, h] : refused) {
        // A refused frame must still be handed back to the camera. The serial stays at 2 and the
        // width at 6, so the last good picture remains current.
        const int releases = script.releases;
        deliver(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888));
        EXPECT_EQ(script.releases, releases + 1) << w << "x" << h;
        EXPECT_EQ(g_webcam.frame_serial, 2u) << w << "x" << h;
        EXPECT_EQ(g_webcam.width, 6);
        EXPECT_FALSE(webcam_texture_update(&views[0], 0));
    }
    EXPECT_EQ(g_webcam.frames_received, 2);
}

TEST_F(Webcam, OtherPixelLayoutsAreConvertedToBytesRGBA)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    struct {
        uint32_t format;
        int bits;
    } layouts[] = {{SDL_PIXELFORMAT_ARGB8888, 32},
                   {SDL_PIXELFORMAT_RGB24, 24},
                   {SDL_PIXELFORMAT_BGRA8888, 32}};
    for (auto [format, bits] : layouts) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, bits, format);
        // SDL_MapRGBA packs the same colour for each layout, so every surface holds different
        // bytes but must convert to the same texel: 200, 100, 50, 255 is c8 64 32 ff in memory,
        // which texel_at reads as 0xff3264c8.
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 100, 50, 255));
        deliver(s);
        ASSERT_TRUE(webcam_texture_update(&views[0], 0)) << SDL_GetPixelFormatName(format);
        ASSERT_EQ(views[0].width, 3);
        // The index runs over the 3x2 picture row by row: i = 4 is x = 1, y = 1.
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(texel_at(views[0].pixels, 3, i % 3, i / 3), 0xff3264c8u)
                << SDL_GetPixelFormatName(format);
    }
}

TEST_F(Webcam, FrameRateFromTheCameraFormat)
{
    // A zero denominator gives 25 whatever the numerator, and 1/2, half a frame per second, gives
    // 30. The other rows are the plain quotient, 60000/1001 being about 59.94.
    struct {
        int num, den;
        double fps;
    } rows[] = {
        {25, 1, 25.0}, {0, 0, 25.0}, {7, 0, 25.0}, {1, 2, 30.0}, {60000, 1001, 60000.0 / 1001}};
    /* The rate read at open, and (format unknown at open) with the first frame. */
    for (bool at_open : {true, false})
        for (auto [num, den, fps] : rows) {
            script.spec.framerate_numerator = num;
            script.spec.framerate_denominator = den;
            script.format_ok = at_open;
            ASSERT_TRUE(webcam_texture_open(&views[0]));
            // In the second round the format was unknown at open and becomes readable only here,
            // so the rate has to come from the first frame.
            script.format_ok = true;
            deliver(tagged_frame(4, 2, 1));
            EXPECT_DOUBLE_EQ(g_webcam.webcam_fps, fps) << num << "/" << den << " " << at_open;
            EXPECT_DOUBLE_EQ(webcam_time(), 1 / fps);
            webcam_texture_free(&views[0]);
        }
    EXPECT_TRUE(log.has("webcam first-frame: 4x2 format=SDL_PIXELFORMAT_ABGR8888 (376840196) "
                        "fps=59.94 (num/den=60000/1001)"));
    // The log shows the rate as the camera reported it: 0/0 prints as 0.00 although 25 is what the
    // module uses. The number in brackets is the value of the SDL format constant.
    EXPECT_TRUE(log.has("webcam opened: 4x2 format=SDL_PIXELFORMAT_ABGR8888 (376840196) "
                        "fps=0.00 (num/den=0/0)"));
}

TEST_F(Webcam, SurfaceLineRepeatsUntilTheFormatIsKnown)
{
    script.format_ok = false;
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    deliver(tagged_frame(4, 2, 1));
    deliver(tagged_frame(4, 2, 2));
    // Both frames log the line because the format query still fails. The third frame logs it once
    // more and settles the format, and the fourth adds nothing: three lines in all, and one
    // first-frame line.
    EXPECT_EQ(log.count("webcam first surface: 4x2 format=SDL_PIXELFORMAT_ABGR8888 pitch=28"), 2u);
    script.format_ok = true;
    deliver(tagged_frame(4, 2, 3));
    deliver(tagged_frame(4, 2, 4));
    EXPECT_EQ(log.count("webcam first surface:"), 3u);
    EXPECT_EQ(log.count("webcam first-frame:"), 1u);
}

TEST_F(Webcam, PendingPermissionWaitsAndDeniedIsLogged)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    webcam_set_output_active(1);
    script.frames.push_back(tagged_frame(4, 2, 1));
    // The queued frame must survive both states: acquires stays 0 throughout, and the poll after
    // permission is granted takes that same frame.
    for (int permission : {LX_CAMERA_PERMISSION_PENDING, LX_CAMERA_PERMISSION_DENIED}) {
        script.permission = permission;
        log.clear();
        webcam_poll();
        EXPECT_EQ(script.acquires, 0);
        EXPECT_EQ(log.count("webcam: permission denied"),
                  permission == LX_CAMERA_PERMISSION_DENIED ? 1u : 0u);
        EXPECT_FALSE(webcam_texture_update(&views[0], 0));
    }
    EXPECT_EQ(g_webcam.camera, kCamera) << "a denied camera stays open";
    script.permission = LX_CAMERA_PERMISSION_GRANTED;
    webcam_poll();
    EXPECT_TRUE(webcam_texture_update(&views[0], 0));
}

TEST_F(Webcam, AvailabilityLogsTheLossOfCamerasOncePerChange)
{
    const std::string none = "webcam: no usable camera devices";
    // Each row is one refresh. The message comes only on a change to no cameras, and the first row
    // counts as such a change because nothing was known before it. Losing the cameras again in the
    // last row logs it again.
    struct {
        bool cameras;
        int result;
        size_t logged;
    } steps[] = {{false, 0, 1}, {false, 0, 0}, {true, 1, 0}, {true, 1, 0}, {false, 0, 1}};
    for (auto [cameras, result, logged] : steps) {
        script.ids = cameras ? std::vector<lx_camera_id>{3, 4} : std::vector<lx_camera_id>{};
        log.clear();
        EXPECT_EQ(webcam_refresh_availability(), result);
        EXPECT_EQ(g_webcam.webcam_available, result);
        EXPECT_EQ(log.count(none), logged);
    }
    // Five refreshes start the subsystem once.
    EXPECT_EQ(script.inits, 1);
    EXPECT_EQ(webcam_check_feed_lost(), 0);
}

TEST_F(Webcam, OpenFailuresLeaveEverythingClosed)
{
    // The lambdas capture nothing, so they convert to plain function pointers; they reach the
    // script as a global. The last column is 1 only for the open failure, where a camera was found
    // but could not be used.
    struct {
        const char* what;
        void (*arrange)();
        const char* logged;
        int available;
    } rows[] = {
        {"init", [] { script.init_ok = false; },
         "webcam: SDL_InitSubSystem(CAMERA) failed: scripted init failure", 0},
        {"no camera", [] { script.ids.clear(); }, "webcam: cannot open, no usable camera devices",
         0},
        {"open", [] { script.open_ok = false; },
         "webcam: SDL_OpenCamera failed: scripted open failure", 1},
    };
    for (const auto& row : rows) {
        // Each row runs the fixture's own reset and cleanup so that no failure leaks into the
        // next. arrange must follow SetUp, which replaces the whole script.
        SetUp();
        row.arrange();
        log.clear();
        views[0].open = 1; /* stale contents are cleared */
        EXPECT_FALSE(webcam_texture_open(&views[0])) << row.what;
        EXPECT_TRUE(log.has(row.logged)) << row.what;
        EXPECT_EQ(views[0].open, 0) << row.what;
        EXPECT_EQ(views[0].pixels, nullptr) << row.what;
        EXPECT_EQ(g_webcam.users, 0) << row.what;
        EXPECT_EQ(g_webcam.camera, nullptr) << row.what;
        EXPECT_EQ(script.closes, 0) << row.what;
        EXPECT_EQ(g_webcam.webcam_available, row.available) << row.what;
        TearDown();
    }
    EXPECT_FALSE(webcam_texture_open(nullptr));
}

TEST_F(Webcam, DeviceAvailabilityIsCachedFor400Ms)
{
    EXPECT_TRUE(webcam_device_available());
    EXPECT_TRUE(webcam_device_available());
    EXPECT_EQ(script.lists, 1);

    script.ids.clear();
    // last_check is in nanoseconds, and moving it back ages the cached answer without sleeping.
    // 300 ms is still inside the 400 ms window, with 100 ms to spare for the test's own running
    // time.
    g_webcam.last_check -= 300 * 1000000ull;
    EXPECT_TRUE(webcam_device_available()) << "still cached";
    EXPECT_EQ(script.lists, 1);

    // The two shifts add up to 401 ms, which works only because answering from the cache does not
    // renew last_check.
    g_webcam.last_check -= 101 * 1000000ull;
    EXPECT_FALSE(webcam_device_available());
    EXPECT_EQ(script.lists, 2);
    EXPECT_TRUE(log.has("webcam: no usable camera devices"));
}

TEST_F(Webcam, ShutdownClosesTheCameraAndQuitsTheSubsystem)
{
    ASSERT_TRUE(webcam_texture_open(&views[0]));
    deliver(tagged_frame(4, 2, 1));
    // Shutdown comes while a channel is still open, so it has to close the camera and drop the
    // user count itself.
    webcam_shutdown();
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.quits, 1);
    EXPECT_EQ(g_webcam.subsystem_started, 0);
    EXPECT_EQ(g_webcam.camera, nullptr);
    EXPECT_EQ(g_webcam.buffer, nullptr);
    EXPECT_EQ(g_webcam.users, 0);
    /* A channel freed after shutdown closes nothing twice. */
    webcam_texture_free(&views[0]);
    webcam_shutdown();
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.quits, 1);
}

/* ---- the real camera layer ------------------------------------------------- */

TEST_F(Webcam, TestSourceThroughTheCameraLayer)
{
    script.real = true;
    ASSERT_EQ(setenv("LUMIVEX_TEST_CAMERA", "color=c=red:size=320x240:rate=30", 1), 0);
    ASSERT_TRUE(webcam_texture_open(&views[0])) << SDL_GetError();
    EXPECT_TRUE(log.has("webcam: opening device 0/1"));
    webcam_set_output_active(1);
    bool shown = false;
    for (int i = 0; i < 200 && !shown; i++) {
        webcam_poll();
        // A true result is not enough: an update also returns true when it only adopts the
        // camera's size with zeroed texels. A nonzero serial means a real picture arrived.
        shown = webcam_texture_update(&views[0], 0) && views[0].serial != 0;
        if (!shown)
            SDL_Delay(10);
    }
    ASSERT_TRUE(shown) << "no frame within 2 s";
    ASSERT_EQ(views[0].width, 320);
    ASSERT_EQ(views[0].height, 240);
    // The centre texel (160, 120), at byte 154240, tightly packed as in texel_at. The colour gets
    // a tolerance of 3 for rounding in conversion, while alpha must be exact.
    const uint8_t* p = views[0].pixels + (120 * 320 + 160) * 4;
    EXPECT_NEAR(p[0], 255, 3);
    EXPECT_NEAR(p[1], 0, 3);
    EXPECT_NEAR(p[2], 0, 3);
    EXPECT_EQ(p[3], 255);
    EXPECT_DOUBLE_EQ(g_webcam.webcam_fps, 30.0);
    webcam_texture_free(&views[0]);
    // Shut down while script.real is still set, so the real layer gets its own close and quit. The
    // shutdown in TearDown then finds nothing to do.
    webcam_shutdown();
    unsetenv("LUMIVEX_TEST_CAMERA");
}

} // namespace
