/* gui_colors.h - the GUI's 32-colour table: the labels, the program's two own
 * themes, the named colours a configuration may use, applying a theme to a GUI
 * context, and reading the table from the configuration's gui_colors key.
 */
#ifndef LX_CONFIG_GUI_COLORS_H
#define LX_CONFIG_GUI_COLORS_H

#include "config/lua_access.h"
#include "core/app_state.h"

LX_BEGIN_DECLS

struct nk_context;

enum gui_theme { THEME_FRAGCOORD = 0, THEME_LIGHT = 1, THEME_DEFAULT = 2, THEME_CUSTOM = 3 };
#define GUI_THEME_COUNT 4

typedef struct named_color {
    const char* name;
    unsigned char r, g, b;
} named_color;

/* The labels in the toolkit's colour order; also the keys of gui_colors. */
LX_API extern const char* const color_labels[GUI_COLOR_COUNT];
/* [0] THEME_FRAGCOORD, [1] THEME_LIGHT. */
LX_API extern const struct nk_color gui_themes[2][GUI_COLOR_COUNT];
/* Ended by a row whose name is NULL; matched ignoring case. */
LX_API extern const named_color colortable[];

/* Fills gui_colors from the theme (THEME_CUSTOM keeps them), builds the style of
 * ctx from them and sets the tooltip placement. ctx may be NULL: colours only. */
LX_API void set_gui_theme(struct nk_context* ctx, int theme);
/* Reads the global gui_colors into gui_colors: 1 absent, not a table or read in
 * full; 0 when an entry was rejected (its text in config_error). */
LX_API int do_gui_colors(lua_State* L);
/* One entry of gui_colors, key at -2 and value at -1; 1 goes on, 0 stops. */
LX_API int handle_gui_colors(lua_State* L);
/* The colour value at idx as red, green, blue; a bad name or component exits. */
LX_API void convert_color(lua_State* L, unsigned char out[3], int idx);
/* Field name of the table on top of the stack as one component 0..255. */
LX_API int get_color_field(lua_State* L, const char* name);
/* The number at idx as one component 0..255. */
LX_API int convert_color_field(lua_State* L, int idx);
/* 1 when the global exists (converted into out and left on the stack), else 0. */
LX_API int load_color(lua_State* L, const char* name, unsigned char out[3]);
/* Stores component / 255 under name in the table on top of the stack. */
LX_API void set_color_field(lua_State* L, const char* name, int component);
/* Makes the global named like the colour a table of red, green, blue. */
LX_API void set_color(lua_State* L, named_color color);

LX_END_DECLS

#endif
