/* shader_api.h - the contract between Lumivex and a shader library.
 *
 * The uniforms a library reads by name and the frame kernels it may call; the
 * entry-point shapes and the records passed across the boundary are in
 * core/shader_types.h. Valid C11 and C++20.
 */
#ifndef LX_SHADERS_SHADER_API_H
#define LX_SHADERS_SHADER_API_H

#include <stdint.h>

#include "core/shader_types.h"
#include "math/matrix.h"
#include "math/vector.h"

LX_BEGIN_DECLS

/* What an empty slot runs: a 20-pixel checkerboard, white bottom-left. */
LX_API void default_shader(vec4* fragColor, vec2 fragCoord);
LX_API void default_set_channels(channel ch[CHANNELS_PER_SLOT]);

/* ---- uniforms ------------------------------------------------------------ */

LX_API extern vec3 iResolution;
LX_API extern vec3 iMainResolution;
LX_API extern float iTime;
LX_API extern float iTimeDelta;
LX_API extern float iFrameRate;
LX_API extern int iFrame;
LX_API extern vec4 iDate;
LX_API extern vec4 iMouse;
/* Texture names of the channels of the slot being drawn; consecutive in
 * memory, so (&iChannel0)[k] is channel k. */
LX_API extern uint32_t iChannel0, iChannel1, iChannel2, iChannel3;
LX_API extern vec3 iChannelResolution[CHANNELS_PER_SLOT];
LX_API extern float iChannelTime[CHANNELS_PER_SLOT];
LX_API extern float iSampleRate;
LX_API extern vec2 u_drag;
LX_API extern float u_scroll;
LX_API extern vec3 u_camera_pos;
LX_API extern vec3 u_camera_dir;
LX_API extern mat4 u_camera_view;
LX_API extern uint32_t u_main;
LX_API extern uint32_t u_audio;
LX_API extern int u_max_recursion;
LX_API extern int u_recursion;
LX_API extern int u_is_icon;
/* By SDL scancode: row KEY_ROW_HELD held, KEY_ROW_PRESSED pressed this frame,
 * KEY_ROW_TOGGLED toggled. */
LX_API extern unsigned char keyboard_texdata[KEY_ROWS][KEY_CODES];
LX_API extern int num_shader_threads;
LX_API extern int num_procs;
LX_API extern int dflt_shader_threads;

/* ---- entry points a library may define ---------------------------------------- */

/* Lumivex finds these by their plain names; only mainImage is required. Declared
 * here so that a C++ definition with the right shape gets C linkage without an
 * extern "C" of its own, and stays visible under -fvisibility=hidden. A Buffer
 * slot's code in a combined library uses the names ending in _Buffer_A.._Buffer_D. */
#define LX_ENTRY __attribute__((visibility("default")))
LX_ENTRY void mainImage(vec4* fragColor, vec2 fragCoord);
LX_ENTRY void mainFrame(void* pixels, int width, int height);
LX_ENTRY vec2 mainSound(int sample, float time);
LX_ENTRY void mainCubemap(vec4* fragColor, vec2 fragCoord, vec3 direction);
LX_ENTRY int cube_a_should_update(void);
LX_ENTRY void set_channels(channel ch[CHANNELS_PER_SLOT]);
LX_ENTRY void set_pass_config(pass_config cfg[SHADER_SLOT_COUNT]);
LX_ENTRY void load_user_textures(user_textures* t);
LX_ENTRY int do_user_gui(struct nk_context* ctx, int running);

#define LX_BUFFER_ENTRIES(X)                                                                       \
    LX_ENTRY void mainImage_Buffer_##X(vec4* fragColor, vec2 fragCoord);                           \
    LX_ENTRY void mainFrame_Buffer_##X(void* pixels, int width, int height);                       \
    LX_ENTRY vec2 mainSound_Buffer_##X(int sample, float time);                                    \
    LX_ENTRY void set_channels_Buffer_##X(channel ch[CHANNELS_PER_SLOT]);                          \
    LX_ENTRY void load_user_textures_Buffer_##X(user_textures* t);                                 \
    LX_ENTRY int do_user_gui_Buffer_##X(struct nk_context* ctx, int running);
LX_BUFFER_ENTRIES(A)
LX_BUFFER_ENTRIES(B)
LX_BUFFER_ENTRIES(C)
LX_BUFFER_ENTRIES(D)
#undef LX_BUFFER_ENTRIES

/* ---- frame kernels a library may call --------------------------------------- */

/* Runs f for every pixel of the GL's back buffer, on this thread. */
LX_API void uglDrawFrame3(mainimage_fn f);
/* Runs f for every pixel of a w x h RGBA8 buffer given by its last row. */
LX_API void uglDrawFrame4(mainimage_fn f, uint32_t* lastrow, int w, int h);
/* The same on num_shader_threads OpenMP threads with the runtime schedule. */
LX_API void uglDrawFrame4_omp(mainimage_fn f, uint32_t* lastrow, int w, int h);
/* Sets num_shader_threads (n <= 0 restores the default); returns it. */
LX_API int uglSetMaxThreads(int n);

LX_END_DECLS

#endif
