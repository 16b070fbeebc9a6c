/* config.h - the configuration file "config.lua" beside the program: its 45 keys,
 * the reader with its recovery, the writer, the enumeration names, and the
 * behaviour defaults that the reader and the Preferences reset share.
 *
 * Main thread only. The file is read once at start-up and written whole once a
 * changed setting has held still for a second (config_save_step, from the main
 * loop) and at exit, so a crash loses nothing; a write goes to a temporary in the
 * same folder that replaces the file only once it is complete, so a failed write
 * never costs the user the old file.
 */
#ifndef LX_CONFIG_CONFIG_H
#define LX_CONFIG_CONFIG_H

#include <stdint.h>
#include <stdio.h>

#include "config/lua_access.h"

LX_BEGIN_DECLS

enum shader_res_opt {
    RES_QUARTER = 0,
    RES_HALF,
    RES_FULL,
    RES_2X,
    RES_480P,
    RES_720P,
    RES_1080P,
    RES_1440P,
    RES_CUSTOM,
    RES_OPT_COUNT
};

/* Keys of a configuration file. */
#define CONFIG_KEY_COUNT 45
/* The file's name, beside the program. */
#define CONFIG_FILE_NAME "config.lua"

/* The keys in write order, ended by NULL. */
LX_API extern const char* const keys[CONFIG_KEY_COUNT + 1];
/* Width and height of each resolution option but RES_CUSTOM. */
LX_API extern const int res_preset_sizes[RES_CUSTOM][2];

/* Reads the file at start-up, recovering from a broken one; 1 when it was read,
 * 0 when defaults were used. Exits with code 1 when no file can be created. */
LX_API int load_config(void);
/* Runs the file and reads every key; 1 on success, 0 when it cannot be loaded or
 * run or its gui_colors is rejected (config_error holds why). */
LX_API int read_config_file(const char* path);
/* Writes all keys to the stream. */
LX_API void write_config(FILE* f);
/* Replaces the file at path by a complete new one; 1 on success, 0 (the old file
 * untouched, reported with perror) on failure. */
LX_API int write_config_file(const char* path);
/* The shut-down write of the file beside the program; 0 when it failed or when
 * start-up could not move a broken file aside (the file is then left alone). */
LX_API int save_config_at_exit(void);
/* How often config_save_step looks at the settings. */
#define CONFIG_SAVE_INTERVAL_MS 1000
/* The main loop's save: at most once per CONFIG_SAVE_INTERVAL_MS (now_ms on any
 * steady clock) it serialises the settings, and writes the file when they differ
 * from what was last read or written and are the same as at the look before, so
 * a change is on disk one to two intervals after it settles and a value being
 * dragged is not written on every look. Nothing before load_config or while the
 * file is left alone (see save_config_at_exit). A failed write is a gui_error and
 * is tried again 10 s later. 1 when it wrote the file. */
LX_API int config_save_step(uint64_t now_ms);
/* The path of the file: the base path plus "config.lua", or "config.lua". */
LX_API const char* config_file_path(void);

/* The code of the name at idx (compared ignoring case) among names; pops the
 * value. A value that is not a string, or an unknown name, exits with code 1. */
LX_API int convert_str2enum(lua_State* L, int idx, const char* key, const char* const* names,
                            const int* codes, int count);

/* Each returns the code named by its global, or cur when the global is missing. */
LX_API int load_shader_res_opt(lua_State* L, int cur);
LX_API int load_locked_disp_opt(lua_State* L, int cur);
LX_API int load_resizing_disp_opt(lua_State* L, int cur);
LX_API int load_gui_theme(lua_State* L, int cur);
LX_API int load_omp_schedule(lua_State* L, int cur);
LX_API int load_compile_flavor(lua_State* L, int cur);
LX_API int load_camera_layout(lua_State* L, int cur);
LX_API int load_screencap_res_opt(lua_State* L, int cur);
LX_API int load_cube_a_res_opt(lua_State* L, int cur);
LX_API int load_equirect_max_opt(lua_State* L, int cur);
LX_API int load_enc_preset(lua_State* L, const char* key, int cur);

/* The name of a code as the file writes it; "" for a code out of range. */
LX_API const char* shader_res_enum2str(int code);
LX_API const char* omp_schedule_enum2str(int code);
LX_API const char* compile_flavor_enum2str(int code);
LX_API const char* camera_layout_enum2str(int code);
LX_API const char* screencap_res_enum2str(int code);
LX_API const char* cube_a_res_enum2str(int code);
LX_API const char* equirect_max_enum2str(int code);
LX_API const char* enc_preset_enum2str(int code);
LX_API const char* gui_theme_enum2str(int code);

/* Puts every behaviour preference back to its default (not the theme, colours or
 * directories) and applies the camera keys, screen capture, Cube A and audio speed. */
LX_API void reset_behavior_prefs(void);
/* Copies the clip-export encoder preferences (clip_enc_preset, clip_enc_crf,
 * clip_enc_maxrate_mbps) into the Export Clip dialog's settings. */
LX_API void export_ui_enc_from_prefs(void);

/* Creates the default screenshot, recording and cache directories for the
 * directory settings that are empty (exit code 1 when one cannot be made), and
 * makes again a configured directory that no longer exists (logged when it
 * cannot be made: the setting stays, and Record or a screenshot reports it). */
LX_API void setup_dirs(void);
/* Makes default folder which (0 screenshots, 1 recordings, 2 cache) and writes its
 * path into out (LX_PATH_SIZE bytes, "" when it does not fit); 0, or the errno of the
 * failure. */
LX_API int make_default_dir(int which, char* out);

LX_END_DECLS

#endif
