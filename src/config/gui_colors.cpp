/* gui_colors.cpp - the colour table of the GUI and its configuration form.
 * Components are clamped before any narrowing, so NaN or 1e40 in a file gives a
 * bounded byte instead of an undefined conversion.
 */
#include "config/gui_colors.h"

#include <SDL2/SDL.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gui/nuklear.h"

// Keeps the GUI's colours in g->gui_colors and moves them between the built-in themes, Lua values
// and the Nuklear style. set_gui_theme copies a theme into the table and builds a context's style
// from it. do_gui_colors walks the Lua global of that name and hands its entries to
// handle_gui_colors, which finds the slot by label and converts the value through convert_color.
// Reading changes the table alone, so a set_gui_theme call with a context has to follow before the
// style shows it. A bad key is reported through g->config_error, while a bad colour value ends the
// program.
static_assert(GUI_COLOR_COUNT == NK_COLOR_COUNT, "one configured colour per style colour");

extern "C" {

// The position is the link between a label and its colour: the config writer prints label i beside
// gui_colors[i], and handle_gui_colors stores at the index where the label matched. Reordering
// this list alone would attach saved colours to other widgets, and a renamed label would make
// files holding the old one stop at an unknown key.
const char* const color_labels[GUI_COLOR_COUNT] = {"TEXT",
                                                   "WINDOW",
                                                   "HEADER",
                                                   "BORDER",
                                                   "BUTTON",
                                                   "BUTTON_HOVER",
                                                   "BUTTON_ACTIVE",
                                                   "TOGGLE",
                                                   "TOGGLE_HOVER",
                                                   "TOGGLE_CURSOR",
                                                   "SELECT",
                                                   "SELECT_ACTIVE",
                                                   "SLIDER",
                                                   "SLIDER_CURSOR",
                                                   "SLIDER_CURSOR_HOVER",
                                                   "SLIDER_CURSOR_ACTIVE",
                                                   "PROPERTY",
                                                   "EDIT",
                                                   "EDIT_CURSOR",
                                                   "COMBO",
                                                   "CHART",
                                                   "CHART_COLOR",
                                                   "CHART_COLOR_HIGHLIGHT",
                                                   "SCROLLBAR",
                                                   "SCROLLBAR_CURSOR",
                                                   "SCROLLBAR_CURSOR_HOVER",
                                                   "SCROLLBAR_CURSOR_ACTIVE",
                                                   "TAB_HEADER",
                                                   "KNOB",
                                                   "KNOB_CURSOR",
                                                   "KNOB_CURSOR_HOVER",
                                                   "KNOB_CURSOR_ACTIVE"};

// Alpha is fixed at 255 because the configuration form carries just red, green and blue.
#define LX_RGB(r, g, b)                                                                            \
    {                                                                                              \
        r, g, b, 255                                                                               \
    }
// The first index is the theme number itself, so the rows must stay in the order of
// THEME_FRAGCOORD and THEME_LIGHT. The second follows color_labels: entry 13 of the first theme,
// 255, 102, 0, is SLIDER_CURSOR.
const struct nk_color gui_themes[2][GUI_COLOR_COUNT] = {
    {LX_RGB(218, 218, 223), LX_RGB(17, 17, 19),    LX_RGB(9, 9, 11),      LX_RGB(65, 65, 65),
     LX_RGB(50, 50, 50),    LX_RGB(40, 40, 40),    LX_RGB(35, 35, 35),    LX_RGB(100, 100, 100),
     LX_RGB(120, 120, 120), LX_RGB(45, 45, 45),    LX_RGB(45, 45, 45),    LX_RGB(36, 24, 18),
     LX_RGB(38, 38, 38),    LX_RGB(255, 102, 0),   LX_RGB(255, 111, 15),  LX_RGB(239, 96, 1),
     LX_RGB(38, 38, 38),    LX_RGB(38, 38, 38),    LX_RGB(175, 175, 175), LX_RGB(45, 45, 45),
     LX_RGB(120, 120, 120), LX_RGB(45, 45, 45),    LX_RGB(255, 0, 0),     LX_RGB(40, 40, 40),
     LX_RGB(100, 100, 100), LX_RGB(120, 120, 120), LX_RGB(150, 150, 150), LX_RGB(40, 40, 40),
     LX_RGB(38, 38, 38),    LX_RGB(100, 100, 100), LX_RGB(120, 120, 120), LX_RGB(150, 150, 150)},
    {LX_RGB(70, 70, 70),    LX_RGB(175, 175, 175), LX_RGB(175, 175, 175), LX_RGB(0, 0, 0),
     LX_RGB(185, 185, 185), LX_RGB(170, 170, 170), LX_RGB(160, 160, 160), LX_RGB(150, 150, 150),
     LX_RGB(120, 120, 120), LX_RGB(175, 175, 175), LX_RGB(190, 190, 190), LX_RGB(175, 175, 175),
     LX_RGB(190, 190, 190), LX_RGB(80, 80, 80),    LX_RGB(70, 70, 70),    LX_RGB(60, 60, 60),
     LX_RGB(175, 175, 175), LX_RGB(150, 150, 150), LX_RGB(0, 0, 0),       LX_RGB(175, 175, 175),
     LX_RGB(160, 160, 160), LX_RGB(45, 45, 45),    LX_RGB(255, 0, 0),     LX_RGB(180, 180, 180),
     LX_RGB(140, 140, 140), LX_RGB(150, 150, 150), LX_RGB(160, 160, 160), LX_RGB(180, 180, 180),
     LX_RGB(190, 190, 190), LX_RGB(80, 80, 80),    LX_RGB(70, 70, 70),    LX_RGB(60, 60, 60)}};
#undef LX_RGB

// convert_color scans until the null name, so that row has to stay last.
const named_color colortable[] = {
    {"WHITE", 255, 255, 255}, {"RED", 255, 0, 0},    {"GREEN", 0, 255, 0},
    {"BLUE", 0, 0, 255},      {"CYAN", 0, 255, 255}, {"YELLOW", 255, 255, 0},
    {"MAGENTA", 255, 0, 255}, {"BLACK", 0, 0, 0},    {"BROWN", 165, 42, 42},
    {"ORANGE", 255, 165, 0},  {nullptr, 0, 0, 0}};

} // extern "C"

