/* camera.h - the free-fly camera: mouse drags turn it, the movement keys move it.
 *
 * The camera lives in the uniforms u_camera_pos, u_camera_dir and u_camera_view
 * and is a function of them, the camera preferences, u_drag, the held-keys row
 * of keyboard_texdata, iTimeDelta and the clip export's exporting flag. The
 * state below carries the heading and the last drag from one update to the next.
 */
#ifndef LX_SHADERS_CAMERA_H
#define LX_SHADERS_CAMERA_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* camera_layout values */
#define CAMERA_LAYOUT_WASD 0
#define CAMERA_LAYOUT_ZQSD 1

/* The pitch mouse turning keeps within +-CAMERA_PITCH_LIMIT radians, short of
 * straight up or down. */
#define CAMERA_PITCH_LIMIT 1.55f

/* Camera state (process-wide, zero at load). camera_pitch is up-positive;
 * camera_yaw 0 looks along -z and grows towards +x. The keys are SDL scancodes. */
LX_API extern float camera_last_drag[2];
LX_API extern float camera_pitch;
LX_API extern float camera_yaw;
LX_API extern int camera_key_forward, camera_key_back, camera_key_left, camera_key_right;

/* Takes the heading from u_camera_dir, the drag baseline from u_drag and
 * rebuilds the view. */
LX_API void init_freefly_camera(void);
/* Sets the four movement keys from the camera_layout preference. */
LX_API void sync_camera_move_keys(void);
/* One frame: turns by the drag since the last update and, when advancing
 * (the frame moves time on), moves by the held keys; rebuilds the view. */
LX_API void update_freefly_camera(int advancing);

LX_END_DECLS

#endif
