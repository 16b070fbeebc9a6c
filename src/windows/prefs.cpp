/* prefs.cpp - the Preferences screen: the GUI's theme and colours, the
 * behaviour settings (most act at the next start, as the labels' effects say),
 * and the output and cache folders, whose Clear asks first and removes only the
 * files the program wrote there. Edits go straight into the application
 * record; the configuration writes them at exit.
 */
#include <SDL2/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "audio/audio.h"
#include "config/config.h"
#include "config/gui_colors.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "gui/nuklear.h"
#include "gui/nuklear_widgets.h"
#include "media/media.h"
#include "shaders/camera.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

/* The rules behind the rows, apart from their widgets. */
namespace lx::windows {
nk_color prefs_color_from(nk_colorf f, bool with_alpha);
void prefs_pick_resolution(int opt);
void prefs_pick_schedule(int schedule);
int prefs_fps_max();
void prefs_set_vsync(int on);
bool prefs_clear_refused(const char* dir);
int prefs_program_files(int folder, const char* dir, std::vector<std::string>* names);
int prefs_remove_files(int folder, const char* dir, const std::vector<std::string>& names);
int prefs_reset_dirs();
void prefs_show_page(int page);
} // namespace lx::windows

namespace {

constexpr const char prefs_title[] = "Preferences";
constexpr int prefs_sidebar_width = 400;
// Passed to prefs_edit_text as the size of each command buffer. The field may store its terminator
// as far as index 1023, so this must not exceed the real length of an entry in compile_cmds.
constexpr int prefs_cmd_size = 1024;
// The OpenMP chunk field accepts 1 to 8192. Picking the guided schedule puts 64 into it.
constexpr int prefs_chunk_max = 8192, prefs_chunk_guided = 64;
constexpr int prefs_fps_unsynced_max = 1000;
/* A display that reports no refresh rate runs at 60 Hz. */
constexpr int prefs_unknown_refresh_hz = 60;
constexpr int prefs_crf_max = 51, prefs_maxrate_max = 50;
constexpr int prefs_preset_veryfast = 2, prefs_preset_fast = 4;
constexpr int prefs_master_crf = 20, prefs_upload_crf = 23, prefs_upload_maxrate = 12;
constexpr float prefs_combo_drop_height = 200;

enum prefs_page_code { PAGE_APPEARANCE = 0, PAGE_BEHAVIOR = 1, PAGE_DATA = 2, PAGE_COUNT = 3 };
const char* const page_names[PAGE_COUNT] = {"Appearance", "Behavior", "Data"};

/* The Data page's folders, in the order of the record's folder buffers. */
enum prefs_folder_code {
    // These codes index folder_rows, folder_outputs, the list in prefs_draw_data and the buffers
    // in prefs_reset_dirs. Reordering them means reordering all of those together, or a Clear
    // would look in one folder for another's files.
    FOLDER_SHOTS = 0,
    FOLDER_RECORDINGS = 1,
    FOLDER_CACHE = 2,
    FOLDER_COUNT = 3
};
struct prefs_folder_row {
    const char *label, *clear, *change;
};
const prefs_folder_row folder_rows[FOLDER_COUNT] = {
    {"Screenshots:", "Clear screenshots", "Change screenshot dir"},
    {"Recordings:", "Clear recordings", "Change recording dir"},
    {"Download cache:", "Clear cache", "Change cache dir"}};

/* The folder of output_name_matches that each folder's Clear looks for; the
 * cache's files are the downloader's (media_cache_keep_own). */
constexpr int folder_outputs[FOLDER_COUNT] = {OUTPUT_FOLDER_SHOTS, OUTPUT_FOLDER_RECORDINGS, -1};

/* A Clear waiting for its answer: the folder as its field named it when asked,
 * and the files it will remove. Dropped when the field changes meanwhile. */
struct prefs_clear_question {
    // A folder of -1 means that no question is waiting, so no folder's rows match it.
    int folder = -1;
    std::string dir;
    std::vector<std::string> names;
};
// One question serves all three folders: pressing Clear on another folder replaces it.
prefs_clear_question prefs_asking;
/* What the last Clear said, shown under its folder until the next one. */
int prefs_told_folder = -1;
std::string prefs_told;

/* Labels the configuration file names differently get their own tables; the
 * rest are the configuration's names, looked up once. */
const char* const res_labels[RES_OPT_COUNT] = {"Quarter", "Half",  "Full",  "2x",    "480p",
                                               "720p",    "1080p", "1440p", "Custom"};
const char* const fit_labels[] = {"Best Fit", "Stretch to Fill", "Actual Size"};
// Both settings index the same table. A resizing display offers the first two labels, a locked one
// all three.
constexpr int resizing_fit_count = 2, locked_fit_count = 3;
const char* const schedule_labels[OMP_SCHEDULE_COUNT] = {"Static", "Guided", "Dynamic"};
const char* const screencap_labels[] = {"480p (640×480)", "768×432", "720p", "1080p"};
constexpr int screencap_count = 4, layout_count = 2, preset_count = 10;

// Wraps the array in a struct so that the lambda below can return it by value.
template <int N> struct name_list {
    const char* items[N];
};
/* The configuration's names of codes 0..N-1, gathered on first use. */
template <int N, const char* (*name_of)(int)> const char* const* config_labels()
{
    // Each pair of N and name_of has its own static table, filled once. It stores the pointers
    // that name_of returns and copies no text, so those strings must outlive the table.
    static const name_list<N> l = [] {
        name_list<N> n{};
        for (int i = 0; i < N; i++)
            n.items[i] = name_of(i);
        return n;
    }();
    return l.items;
}

/* The page shown persists across openings. */
int prefs_page = PAGE_APPEARANCE;

// Looks at no more than size - 1 characters, so a buffer without a terminator still gives a length
// that leaves room for one. Null gives 0.
int prefs_text_len(const char* s, int size) { return s ? (int)strnlen(s, (size_t)size - 1) : 0; }

/* A text field over a stored string. The length comes from the text each frame,
 * so a string changed elsewhere (the folder browser, a reset) shows in full,
 * and the text ends where the edit left it. */
void prefs_edit_text(nk_context* ctx, nk_flags flags, char* buf, int size)
{
    int len = prefs_text_len(buf, size);
    nk_edit_string(ctx, flags, buf, &len, size, nk_filter_default);
    if (len < 0)
        len = 0;
    // Keeps the write below inside the buffer: with a size of 1024, a length of 1024 becomes 1023
    // and the terminator lands in the last byte.
    if (len > size - 1)
        len = size - 1;
    buf[len] = '\0';
}

void prefs_rule(nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 4, 1);
    nk_rule_horizontal(ctx, g->gui_colors[NK_COLOR_TEXT], nk_true);
}