namespace {

constexpr char kKeyKind[] = "gui_colors table should have string keys";
constexpr char kKeyUnknown[] = "Unrecognized key in gui_colors table";
constexpr char kBadComponent[] = "invalid component in color, must be a number\n";
/* Where tooltips sit: bottom edge at the pointer, centred on it, 15 pixels up. */
constexpr int kTooltipAnchor = 7;
constexpr float kTooltipOffsetY = -15.0f;
constexpr float kTooltipDelay = 0.8f;

// The old text is freed before the new one replaces it, so config_error must hold null or a heap
// string. The last error reported is the one kept.
void colors_set_config_error(const char* text)
{
    std::free(g->config_error);
    g->config_error = strdup(text);
    SDL_Log("%s", text);
}

} // namespace

extern "C" {

// THEME_CUSTOM, like any number without a branch here, leaves the table as it is, so colours read
// from the configuration survive and are applied below.
void set_gui_theme(struct nk_context* ctx, int theme)
{
    if (theme == THEME_FRAGCOORD || theme == THEME_LIGHT)
        std::memcpy(g->gui_colors, gui_themes[theme], sizeof g->gui_colors);
    else if (theme == THEME_DEFAULT)
        std::memcpy(g->gui_colors, nk_default_color_style, sizeof g->gui_colors);
    if (!ctx)
        return;
    // The tooltip settings follow the style build, so nothing the build writes can replace them.
    nk_style_from_table(ctx, g->gui_colors);
    ctx->style.tooltip.anchor = kTooltipAnchor;
    ctx->style.tooltip.offset = nk_vec2(0.0f, kTooltipOffsetY);
    ctx->style.tooltip.delay = kTooltipDelay;
}

// The Lua subtype picks the scale: an integer is a byte value, a float a fraction of full
// intensity. So 1 gives 1 while 1.0 gives 255, and 0.5 gives 127 because 127.5 is truncated.
int convert_color_field(lua_State* L, int idx)
{
    // The strict type test refuses numeric strings such as "255", and nil from an absent field
    // ends here too.
    if (lua_type(L, idx) != LUA_TNUMBER)
        ovo_lua_error(L, kBadComponent);
    if (lua_isinteger(L, idx)) {
        const lua_Integer v = lua_tointeger(L, idx);
        return v < 0 ? 0 : v > 255 ? 255 : (int)v;
    }
    /* A fraction of full intensity. Clamping to 0..1 first gives the same byte as
     * clamping the product for every finite value, and keeps NaN and values beyond
     * float range out of the float and int conversions. */
    double d = (double)lua_tonumber(L, idx);
    d = std::isnan(d) ? 0.0 : d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
    const int c = (int)((float)d * 255.0f);
    return c < 0 ? 0 : c > 255 ? 255 : c;
}

// The table must be on top of the stack when this is called; the field is popped again, so calls
// can follow one another.
int get_color_field(lua_State* L, const char* name)
{
    lua_getfield(L, -1, name);
    const int c = convert_color_field(L, -1);
    lua_pop(L, 1);
    return c;
}

// Accepts a colour name, an array of three components, or a table with named fields. The stack is
// left at its old height on return.
void convert_color(lua_State* L, unsigned char out[3], int idx)
{
    // The pushes below would shift a relative index, so it is made absolute first.
    idx = lua_absindex(L, idx);
    const int t = lua_type(L, idx);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
        /* A copy converts, so a number value stays a number on the stack. */
        lua_pushvalue(L, idx);
        const char* name = lua_tostring(L, -1);
        for (const named_color* c = colortable; c->name; c++) {
            if (SDL_strcasecmp(c->name, name) == 0) {
                out[0] = c->r, out[1] = c->g, out[2] = c->b;
                lua_pop(L, 1);
                return;
            }
        }
        // A number also gets here, as its text form matches no name in the table. The name belongs
        // to the Lua state, which is still open while the message is printed.
        ovo_lua_error(L, "invalid color name (%s)\n", name);
    }
    if (t != LUA_TTABLE)
        ovo_lua_error(L, "Expected color is not a table or valid color string\n");
    // The array form wins over named fields, and items past the third are ignored.
    if (lua_rawlen(L, idx) >= 3) {
        for (int i = 0; i < 3; i++) {
            lua_geti(L, idx, i + 1);
            out[i] = (unsigned char)convert_color_field(L, -1);
            lua_pop(L, 1);
        }
        return;
    }
    static const char* const kFieldSets[2][3] = {{"red", "green", "blue"}, {"r", "g", "b"}};
    lua_pushvalue(L, idx);
    // The first field alone selects the set: with "red" present, "green" and "blue" are required
    // and "r" is not looked at. When neither "red" nor "r" exists, out keeps what the caller put
    // there.
    for (const auto& set : kFieldSets) {
        const int has = lua_getfield(L, -1, set[0]) != LUA_TNIL;
        lua_pop(L, 1);
        if (!has)
            continue;
        for (int i = 0; i < 3; i++)
            out[i] = (unsigned char)get_color_field(L, set[i]);
        break;
    }
    lua_pop(L, 1);
}

