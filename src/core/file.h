/* file.h - one row of the file browser (a directory entry with its display texts) and
 * dynarr_file, the callback array that holds rows.
 *
 * Shader-facing (dynarr_file holds these), so the layout is pinned below.
 */
#ifndef LX_CORE_FILE_H
#define LX_CORE_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/limits.h"
#include "math/dynarr.h"

LX_BEGIN_DECLS

typedef struct file {
    char* path;             /* owned; forward slashes */
    int64_t modified;       /* seconds; 0 for drive rows */
    int32_t size;           /* bytes; -1 for directories and drive rows */
    char modified_text[24]; /* "%Y-%m-%d %H:%M:%S", local time */
    char size_text[16];     /* "" when size is negative */
    char* name;             /* points into path, just after its last '/' */
} file;

LX_STATIC_ASSERT(offsetof(file, path) == 0 && offsetof(file, modified) == 8 &&
                     offsetof(file, size) == 16 && offsetof(file, modified_text) == 20 &&
                     offsetof(file, size_text) == 44 && offsetof(file, name) == 64 &&
                     sizeof(file) == 72,
                 "file layout");

/* ---- elements with callbacks: file --------------------------------------------------------
 * elem_free releases what an element owns (not its slot); NULL: elements own nothing.
 * elem_init copies src into the slot dst and returns nonzero on success; NULL: byte copy.
 * A failing elem_init also ends an operation with 0. Functions whose name carries an 'm'
 * move elements in or out without any callback. */

typedef struct dynarr_file {
    file* a;
    int64_t size;
    int64_t capacity;
    dyn_elem_free_fn elem_free;
    dyn_elem_init_fn elem_init;
} dynarr_file;
LX_DYNARR_ASSERT_LAYOUT(file);
LX_STATIC_ASSERT(offsetof(dynarr_file, elem_free) == 24 && offsetof(dynarr_file, elem_init) == 32 &&
                     sizeof(dynarr_file) == 40,
                 "dynarr_file layout");

LX_API extern int64_t DYN_file_SZ;

LX_API dynarr_file* dyn_file_heap(int64_t size, int64_t capacity, dyn_elem_free_fn elem_free,
                                  dyn_elem_init_fn elem_init);
/* On a failed copy the elements already copied are not released. */
LX_API dynarr_file* dyn_init_file_heap(const file* vals, int64_t num, dyn_elem_free_fn elem_free,
                                       dyn_elem_init_fn elem_init);
LX_API int dyn_file(dynarr_file* v, int64_t size, int64_t capacity, dyn_elem_free_fn elem_free,
                    dyn_elem_init_fn elem_init);
LX_API int dyn_init_file(dynarr_file* v, const file* vals, int64_t num, dyn_elem_free_fn elem_free,
                         dyn_elem_init_fn elem_init);
/* On a failed element copy dst keeps size and capacity 0 and its own callbacks; the new
 * storage stays attached to a. */
LX_API int dyn_copyc_file(dynarr_file* dst, const dynarr_file* src);
/* Copies with src's elem_init and takes src's callbacks; dst's previous elements are not
 * released. On a failed element copy dst holds the copies made so far. */
LX_API int dyn_copy_file(dynarr_file* dst, const dynarr_file* src);
LX_API int dyn_push_file(dynarr_file* v, const file* val);
LX_API int dyn_pushm_file(dynarr_file* v, const file* val);
/* out (may be NULL) receives the element's bytes, then the element is released. */
LX_API void dyn_pop_file(dynarr_file* v, file* out);
/* out (may be NULL) takes the element over; nothing is released. */
LX_API void dyn_popm_file(dynarr_file* v, file* out);
LX_API file* dyn_back_file(dynarr_file* v);
LX_API int dyn_extend_file(dynarr_file* v, int64_t num);
/* On a failed copy the array is as before. */
LX_API int dyn_insert_file(dynarr_file* v, int64_t i, const file* val);
LX_API int dyn_insertm_file(dynarr_file* v, int64_t i, const file* val);
/* On a failed copy the values copied before it stay inserted. */
LX_API int dyn_insert_array_file(dynarr_file* v, int64_t i, const file* vals, int64_t num);
LX_API int dyn_insert_arraym_file(dynarr_file* v, int64_t i, const file* vals, int64_t num);
/* With out the old element is handed over, without it released. On a failed copy the slot
 * is closed, so the array is one element shorter. */
