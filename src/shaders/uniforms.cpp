/* uniforms.cpp - the globals shader libraries read by name. The frame thread
 * writes them between parallel regions; input devices on the main thread. */
#include "shaders/shader_api.h"

extern "C" {

vec3 iResolution;
vec3 iMainResolution;
float iTime;
float iTimeDelta;
float iFrameRate;
int iFrame;
vec4 iDate;
vec4 iMouse;
vec3 iChannelResolution[CHANNELS_PER_SLOT];
float iChannelTime[CHANNELS_PER_SLOT];
float iSampleRate = 48000.0f;
vec2 u_drag;
float u_scroll;
vec3 u_camera_pos;
vec3 u_camera_dir;
mat4 u_camera_view;
uint32_t u_main;
uint32_t u_audio;
int u_max_recursion = 1;
int u_recursion;
int u_is_icon;
unsigned char keyboard_texdata[KEY_ROWS][KEY_CODES];
int num_shader_threads;
int num_procs;
int dflt_shader_threads;

} // extern "C"

/* Shader code indexes the channel names as an array from iChannel0, so the
 * four must sit next to each other in this order. A C++ compiler may place
 * separate globals in any order, so they are laid out here by hand. */
asm(".pushsection .data\n"
    ".balign 4\n"
    ".globl iChannel0, iChannel1, iChannel2, iChannel3\n"
    ".type iChannel0, @object\n.size iChannel0, 4\n"
    ".type iChannel1, @object\n.size iChannel1, 4\n"
    ".type iChannel2, @object\n.size iChannel2, 4\n"
    ".type iChannel3, @object\n.size iChannel3, 4\n"
    "iChannel0: .long 0\n"
    "iChannel1: .long 0\n"
    "iChannel2: .long 0\n"
    "iChannel3: .long 0\n"
    ".popsection\n");
