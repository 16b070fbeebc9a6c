/* app_state.h - the one application state record, reached through `g`.
 *
 * Everything the shell, the runtime, the media inputs and the GUI share. The
 * record is static and zero at load; start-up fills it. Almost every field
 * belongs to the main thread; the frame protocol fields are exchanged with
 * the frame thread under frame_mutex.
 */
#ifndef LX_CORE_APP_STATE_H
#define LX_CORE_APP_STATE_H

#include <SDL2/SDL.h>
#include <stddef.h>
#include <stdint.h>

#include "core/channel_source.h"
#include "core/file.h"
#include "core/limits.h"
#include "core/nk_values.h"
#include "core/recorder_types.h"
#include "core/runtime_records.h"
#include "gl/gl_types.h"
#include "platform/lx_files.h"

LX_BEGIN_DECLS

struct nk_context;
struct nk_font_atlas;
struct nk_font;

enum gui_mode {
    GUI_NORMAL = 0,
    GUI_SHADER_BROWSER = 1,
    GUI_DIR_BROWSER = 2,
    GUI_TEXTURE_SELECT = 3,
    GUI_TEXTURE_BROWSER = 4,
    GUI_TEXTURE_LOAD = 5,
    GUI_PREFS = 6,
    GUI_ABOUT = 7
};

/* The program's own SDL events: the user code of an event of user_event_type. */
enum user_event_code {
    EVENT_OPEN_SHADER = 0,
    EVENT_OPEN_TEXTURE = 1,
    EVENT_DOWNLOAD_TEXTURE = 2,
    EVENT_CHOOSE_DIR = 3,
    EVENT_SORT_NAME = 4,
    EVENT_SORT_SIZE = 6,
    EVENT_SORT_MODIFIED = 7
};

/* The GUI's frame around the display area: the Top Bar above it, the Settings
 * panel on its right, and what the Controls bar and the panel take below it. */
#define GUI_TOP_BAR_HEIGHT 41
#define GUI_PANEL_WIDTH 400
#define GUI_BOTTOM_RESERVE 115

/* A popup closes on a click outside it only when the press was made this long
 * after the popup went on screen, so the click that opened it cannot close it. */
#define GUI_POPUP_GRACE_NS 400000000LL

/* The shader follows a window relayout after this much quiet (resize_stamp_ns
 * is when it began). */
#define RESIZE_QUIET_NS 250000000LL
/* The resize stamp that asks for the custom size at once. */
#define RESIZE_STAMP_CUSTOM 1

enum gui_popup {
    POPUP_PERFORMANCE = 1,
    POPUP_RESOLUTION = 2,
    POPUP_TIME = 4,
    POPUP_ERRORS = 8,
    POPUP_EXPORT_CLIP = 16
};

enum frame_request {
    NEXT_FRAME = 1,
    RESTART = 2,
    LOOP_RESTART = 4,
    RESUME = 8,
    REDRAW = 16,
    EXIT_THREAD = 64
};

#define ERROR_RING_SIZE 16
/* Frame work times kept for the performance graph. */
#define WORK_RING_SIZE 256
/* The texture-handle table: handles 1..4 are the Buffer A..D textures (the
 * handle is the slot index), TEX_HANDLE_CUBE_A the Cube A texture. */
#define TEX_HANDLE_COUNT 32
#define TEX_HANDLE_CUBE_A 5
#define ERROR_TEXT_SIZE 256
/* Entries of the GUI colour table, one per toolkit style colour. */
#define GUI_COLOR_COUNT 32

/* The persisted preferences, one configuration key each. */
typedef struct app_prefs {
    int32_t gui_theme;
    int32_t shader_res_w, shader_res_h;
    int32_t shader_res_opt;
    int32_t locked_disp_opt, resizing_disp_opt;
    int32_t shader_fps;
    int32_t safe_reload;
    int32_t shader_threads;
    int32_t shader_omp_schedule, shader_omp_chunk;
    int32_t vsync_status;
    int32_t audio_follows_speed;
    float mainsound_lookahead;
    int32_t screenshot_force_opaque;
    int32_t compile_optimized, compile_fast_math, compile_flavor;
    char compile_cmds[2][3][1024]; /* [debug, optimized][UGL, GLM, OVO] */
    int32_t camera_enabled, camera_layout;
    float camera_move_speed, camera_look_sens;
    int32_t camera_invert_x, camera_invert_y;
    float camera_sprint_mult;
    int32_t screencap_fps, screencap_res;
    int32_t cube_a_res;
    int32_t equirect_max_dim;
    int32_t live_enc_preset, live_enc_crf, live_enc_maxrate_mbps;
    int32_t clip_enc_preset, clip_enc_crf, clip_enc_maxrate_mbps;
} app_prefs;

/* The Export Clip dialog's settings. */
typedef struct export_ui_settings {
    float start_time; /* seconds, 0..86400 */
    float duration;   /* seconds, 0.01..3600 */
    int32_t fps;      /* 1..120 */
    int32_t warmup;   /* render from time 0 up to the start before writing */
    int32_t with_audio;
    int32_t enc_preset; /* encoder preset code (config's enc_preset_enum2str) */
    int32_t enc_crf;
    int32_t enc_maxrate_mbps; /* 0: no cap */
} export_ui_settings;