void prefs_label_row(nk_context* ctx, const char* text)
{
    nk_layout_row_dynamic(ctx, 0, 1);
    nk_label(ctx, text, NK_TEXT_LEFT);
}

/* A drop-down of n labels over *sel; true when the user picked another. */
bool prefs_combo(nk_context* ctx, const char* const* items, int n, int32_t* sel,
                 float drop_height = prefs_combo_drop_height)
{
    // A stored value outside the list is shown as item 0.
    const int cur = *sel < 0 || *sel >= n ? 0 : *sel;
    const int picked = nk_combo(ctx, items, n, cur, (int)(g->font_size + 28),
                                nk_vec2(nk_widget_width(ctx), drop_height));
    // Compares with the stored value, not the shown one, so a bad value is repaired without
    // counting as a pick. With *sel at 7 and n at 4, cur is 0; an untouched combo gives back 0,
    // *sel becomes 0 and the result is false because picked equals cur.
    if (picked == *sel)
        return false;
    *sel = picked;
    return picked != cur;
}

bool prefs_int(nk_context* ctx, int lo, int32_t* v, int hi)
{
    int x = *v;
    const bool changed = nk_property_int(ctx, "#", lo, &x, hi, 1, 1) != 0;
    // Stores whatever differing value the widget hands back, whether or not it reported a change.
    // The result passes on just the widget's own report.
    if (x != *v)
        *v = x;
    return changed;
}

bool prefs_float(nk_context* ctx, float lo, float* v, float hi, float step, float per_px)
{
    return nk_property_float(ctx, "#", lo, v, hi, step, per_px) != 0;
}

bool prefs_check(nk_context* ctx, const char* label, int32_t* v)
{
    // The widget edits a separate nk_bool, and the setting is rewritten as 0 or 1 only on a click.
    // A stored 5 shows as checked and stays 5 until then.
    nk_bool b = *v != 0;
    const bool changed = nk_checkbox_label(ctx, label, &b) != 0;
    if (changed)
        *v = b ? 1 : 0;
    return changed;
}

/* The frame thread reads the camera settings while it renders: a change is
 * written once the frame in flight has finished. */
void prefs_camera_check(nk_context* ctx, const char* label, int32_t* v)
{
    // The widget works on a copy so that the wait comes before the shared field is touched.
    // Passing v straight in would write it while a frame may still be reading it.
    int32_t x = *v;
    if (prefs_check(ctx, label, &x)) {
        frame_wait_idle();
        *v = x;
    }
}

void prefs_camera_float(nk_context* ctx, float lo, float* v, float hi, float step, float per_px)
{
    float x = *v;
    // The second test avoids stalling on the frame thread when the widget reports a change but the
    // value came back the same.
    if (prefs_float(ctx, lo, &x, hi, step, per_px) && x != *v) {
        frame_wait_idle();
        *v = x;
    }
}

// Resolves symbolic links and dot segments, so two spellings of one folder compare equal. Null,
// empty or unresolvable paths give an empty string, which callers take as unknown.
std::string prefs_realpath(const char* path)
{
    char out[PATH_MAX];
    return path && *path && realpath(path, out) ? std::string(out) : std::string();
}

// HOME comes first; when it is unset or empty, the password database entry of the current user is
// used. The result is empty when neither gives a folder that resolves.
std::string prefs_home()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return prefs_realpath(home);
}

/* dir names other itself or one of the folders above it. */
bool prefs_is_at_or_above(const std::string& dir, const std::string& other)
{
    // An empty other is a path that could not be resolved, so there is nothing to be above.
    if (other.empty())
        return false;
    // The slash test stops a shared prefix from counting as a parent. For dir "/home/a",
    // "/home/a/x" matches, but "/home/ab" has a 'b' at index 7 and does not. The root ends in its
    // own slash and fails this test for longer paths, so prefs_clear_refused checks it separately.
    return other == dir || (other.compare(0, dir.size(), dir) == 0 && other.size() > dir.size() &&
                            other[dir.size()] == '/');
}

