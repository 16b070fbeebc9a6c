/* prefs_defaults.cpp - putting the behaviour preferences back to their defaults
 * (the Preferences window's reset), from the same key table the reader takes its
 * defaults from. The theme, the colours and the directories are not behaviour.
 * Also hands the clip-export encoder preferences to the Export Clip dialog. */
#include <SDL2/SDL.h>

#include "audio/audio.h"
#include "config/config_internal.hpp"
#include "media/media.h"
#include "shaders/camera.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"

using namespace lx::config;

namespace {

/* Cube A's faces are sampled by the frame thread: they are reallocated only while
 * it has no request in hand. The main thread is the only one that sends requests,
 * so once the thread is idle it stays idle until this returns. */
void prefs_resize_cube_a_when_idle()
{
    frame_wait_idle();
    cube_a_ensure_size();
}

} // namespace

extern "C" {

void reset_behavior_prefs(void)
{
    app_prefs& p = g->prefs;
    const int theme = p.gui_theme;
    config_write_defaults(p);
    p.gui_theme = theme;
    init_compile_cmd_defaults();

    sync_camera_move_keys();
    screencap_apply_prefs(p.screencap_fps, p.screencap_res);
    prefs_resize_cube_a_when_idle();
    audio_apply_speed(1);
}

void export_ui_enc_from_prefs(void)
{
    const app_prefs& p = g->prefs;
    export_ui_settings& ui = g->clip.export_ui;
    ui.enc_preset = p.clip_enc_preset;
    ui.enc_crf = p.clip_enc_crf;
    ui.enc_maxrate_mbps = p.clip_enc_maxrate_mbps;
}

} // extern "C"
