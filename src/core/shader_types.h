/* shader_types.h - the records and entry-point shapes shared with shader libraries.
 *
 * Data only: the channel, pass_config and user_textures records and the function
 * shapes a library exports. Valid C11 and C++20; the layouts below are what
 * libraries compile against.
 */
#ifndef LX_CORE_SHADER_TYPES_H
#define LX_CORE_SHADER_TYPES_H

#include <stdint.h>

#include "base/lx_export.h"
#include "core/limits.h"
#include "math/vector.h"

LX_BEGIN_DECLS

/* Slot indices: Main, then Buffer A..D. */
enum { PASS_MAIN = 0, PASS_A = 1, PASS_B = 2, PASS_C = 3, PASS_D = 4, SHADER_SLOT_COUNT = 5 };

/* Channel wrap modes and filters. */
enum { TS_REPEAT = 0, TS_CLAMP = 1, TS_MIRROR = 2, TS_COUNT = 3 };
enum { TF_NEAREST = 0, TF_LINEAR = 1, TF_COUNT = 2 };

/* Channel type codes (channel.source): indexes into the application's channel
 * sources. 1-22 are the built-in images, 27-32 the built-in cube maps, 37-38 the
 * built-in volumes, 43-46 the built-in videos and 51-57 the built-in music; the
 * user entries are what load_user_textures names, in user_textures order. */
enum channel_type_code {
    CH_NONE = 0,
    CH_USER_TEX0 = 23,
    CH_CUBE_FIRST = 27,
    CH_USER_CUBE0 = 33,
    CH_VOLUME_FIRST = 37,
    CH_USER_VOL0 = 39,
    CH_VIDEO_FIRST = 43,
    CH_USER_VIDEO0 = 47,
    CH_MUSIC_FIRST = 51,
    CH_USER_MUSIC0 = 58,
    CH_BUFFER_FIRST = 62,
    CH_BUFFER_A = 62,
    CH_BUFFER_B = 63,
    CH_BUFFER_C = 64,
    CH_BUFFER_D = 65,
    CH_CUBE_A = 66,
    CH_MAINSOUND = 67,
    CH_AUDIO_MIX = 68,
    CH_MICROPHONE = 69,
    CH_WEBCAM = 70,
    CH_SCREENCAP = 71,
    USER_TEX0 = 23,
    USER_TEX1,
    USER_TEX2,
    USER_TEX3,
    USER_CUBE0 = 33,
    USER_CUBE1,
    USER_CUBE2,
    USER_CUBE3,
    USER_VOL0 = 39,
    USER_VOL1,
    USER_VOL2,
    USER_VOL3,
    USER_VIDEO0 = 47,
    USER_VIDEO1,
    USER_VIDEO2,
    USER_VIDEO3,
    USER_MUSIC0 = 58,
    USER_MUSIC1,
    USER_MUSIC2,
    USER_MUSIC3
};

/* One input channel of a slot, as set_channels fills it. */
typedef struct channel {
    int32_t source; /* channel type code 0..71 */
    int32_t filter; /* TF_NEAREST or TF_LINEAR */
    int32_t wrap;   /* TS_REPEAT, TS_CLAMP or TS_MIRROR */
    int32_t vflip;  /* 1: use the upright (row-reversed) form of an image */
    int32_t mipmap;
    int32_t srgb;
    int32_t reserved;
} channel;

/* Pixel formats of a pass (pass_config.format) and the most draws of a pass
 * per frame (pass_config.iterations is kept within 1..PASS_MAX_ITERATIONS). */
enum { PASS_FORMAT_RGBA8 = 0, PASS_FORMAT_FLOAT = 1 };
#define PASS_MAX_ITERATIONS 64

/* Per-pass settings a library writes through set_pass_config. */
typedef struct pass_config {
    float scale_x, scale_y; /* fraction of the main size */
    int32_t width, height;  /* fixed size, used when use_size is set */
    int32_t use_size;
    int32_t format;     /* PASS_FORMAT_FLOAT: RGBA float; anything else RGBA8 */
    int32_t iterations; /* draws per frame, 1..PASS_MAX_ITERATIONS */
} pass_config;

