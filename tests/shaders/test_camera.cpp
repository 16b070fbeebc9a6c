/* test_camera.cpp - the free-fly camera: turning, the pitch limit, headings
 * taken from the direction uniform, movement by the held keys, the frame-step
 * cap, sprinting, both key layouts, the clip-export freeze, and a view matrix
 * that agrees with lookAt. */
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>

#include "core/app_state.h"
#include "math/matrix.h"
#include "shaders/camera.h"
#include "shaders/shader_api.h"

namespace {

// Drives the free-fly camera through the globals it shares with the program: a test writes
// preferences, drag, held keys, frame time or direction, calls init_freefly_camera or
// update_freefly_camera, then reads back the angles, position and view matrix. init takes the
// current direction and drag as its starting point, so a later drag counts as a step from there. A
// changed key layout takes effect through sync_camera_move_keys, which has to run before the
// update. Heading and last drag carry over between updates, so the tables that turn the camera by
// dragging call SetUp again for each row.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kEps = 1e-5f;

/* Every test starts from the start-up pose with the default preferences. */
class Camera : public ::testing::Test {
  protected:
    // The order at the end matters: the layout is set before sync_camera_move_keys maps it to
    // scancodes, and drag and direction are set before init_freefly_camera takes them as the
    // baseline. Tests also call this in mid-run to drop the heading and drag of the previous row.
    void SetUp() override
    {
        app_prefs& p = g->prefs;
        p.camera_enabled = 1;
        p.camera_layout = CAMERA_LAYOUT_WASD;
        p.camera_move_speed = 3.0f;
        // Radians per unit of drag: a drag of 100 turns by 100 x 0.0025 = 0.25.
        p.camera_look_sens = 0.0025f;
        p.camera_invert_x = 0;
        p.camera_invert_y = 0;
        p.camera_sprint_mult = 3.0f;
        g->clip.exporting = 0;
        std::memset(keyboard_texdata, 0, sizeof keyboard_texdata);
        u_drag = vec2{0, 0};
        // Below the 0.1 s cap on a frame step, so one frame at speed 3 covers 0.05 x 3 = 0.15.
        iTimeDelta = 0.05f;
        camera_pitch = camera_yaw = 0;
        u_camera_pos = vec3{0, 0, 0};
        u_camera_dir = vec3{0, 0, -1};
        sync_camera_move_keys();
        init_freefly_camera();
    }
    // Zeroes the preferences and the clip state instead of restoring earlier values. The camera's
    // globals and iTimeDelta stay as the test left them; the next SetUp writes them again.
    void TearDown() override
    {
        std::memset(&g->prefs, 0, sizeof g->prefs);
        std::memset(&g->clip, 0, sizeof g->clip);
        std::memset(keyboard_texdata, 0, sizeof keyboard_texdata);
    }

    // Replaces the held set, it does not add to it. Only row 0 is cleared, so what a test puts in
    // the later rows survives the call.
    static void hold(std::initializer_list<int> keys)
    {
        std::memset(keyboard_texdata[0], 0, sizeof keyboard_texdata[0]);
        for (int k : keys)
            keyboard_texdata[0][k] = 1;
    }