/* Says what a Clear did or why it did nothing: in the status and under the folder. */
void prefs_clear_tell(int folder, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void prefs_clear_tell(int folder, const char* fmt, ...)
{
    char text[ERROR_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" because it can hold a folder name, and a percent sign in
    // it must not be read as a format. Text longer than ERROR_TEXT_SIZE was already cut by
    // vsnprintf.
    gui_error("%s", text);
    prefs_told_folder = folder;
    prefs_told = text;
}

const char* prefs_files_word(size_t n) { return n == 1 ? "file" : "files"; }

/* Clear pressed: finds the program's files in dir and asks about them. */
void prefs_clear_ask(int folder, const char* dir)
{
    // The old question and message go first, so each early return below leaves no earlier question
    // that could still be answered.
    prefs_asking = {};
    prefs_told_folder = -1;
    if (lx::windows::prefs_clear_refused(dir)) {
        prefs_clear_tell(folder, "Refusing to clear %s", dir);
        return;
    }
    std::vector<std::string> names;
    // A negative result comes with errno set. It has to be read before another call can change it,
    // so nothing may be added between this test and the strerror below.
    if (lx::windows::prefs_program_files(folder, dir, &names) < 0) {
        prefs_clear_tell(folder, "Cannot clear %s: %s", dir, std::strerror(errno));
        return;
    }
    if (names.empty()) {
        prefs_clear_tell(folder, "Nothing to remove: no file in %s was written by Lumivex", dir);
        return;
    }
    // The path is copied into a string of its own, not kept as a pointer to the field's buffer.
    // That copy is what lets prefs_clear_question_rows notice a later edit.
    prefs_asking = {folder, dir, std::move(names)};
}

/* The question under the folder's buttons: the count, Remove and Cancel. */
void prefs_clear_question_rows(nk_context* ctx, int folder, const char* dir)
{
    if (prefs_asking.folder != folder)
        return;
    // Compares the text, so a single typed character or a new choice in the folder browser drops
    // the question. The listed names belong to the old folder and must not be removed from
    // another.
    if (prefs_asking.dir != dir) {
        prefs_asking = {};
        return;
    }
    const size_t n = prefs_asking.names.size();
    char text[128];
    std::snprintf(text, sizeof text, "Remove %zu %s that Lumivex wrote here? Other files stay.", n,
                  prefs_files_word(n));
    prefs_label_row(ctx, text);
    nk_layout_row_dynamic(ctx, 0, 2);
    std::snprintf(text, sizeof text, "Remove %zu %s", n, prefs_files_word(n));
    if (nk_button_label(ctx, text)) {
        // The question is taken out before anything is removed, so it is gone whatever the
        // outcome, and the names stay alive in asked during the call.
        const prefs_clear_question asked = std::move(prefs_asking);
        prefs_asking = {};
        // The refusal is tested a second time because what the path resolves to can have changed
        // since the question was asked.
        if (lx::windows::prefs_clear_refused(dir))
            prefs_clear_tell(folder, "Refusing to clear %s", dir);
        else
            lx::windows::prefs_remove_files(folder, dir, asked.names);
        return;
    }
    if (nk_button_label(ctx, "Cancel"))
        prefs_asking = {};
}

void prefs_clear_row(nk_context* ctx, int folder, char* dir)
{
    const prefs_folder_row& row = folder_rows[folder];
    nk_layout_row_dynamic(ctx, 0, 2);
    // The button is drawn before dir is tested, so with a null dir the row keeps both its widgets
    // and a click does nothing.
    if (nk_button_label(ctx, row.clear) && dir)
        prefs_clear_ask(folder, dir);
    if (nk_button_label(ctx, row.change) && dir) {
        // Hands the browser the setting's own buffer, not a copy, so the buffer has to stay valid
        // until the choice is written. draw_prefs drops the pointer once it points to a non-empty
        // text.
        g->dir_target = dir;
        gui_push_user_event(EVENT_CHOOSE_DIR);
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "%s\n", row.change);
    }
}

void prefs_dir_rows(nk_context* ctx, int folder, char* dir)
{
    prefs_label_row(ctx, folder_rows[folder].label);
    if (dir)
        prefs_edit_text(ctx,
                        (nk_flags)NK_EDIT_FIELD | NK_EDIT_AUTO_SELECT | NK_EDIT_SELECTABLE |
                            NK_EDIT_CLIPBOARD,
                        dir, LX_PATH_SIZE);
    prefs_clear_row(ctx, folder, dir);
    // Comes after the text field, so an edit made in this frame already drops the question, and
    // after the Clear button, so a new question shows at once.
    if (dir)
        prefs_clear_question_rows(ctx, folder, dir);
    if (prefs_told_folder == folder)
        prefs_label_row(ctx, prefs_told.c_str());
}

void prefs_draw_sidebar(nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, 1);
    for (int i = 0; i < PAGE_COUNT; i++) {
        nk_bool sel = prefs_page == i;
        // A click toggles sel, so clicking the page already shown turns it to 0. Testing sel as
        // well ignores that click and keeps one page chosen.
        if (nk_selectable_label(ctx, page_names[i], NK_TEXT_LEFT, &sel) && sel)
            prefs_page = i;
    }
    if (nk_button_label(ctx, "Ok")) {
        // Leaving the screen drops an unanswered question and the last message, so neither is
        // there at the next opening. The chosen page stays.
        prefs_asking = {};
        prefs_told_folder = -1;
        g->gui_mode = GUI_NORMAL;
        // While a clip export is running, the modal state is not resumed from here.
        if (!g->clip.exporting)
            gui_modal_resume();
    }
}

