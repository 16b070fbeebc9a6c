/* filedeck.cpp - the File Selector: the program's own file dialog over the
 * browser's listing, covering the whole window. The listing lives in the model
 * (files/files.h); this file only draws it and turns clicks into model calls.
 * Sorting travels through the event queue; everything else is called directly.
 * Main thread only.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "files/files.h"
#include "gui/nuklear.h"
#include "gui/nuklear_widgets.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

enum fdk_column { COL_NAME, COL_DIV1, COL_SIZE, COL_DIV2, COL_MODIFIED, COL_COUNT };
enum fdk_drag_state { DRAG_NONE, DRAG_FIRST, DRAG_SECOND };

constexpr float kRowHeight = 29;
/* A list view row advances by its height plus the window spacing. */
constexpr float kRowPitch = 33;
constexpr float kBarColumn = 150, kSidebarWidth = 200, kUpWidth = 100;
constexpr float kComboItemH = 33, kComboDropH = 300;
constexpr float kMinRatio = 0.05f;
/* With one column at the minimum its neighbour takes this less the third one:
 * the three columns keep 0.98, the dividers 0.01 each. */
constexpr float kColumnsTotal = 0.93f;
constexpr int kCrumbColumns = 6;
constexpr const char* kFileList = "File List";
constexpr const char* kResultList = "Result List";

float fdk_column_ratios[COL_COUNT] = {0.49f, 0.01f, 0.15f, 0.01f, 0.34f};
int fdk_drag = DRAG_NONE;
const char* const fdk_path_modes[] = {"Breadcrumbs", "Text"};

/* The row a list position names: through the hits while searching. */
file* fdk_row(filedeck* fdk, int pos)
{
    if (pos < 0)
        return nullptr;
    if (fdk->showing_matches) {
        if (pos >= fdk->matches.size)
            return nullptr;
        const int at = fdk->matches.a[pos];
        return at >= 0 && at < fdk->files.size ? &fdk->files.a[at] : nullptr;
    }
    return pos < fdk->files.size ? &fdk->files.a[pos] : nullptr;
}

/* The model rescans into the rows the path lives in: go by a copy. */
void fdk_enter(filedeck* fdk, const char* path)
{
    char target[LX_PATH_SIZE];
    std::snprintf(target, sizeof target, "%s", path);
    switch_dir(fdk, target);
}

void fdk_choose(filedeck* fdk, const char* path)
{
    std::snprintf(fdk->file, sizeof fdk->file, "%s", path);
}

/* In directory mode, and always in the folder chooser (whose "Open Dir" only
 * decides what Open does to a folder), a file may be listed but is never the
 * result: the folder setting the chooser fills never names a file. */
bool fdk_folders_only(const filedeck* fdk)
{
    return fdk->dir_mode || g->gui_mode == GUI_DIR_BROWSER;
}

bool fdk_is_folder(const file* row) { return row->size == -1; }

/* Whether Open on row ends browsing with it: a folder in directory mode, a
 * file unless folders are the only results. */
bool fdk_opens_as_result(const filedeck* fdk, const file* row)
{
    return fdk_is_folder(row) ? fdk->dir_mode != 0 : !fdk_folders_only(fdk);
}

/* The drive list is the empty directory. Emptied first, since while recent
 * files are shown dir is empty already and a switch to "" would not rescan. */
void fdk_show_drives(filedeck* fdk)
{
    fdk->dir[0] = '\0';
    switch_dir(fdk, nullptr);
}

/* "Up" from the text of dir: the parent, keeping the slash of a root ("/usr"
 * gives "/", "C:/Users" gives "C:/"). From a root itself, or from a text without
 * any "/" (the user typed it), the drive list. */
void fdk_up(filedeck* fdk)
{
    char target[LX_PATH_SIZE];
    std::snprintf(target, sizeof target, "%s", fdk->dir);
    char* slash = std::strrchr(target, '/');
    if (!slash || !slash[1]) {
        fdk_show_drives(fdk);
        return;
    }
    const bool keep_slash = slash == target || (slash - target == 2 && target[1] == ':');
    slash[keep_slash ? 1 : 0] = '\0';
    switch_dir(fdk, target);
}

/* The height left below the rows laid out so far in the current window. */
float fdk_rest_height(nk_context* ctx)
{
    const nk_panel* p = ctx->current->layout;
    const struct nk_rect region = nk_window_get_content_region(ctx);
    const float rest =
        region.y + region.h - (p->at_y + p->row.height) - ctx->style.window.spacing.y;
    return rest > 0 ? rest : 0;
}