int handle_gui_colors(lua_State* L)
{
    /* lua_type, not lua_isstring: a number key must not be converted in place,
     * which would break the lua_next walk it came from. */
    if (lua_type(L, -2) != LUA_TSTRING) {
        colors_set_config_error(kKeyKind);
        return 0;
    }
    const char* key = lua_tostring(L, -2);
    int index = -1;
    for (int i = 0; i < GUI_COLOR_COUNT && index < 0; i++)
        if (SDL_strcasecmp(key, color_labels[i]) == 0)
            index = i;
    // Returning 0 makes do_gui_colors stop its walk, and entries stored before this one stay
    // changed.
    if (index < 0) {
        colors_set_config_error(kKeyUnknown);
        return 0;
    }
    // Black is the starting value, so a table without usable components stores black.
    unsigned char rgb[3] = {0, 0, 0};
    convert_color(L, rgb, -1);
    g->gui_colors[index] = nk_color{rgb[0], rgb[1], rgb[2], 255};
    return 1;
}

int do_gui_colors(lua_State* L)
{
    if (lua_getglobal(L, "gui_colors") != LUA_TTABLE) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushnil(L);
    // lua_next takes the key from the top and pushes the next pair, so the value is popped after
    // an entry and the key is left.
    while (lua_next(L, -2)) {
        if (!handle_gui_colors(L)) {
            // Value, key and the gui_colors table itself are still on the stack here.
            lua_pop(L, 3);
            return 0;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 1;
}

// Out is untouched when the global is nil. After a 1 the caller has one value to pop.
int load_color(lua_State* L, const char* name, unsigned char out[3])
{
    if (lua_getglobal(L, name) == LUA_TNIL) {
        lua_pop(L, 1);
        return 0;
    }
    convert_color(L, out, -1);
    return 1;
}

// The float division matters: 255 is stored as 1.0, which convert_color_field reads as full
// intensity, where an integer 1 would be nearly black.
void set_color_field(lua_State* L, const char* name, int component)
{
    lua_pushstring(L, name);
    lua_pushnumber(L, (lua_Number)component / 255.0);
    lua_settable(L, -3);
}

// The fields are those convert_color looks for first, so a script can use the global as a colour
// value. lua_setglobal pops the table, leaving the stack as it was.
void set_color(lua_State* L, named_color color)
{
    lua_newtable(L);
    set_color_field(L, "red", color.r);
    set_color_field(L, "green", color.g);
    set_color_field(L, "blue", color.b);
    lua_setglobal(L, color.name);
}

} // extern "C"