void prefs_draw_appearance(nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Theme:", NK_TEXT_LEFT);
    if (prefs_combo(ctx, config_labels<GUI_THEME_COUNT, gui_theme_enum2str>(), GUI_THEME_COUNT,
                    &g->prefs.gui_theme))
        set_gui_theme(ctx, g->prefs.gui_theme);

    prefs_rule(ctx);
    prefs_label_row(ctx, "GUI colors:");
    prefs_rule(ctx);

    nk_layout_row_dynamic(ctx, 0, 2);
    // Read after the theme combo, so picking the custom theme enables the colour rows in the same
    // frame.
    const bool custom = g->prefs.gui_theme == THEME_CUSTOM;
    if (!custom)
        nk_widget_disable_begin(ctx);
    bool any = false;
    for (int i = 0; i < GUI_COLOR_COUNT; i++) {
        char label[128];
        std::snprintf(label, sizeof label, "%s:", color_labels[i]);
        // The |= form calls do_color_setting for each colour; a short-circuit || would stop
        // drawing rows after the first hit. The call returns 1 as long as its picker is open, so
        // the style is rebuilt in each of those frames.
        any |= do_color_setting(ctx, label, &g->gui_colors[i], i == NK_COLOR_WINDOW) != 0;
    }
    if (!custom)
        nk_widget_disable_end(ctx);
    /* The custom theme keeps the table as edited and rebuilds the style from it. */
    if (any)
        set_gui_theme(ctx, THEME_CUSTOM);
}

int prefs_refresh_cap()
{
    // Rounds down so that the cap stays at or below the display's rate: 59.94 gives 59. A rate
    // below 1, such as 0, falls back to 60.
    const int hz = (int)std::floor(g->refresh_hz);
    return hz >= 1 ? hz : prefs_unknown_refresh_hz;
}

void prefs_draw_compile(nk_context* ctx)
{
    app_prefs& p = g->prefs;
    prefs_label_row(ctx, "Source compile (%s source, %o output, %c compiler, %z zig):");
    nk_layout_row_dynamic(ctx, 0, 2);
    prefs_check(ctx, "Use optimized compile command", &p.compile_optimized);
    // This test and the one that ends the disabled block see the same value, because the checkbox
    // between them writes a different field. The begin and end calls therefore stay paired.
    if (!p.compile_optimized)
        nk_widget_disable_begin(ctx);
    prefs_check(ctx, "Fast-math flags on optimized compile", &p.compile_fast_math);
    if (!p.compile_optimized)
        nk_widget_disable_end(ctx);
    nk_label(ctx, "Math front-end (default):", NK_TEXT_LEFT);
    prefs_combo(ctx, compile_flavor_names, COMPILE_FLAVOR_COUNT, &p.compile_flavor);

    // Guards the array index below against a stored flavor outside the table.
    const int flavor =
        p.compile_flavor >= 0 && p.compile_flavor < COMPILE_FLAVOR_COUNT ? p.compile_flavor : 0;
    // The first index is 0 for the debug command and 1 for the optimized one. Both pointers lead
    // into the record itself, so typing edits the settings in place, and just the chosen flavor's
    // pair is shown.
    char* debug = p.compile_cmds[0][flavor];
    char* optimized = p.compile_cmds[1][flavor];
    prefs_label_row(ctx, "Override: first line // UGL, // GLM, or // OVO");
    nk_label(ctx, "Debug command:", NK_TEXT_LEFT);
    prefs_edit_text(ctx, NK_EDIT_FIELD, debug, prefs_cmd_size);
    nk_label(ctx, "Optimized command:", NK_TEXT_LEFT);
    prefs_edit_text(ctx, NK_EDIT_FIELD, optimized, prefs_cmd_size);
    if (nk_button_label(ctx, "Reset this to defaults"))
        reset_compile_flavor_defaults(flavor);
}