    /* One advancing frame from the origin; returns how far the camera went. */
    static vec3 move_once(std::initializer_list<int> keys, int advancing = 1)
    {
        hold(keys);
        // Starting at the origin makes the returned position the displacement itself. The heading
        // is not reset, so a caller chooses it beforehand.
        u_camera_pos = vec3{0, 0, 0};
        update_freefly_camera(advancing);
        return u_camera_pos;
    }
};

// A tol of 0 asks for exact equality, which the disabled-camera test uses.
void expect_near_v3(vec3 a, vec3 b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

float length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(Camera, StartupPoseHasZeroAnglesAndIdentityView)
{
    EXPECT_EQ(camera_pitch, 0.0f);
    EXPECT_EQ(camera_yaw, 0.0f);
    // Indices divisible by 5 (0, 5, 10, 15) are the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(u_camera_view[i], i % 5 == 0 ? 1.0f : 0.0f) << "entry " << i;

    EXPECT_EQ(camera_key_forward, SDL_SCANCODE_W);
    EXPECT_EQ(camera_key_left, SDL_SCANCODE_A);
    EXPECT_EQ(camera_key_back, SDL_SCANCODE_S);
    EXPECT_EQ(camera_key_right, SDL_SCANCODE_D);
}

TEST_F(Camera, DragTurnsByTheSensitivity)
{
    struct Case {
        float dx, dy;
        int invert_x, invert_y, enabled;
        float yaw, pitch;
    } cases[] = {
        {100, 0, 0, 0, 1, 0.25f, 0},
        {100, 0, 1, 0, 1, -0.25f, 0},
        {-40, 0, 0, 0, 1, -0.1f, 0},
        {0, 100, 0, 0, 1, 0, 0.25f},
        {0, 100, 0, 1, 1, 0, -0.25f},
        {0, 100, 1, 0, 1, 0, 0.25f}, /* each axis inverts on its own */
        {100, 100, 0, 0, 0, 0, 0},   /* disabled: no turn */
    };
    for (const Case& c : cases) {
        // Must come before the row's preferences, which it would otherwise overwrite. It also
        // clears the last drag, so the row's dx and dy are the whole step.
        SetUp();
        g->prefs.camera_invert_x = c.invert_x;
        g->prefs.camera_invert_y = c.invert_y;
        g->prefs.camera_enabled = c.enabled;
        u_drag = vec2{c.dx, c.dy};
        update_freefly_camera(0); /* turning happens on a redraw too */
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " inv " << c.invert_x
                                        << c.invert_y << " on " << c.enabled);
        EXPECT_NEAR(camera_yaw, c.yaw, kEps);
        EXPECT_NEAR(camera_pitch, c.pitch, kEps);
        // Yaw 0 faces -Z and grows towards +X; positive pitch looks up. For yaw 0.25 and pitch 0
        // this gives about (0.247, 0, -0.969).
        const float cp = std::cos(c.pitch);
        expect_near_v3(u_camera_dir,
                       vec3{cp * std::sin(c.yaw), std::sin(c.pitch), -cp * std::cos(c.yaw)}, kEps,
                       "direction");
        /* The drag is taken in once: the next frame without a new drag keeps the heading. */
        update_freefly_camera(0);
        EXPECT_NEAR(camera_yaw, c.yaw, kEps);
    }
}

TEST_F(Camera, NonFiniteDragTurnsNothingAndLeavesNoTrace)
{
    struct Case {
        vec2 bad;         /* one frame's drag, from 0, 0 */
        float yaw, pitch; /* after that frame */
    } cases[] = {
        {{kNaN, kNaN}, 0, 0},
        {{kInf, -kInf}, 0, 0},
        {{kNaN, 40}, 0, 0.1f}, /* the finite axis still turns */
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.bad.x << "," << c.bad.y);
        u_drag = c.bad;
        update_freefly_camera(1);
        EXPECT_NEAR(camera_yaw, c.yaw, kEps);
        EXPECT_NEAR(camera_pitch, c.pitch, kEps);
        // One NaN angle would spread through the sines and cosines into the matrix, so its entries
        // are checked one by one; ASSERT stops at the first bad one.
        for (float v : u_camera_view)
            ASSERT_TRUE(std::isfinite(v));
        /* Back to finite drags: the step back is dropped too, then turning works. */
        u_drag = vec2{0, std::isfinite(c.bad.y) ? c.bad.y : 0};
        // The third row keeps y at 40 here, so its pitch stays at 0.1 while x returns from NaN to
        // 0.
        update_freefly_camera(1);
        EXPECT_NEAR(camera_yaw, c.yaw, kEps);
        // A step of 4 and 8 from the last finite drag: 4 x 0.0025 = 0.01 of yaw and 8 x 0.0025 =
        // 0.02 of pitch.
        u_drag = vec2{u_drag.x + 4, u_drag.y + 8};
        update_freefly_camera(1);
        EXPECT_NEAR(camera_yaw, c.yaw + 0.01f, kEps);
        EXPECT_NEAR(camera_pitch, c.pitch + 0.02f, kEps);
    }

