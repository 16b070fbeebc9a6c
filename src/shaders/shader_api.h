/* shader_api.h - the contract between Lumivex and a shader library.
 *
 * Entry-point shapes, the records passed across the boundary (channel,
 * pass_config, user_textures) and the uniforms a library reads by name.
 * Valid C11 and C++20; the layouts below are what libraries compile against.
 */
#ifndef LX_SHADERS_SHADER_API_H
#define LX_SHADERS_SHADER_API_H

#include <stdint.h>

#include "math/matrix.h"
#include "math/vector.h"

LX_BEGIN_DECLS

/* Slot indices: Main, then Buffer A..D. */
enum { PASS_MAIN = 0, PASS_A = 1, PASS_B = 2, PASS_C = 3, PASS_D = 4, SHADER_SLOT_COUNT = 5 };

/* Channel wrap modes. */
enum { TS_REPEAT = 0, TS_CLAMP = 1, TS_MIRROR = 2 };

/* One input channel of a slot, as set_channels fills it. */
typedef struct channel {
    int32_t source; /* channel type code 0..71 */
    int32_t filter; /* 0 nearest, 1 linear */
    int32_t wrap;   /* TS_REPEAT, TS_CLAMP or TS_MIRROR */
    int32_t vflip;  /* 1: use the upright (row-reversed) form of an image */
    int32_t mipmap;
    int32_t srgb;
    int32_t reserved;
} channel;

/* Per-pass settings a library writes through set_pass_config. */
typedef struct pass_config {
    float scale_x, scale_y; /* fraction of the main size */
    int32_t width, height;  /* fixed size, used when use_size is set */
    int32_t use_size;
    int32_t format;     /* 1: RGBA float; anything else RGBA8 */
    int32_t iterations; /* draws per frame, 1..64 */
} pass_config;

/* File paths for the user channel entries, in channel-code order. */
typedef struct user_textures {
    const char* tex[4];   /* USER_TEX0..3 */
    const char* cube[4];  /* USER_CUBE0..3 */
    const char* vol[4];   /* USER_VOL0..3 */
    const char* video[4]; /* USER_VIDEO0..3 */
    const char* music[4]; /* USER_MUSIC0..3 */
} user_textures;

LX_STATIC_ASSERT(sizeof(channel) == 28, "channel layout");
LX_STATIC_ASSERT(sizeof(pass_config) == 28, "pass_config layout");
LX_STATIC_ASSERT(sizeof(user_textures) == 20 * sizeof(const char*), "user_textures layout");

struct nk_context;

/* Entry points a library may export (only mainImage is required). */
typedef void (*mainimage_fn)(vec4* fragColor, vec2 fragCoord);
typedef void (*mainframe_fn)(void* pixels, int width, int height);
typedef vec2 (*mainsound_fn)(int sample, float time);
typedef void (*maincubemap_fn)(vec4* fragColor, vec2 fragCoord, vec3 direction);
typedef int (*cube_a_should_update_fn)(void);
typedef void (*set_channels_fn)(channel ch[4]);
typedef void (*set_pass_config_fn)(pass_config cfg[5]);
typedef void (*load_user_textures_fn)(user_textures* t);
typedef int (*do_user_gui_fn)(struct nk_context* ctx, int running);

/* What an empty slot runs: a 20-pixel checkerboard, white bottom-left. */
LX_API void default_shader(vec4* fragColor, vec2 fragCoord);
LX_API void default_set_channels(channel ch[4]);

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
LX_API extern vec3 iChannelResolution[4];
LX_API extern float iChannelTime[4];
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
/* By SDL scancode: row 0 held, row 1 pressed this frame, row 2 toggled. */
LX_API extern unsigned char keyboard_texdata[3][512];
LX_API extern int num_shader_threads;
LX_API extern int num_procs;
LX_API extern int dflt_shader_threads;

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