void prefs_draw_camera(nk_context* ctx)
{
    app_prefs& p = g->prefs;
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Freefly Camera (move+look):", NK_TEXT_LEFT);
    prefs_camera_check(ctx, "Enable", &p.camera_enabled);
    nk_label(ctx, "Movement (arrows always move)", NK_TEXT_LEFT);
    // The combo writes through its pointer, so it gets a copy and the shared field changes after
    // the wait.
    int32_t layout = p.camera_layout;
    if (prefs_combo(ctx, config_labels<layout_count, camera_layout_enum2str>(), layout_count,
                    &layout)) {
        /* The frame in flight reads the move keys. */
        frame_wait_idle();
        // sync_camera_move_keys takes no argument, so the new layout has to be stored before it is
        // called.
        p.camera_layout = layout;
        sync_camera_move_keys();
    }
    nk_label(ctx, "Move speed (u/s)", NK_TEXT_LEFT);
    prefs_camera_float(ctx, 0.01f, &p.camera_move_speed, 1000.0f, 0.25f, 0.05f);
    nk_label(ctx, "Look sensitivity (rad/px)", NK_TEXT_LEFT);
    prefs_camera_float(ctx, 0.0001f, &p.camera_look_sens, 0.1f, 0.0005f, 0.0001f);
    nk_label(ctx, "Sprint multiplier (Shift)", NK_TEXT_LEFT);
    prefs_camera_float(ctx, 1.0f, &p.camera_sprint_mult, 20.0f, 0.25f, 0.05f);
    prefs_camera_check(ctx, "Invert look X", &p.camera_invert_x);
    prefs_camera_check(ctx, "Invert look Y", &p.camera_invert_y);
}

void prefs_draw_capture(nk_context* ctx)
{
    app_prefs& p = g->prefs;
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Screen capture FPS:", NK_TEXT_LEFT);
    bool capture = prefs_int(ctx, 1, &p.screencap_fps, prefs_refresh_cap());
    nk_label(ctx, "Screen capture resolution:", NK_TEXT_LEFT);
    // Uses |= so that the combo is drawn even when the FPS row has just changed. Both rows then
    // lead to a single screencap_apply_prefs call.
    capture |= prefs_combo(ctx, screencap_labels, screencap_count, &p.screencap_res);
    if (capture)
        screencap_apply_prefs(p.screencap_fps, p.screencap_res);
    nk_label(ctx, "Cube A resolution:", NK_TEXT_LEFT);
    int32_t cube = p.cube_a_res;
    if (prefs_combo(ctx, config_labels<CUBE_A_SIZE_COUNT, cube_a_res_enum2str>(), CUBE_A_SIZE_COUNT,
                    &cube)) {
        /* The frame in flight may be drawing Cube A. */
        frame_wait_idle();
        // The new size code must be stored first, because cube_a_ensure_size is not given it as an
        // argument.
        p.cube_a_res = cube;
        cube_a_ensure_size();
    }
    nk_label(ctx, "Equirect max dimension:", NK_TEXT_LEFT);
    prefs_combo(ctx, config_labels<EQUIRECT_DIM_COUNT, equirect_max_enum2str>(), EQUIRECT_DIM_COUNT,
                &p.equirect_max_dim);
}

void prefs_draw_encoder(nk_context* ctx, const char* title, int32_t* preset, int32_t* crf,
                        int32_t* maxrate, int live)
{
    prefs_label_row(ctx, title);
    nk_layout_row_dynamic(ctx, 0, 2);
    // draw_encoder_presets takes int pointers while the settings are int32_t, hence the copies.
    // They are written back before the rows below are drawn, so a clicked preset shows there in
    // the same frame.
    int pr = *preset, c = *crf, m = *maxrate;
    draw_encoder_presets(ctx, &pr, &c, &m, live);
    *preset = pr;
    *crf = c;
    *maxrate = m;
    nk_label(ctx, "Preset", NK_TEXT_LEFT);
    prefs_combo(ctx, config_labels<preset_count, enc_preset_enum2str>(), preset_count, preset,
                12 * g->font_size);
    nk_label(ctx, "CRF (0-51)", NK_TEXT_LEFT);
    prefs_int(ctx, 0, crf, prefs_crf_max);
    nk_label(ctx, "Max bitrate Mbps (0=off)", NK_TEXT_LEFT);
    prefs_int(ctx, 0, maxrate, prefs_maxrate_max);
}