/* Returns 0 when a path was chosen. */
int fdk_top_row(filedeck* fdk, nk_context* ctx)
{
    nk_layout_row_template_begin(ctx, 0);
    nk_layout_row_template_push_static(ctx, kBarColumn);
    nk_layout_row_template_push_dynamic(ctx);
    nk_layout_row_template_push_static(ctx, kBarColumn);
    nk_layout_row_template_end(ctx);

    if (nk_button_label(ctx, "Cancel")) {
        fdk->file[0] = '\0';
        return 0;
    }
    const nk_flags search_flags =
        (nk_flags)NK_EDIT_FIELD | NK_EDIT_SIG_ENTER | NK_EDIT_GOTO_END_ON_ACTIVATE;
    int len = fdk->search_len;
    const nk_flags ev = nk_edit_string(ctx, search_flags, fdk->search_text, &len,
                                       (int)sizeof fdk->search_text, nk_filter_default);
    fdk->search_len = len;
    if ((ev & NK_EDIT_COMMITED) && fdk->search_len > 0) {
        fdk_search_filenames(fdk);
        nk_group_set_scroll(ctx, kResultList, 0, 0);
        fdk->showing_matches = 1;
        fdk->selection = -1;
    }

    const file* row = fdk_row(fdk, fdk->selection);
    /* Open ends browsing or enters a folder; a file that cannot be the result disables it. */
    const bool none = !row || (!fdk_is_folder(row) && !fdk_opens_as_result(fdk, row));
    if (none)
        nk_widget_disable_begin(ctx);
    const bool open = nk_button_label(ctx, fdk->dir_mode ? "Open Dir" : "Open");
    if (none)
        nk_widget_disable_end(ctx);
    if (open && !none) {
        if (fdk_opens_as_result(fdk, row)) {
            fdk_choose(fdk, row->path);
            return 0;
        }
        fdk_enter(fdk, row->path);
    }
    return 1;
}

void fdk_breadcrumbs(filedeck* fdk, nk_context* ctx)
{
    const struct nk_vec2 spacing = ctx->style.window.spacing;
    ctx->style.window.spacing.x = 0;
    nk_layout_row_dynamic(ctx, 0, kCrumbColumns);
    const char* dir = fdk->dir;
    const size_t n = std::strlen(dir);
    size_t start = 0;
    if (dir[0] == '/') {
        if (nk_button_label(ctx, "/")) {
            fdk_enter(fdk, "/");
            ctx->style.window.spacing = spacing;
            return;
        }
        start = 1;
    }
    while (start < n) {
        size_t end = start;
        while (end < n && dir[end] != '/')
            end++;
        if (end > start) {
            /* A drive (C:) is shown and entered with its slash; a folder with a
             * two-letter name is just a folder. */
            const bool drive = end - start == 2 && dir[start + 1] == ':' && end < n;
            const size_t shown = end - start + (drive ? 1 : 0);
            if (nk_button_text(ctx, dir + start, (int)shown)) {
                char target[LX_PATH_SIZE];
                std::snprintf(target, sizeof target, "%.*s", (int)(start + shown), dir);
                fdk_enter(fdk, target);
                break;
            }
        }
        start = end + 1;
    }
    ctx->style.window.spacing = spacing;
}

void fdk_path_text(filedeck* fdk, nk_context* ctx)
{
    const float row_w = nk_window_get_content_region(ctx).w;
    nk_layout_row_begin(ctx, NK_STATIC, 0, 2);
    nk_layout_row_push(ctx, row_w - ctx->style.window.spacing.x - kUpWidth);
    nk_edit_string_zero_terminated(ctx, (nk_flags)NK_EDIT_FIELD | NK_EDIT_AUTO_SELECT, fdk->dir,
                                   (int)sizeof fdk->dir, nk_filter_default);
    nk_layout_row_push(ctx, kUpWidth);
    if (nk_button_label(ctx, "Up"))
        fdk_up(fdk);
    nk_layout_row_end(ctx);
}

void fdk_list_again(filedeck* fdk)
{
    if (fdk->showing_recents)
        handle_recents(fdk);
    else
        switch_dir(fdk, nullptr);
}

