/* shell_standins.cpp - the calls the shell makes into modules that are not built
 * yet, each under its real name and marked with the module that replaces it. They
 * do the least the shell needs: nothing is played, recorded, browsed or drawn.
 */
#include "gl/lxgl.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "shell/shell_internal.hpp"
#include "shell/shell_util.h"

extern "C" {

/* ---- audio engine, recorder and clip export (replaced by the audio module) ---- */

int audio_init(void) { return 1; }
void audio_shutdown(void) {}
void audio_update(float time) { (void)time; }
uint32_t* u_audio_pixels(void) { return nullptr; }
int recorder_is_recording(void) { return 0; }
int recorder_is_audio_only(void) { return 0; }
void clip_export_tick(void) {}

/* ---- built-in media and live inputs (replaced by the media module) ---- */

int load_2D_images(void) { return 1; }
int load_cubemaps(void) { return 1; }
int load_volumes(void) { return 1; }
int load_videos(void) { return 1; }
int load_music(void) { return 1; }

/* The buffer textures (handles 1..4) and Cube A (handle 5) are needed by the
 * runtime whatever media exists. */
int load_misc_ui_and_buffer_textures(void)
{
    for (int h = 1; h <= TEX_HANDLE_CUBE_A; h++)
        if (!g->tex_handles[h])
            glGenTextures(1, &g->tex_handles[h]);
    return cube_a_ensure_size();
}

void update_channel_inputs(float dt) { (void)dt; }
void pause_all_videos_and_music(void) {}
void webcam_shutdown(void) {}
void screencap_shutdown(void) {}

/* ---- file browser (replaced by the file browser module) ---- */

void init_filedeck(void) {}
void reset_filedeck(const char* const* exts, int ext_count, const char* start_dir,
                    const char* label)
{
    (void)exts;
    (void)ext_count;
    (void)start_dir;
    (void)label;
}
void filedeck_set_dir(const char* dir) { (void)dir; }
void filedeck_dir_mode(void) {}
void fdk_sort_toggle(int column) { (void)column; }

/* ---- GUI windows (replaced by the GUI windows module) ---- */

void draw_gui(struct nk_context* ctx, int w, int h)
{
    (void)ctx;
    (void)w;
    (void)h;
}

} // extern "C"