void prefs_draw_behavior(nk_context* ctx)
{
    app_prefs& p = g->prefs;
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Resolution", NK_TEXT_LEFT);
    // Works on a copy because prefs_pick_resolution sets the option together with the width and
    // height that belong to it.
    int32_t res = p.shader_res_opt;
    if (prefs_combo(ctx, res_labels, RES_OPT_COUNT, &res))
        lx::windows::prefs_pick_resolution(res);
    // Read after the pick, so the size fields are enabled or disabled to match in the same frame.
    // While disabled they still show the preset's size.
    const bool custom = p.shader_res_opt == RES_CUSTOM;
    if (!custom)
        nk_widget_disable_begin(ctx);
    nk_label(ctx, "Shader Width", NK_TEXT_LEFT);
    prefs_int(ctx, 1, &p.shader_res_w, 3840);
    nk_label(ctx, "Shader Height", NK_TEXT_LEFT);
    prefs_int(ctx, 1, &p.shader_res_h, 2160);
    if (!custom)
        nk_widget_disable_end(ctx);
    nk_label(ctx, "Resizing Display", NK_TEXT_LEFT);
    prefs_combo(ctx, fit_labels, resizing_fit_count, &p.resizing_disp_opt);
    nk_label(ctx, "Locked Display", NK_TEXT_LEFT);
    prefs_combo(ctx, fit_labels, locked_fit_count, &p.locked_disp_opt);
    nk_label(ctx, "Max Shader FPS", NK_TEXT_LEFT);
    // The upper limit is worked out anew each frame and depends on the VSYNC setting further down.
    prefs_int(ctx, 1, &p.shader_fps, lx::windows::prefs_fps_max());
    nk_label(ctx, "Shader Threads", NK_TEXT_LEFT);
    // The upper limit is held at 1 or more, so the range cannot turn upside down if the processor
    // count is 0 or less.
    prefs_int(ctx, 1, &p.shader_threads, num_procs > 1 ? num_procs : 1);
    nk_label(ctx, "OpenMP Schedule", NK_TEXT_LEFT);
    int32_t schedule = p.shader_omp_schedule;
    if (prefs_combo(ctx, schedule_labels, OMP_SCHEDULE_COUNT, &schedule))
        lx::windows::prefs_pick_schedule(schedule);
    nk_label(ctx, "OpenMP Chunk", NK_TEXT_LEFT);
    const bool fixed_blocks = p.shader_omp_schedule == OMP_SCHEDULE_STATIC;
    if (fixed_blocks)
        nk_widget_disable_begin(ctx);
    prefs_int(ctx, 1, &p.shader_omp_chunk, prefs_chunk_max);
    if (fixed_blocks)
        nk_widget_disable_end(ctx);
    nk_label(ctx, "mainSound lookahead (s)", NK_TEXT_LEFT);
    prefs_float(ctx, 0.02f, &p.mainsound_lookahead, 0.5f, 0.01f, 0.01f);
    prefs_check(ctx, "Safe Shader Reloading", &p.safe_reload);
    // Goes through a copy and prefs_set_vsync, so that turning VSYNC on also brings the shader FPS
    // under the new cap. The FPS row is already drawn by then and shows the lowered value in the
    // next frame.
    int32_t vsync = p.vsync_status;
    if (prefs_check(ctx, "VSYNC Enabled", &vsync))
        lx::windows::prefs_set_vsync(vsync);
    if (prefs_check(ctx, "Scale audio with speed", &p.audio_follows_speed))
        audio_apply_speed(1);
    prefs_check(ctx, "Force screenshots opaque", &p.screenshot_force_opaque);

    prefs_rule(ctx);
    prefs_draw_compile(ctx);
    prefs_rule(ctx);
    prefs_draw_camera(ctx);
    prefs_rule(ctx);
    prefs_draw_capture(ctx);
    prefs_rule(ctx);
    prefs_draw_encoder(ctx, "Live recording:", &p.live_enc_preset, &p.live_enc_crf,
                       &p.live_enc_maxrate_mbps, 1);
    prefs_draw_encoder(ctx, "Clip export:", &p.clip_enc_preset, &p.clip_enc_crf,
                       &p.clip_enc_maxrate_mbps, 0);
    prefs_rule(ctx);
    nk_layout_row_dynamic(ctx, 0, 1);
    if (nk_button_label(ctx, "Reset to defaults"))
        reset_behavior_prefs();
}

void prefs_draw_data(nk_context* ctx)
{
    prefs_rule(ctx);
    // Listed in the order of the folder codes. An entry may be null: prefs_dir_rows then leaves
    // out the text field and the question.
    char* const dirs[FOLDER_COUNT] = {g->screenshot_dir, g->recording_dir, g->cache_dir};
    for (int folder = 0; folder < FOLDER_COUNT; folder++)
        prefs_dir_rows(ctx, folder, dirs[folder]);
    prefs_rule(ctx);
    nk_layout_row_dynamic(ctx, 0, 1);
    if (nk_button_label(ctx, "Reset to defaults"))
        lx::windows::prefs_reset_dirs();
}

} // namespace

