/* config_internal.hpp - private to the configuration module: one table of the
 * keys (kind, field, range, default, names) that the reader, the writer and the
 * behaviour reset all work from, so a key's default lives in one place. */
#pragma once

#include <cstdint>

#include "config/config.h"
#include "core/app_state.h"

namespace lx::config {

enum class key_kind : uint8_t { enumeration, integer, number, boolean, command, directory, colors };

/* Where a range's upper bound (and, for the thread count, the default) comes from
 * when it is not fixed. */
enum class key_bound : uint8_t { fixed, fps_cap, procs, refresh };

struct enum_names {
    const char* const* names;
    int count;
};

struct key_def {
    const char* name;
    key_kind kind;
    int32_t app_prefs::*ifield; /* enumeration, integer, boolean */
    float app_prefs::*ffield;   /* number */
    double lo, hi;              /* integer, number */
    double dflt;                /* enumeration code, integer, number, boolean */
    const enum_names* names;    /* enumeration */
    key_bound bound;
    int slot; /* command: [kind][flavor] as kind * 3 + flavor; directory: 0..2 */
};

extern const key_def key_defs[CONFIG_KEY_COUNT];

/* The table entry of a key name, or nullptr. */
const key_def* config_find_key(const char* name);
/* The directory buffer of a directory key. */
char* config_dir_buf(const key_def& k);
/* The display's refresh rate truncated to a whole number of hertz. */
int config_refresh_int();
/* Reads every key from a state that has run a file; 1, or 0 when gui_colors was
 * rejected. */
int config_read_state(lua_State* L);
/* The upper bound of a key in force now. */
double config_key_max(const key_def& k);
/* The default of a non-text key in force now. */
double config_key_default(const key_def& k);
/* Reads an enumeration key: cur when missing, else convert_str2enum. */
int config_load_enum(lua_State* L, const key_def& k, int cur);
/* Writes every enumeration, integer, number and boolean default into prefs. */
void config_write_defaults(app_prefs& p);

/* Takes the settings as they are now for what the file holds, so that
 * config_save_step writes only what changes after this. */
void config_note_written();

/* Set by load_config when a broken file could not be moved aside: the file must
 * then not be written over at exit. */
extern bool config_write_blocked;

} // namespace lx::config