/* A frame-exact clip export. The runtime reads exporting and fps; the rest is
 * the export driver's and the Export Clip dialog's. */
typedef struct clip_export_state {
    int32_t exporting;       /* a frame-exact export runs: fixed time step, camera frozen */
    int32_t warming_up;      /* frames before the start are rendered, not written */
    int32_t frame_in_flight; /* the export requested a frame it has not handled yet */
    int32_t restart_first;   /* the next export request is RESTART (warm-up from 0) */
    int32_t redraw_first;    /* the next export request is REDRAW (first frame at the start) */
    int32_t popup_paused_play;
    float start_time;
    float duration;
    int32_t fps; /* below 1 counts as 1 wherever it divides */
    int32_t total_frames;
    int32_t frames_written;
    int32_t progress;       /* frames handled, warm-up included */
    int32_t progress_total; /* warm-up frames plus total_frames */
    int64_t start_ticks_ns;
    export_ui_settings export_ui;
    int32_t result_shown;
    int32_t result_reopen;
    float result_seconds;
    float result_fps;
    int32_t result_frames;
    int32_t with_audio;           /* the export mixes its sound sources frame by frame */
    int64_t audio_frames_written; /* stereo frames handed to the recorder */
    int64_t audio_frames_mixed;   /* stereo frames mixed, warm-up included */
    int32_t audio_frame_index;    /* frames whose sound was mixed */
    int32_t u_audio_rows;         /* u_audio rows made during the export */
} clip_export_state;

/* Sub-records owned by later modules (the rest of the clip export, the
 * file browser) and the GUI toolkit's by-value images and colours join the
 * record with those modules, at their place in this order. */
typedef struct app_state {
    /* window, GUI and error log */
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* display_tex;
    struct nk_context* gui_ctx;
    int32_t gui_mode;
    int32_t gui_popup;
    char error_ring[ERROR_RING_SIZE][ERROR_TEXT_SIZE];
    int32_t error_next;
    int32_t error_count;
    int32_t error_shown;
    int32_t fullscreen;
    int32_t res_locked;
    int32_t locked_fit;
    int32_t resizing_fit;
    struct nk_font_atlas* font_atlas;
    struct nk_font* gui_font;
    float font_size;

    /* passes and software GL */
    uint32_t* back_buffer; /* the GL's default colour buffer: Main's front buffer */
    pass passes[SHADER_SLOT_COUNT];
    int32_t shader_w, shader_h; /* Main pass size */
    pass_config pass_cfgs[SHADER_SLOT_COUNT];
    uint8_t* display_scratch;
    uint64_t display_scratch_cap;
    uint8_t* clip_frame_buf; /* clip export: RGBA8 copy of the frame being encoded */
    uint64_t clip_frame_buf_size;
    float* clip_audio_pending; /* stereo 48 kHz sound of the frame just requested */
    int32_t clip_audio_pending_frames;
    int32_t clip_audio_pending_cap;
    float* clip_audio_copy; /* the sound of the frame being encoded */
    int32_t clip_audio_copy_frames;
    int32_t clip_audio_copy_cap;
    glContext gl_ctx;
    uint32_t tex_handles[TEX_HANDLE_COUNT]; /* texture handle -> GL texture name */
    channel_source channel_sources[CHANNEL_SOURCE_COUNT];

    /* GUI images, texts and statistics */
    struct nk_image slot_tab_images[SHADER_SLOT_COUNT];
    struct nk_image channel_thumbs[CHANNELS_PER_SLOT];
    float channel_res[CHANNELS_PER_SLOT][3];
    char fps_text[32];
    char res_text[32];
    char picker_title[32];
    float work_times[WORK_RING_SIZE];
    int32_t work_time_count;
    int32_t work_time_next;
    int32_t work_time_window;
    float last_work_ms;
    int32_t graph_paused;

    /* display geometry */
    int32_t output_w, output_h;
    char custom_w_text[8], custom_h_text[8];
    int32_t custom_w_len, custom_h_len;
    int32_t custom_edit_focus;
    float pixel_ratio;
    float display_density;
    uint32_t user_event_type;
    int32_t win_w, win_h;
    int32_t disp_area_left, disp_area_top, disp_area_w, disp_area_h;
    SDL_FRect display_rect;

    /* shader slots */
    char lib_paths[SHADER_SLOT_COUNT][LX_PATH_SIZE];
    char src_paths[SHADER_SLOT_COUNT][LX_PATH_SIZE];
    int64_t mod_times[SHADER_SLOT_COUNT]; /* watched file's mtime, ns since the epoch */
    void* lib_handles[SHADER_SLOT_COUNT];
    shader_slot* cur_slot;
    int32_t cur_slot_idx;
    int32_t slot_enabled[SHADER_SLOT_COUNT];

    /* playback, timing and rates */
    int32_t playing;
    int64_t paused_ns;
    int32_t loop_on;
    int32_t reset_frame_on_loop;
    float loop_time;
    float time_speed;
    int32_t res_opt;
    int32_t was_playing;
    float refresh_hz;
    int32_t ns_per_refresh;
    int32_t vsync;
    int32_t fps_limit;
    int64_t ns_per_frame;
    int32_t fps_cap;
    int32_t omp_schedule;
    int32_t omp_chunk;
    int32_t omp_schedule_changed;
    int32_t record_audio_only;

    /* preferences */
    struct nk_color gui_colors[GUI_COLOR_COUNT]; /* the toolkit's colour order */
    app_prefs prefs;
    int32_t compile_optimized_on;
    int32_t compile_fast_math_on;
    char compiler_path[LX_PATH_SIZE];
    char* config_error;

    /* requests and frame protocol */
    int32_t req_reload_lib;
    int32_t req_compile;
    int32_t req_reinit;
    int32_t req_rebind;
    int32_t req_switch_slot;
    int32_t req_screenshot;
    int32_t req_cube_faces;
    int32_t req_cube_a_update;
    int32_t req_zero_dt;
    int32_t picker_code;
    int32_t picker_channel;
    int32_t download_done;
    int32_t frame_done_code;
    int32_t frame_request;
    int32_t pending_request;
    int32_t icon_state;
    int64_t resize_stamp_ns;
    SDL_cond* frame_cond;
    SDL_mutex* frame_mutex;

    /* recording and directories */
    video_recorder recorder;
    int64_t rec_start_us;
    int32_t rec_res_locked;
    int32_t rec_saved_res_opt;
    clip_export_state clip;
    char* screenshot_dir;
    char* recording_dir;
    char* cache_dir;
    char* base_path;
    char* pref_path;
    char screenshot_dir_buf[LX_PATH_SIZE];
    char recording_dir_buf[LX_PATH_SIZE];
    char cache_dir_buf[LX_PATH_SIZE];
    filedeck browser;
    char* dir_target;
} app_state;