namespace lx::windows {

nk_color prefs_color_from(nk_colorf f, bool with_alpha)
{
    /* A NaN fails every comparison and lands on 0 like a negative. */
    auto byte = [](float v) -> nk_byte {
        // Clamps before the cast, since converting an out-of-range float to an integer is
        // undefined. The product is cut, not rounded: 0.5 gives 127.5 and so 127, 2.0 gives 255
        // and -0.1 gives 0.
        if (v > 1.0f)
            v = 1.0f;
        return v > 0.0f ? (nk_byte)(int)(v * 255.0f) : (nk_byte)0;
    };
    // Without alpha the colour is made fully opaque, whatever f.a holds.
    return nk_rgba(byte(f.r), byte(f.g), byte(f.b), with_alpha ? byte(f.a) : 255);
}

void prefs_pick_resolution(int opt)
{
    app_prefs& p = g->prefs;
    if (opt < 0 || opt >= RES_OPT_COUNT)
        return;
    p.shader_res_opt = opt;
    // Custom leaves the width and height alone, so editing starts from the size of the last
    // preset.
    if (opt != RES_CUSTOM) {
        p.shader_res_w = res_preset_sizes[opt][0];
        p.shader_res_h = res_preset_sizes[opt][1];
    }
}

void prefs_pick_schedule(int schedule)
{
    app_prefs& p = g->prefs;
    if (schedule < 0 || schedule >= OMP_SCHEDULE_COUNT)
        return;
    // Static leaves the chunk as it was. Guided sets 64, and dynamic takes the shader width
    // limited to 1..8192: a width of 1920 gives 1920, 0 gives 1 and 10000 gives 8192.
    p.shader_omp_schedule = schedule;
    if (schedule == OMP_SCHEDULE_GUIDED)
        p.shader_omp_chunk = prefs_chunk_guided;
    else if (schedule == OMP_SCHEDULE_DYNAMIC) /* a chunk of one row, within the field's range */
        p.shader_omp_chunk =
            g->shader_w < 1 ? 1 : (g->shader_w > prefs_chunk_max ? prefs_chunk_max : g->shader_w);
}

int prefs_fps_max() { return g->prefs.vsync_status ? prefs_refresh_cap() : prefs_fps_unsynced_max; }

void prefs_set_vsync(int on)
{
    // Stored first because prefs_fps_max reads it. The cap can only lower the rate: turning VSYNC
    // on at 60 Hz takes 144 down to 60, and turning it off again leaves 60.
    g->prefs.vsync_status = on ? 1 : 0;
    const int cap = prefs_fps_max();
    if (g->prefs.shader_fps > cap)
        g->prefs.shader_fps = cap;
}

bool prefs_clear_refused(const char* dir)
{
    // Compares resolved paths, so a link that leads to the home folder is refused like the folder
    // itself.
    const std::string real = prefs_realpath(dir);
    if (real.empty())
        return false; /* the listing says what cannot be opened */
    // Refuses the root, the home folder, the program's base folder and whatever lies above them.
    // With a home of "/home/u", "/home" is refused, while "/home/u/Pictures" passes unless the
    // base folder is at or below it.
    return real == "/" || prefs_is_at_or_above(real, prefs_home()) ||
           prefs_is_at_or_above(real, prefs_realpath(g->base_path));
}

/* The regular files in dir that the program wrote as folder's files, by name;
 * -1 with errno when dir cannot be read. Nothing is taken from a name but a
 * match: the index's names are only compared with the folder's own. */
int prefs_program_files(int folder, const char* dir, std::vector<std::string>* names)
{
    names->clear();
    DIR* d = dir && *dir ? opendir(dir) : nullptr;
    if (!d) {
        // No system call has failed in this case, so errno is set by hand for the caller's
        // message.
        if (!dir || !*dir)
            errno = ENOENT;
        return -1;
    }
    const int output = folder >= 0 && folder < FOLDER_COUNT ? folder_outputs[folder] : -1;
    std::vector<std::string> files;
    while (const dirent* e = readdir(d)) {
        struct stat st;
        // The entry itself is examined, not what a link points to, so symbolic links are left out
        // along with folders and other special files. An entry whose status cannot be read is
        // skipped as well.
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            files.emplace_back(e->d_name);
    }
    closedir(d);
    if (folder == FOLDER_CACHE) {
        std::vector<const char*> own;
        // These pointers lead into the strings of files, which must not be changed or destroyed
        // until assign below has copied the names.
        for (const std::string& f : files)
            own.push_back(f.c_str());
        // The call narrows the array in place and returns how many entries at its front to keep;
        // the resize cuts off the rest.
        own.resize((size_t)media_cache_keep_own(dir, own.data(), (int)own.size()));
        names->assign(own.begin(), own.end());
    } else {
        for (std::string& f : files)
            if (output_name_matches(output, f.c_str()))
                names->push_back(std::move(f));
    }
    return (int)names->size();
}

/* Removes the named files from dir and says how many went; the count removed. */
int prefs_remove_files(int folder, const char* dir, const std::vector<std::string>& names)
{
    // A file already gone counts as neither removed nor failed. With three names, one removed, one
    // missing and one denied, the message reports one removed and one that could not be.
    int removed = 0, failed = 0, first_err = 0;
    for (const std::string& name : names) {
        const std::string path = std::string(dir) + "/" + name;
        if (unlink(path.c_str()) == 0) {
            removed++;
        } else if (const int err = errno; err != ENOENT) { /* gone meanwhile: nothing to say */
            // Uses err, copied from errno right after unlink, because the logging call may change
            // errno. The log names each failure, while the message on screen gives the reason for
            // the first.
            SDL_Log("Failed to remove %s: %s", path.c_str(), std::strerror(err));
            if (failed++ == 0)
                first_err = err;
        }
    }
    if (failed)
        prefs_clear_tell(folder, "Removed %d %s from %s; %d could not be removed: %s", removed,
                         prefs_files_word((size_t)removed), dir, failed, std::strerror(first_err));
    else
        prefs_clear_tell(folder, "Removed %d %s from %s", removed,
                         prefs_files_word((size_t)removed), dir);
    return removed;
}

/* The folders a fresh start makes, made first into copies: one that cannot be
 * made leaves all three settings as they were, so no edit is lost. */
int prefs_reset_dirs()
{
    // The position here is also the number passed to make_default_dir, so the two orders must
    // agree.
    char* bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
    char made[3][LX_PATH_SIZE];
    for (int i = 0; i < 3; i++) {
        // A non-zero result is an error number. Returning here leaves the settings untouched, but
        // folders already made in earlier rounds are not removed again.
        if (const int err = make_default_dir(i, made[i])) {
            gui_error("Cannot create %s: %s", made[i][0] ? made[i] : "a default folder",
                      std::strerror(err));
            return 0;
        }
    }
    // Reached only when all three folders were made. Each copy moves LX_PATH_SIZE bytes, so each
    // destination must be at least that large.
    for (int i = 0; i < 3; i++)
        std::memcpy(bufs[i], made[i], LX_PATH_SIZE);
    return 1;
}

void prefs_show_page(int page)
{
    // Ignores a page outside the list, so the stored page remains a valid index.
    if (page >= 0 && page < PAGE_COUNT)
        prefs_page = page;
}

} // namespace lx::windows