    /* Two finite drags whose step overflows. */
    SetUp();
    const float huge = std::numeric_limits<float>::max();
    u_drag = vec2{-huge, 0};
    // Makes -huge the last drag, so the next step is huge - (-huge), which is infinite in float
    // although both ends are finite.
    init_freefly_camera();
    u_drag = vec2{huge, 0};
    update_freefly_camera(1);
    EXPECT_EQ(camera_yaw, 0.0f);
    EXPECT_TRUE(std::isfinite(u_camera_dir.x) && std::isfinite(u_camera_dir.z));
}

TEST_F(Camera, PitchStopsShortOfVertical)
{
    // 10000 x 0.0025 = 25 radians is cut to the limit of 1.55, while 619 x 0.0025 = 1.5475 lies
    // just inside it and passes unchanged.
    struct Case {
        float dy;
        float pitch;
    } cases[] = {{10000, 1.55f}, {-10000, -1.55f}, {619, 1.5475f}};
    for (const Case& c : cases) {
        SetUp();
        u_drag = vec2{0, c.dy};
        update_freefly_camera(1);
        EXPECT_NEAR(camera_pitch, c.pitch, kEps) << c.dy;
        EXPECT_NEAR(u_camera_dir.y, std::sin(c.pitch), kEps) << c.dy;
    }

    /* A direction set straight up is taken as it is (pitch pi/2, right vector
     * (1, 0, 0)); the first enabled update brings it back to the limit. */
    u_camera_dir = vec3{0, 1, 0};
    init_freefly_camera();
    EXPECT_NEAR(camera_pitch, std::numbers::pi_v<float> / 2, kEps);
    // The matrix is stored by columns, so its first row, the camera's right vector, sits at
    // indices 0, 4, 8 and 12.
    const float right_row[4] = {u_camera_view[0], u_camera_view[4], u_camera_view[8],
                                u_camera_view[12]};
    EXPECT_EQ(right_row[0], 1.0f);
    EXPECT_EQ(right_row[1], 0.0f);
    EXPECT_EQ(right_row[2], 0.0f);
    // u_drag still holds the 619 of the last row, but that is already the last drag, so the limit
    // is the one thing that changes the pitch here.
    update_freefly_camera(0);
    EXPECT_FLOAT_EQ(camera_pitch, 1.55f);

    /* Disabled, the edited heading is kept unclamped. */
    g->prefs.camera_enabled = 0;
    u_camera_dir = vec3{0, 1, 0};
    // No init call this time: the update itself derives the angles from the edited direction.
    update_freefly_camera(1);
    EXPECT_NEAR(camera_pitch, std::numbers::pi_v<float> / 2, kEps);
}

TEST_F(Camera, HeadingFromTheDirectionUniform)
{
    /* Start from a known heading; directions that carry none keep it. */
    u_camera_dir = vec3{1, 1, 0};
    init_freefly_camera();
    // For (1, 1, 0) the rise equals the horizontal length, giving pi/4, and the heading points
    // along +X, giving pi/2.
    const float pitch = std::numbers::pi_v<float> / 4;
    const float yaw = std::numbers::pi_v<float> / 2;
    ASSERT_NEAR(camera_pitch, pitch, kEps);
    ASSERT_NEAR(camera_yaw, yaw, kEps);

    // The two long directions share one angle with the starting heading, so the other angle shows
    // that they were taken in: (1e30, 0, 0) brings pitch from pi/4 to 0, and (0, 3e38, -3e38)
    // brings yaw from pi/2 to 0.
    struct Case {
        vec3 dir;
        float pitch, yaw;
    } cases[] = {
        {{0, 0, 0}, pitch, yaw},
        {{1e-7f, 0, 0}, pitch, yaw}, /* squared length below 1e-12 counts as zero */
        {{kNaN, 0, -1}, pitch, yaw},
        {{kInf, 0, 0}, pitch, yaw},
        {{0, -kInf, 1}, pitch, yaw},
        {{0, 0, 5}, 0, std::numbers::pi_v<float>},
        {{-3, 0, 0}, 0, -yaw},
        {{0, -2, 0}, -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float>}, /* atan2(0, -0) */
        /* Long directions whose squared length overflows keep their heading. */
        {{1e30f, 0, 0}, 0, yaw},
        {{0, 3e38f, -3e38f}, pitch, 0},
    };
    for (const Case& c : cases) {
        // Back to the known heading for each row; a direction that is ignored would otherwise keep
        // the angles of the row before.
        u_camera_dir = vec3{1, 1, 0};
        init_freefly_camera();
        u_camera_dir = c.dir;
        init_freefly_camera();
        SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z);
        EXPECT_NEAR(camera_pitch, c.pitch, kEps);
        EXPECT_NEAR(camera_yaw, c.yaw, kEps);
        // Also holds for the zero and non-finite rows: the uniform is rewritten as a unit vector
        // from the kept angles.
        EXPECT_NEAR(length(u_camera_dir), 1.0f, kEps);
        for (float m : u_camera_view)
            EXPECT_TRUE(std::isfinite(m));
    }
}