LX_API int dyn_replace_file(dynarr_file* v, int64_t i, const file* val, file* out);
LX_API void dyn_replacem_file(dynarr_file* v, int64_t i, const file* val, file* out);
LX_API void dyn_erase_file(dynarr_file* v, int64_t start, int64_t end);
LX_API void dyn_remove_file(dynarr_file* v, int64_t start, int64_t end);
LX_API int dyn_reserve_file(dynarr_file* v, int64_t num);
LX_API int dyn_set_cap_file(dynarr_file* v, int64_t num);
/* Both set_val forms release the old elements first; on a failed copy size counts the
 * copies made. set_val_cap makes size equal to capacity only when elem_free is set. */
LX_API int dyn_set_val_sz_file(dynarr_file* v, const file* val);
LX_API int dyn_set_val_cap_file(dynarr_file* v, const file* val);
LX_API void dyn_clear_file(dynarr_file* v);
LX_API void dyn_free_file_heap(dynarr_file* v);
/* The callbacks stay, so the record can be used again at once. */
LX_API void dyn_free_file(dynarr_file* v);

/* The source of the browser's recent files: appends full paths (allocated; the list takes them
 * over) to out and returns how many paths the list holds. */
typedef int (*fdk_recents_fn)(dynarr_str* out, void* userdata);

/* The file browser's state behind the File Selector (files/files.h works on it). Paths are held
 * in LX_PATH_SIZE-byte buffers with forward slashes. Embedded in app_state, so its layout is pinned
 * too. */
typedef struct filedeck {
    /* directory listed; shorter than 2 characters: the drive list; empty while
     * recent files are shown */
    char dir[LX_PATH_SIZE];
    char file[LX_PATH_SIZE];    /* the chosen path; non-empty ends the browsing */
    char home[LX_PATH_SIZE];    /* home directory */
    char desktop[LX_PATH_SIZE]; /* home + "/Desktop" */
    char cwd[LX_PATH_SIZE];     /* working directory at initialisation */
    char search_text[LX_PATH_SIZE];
    int32_t search_len;
    char filter_label[32];
    fdk_recents_fn recents_source; /* NULL hides the Recents bookmark */
    void* userdata;                /* passed to recents_source */
    int32_t showing_recents;
    int32_t showing_matches;
    int32_t path_as_text;       /* 0 breadcrumbs, 1 editable text */
    int32_t scroll_to_selected; /* bring the selected row into view on the next draw */
    int32_t show_dotfiles;
    int32_t dir_mode;         /* files left out; a directory is what gets chosen */
    const char** filter_exts; /* not owned; each with its dot, e.g. ".cpp" */
    int32_t filter_count;     /* 0: no filter */
    int32_t filter_off;       /* "All Files" chosen */
    dynarr_file files;        /* elem_free is free_file */
    dynarr_i matches;         /* indices into files of the search hits */
    int32_t selection;        /* into files, or into matches while searching; -1 none */
    int32_t sort_code;        /* column * 2 + descending */
    int (*compare_fn)(const void*, const void*);
} filedeck;

LX_STATIC_ASSERT(
    offsetof(filedeck, file) == 512 && offsetof(filedeck, search_len) == 3072 &&
        offsetof(filedeck, filter_label) == 3076 && offsetof(filedeck, recents_source) == 3112 &&
        offsetof(filedeck, userdata) == 3120 && offsetof(filedeck, showing_recents) == 3128 &&
        offsetof(filedeck, dir_mode) == 3148 && offsetof(filedeck, filter_exts) == 3152 &&
        offsetof(filedeck, filter_count) == 3160 && offsetof(filedeck, filter_off) == 3164 &&
        offsetof(filedeck, files) == 3168 && offsetof(filedeck, matches) == 3208 &&
        offsetof(filedeck, selection) == 3232 && offsetof(filedeck, sort_code) == 3236 &&
        offsetof(filedeck, compare_fn) == 3240 && sizeof(filedeck) == 3248,
    "filedeck layout");

LX_END_DECLS

#endif
