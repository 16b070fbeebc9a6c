/* slots.cpp - the five shader slots, their icon memory and what an empty
 * slot runs. */
#include <SDL2/SDL.h>

#include <cmath>

#include "core/app_state.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"

extern "C" {

shader_slot shader_slots[SHADER_SLOT_COUNT];
uint32_t shader_icons_mem[SHADER_SLOT_COUNT][SHADER_ICON_SIZE * SHADER_ICON_SIZE];

const char* const slot_names[SHADER_SLOT_COUNT] = {"Main", "Buffer A", "Buffer B", "Buffer C",
                                                   "Buffer D"};

/* Cells of 20 pixels counted from 0 towards zero, as int truncation would, but kept in
 * float: the parity of the truncated cell index is its float remainder by 2, which needs
 * no conversion and so stays defined for any coordinate. NaN or infinite ones give black. */
void default_shader(vec4* fragColor, vec2 fragCoord)
{
    const float cx = std::fmod(std::trunc(fragCoord.x / 20), 2.0f);
    const float cy = std::fmod(std::trunc(fragCoord.y / 20), 2.0f);
    float v = cx == cy ? 1.0f : 0.0f;
    *fragColor = {v, v, v, 1};
}

void default_set_channels(channel ch[CHANNELS_PER_SLOT])
{
    for (int i = 0; i < CHANNELS_PER_SLOT; i++) {
        ch[i].source = CH_NONE;
        ch[i].filter = TF_NEAREST;
        ch[i].wrap = TS_REPEAT;
        ch[i].vflip = 1;
        ch[i].mipmap = 0;
        ch[i].srgb = 0;
    }
}

void shader_slot_set_default(shader_slot* s)
{
    s->mainImage = default_shader;
    s->mainFrame = nullptr;
    s->mainSound = nullptr;
    s->mainCubemap = nullptr;
    s->cube_a_should_update = nullptr;
    s->load_user_textures = nullptr;
    s->set_pass_config = nullptr;
    s->do_user_gui = nullptr;
    s->set_channels = default_set_channels;
    s->has_mainFrame = 0;
    s->is_source = 0;
    s->sound_key = 0;
    s->name = "Default Shader";
    if (s->icon_texture)
        SDL_DestroyTexture(s->icon_texture);
    s->icon_texture = nullptr;
}

int shader_icons_make_textures(void)
{
    if (!frame_icons_claim())
        return 0;
    for (shader_slot& s : shader_slots) {
        if (s.icon_texture || !s.icon_pixels)
            continue;
        s.icon_texture =
            SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                              SHADER_ICON_SIZE, SHADER_ICON_SIZE);
        if (s.icon_texture)
            SDL_UpdateTexture(s.icon_texture, nullptr, s.icon_pixels, SHADER_ICON_SIZE * 4);
    }
    return 1;
}

} // extern "C"

namespace {

/* Every slot starts empty, with its block of the icon memory. */
struct slots_init {
    slots_init()
    {
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            shader_slot* s = &shader_slots[k];
            s->icon_pixels = shader_icons_mem[k];
            s->icon_last_row = shader_icons_mem[k] + (SHADER_ICON_SIZE - 1) * SHADER_ICON_SIZE;
            shader_slot_set_default(s);
        }
    }
} slots_init_at_load;

} // namespace