/* User channel entries of each kind (USER_TEX0..3, USER_CUBE0..3, ...) and the
 * kinds: images, cube maps, volumes, videos and music. */
#define USER_SLOTS_PER_KIND 4
#define USER_KIND_COUNT 5

/* File paths for the user channel entries, in channel-code order. */
typedef struct user_textures {
    const char* tex[USER_SLOTS_PER_KIND];   /* USER_TEX0..3 */
    const char* cube[USER_SLOTS_PER_KIND];  /* USER_CUBE0..3 */
    const char* vol[USER_SLOTS_PER_KIND];   /* USER_VOL0..3 */
    const char* video[USER_SLOTS_PER_KIND]; /* USER_VIDEO0..3 */
    const char* music[USER_SLOTS_PER_KIND]; /* USER_MUSIC0..3 */
} user_textures;

/* What a channel code reads. Each kind is one run of consecutive codes, the
 * runs in the order of the kinds. The first USER_KIND_COUNT kinds are the file
 * kinds, in the order of the user_textures fields; the rest are the passes and
 * the live inputs. */
enum channel_kind {
    CHANNEL_KIND_NONE = -1, /* not a channel code */
    CHANNEL_KIND_IMAGE = 0, /* None, the built-in images, USER_TEX0..3 */
    CHANNEL_KIND_CUBE,      /* the built-in cube maps, USER_CUBE0..3 */
    CHANNEL_KIND_VOLUME,    /* the built-in volumes, USER_VOL0..3 */
    CHANNEL_KIND_VIDEO,     /* the built-in videos, USER_VIDEO0..3 */
    CHANNEL_KIND_MUSIC,     /* the built-in music, USER_MUSIC0..3 */
    CHANNEL_KIND_BUFFER,    /* Buffer A..D */
    CHANNEL_KIND_CUBE_A,
    CHANNEL_KIND_MAINSOUND,
    CHANNEL_KIND_AUDIO_MIX,
    CHANNEL_KIND_MICROPHONE,
    CHANNEL_KIND_WEBCAM,
    CHANNEL_KIND_SCREENCAP
};
#define CHANNEL_KIND_COUNT 12

/* The codes first..last, both included. */
typedef struct channel_code_range {
    int32_t first;
    int32_t last;
} channel_code_range;

/* The codes of each kind, by kind. */
LX_API extern const channel_code_range channel_kind_codes[CHANNEL_KIND_COUNT];
/* The kind of a channel code; CHANNEL_KIND_NONE outside 0..CH_SCREENCAP. */
LX_API enum channel_kind channel_kind_of(int code);

/* The user entries of one file kind: count codes from first_code. */
typedef struct channel_user_kind {
    int32_t kind;       /* CHANNEL_KIND_IMAGE .. CHANNEL_KIND_MUSIC */
    int32_t first_code; /* USER_TEX0, USER_CUBE0, ... */
    int32_t count;      /* USER_SLOTS_PER_KIND */
    const char* what;   /* "image", "cubemap", "volume", "video" or "music" */
    const char* name;   /* the entries' names without their digit: "USER_TEX", ... */
} channel_user_kind;

/* By kind, which is also the order of the user_textures fields. */
LX_API extern const channel_user_kind channel_user_kinds[USER_KIND_COUNT];
/* The user kind whose entries hold code; NULL when code is no user entry. */
LX_API const channel_user_kind* channel_user_kind_of(int code);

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
typedef void (*set_channels_fn)(channel ch[CHANNELS_PER_SLOT]);
typedef void (*set_pass_config_fn)(pass_config cfg[SHADER_SLOT_COUNT]);
typedef void (*load_user_textures_fn)(user_textures* t);
typedef int (*do_user_gui_fn)(struct nk_context* ctx, int running);

LX_END_DECLS

#endif
