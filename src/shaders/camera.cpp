/* camera.cpp - the free-fly camera: heading from the direction uniform, turning
 * by the mouse drag, movement by the held keys, and the view matrix.
 *
 * Everything is computed from the uniforms, the camera preferences and the
 * state in camera.h; nothing here reads a clock or an input device.
 */
#include "shaders/camera.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "shaders/shader_api.h"

extern "C" {

float camera_last_drag[2];
float camera_pitch;
float camera_yaw;
int camera_key_forward, camera_key_back, camera_key_left, camera_key_right;

} // extern "C"

namespace {

/* Below these squared lengths a direction counts as zero, and its horizontal
 * part as too short to give a right vector. */
constexpr float kZeroDirSq = 1e-12f;
constexpr float kVerticalSq = 1e-8f;
/* A longer frame step moves only this far, so a stall does not fling the camera. */
constexpr float kMaxMoveStep = 0.1f;

vec3 camera_dir_from_angles(float pitch, float yaw)
{
    const float cp = std::cos(pitch);
    return vec3{cp * std::sin(yaw), std::sin(pitch), -cp * std::cos(yaw)};
}

/* The unit vector of d in *out, or 0 when d is zero or not finite. A long but
 * finite direction whose squared length overflows is scaled down first, so it
 * keeps its heading instead of collapsing to zero. */
int camera_unit_dir(vec3 d, vec3* out)
{
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return 0;
    float len_sq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (std::isinf(len_sq)) {
        const float s = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
        d = vec3{d.x / s, d.y / s, d.z / s};
        len_sq = d.x * d.x + d.y * d.y + d.z * d.z;
    }
    if (!(len_sq > kZeroDirSq))
        return 0;
    const float len = std::sqrt(len_sq);
    *out = vec3{d.x / len, d.y / len, d.z / len};
    return 1;
}

/* Heading from u_camera_dir: a usable direction sets the angles (its pitch is
 * not limited), otherwise the stored angles give the direction back. Either way
 * u_camera_dir ends up a unit vector. */
void camera_take_heading(void)
{
    vec3 d;
    if (camera_unit_dir(u_camera_dir, &d)) {
        camera_pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
        camera_yaw = std::atan2(d.x, -d.z);
    } else {
        d = camera_dir_from_angles(camera_pitch, camera_yaw);
    }
    u_camera_dir = d;
}

/* The horizontal unit vector to the right of the unit direction d, or
 * `vertical` when d points (nearly) straight up or down. */
vec3 camera_right(vec3 d, vec3 vertical)
{
    const float h_sq = d.x * d.x + d.z * d.z;
    if (h_sq < kVerticalSq)
        return vertical;
    const float h = std::sqrt(h_sq);
    return vec3{-d.z / h, 0.0f, d.x / h};
}

/* The view of an eye at p looking along the unit direction d with +y up, the
 * same matrix lookAt gives, computed directly so that a nearly vertical d
 * still gets a right vector: (1, 0, 0). */
void camera_build_view(float* m, vec3 d, vec3 p)
{
    const vec3 r = camera_right(d, vec3{1.0f, 0.0f, 0.0f});
    const vec3 u{-r.z * d.y, r.z * d.x - r.x * d.z, r.x * d.y};
    const float rows[4][4] = {
        {r.x, 0.0f, r.z, -(r.x * p.x + r.y * p.y + r.z * p.z)},
        {u.x, u.y, u.z, -(u.x * p.x + u.y * p.y + u.z * p.z)},
        {-d.x, -d.y, -d.z, d.x * p.x + d.y * p.y + d.z * p.z},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[4 * j + i] = rows[i][j];
}

/* A key is held while its byte in the held row is nonzero; a scancode outside
 * the row (a stale or foreign value in the key globals) is never held. */
int camera_key_held(int scancode)
{
    if (scancode < 0 || scancode >= KEY_CODES)
        return 0;
    return keyboard_texdata[KEY_ROW_HELD][scancode] != 0;
}

/* Moves u_camera_pos along the unit direction d by the held keys: forward and
 * back follow d in 3D, sideways stays horizontal, diagonals are no faster. */
void camera_move(vec3 d, float time_step)
{
    if (!(time_step > 0.0f))
        return;
    const float dt = std::min(time_step, kMaxMoveStep);

    const vec3 r = camera_right(d, vec3{std::cos(camera_yaw), 0.0f, std::sin(camera_yaw)});

    const int fwd = camera_key_held(camera_key_forward) | camera_key_held(SDL_SCANCODE_UP);
    const int back = camera_key_held(camera_key_back) | camera_key_held(SDL_SCANCODE_DOWN);
    const int right = camera_key_held(camera_key_right) | camera_key_held(SDL_SCANCODE_RIGHT);
    const int left = camera_key_held(camera_key_left) | camera_key_held(SDL_SCANCODE_LEFT);
    const float f = static_cast<float>(fwd - back);
    const float s = static_cast<float>(right - left);
    const vec3 m{f * d.x + s * r.x, f * d.y + s * r.y, f * d.z + s * r.z};
    const float m_sq = m.x * m.x + m.y * m.y + m.z * m.z;
    if (!(m_sq > kZeroDirSq))
        return;

    float speed = g->prefs.camera_move_speed;
    if (camera_key_held(SDL_SCANCODE_LSHIFT) || camera_key_held(SDL_SCANCODE_RSHIFT))
        speed *= g->prefs.camera_sprint_mult;
    const float len = std::sqrt(m_sq);
    u_camera_pos.x += m.x / len * dt * speed;
    u_camera_pos.y += m.y / len * dt * speed;
    u_camera_pos.z += m.z / len * dt * speed;
}

} // namespace

extern "C" {

void init_freefly_camera(void)
{
    camera_take_heading();
    camera_last_drag[0] = u_drag.x;
    camera_last_drag[1] = u_drag.y;
    camera_build_view(u_camera_view, u_camera_dir, u_camera_pos);
}

void sync_camera_move_keys(void)
{
    const int zqsd = g->prefs.camera_layout == CAMERA_LAYOUT_ZQSD;
    camera_key_forward = zqsd ? SDL_SCANCODE_Z : SDL_SCANCODE_W;
    camera_key_left = zqsd ? SDL_SCANCODE_Q : SDL_SCANCODE_A;
    camera_key_back = SDL_SCANCODE_S;
    camera_key_right = SDL_SCANCODE_D;
}

void update_freefly_camera(int advancing)
{
    camera_take_heading();
    /* A clip export replays frames exactly: the drag made meanwhile stays
     * pending and turns the camera at the first frame after the export. */
    if (g->clip.exporting) {
        camera_build_view(u_camera_view, u_camera_dir, u_camera_pos);
        return;
    }

    /* u_drag is shader-writable: a NaN or infinite step would stay in the angles
     * for good, so such a step turns nothing (per axis). The value is still taken
     * as the new reference, and the step back to finite values is dropped too. */
    float dx = u_drag.x - camera_last_drag[0];
    float dy = u_drag.y - camera_last_drag[1];
    camera_last_drag[0] = u_drag.x;
    camera_last_drag[1] = u_drag.y;
    if (!std::isfinite(dx))
        dx = 0.0f;
    if (!std::isfinite(dy))
        dy = 0.0f;

    const app_prefs& p = g->prefs;
    if (p.camera_enabled) {
        camera_yaw += (p.camera_invert_x ? -dx : dx) * p.camera_look_sens;
        camera_pitch =
            std::clamp(camera_pitch + (p.camera_invert_y ? -dy : dy) * p.camera_look_sens,
                       -CAMERA_PITCH_LIMIT, CAMERA_PITCH_LIMIT);
    }
    u_camera_dir = camera_dir_from_angles(camera_pitch, camera_yaw);

    if (p.camera_enabled && advancing)
        camera_move(u_camera_dir, iTimeDelta);
    camera_build_view(u_camera_view, u_camera_dir, u_camera_pos);
}

} // extern "C"