TEST_F(Camera, KeysMoveAtOneSpeedInAnyCombination)
{
    const float s = 0.05f * 3.0f; /* dt x speed */
    // Two keys at right angles share the step, 0.15 / sqrt(2) = 0.106 on each axis, so a diagonal
    // is no faster than a straight move.
    const float h = s / std::sqrt(2.0f);
    struct Case {
        std::initializer_list<int> keys;
        vec3 moved;
    } cases[] = {
        {{SDL_SCANCODE_W}, {0, 0, -s}},
        {{SDL_SCANCODE_S}, {0, 0, s}},
        {{SDL_SCANCODE_D}, {s, 0, 0}},
        {{SDL_SCANCODE_A}, {-s, 0, 0}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {h, 0, -h}},
        {{SDL_SCANCODE_S, SDL_SCANCODE_A}, {-h, 0, h}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0, 0}},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_W}, {0, 0, -s}},
        {{SDL_SCANCODE_UP}, {0, 0, -s}},
        {{SDL_SCANCODE_DOWN}, {0, 0, s}},
        {{SDL_SCANCODE_RIGHT}, {s, 0, 0}},
        {{SDL_SCANCODE_LEFT}, {-s, 0, 0}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_UP}, {0, 0, -s}}, /* a key and its arrow count once */
        {{SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT}, {0, 0, -3 * s}},
        {{SDL_SCANCODE_D, SDL_SCANCODE_RSHIFT}, {3 * s, 0, 0}},
        {{SDL_SCANCODE_LSHIFT}, {0, 0, 0}},
        {{SDL_SCANCODE_E, SDL_SCANCODE_SPACE}, {0, 0, 0}},
    };
    // No SetUp between rows: move_once replaces keys and position, and no row changes the heading
    // or the drag.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys starting " << *c.keys.begin());
        expect_near_v3(move_once(c.keys), c.moved, kEps, "moved");
    }

    EXPECT_EQ(length(move_once({SDL_SCANCODE_W}, 0)), 0.0f) << "a redraw does not move";
    g->prefs.camera_enabled = 0;
    EXPECT_EQ(length(move_once({SDL_SCANCODE_W})), 0.0f) << "disabled";
}

// Forward and back follow the full direction, pitch included, while left and right stay
// horizontal. Both cover the same distance, so looking up or down does not slow a sideways step.
TEST_F(Camera, ForwardFollowsThePitchSidewaysStaysLevel)
{
    const float s = 0.05f * 3.0f;
    struct Case {
        vec3 dir;
        int key;
    } cases[] = {
        {{0, 1, -1}, SDL_SCANCODE_W},
        {{3, -1, 2}, SDL_SCANCODE_S},
        {{3, -1, 2}, SDL_SCANCODE_D},
        {{-1, 2, 0.5f}, SDL_SCANCODE_A},
    };
    for (const Case& c : cases) {
        u_camera_dir = c.dir;
        init_freefly_camera();
        // Read back after init, since the table's directions are not unit length and the dot
        // product below needs one that is.
        const vec3 d = u_camera_dir;
        const vec3 moved = move_once({c.key});
        SCOPED_TRACE(testing::Message()
                     << c.dir.x << "," << c.dir.y << "," << c.dir.z << " key " << c.key);
        EXPECT_NEAR(length(moved), s, kEps);
        // Dividing by the distance moved leaves the cosine between movement and view: 1 is
        // straight ahead, -1 straight back, 0 sideways.
        const float along = (moved.x * d.x + moved.y * d.y + moved.z * d.z) / s;
        if (c.key == SDL_SCANCODE_W || c.key == SDL_SCANCODE_S) {
            EXPECT_NEAR(along, c.key == SDL_SCANCODE_W ? 1.0f : -1.0f, kEps);
        } else {
            EXPECT_EQ(moved.y, 0.0f);
            EXPECT_NEAR(along, 0.0f, kEps);
            /* right is d turned a quarter clockwise seen from above */
            const float right = (moved.x * -d.z + moved.z * d.x) > 0 ? 1.0f : -1.0f;
            // With d = (0, 0, -1) the right vector (-d.z, 0, d.x) is (1, 0, 0), so D has to give a
            // positive dot product and A a negative one.
            EXPECT_EQ(right, c.key == SDL_SCANCODE_D ? 1.0f : -1.0f);
        }
    }
}