extern "C" {

int do_color_setting(struct nk_context* ctx, const char* label, struct nk_color* c, int with_alpha)
{
    nk_label(ctx, label, NK_TEXT_LEFT);
    const float w = (float)(int)nk_widget_width(ctx);
    // Returns 0 while the picker is closed. While it is open the function stores the colour and
    // returns 1 in each frame, even if nothing was edited, so callers cannot take 1 as proof of a
    // new value.
    if (!nk_combo_begin_color(ctx, *c, nk_vec2(w, w)))
        return 0;
    // The picker and the number fields share this one float colour, so a pick shows in the fields
    // below it in the same frame. It is turned back into bytes once, at the end.
    nk_colorf f = {c->r / 255.0f, c->g / 255.0f, c->b / 255.0f, c->a / 255.0f};
    nk_layout_row_dynamic(ctx, 240, 1);
    nk_color_pick(ctx, &f, with_alpha ? NK_RGBA : NK_RGB);
    nk_layout_row_dynamic(ctx, 0, 1);
    f.r = nk_propertyf(ctx, "#R:", 0, f.r, 1.0f, 0.01f, 0.005f);
    f.g = nk_propertyf(ctx, "#G:", 0, f.g, 1.0f, 0.01f, 0.005f);
    f.b = nk_propertyf(ctx, "#B:", 0, f.b, 1.0f, 0.01f, 0.005f);
    if (with_alpha)
        f.a = nk_propertyf(ctx, "#A:", 0, f.a, 1.0f, 0.01f, 0.005f);
    *c = lx::windows::prefs_color_from(f, with_alpha != 0);
    nk_combo_end(ctx);
    return 1;
}

int draw_encoder_presets(struct nk_context* ctx, int* preset, int* crf, int* maxrate_mbps, int live)
{
    struct choice {
        const char* label;
        int crf, maxrate;
    };
    const choice choices[] = {{"Master", prefs_master_crf, 0},
                              {"Upload", prefs_upload_crf, prefs_upload_maxrate}};
    // The two buttons set the same quality for both uses, but a live recording gets preset code 2
    // and an export code 4.
    const int target = live ? prefs_preset_veryfast : prefs_preset_fast;
    int changed = 0;
    for (const choice& c : choices) {
        // All three values must match for a label to light up. After Master, raising the CRF from
        // 20 to 21 leaves neither label lit.
        nk_bool sel = *preset == target && *crf == c.crf && *maxrate_mbps == c.maxrate;
        /* A click on a chosen preset re-applies it: the label only shows a match. */
        if (nk_selectable_label(ctx, c.label, NK_TEXT_CENTERED, &sel)) {
            changed = 1;
            *preset = target;
            *crf = c.crf;
            *maxrate_mbps = c.maxrate;
        }
    }
    return changed;
}

void draw_prefs(struct nk_context* ctx, int w, int h, nk_flags flags)
{
    /* The folder browser has written its choice into the setting. */
    if (g->dir_target && g->dir_target[0])
        g->dir_target = nullptr;
    if (nk_begin(ctx, prefs_title, nk_rect(0, 0, (float)w, (float)h), flags)) {
        /* Both groups fill the content region exactly: the row starts below the
         * top padding and may reach the region's right and bottom edges. */
        const struct nk_vec2 region = nk_window_get_content_region_size(ctx);
        const float gap = ctx->style.window.spacing.x;
        // The gap between the two columns comes off first, and the result is held at 0 so that a
        // tiny window gives no negative width.
        const float avail_w = region.x - gap > 0 ? region.x - gap : 0;
        const float avail_h = region.y - ctx->style.window.padding.y;
        const float side =
            avail_w < (float)prefs_sidebar_width ? avail_w : (float)prefs_sidebar_width;
        // Widths in pixels, as NK_STATIC expects. With 996 available the sidebar gets 400 and the
        // panel 596; with 296 the sidebar takes it all and the panel gets 0.
        const float ratio[2] = {side, avail_w - side};
        nk_layout_row(ctx, NK_STATIC, avail_h > 0 ? avail_h : 0, 2, ratio);
        if (nk_group_begin(ctx, "Pref Sidebar", NK_WINDOW_BORDER)) {
            // Drawn before the panel, so a click on another page shows that page in the same
            // frame.
            prefs_draw_sidebar(ctx);
            nk_group_end(ctx);
        }
        if (nk_group_begin(ctx, "Pref Panel", NK_WINDOW_BORDER)) {
            switch (prefs_page) {
            case PAGE_APPEARANCE:
                prefs_draw_appearance(ctx);
                break;
            case PAGE_BEHAVIOR:
                prefs_draw_behavior(ctx);
                break;
            default:
                prefs_draw_data(ctx);
                break;
            }
            nk_group_end(ctx);
        }
    }
    // Nuklear needs this call even when nk_begin returned false, unlike nk_group_end, which
    // belongs only to a group that was opened.
    nk_end(ctx);
}

} // extern "C"
