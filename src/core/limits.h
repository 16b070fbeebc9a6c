/* limits.h - sizes and codes that several layers share, each named once.
 *
 * Shader libraries see these through lumivex.h, so the header stays valid C11
 * and C++20 and holds only macros and enumerations.
 */
#ifndef LX_CORE_LIMITS_H
#define LX_CORE_LIMITS_H

/* Input channels of a slot: iChannel0..iChannel3, set_channels' ch[]. */
#define CHANNELS_PER_SLOT 4

/* Every path buffer of the program holds this many bytes, the terminating zero
 * included: a path of LX_PATH_SIZE characters or more does not fit. */
#define LX_PATH_SIZE 512

/* Faces of a cube map. */
#define CUBE_FACE_COUNT 6

/* keyboard_texdata: one row of KEY_CODES bytes, indexed by SDL scancode, per
 * state: held, pressed since the last frame, toggled. */
enum { KEY_ROW_HELD = 0, KEY_ROW_PRESSED = 1, KEY_ROW_TOGGLED = 2, KEY_ROWS = 3, KEY_CODES = 512 };

/* u_audio is a square RGBA8 texture of this side. */
#define AUDIO_TEX_SIZE 512

/* How the pixel loops are shared among the shader threads (the
 * shader_omp_schedule setting): static blocks, or guided or dynamic chunks. */
enum omp_schedule_code {
    OMP_SCHEDULE_STATIC = 0,
    OMP_SCHEDULE_GUIDED = 1,
    OMP_SCHEDULE_DYNAMIC = 2,
    OMP_SCHEDULE_COUNT = 3
};

#endif