void fdk_sidebar(filedeck* fdk, nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, 1);
    nk_label_colored(ctx, "Settings", NK_TEXT_CENTERED, ctx->style.text.color);
    if (fdk->filter_count > 0) {
        const char* items[] = {fdk->filter_label, "All Files"};
        const int off = nk_combo(ctx, items, 2, fdk->filter_off, (int)kComboItemH,
                                 nk_vec2(nk_widget_width(ctx), kComboDropH));
        if (off != fdk->filter_off) {
            fdk->filter_off = off;
            fdk_list_again(fdk);
        }
    }
    fdk->path_as_text = nk_combo(ctx, fdk_path_modes, 2, fdk->path_as_text, (int)kComboItemH,
                                 nk_vec2(nk_widget_width(ctx), kComboDropH));
    nk_bool hidden = fdk->show_dotfiles != 0;
    if (nk_checkbox_label(ctx, "Show Hidden", &hidden)) {
        fdk->show_dotfiles = hidden;
        switch_dir(fdk, nullptr);
    }
    nk_bool dirs = fdk->dir_mode != 0;
    if (nk_checkbox_label(ctx, "Open Dir", &dirs)) {
        fdk->dir_mode = dirs;
        switch_dir(fdk, nullptr);
    }
    nk_label(ctx, "Bookmarks", NK_TEXT_CENTERED);
    if (fdk->recents_source && nk_button_label(ctx, "Recents"))
        handle_recents(fdk);
    if (nk_button_label(ctx, "Home"))
        switch_dir(fdk, fdk->home);
    if (nk_button_label(ctx, "Desktop"))
        switch_dir(fdk, fdk->desktop);
    if (nk_button_label(ctx, "CWD"))
        switch_dir(fdk, fdk->cwd);
    if (nk_button_label(ctx, "Computer"))
        fdk_show_drives(fdk);
}

void fdk_header_button(filedeck* fdk, nk_context* ctx, const char* label, int column, int code)
{
    enum nk_symbol_type sym = NK_SYMBOL_NONE;
    if (fdk->sort_code == column * 2)
        sym = NK_SYMBOL_TRIANGLE_UP;
    else if (fdk->sort_code == column * 2 + 1)
        sym = NK_SYMBOL_TRIANGLE_DOWN;
    if (nk_button_symbol_label(ctx, sym, label, NK_TEXT_LEFT))
        gui_push_user_event(code);
}

/* Moves the share d from one column to its neighbour; neither drops below the
 * minimum, and the three columns keep their total. */
void fdk_move_divider(float* left, float* right, float third, float d)
{
    *left += d;
    *right -= d;
    if (*right < kMinRatio) {
        *right = kMinRatio;
        *left = kColumnsTotal - third;
    } else if (*left < kMinRatio) {
        *left = kMinRatio;
        *right = kColumnsTotal - third;
    }
}

void fdk_drag_dividers(nk_context* ctx, struct nk_rect first, struct nk_rect second, float group_w)
{
    const struct nk_input* in = &ctx->input;
    if (!nk_input_is_mouse_down(in, NK_BUTTON_LEFT)) {
        fdk_drag = DRAG_NONE;
        return;
    }
    float* r = fdk_column_ratios;
    const float d = in->mouse.delta.x / (group_w - 8);
    if ((fdk_drag == DRAG_NONE && nk_input_is_mouse_hovering_rect(in, first)) ||
        fdk_drag == DRAG_FIRST) {
        fdk_drag = DRAG_FIRST;
        fdk_move_divider(&r[COL_NAME], &r[COL_SIZE], r[COL_MODIFIED], d);
    } else if ((fdk_drag == DRAG_NONE && nk_input_is_mouse_hovering_rect(in, second)) ||
               fdk_drag == DRAG_SECOND) {
        fdk_drag = DRAG_SECOND;
        fdk_move_divider(&r[COL_SIZE], &r[COL_MODIFIED], r[COL_NAME], d);
    }
}

void fdk_header(filedeck* fdk, nk_context* ctx, float group_w)
{
    nk_layout_row(ctx, NK_DYNAMIC, 0, COL_COUNT, fdk_column_ratios);
    fdk_header_button(fdk, ctx, "Name", 0, EVENT_SORT_NAME);
    const struct nk_rect first = nk_widget_bounds(ctx);
    nk_spacing(ctx, 1);
    fdk_header_button(fdk, ctx, "Size", 1, EVENT_SORT_SIZE);
    const struct nk_rect second = nk_widget_bounds(ctx);
    nk_spacing(ctx, 1);
    fdk_header_button(fdk, ctx, "Modified", 2, EVENT_SORT_MODIFIED);
    fdk_drag_dividers(ctx, first, second, group_w);
}

/* Brings the selected row into the view named list. */
void fdk_scroll_to_selected(filedeck* fdk, nk_context* ctx, const char* list, float view_h,
                            int first_shown)
{
    if (!fdk->scroll_to_selected)
        return;
    const int visible = (int)(view_h / kRowPitch);
    const int sel = fdk->selection;
    if (sel >= 0 && sel < first_shown)
        nk_group_set_scroll(ctx, list, 0, (nk_uint)((float)sel * kRowPitch));
    else if (sel >= 0 && sel >= first_shown + visible)
        nk_group_set_scroll(ctx, list, 0,
                            (nk_uint)((float)(sel - visible) * kRowPitch + kRowPitch));
    fdk->scroll_to_selected = 0;
}