TEST_F(Camera, FrameStepIsCapped)
{
    // Steps above 0.1 s count as 0.1, hence 0.1 x 3 = 0.3 even for infinity. Negative and NaN
    // steps count as 0, so a bad clock value cannot move the camera backwards or make its position
    // NaN.
    struct Case {
        float dt, distance;
    } cases[] = {
        {0.05f, 0.15f}, {0.1f, 0.3f},  {0.5f, 0.3f}, {100.0f, 0.3f},
        {0.0f, 0.0f},   {-0.2f, 0.0f}, {kNaN, 0.0f}, {kInf, 0.3f},
    };
    for (const Case& c : cases) {
        iTimeDelta = c.dt;
        EXPECT_NEAR(length(move_once({SDL_SCANCODE_W})), c.distance, kEps) << "dt " << c.dt;
    }
}

TEST_F(Camera, KeyLayouts)
{
    const float s = 0.05f * 3.0f;
    struct Case {
        int layout, key;
        vec3 moved;
    } cases[] = {
        {CAMERA_LAYOUT_WASD, SDL_SCANCODE_W, {0, 0, -s}},
        {CAMERA_LAYOUT_WASD, SDL_SCANCODE_A, {-s, 0, 0}},
        {CAMERA_LAYOUT_WASD, SDL_SCANCODE_Z, {0, 0, 0}},
        {CAMERA_LAYOUT_WASD, SDL_SCANCODE_Q, {0, 0, 0}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_Z, {0, 0, -s}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_Q, {-s, 0, 0}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_W, {0, 0, 0}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_A, {0, 0, 0}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_S, {0, 0, s}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_D, {s, 0, 0}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_UP, {0, 0, -s}},
        {CAMERA_LAYOUT_ZQSD, SDL_SCANCODE_LEFT, {-s, 0, 0}},
        {7, SDL_SCANCODE_W, {0, 0, -s}}, /* an unknown layout falls back to WASD */
    };
    for (const Case& c : cases) {
        g->prefs.camera_layout = c.layout;
        // The update reads the key globals, not the preference, so a new layout does nothing until
        // this call.
        sync_camera_move_keys();
        expect_near_v3(move_once({c.key}), c.moved, kEps, "moved");
    }
}

/* The key globals are writable by anyone; a scancode outside the held row
 * must not read past it (the rows after it are all "pressed" here). */
TEST_F(Camera, KeysOutsideTheRowAreNeverHeld)
{
    // Starts at row 1 and fills to the end of the table. A scancode used as an index without a
    // range check could then land on a 1 and move the camera.
    std::memset(keyboard_texdata[1], 1, sizeof keyboard_texdata - sizeof keyboard_texdata[0]);
    for (int key : {512, 1023, -1, -512, 1 << 30, -(1 << 30)}) {
        for (int* slot :
             {&camera_key_forward, &camera_key_back, &camera_key_left, &camera_key_right}) {
            // Restores the other three keys, so that just one slot at a time holds a bad scancode.
            sync_camera_move_keys();
            *slot = key;
            EXPECT_EQ(length(move_once({})), 0.0f) << "scancode " << key;
        }
    }
}