/* Shader libraries reach the record through g: the places of the fields that
 * they and the GUI read are part of the binary contract. */
LX_STATIC_ASSERT(offsetof(app_state, error_ring) == 40 && offsetof(app_state, font_size) == 4184 &&
                     offsetof(app_state, back_buffer) == 4192 &&
                     offsetof(app_state, passes) == 4200,
                 "app_state layout");
LX_STATIC_ASSERT(offsetof(app_state, slot_tab_images) ==
                     offsetof(app_state, channel_sources) +
                         sizeof(channel_source) * CHANNEL_SOURCE_COUNT,
                 "app_state layout");
LX_STATIC_ASSERT(offsetof(app_state, channel_thumbs) ==
                     offsetof(app_state, slot_tab_images) +
                         SHADER_SLOT_COUNT * sizeof(struct nk_image),
                 "app_state layout");
LX_STATIC_ASSERT(offsetof(app_state, channel_res) ==
                     offsetof(app_state, channel_thumbs) +
                         CHANNELS_PER_SLOT * sizeof(struct nk_image),
                 "app_state layout");
LX_STATIC_ASSERT(offsetof(app_state, prefs) ==
                     offsetof(app_state, gui_colors) + GUI_COLOR_COUNT * sizeof(struct nk_color),
                 "app_state layout");

LX_STATIC_ASSERT(offsetof(app_state, rec_start_us) ==
                     offsetof(app_state, recorder) + sizeof(video_recorder),
                 "app_state layout");

LX_STATIC_ASSERT(offsetof(app_state, browser) ==
                         offsetof(app_state, cache_dir_buf) + LX_PATH_SIZE &&
                     offsetof(app_state, dir_target) ==
                         offsetof(app_state, browser) + sizeof(filedeck),
                 "app_state layout");

LX_STATIC_ASSERT(CHANNEL_SOURCE_COUNT == CH_SCREENCAP + 1, "a source record per channel code");
LX_STATIC_ASSERT(LX_FILES_PATH_SIZE == LX_PATH_SIZE,
                 "the folder helpers hold any path the record does");

/* The display rectangle of a content_w x content_h picture in an area_w x area_h
 * area below disp_area_top: FIT_BEST keeps the aspect (an empty rectangle in the
 * middle without a picture), FIT_ACTUAL centres it unscaled, anything else
 * stretches it over the area. */
LX_API void adjust_shader_disp_rect(int area_w, int area_h, int content_w, int content_h, int fit);

LX_API extern app_state* g;

/* The user-visible error channel: formats at most 255 characters, drops
 * trailing line breaks, logs the text and keeps it in a ring of 16. */
LX_API void gui_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
LX_API void gui_error_clear(void);
/* The newest message, or "" when there is none. */
LX_API const char* gui_error_last(void);

/* A copy of the error log for drawing: the ring, its next slot, its count and
 * the status flag, all taken under the log's lock, so a message added on another
 * thread meanwhile never tears a text being drawn. */
typedef struct gui_error_log {
    char ring[ERROR_RING_SIZE][ERROR_TEXT_SIZE];
    int32_t next;
    int32_t count;
    int32_t shown;
} gui_error_log;
LX_API void gui_error_copy(gui_error_log* out);

LX_END_DECLS

#endif
