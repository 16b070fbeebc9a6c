/* shell_standins.cpp - the calls the shell makes into modules that are not built
 * yet, each under its real name and marked with the module that replaces it. They
 * do the least the shell needs: nothing is played, recorded, browsed or drawn.
 *
 * The file utilities and the picture export are weak: the shell utilities
 * module's definitions take their place as soon as it is linked in.
 */
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/lxgl.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "shell/shell_internal.hpp"
#include "shell/shell_util.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#define LX_WEAK __attribute__((weak))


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

/* ---- SDL text input for the toolkit's text fields (replaced by the toolkit's
 * SDL backend) ---- */

LX_WEAK void nk_sdl_update_TextInput(struct nk_context* ctx) { (void)ctx; }

/* ---- file utilities and picture export (replaced by the shell utilities) ---- */

LX_WEAK bool copy_file(const char* src, const char* dst)
{
    (void)src;
    (void)dst;
    return false;
}

LX_WEAK int mkdir_p(const char* path)
{
    char buf[512];
    const size_t n = path ? std::strlen(path) : 0;
    if (n == 0 || n >= sizeof buf) {
        errno = n ? ENAMETOOLONG : ENOENT;
        return -1;
    }
    std::memcpy(buf, path, n + 1);
    for (size_t i = 1; i <= n; i++) {
        if (buf[i] != '/' && buf[i] != '\0')
            continue;
        const char keep = buf[i];
        buf[i] = '\0';
        if (buf[i - 1] != '/' && mkdir(buf, 0755) != 0 && errno != EEXIST)
            return -1;
        buf[i] = keep;
    }
    struct stat st {};
    if (stat(path, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

LX_WEAK int clear_directory(const char* dir)
{
    (void)dir;
    return -1;
}

LX_WEAK void save_screenshot(const char* dir, const char* slot_name, const uint32_t* pixels)
{
    const int w = (int)iResolution.x, h = (int)iResolution.y;
    if (!dir || !pixels || w <= 0 || h <= 0)
        return;
    char path[512];
    const int n = std::snprintf(path, sizeof path, "%s/%s_Time_%.2fs_Frame_%d.png", dir,
                                slot_name ? slot_name : "", (double)iTime, iFrame);
    if (n < 0 || n >= (int)sizeof path)
        return;
    if (stbi_write_png(path, w, h, 4, pixels, w * 4))
        SDL_Log("Saved %s", path);
    else
        gui_error("Couldn't save %s", path);
}

LX_WEAK void save_cubemap_faces(const char* dir, const char* slot_name)
{
    (void)dir;
    (void)slot_name;
}

} // extern "C"
