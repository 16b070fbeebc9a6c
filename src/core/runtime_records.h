/* runtime_records.h - the shader runtime's records: a slot and its render pass.
 *
 * Data only, so the application record can hold them; the runtime's behaviour
 * is declared in shaders/runtime.h.
 */
#ifndef LX_CORE_RUNTIME_RECORDS_H
#define LX_CORE_RUNTIME_RECORDS_H

#include <stdint.h>

#include "core/live_inputs.h"
#include "core/shader_types.h"

LX_BEGIN_DECLS

struct SDL_Texture;

/* One of the five slots: Main and Buffer A..D. */
typedef struct shader_slot {
    mainimage_fn mainImage; /* never NULL: default_shader in an empty slot */
    mainframe_fn mainFrame;
    mainsound_fn mainSound;
    maincubemap_fn mainCubemap;
    cube_a_should_update_fn cube_a_should_update;
    int sound_key;
    set_channels_fn set_channels; /* never NULL: default_set_channels */
    load_user_textures_fn load_user_textures;
    set_pass_config_fn set_pass_config;
    do_user_gui_fn do_user_gui;
    const char* name;
    uint32_t* icon_pixels;   /* 64 x 64 RGBA8 block of shader_icons_mem */
    uint32_t* icon_last_row; /* icon_pixels + 63 rows */
    struct SDL_Texture* icon_texture;
    int has_mainFrame;
    int is_source;
    int tex_handle[CHANNELS_PER_SLOT];
    channel channels[CHANNELS_PER_SLOT];
    video_texture video_tex[CHANNELS_PER_SLOT];
    music_texture music_tex[CHANNELS_PER_SLOT];
    webcam_texture webcam_tex[CHANNELS_PER_SLOT];
    screencap_texture screencap_tex[CHANNELS_PER_SLOT];
} shader_slot;

#define SHADER_ICON_SIZE 64

/* Render target of one slot. Rows are stored top row first; pixel (x, y), y
 * counted up from the bottom, is at index (height - 1 - y) * width + x. */
typedef struct pass {
    int32_t width, height;
    int32_t is_float; /* 1: RGBA float, 16 bytes a pixel; 0: RGBA8 words */
    int32_t pingpong; /* 1: buf[1] is the draw target, swapped after drawing */
    int32_t drawn;
    uint64_t cap[2];
    void* buf[2]; /* [0] front (last finished output), [1] back */
} pass;

/* Display fit modes. */
enum { FIT_BEST = 0, FIT_STRETCH = 1, FIT_ACTUAL = 2 };

#define PASS_MAX_WIDTH 3840
#define PASS_MAX_HEIGHT 2160

LX_END_DECLS

#endif