TEST_F(Camera, ExportFreezesTheCameraUntilItEnds)
{
    g->clip.exporting = 1;
    hold({SDL_SCANCODE_W});
    u_drag = vec2{100, 0};
    update_freefly_camera(1);
    EXPECT_EQ(camera_yaw, 0.0f);
    EXPECT_EQ(length(u_camera_pos), 0.0f);
    // The last drag is not advanced while exporting, so the 100 units stay pending for the first
    // frame after it.
    EXPECT_EQ(camera_last_drag[0], 0.0f);

    /* An edited direction still reaches the view while exporting. */
    u_camera_dir = vec3{0, 0, 4};
    u_camera_pos = vec3{1, 2, 3};
    update_freefly_camera(1);
    // (0, 0, 4) is normalised to (0, 0, 1), and its dot product with (1, 2, 3) is 3.
    EXPECT_EQ(u_camera_view[10], -1.0f);        /* -d.z */
    EXPECT_NEAR(u_camera_view[14], 3.0f, kEps); /* dot(d, p) */
    EXPECT_NEAR(camera_yaw, std::numbers::pi_v<float>, kEps);

    /* The drag made meanwhile turns the camera on the first frame after. */
    g->clip.exporting = 0;
    // Releases W, leaving the turn as the effect under test.
    hold({});
    update_freefly_camera(1);
    // Pi + 0.25 and -pi + 0.25 are the same heading. The remainder by 2 pi accepts either form.
    EXPECT_NEAR(std::remainder(camera_yaw - std::numbers::pi_v<float> - 0.25f,
                               2 * std::numbers::pi_v<float>),
                0.0f, kEps);
}

TEST_F(Camera, DisabledCameraStillNormalisesAndRebuildsTheView)
{
    g->prefs.camera_enabled = 0;
    u_camera_dir = vec3{0, 0, -5};
    u_camera_pos = vec3{0, 0, 2};
    // The drag and the held W are there to be ignored; direction and position below must match
    // exactly.
    u_drag = vec2{300, 300};
    hold({SDL_SCANCODE_W});
    update_freefly_camera(1);
    expect_near_v3(u_camera_dir, vec3{0, 0, -1}, 0, "direction");
    expect_near_v3(u_camera_pos, vec3{0, 0, 2}, 0, "position");
    // The dot product of (0, 0, -1) and (0, 0, 2).
    EXPECT_EQ(u_camera_view[14], -2.0f);
}

/* The view matrix built directly matches lookAt(p, p + d, up) for headings
 * away from vertical, from start-up and after a frame. */
TEST_F(Camera, ViewMatchesLookAt)
{
    // A fixed seed repeats the same directions on each run with a given library, so a failing
    // entry can be found again.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> far(-100.0f, 100.0f);
    int checked = 0;
    while (checked < 500) {
        const vec3 d{unit(rng), unit(rng), unit(rng)};
        const float len = length(d);
        // Rejects vectors too short to normalise well and those outside the unit ball, which would
        // favour the cube's corners. The last condition drops headings within about 0.01 radians
        // of vertical, where lookAt's cross product with the up vector nearly vanishes.
        if (len < 0.05f || len > 1.0f || (d.x * d.x + d.z * d.z) / (len * len) < 1e-4f)
            continue;
        const vec3 p{far(rng), far(rng), far(rng)};
        u_camera_dir = d;
        u_camera_pos = p;
        if (checked % 2)
            init_freefly_camera();
        else
            update_freefly_camera(0);
        // The reference uses the direction as the camera left it, because an update normalises it
        // and may also pull it back to the pitch limit.
        const vec3 n = u_camera_dir;
        mat4 expected;
        lookAt(expected, p, vec3{p.x + n.x, p.y + n.y, p.z + n.z}, vec3{0, 1, 0});
        for (int i = 0; i < 16; i++) {
            // Entries from 12 on hold the translation. Positions reach 100 units, so rounding
            // errors there are allowed to be 100 times larger.
            const float tol = (i >= 12 ? 4e-5f * 100.0f : 4e-5f);
            ASSERT_NEAR(u_camera_view[i], expected[i], tol)
                << "entry " << i << " dir " << d.x << "," << d.y << "," << d.z;
        }
        checked++;
    }
}

} // namespace