/* Returns 0 when a file was chosen. */
int fdk_rows(filedeck* fdk, nk_context* ctx, float view_h)
{
    const float* r = fdk_column_ratios;
    const float cols[3] = {r[COL_NAME] + 0.01f, r[COL_SIZE], r[COL_MODIFIED] + 0.01f};
    const bool hits = fdk->showing_matches && fdk->matches.size > 0;
    const int count = (int)(hits ? fdk->matches.size : fdk->files.size);
    const char* list = fdk->showing_matches ? kResultList : kFileList;

    struct nk_list_view view;
    if (!nk_list_view_begin(ctx, &view, list, NK_WINDOW_BORDER, (int)kRowHeight,
                            fdk->showing_matches && !hits ? 1 : count))
        return 1;
    int result = 1;
    if (fdk->showing_matches && !hits) {
        nk_layout_row_dynamic(ctx, kRowHeight, 1);
        if (nk_button_label(ctx, "No matching results")) {
            fdk->showing_matches = 0;
            fdk->search_text[0] = '\0';
            fdk->search_len = 0;
        }
    } else {
        for (int i = view.begin; i < view.end; i++) {
            const file* row = fdk_row(fdk, i);
            if (!row)
                break;
            nk_layout_row(ctx, NK_DYNAMIC, kRowHeight, 3, cols);
            /* A file that cannot be the result is shown greyed and takes no clicks. */
            const bool inert = !fdk_is_folder(row) && fdk_folders_only(fdk);
            if (inert)
                nk_widget_disable_begin(ctx);
            nk_bool selected = fdk->selection == i;
            bool clicked = nk_selectable_label(ctx, row->name, NK_TEXT_LEFT, &selected);
            nk_label_colored(ctx, row->size_text, NK_TEXT_RIGHT, ctx->style.text.color);
            nk_label_colored(ctx, row->modified_text, NK_TEXT_RIGHT, ctx->style.text.color);
            if (inert) {
                nk_widget_disable_end(ctx);
                clicked = false;
            }
            if (!clicked)
                continue;
            if (fdk->selection != i) {
                fdk->selection = i;
            } else if (fdk_is_folder(row)) {
                fdk_enter(fdk, row->path);
                break;
            } else {
                fdk_choose(fdk, row->path);
                result = 0;
                break;
            }
        }
    }
    const int first_shown = view.begin;
    nk_list_view_end(&view);
    if (result)
        fdk_scroll_to_selected(fdk, ctx, list, view_h, first_shown);
    return result;
}

} // namespace

namespace lx::windows {

/* The header's column shares, for tests. */
float* filedeck_column_ratios() { return fdk_column_ratios; }

} // namespace lx::windows

extern "C" {

int do_filedeck(filedeck* fdk, struct nk_context* ctx, int w, int h)
{
    if (fdk->file[0])
        return 0;
    int result = 1;
    if (nk_begin(ctx, "File Selector", nk_rect(0, 0, (float)w, (float)h), NK_WINDOW_NO_SCROLLBAR)) {
        result = fdk_top_row(fdk, ctx);
        if (result && !fdk->showing_recents && fdk->dir[0]) {
            if (fdk->path_as_text)
                fdk_path_text(fdk, ctx);
            else
                fdk_breadcrumbs(fdk, ctx);
        }
        if (result) {
            const float rest = fdk_rest_height(ctx);
            nk_layout_row_begin(ctx, NK_STATIC, rest, 2);
            nk_layout_row_push(ctx, kSidebarWidth);
            if (nk_group_begin(ctx, "Sidebar", NK_WINDOW_NO_SCROLLBAR)) {
                fdk_sidebar(fdk, ctx);
                nk_group_end(ctx);
            }
            const float list_w = (float)w - kSidebarWidth;
            nk_layout_row_push(ctx, list_w);
            if (nk_group_begin(ctx, "List", 0)) {
                fdk_header(fdk, ctx, list_w);
                const float list_h = fdk_rest_height(ctx) - 4;
                nk_layout_row_dynamic(ctx, list_h, 1);
                result = fdk_rows(fdk, ctx, list_h);
                nk_group_end(ctx);
            }
            nk_layout_row_end(ctx);
        }
    }
    nk_end(ctx);
    return result;
}

} // extern "C"
