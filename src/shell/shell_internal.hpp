/* shell_internal.hpp - private to the shell: the calls it makes into modules that
 * do not exist yet (their stand-ins live in shell_standins.cpp) and the state its
 * files share. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/app_state.h"

struct nk_context;

extern "C" {

/* ---- audio engine and recorder ---- */
int audio_init(void);
void audio_shutdown(void);
void audio_update(float time);
/* The u_audio history pixels (512 x 512 RGBA8), NULL while there are none. */
uint32_t* u_audio_pixels(void);
int recorder_is_recording(void);
int recorder_is_audio_only(void);
void clip_export_tick(void);

/* ---- media inputs ---- */
int load_2D_images(void);
int load_cubemaps(void);
int load_volumes(void);
int load_videos(void);
int load_music(void);
int load_misc_ui_and_buffer_textures(void);
void update_channel_inputs(float dt);
void pause_all_videos_and_music(void);
void webcam_shutdown(void);
void screencap_shutdown(void);

/* ---- file browser ---- */
void init_filedeck(void);
void reset_filedeck(const char* const* exts, int ext_count, const char* start_dir,
                    const char* label);
void filedeck_set_dir(const char* dir);
void filedeck_dir_mode(void);
void fdk_sort_toggle(int column);

/* ---- GUI windows ---- */
void draw_gui(struct nk_context* ctx, int w, int h);

} // extern "C"

namespace lx::shell {

constexpr int64_t kNsPerSecond = 1000000000;
/* Polls that wait for the frame thread sleep this long between looks. */
constexpr uint64_t kPollNs = 1000000;

/* Ends the process after a fatal start-up or loop failure. */
[[noreturn]] void fatal_exit();
/* POSIX dirname of path (at most its first 511 characters) into out: "." without
 * a slash, "/" for slashes only, else what precedes the last component. */
void path_dirname(const char* path, char* out, size_t size);
/* The now of the shell's clock. */
uint64_t now_ns();
/* Pauses playback around a full-window GUI screen, and resumes it. */
void modal_pause();
void modal_resume();
/* The display rectangle by the fit mode in force for the current area. */
void fit_display_rect();
/* "<slot name> (<file name>)" for a slot, naming the source, else the library,
 * else the combined library that serves it, else the built-in shader. */
void describe_slot(int slot, char* out, size_t size);
/* What is left of SHELL_QUIT_FRAME_WAIT_NS since the quit began; the first call
 * after a quit starts the count, quit_wait_reset ends it. */
uint64_t quit_wait_left_ns();
void quit_wait_reset();

} // namespace lx::shell
