/* nuklear.h - the program's immediate-mode GUI toolkit: the published `nk_` C
 * API (4.12 feature set) with the program's additions, in one header.
 *
 * Valid C11 and C++20. Record layouts are part of the shader ABI: shader
 * libraries read ctx->input and ctx->style and pass addresses inside the style,
 * so field order and types are fixed and pinned by the assertions at the end.
 * The build has one configuration: vertex-buffer output, command userdata,
 * font baking with a built-in font, standard varargs and IO, int booleans and
 * 16-bit draw indices, buttons acting on press and event-counted keys.
 */
#ifndef LX_GUI_NUKLEAR_H
#define LX_GUI_NUKLEAR_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/nk_values.h"

#if defined(NK_INCLUDE_STANDARD_BOOL)
#error "this toolkit is built with int booleans: NK_INCLUDE_STANDARD_BOOL is not supported"
#endif
#if defined(NK_UINT_DRAW_INDEX)
#error "this toolkit is built with 16-bit draw indices: NK_UINT_DRAW_INDEX is not supported"
#endif
#if defined(NK_BUTTON_TRIGGER_ON_RELEASE)
#error "this toolkit's buttons act on press: NK_BUTTON_TRIGGER_ON_RELEASE is not supported"
#endif
#if defined(NK_KEYSTATE_BASED_INPUT)
#error "this toolkit counts key events: NK_KEYSTATE_BASED_INPUT is not supported"
#endif

/* The options this build has, for code that tests them. */
#ifndef NK_INCLUDE_VERTEX_BUFFER_OUTPUT
#define NK_INCLUDE_VERTEX_BUFFER_OUTPUT
#endif
#ifndef NK_INCLUDE_COMMAND_USERDATA
#define NK_INCLUDE_COMMAND_USERDATA
#endif
#ifndef NK_INCLUDE_FONT_BAKING
#define NK_INCLUDE_FONT_BAKING
#endif
#ifndef NK_INCLUDE_DEFAULT_FONT
#define NK_INCLUDE_DEFAULT_FONT
#endif
#ifndef NK_INCLUDE_STANDARD_VARARGS
#define NK_INCLUDE_STANDARD_VARARGS
#endif
#ifndef NK_INCLUDE_STANDARD_IO
#define NK_INCLUDE_STANDARD_IO
#endif

/* The published API names some functions like records (nk_vec2, nk_rect,
 * nk_image, nk_font_config); in C++ that is a shadowing warning by design. */
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif

/* Defines an immediate-mode GUI in which one nk_context carries input, style, windows and drawing
   from frame to frame. A frame feeds events between nk_input_begin and nk_input_end, then builds
   windows between nk_begin and nk_end, where layout calls reserve space and widget calls fill it,
   report the user's action and append draw commands. The commands are walked with nk_foreach or
   turned by nk_convert into vertices and elements, and nk_clear then prepares the next frame.
   Records nest by value, so a changed field shifts what follows it, up to the context itself. */
LX_BEGIN_DECLS

/* ---- constants ---- */
#define NK_UNDEFINED (-1.0f)
#define NK_UTF_INVALID 0xFFFD
#define NK_UTF_SIZE 4
#define NK_INPUT_MAX 16
#define NK_MAX_NUMBER_BUFFER 64
#define NK_SCROLLBAR_HIDING_TIMEOUT 4.0f
#define NK_FLAG(x) (1 << (x))
#define NK_WIDGET_DISABLED_FACTOR 0.5f
#define NK_BUTTON_BEHAVIOR_STACK_SIZE 8
#define NK_FONT_STACK_SIZE 8
#define NK_STYLE_ITEM_STACK_SIZE 16
#define NK_FLOAT_STACK_SIZE 32
#define NK_VECTOR_STACK_SIZE 16
#define NK_FLAGS_STACK_SIZE 32
#define NK_COLOR_STACK_SIZE 32
#define NK_WINDOW_MAX_NAME 64
#define NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS 16
#define NK_CHART_MAX_SLOT 4
#define NK_POOL_DEFAULT_CAPACITY 16
#define NK_DEFAULT_COMMAND_BUFFER_SIZE 4096
#define NK_BUFFER_DEFAULT_INITIAL_SIZE 4096
#define NK_TEXTEDIT_UNDOSTATECOUNT 99
#define NK_TEXTEDIT_UNDOCHARCOUNT 999

#define NK_STRINGIFY(x) #x
#define NK_MACRO_STRINGIFY(x) NK_STRINGIFY(x)
#define NK_FILE_LINE __FILE__ ":" NK_MACRO_STRINGIFY(__LINE__)

/* ---- basic types ---- */
typedef int8_t nk_char;
typedef uint8_t nk_uchar;
typedef uint8_t nk_byte;
typedef int16_t nk_short;
typedef uint16_t nk_ushort;
typedef int32_t nk_int;
typedef uint32_t nk_uint;
/* Wide enough for a pointer, and unsigned: subtracting a larger offset from a smaller one wraps to
   a huge value instead of going negative, so compare before subtracting. */
typedef uintptr_t nk_size;
typedef uintptr_t nk_ptr;
/* As an int it takes four bytes, so the address of a C++ bool cannot stand in where a widget
   expects nk_bool*; keep the flag itself as nk_bool or int. */
typedef int nk_bool;
/* Names are reduced to 32 bits, so two different names can in principle share a hash. nk_window
   keeps the name string beside its hash for that reason of identity. */
typedef nk_uint nk_hash;
typedef nk_uint nk_flags;
typedef nk_uint nk_rune;
/* Holds one UTF-8 sequence without room for a terminator when it uses all four bytes. As a
   parameter it decays to a plain pointer, so the compiler does not check the length passed. */
typedef char nk_glyph[NK_UTF_SIZE];
/* A 16-bit index reaches vertices 0 to 65535, which bounds how many vertices one set of elements
   can address. */
typedef nk_ushort nk_draw_index;

/* Several two-state enumerations below take their values from these, so NK_MINIMIZED, NK_HIDDEN
   and NK_FIXED test as false and their partners as true. */
enum { nk_false, nk_true };

/* These names must exist before the callback types and prototypes use them. In C, a struct first
   named inside a parameter list is local to that prototype and would not match the record defined
   later. */
struct nk_buffer;
struct nk_allocator;
struct nk_command_buffer;
struct nk_draw_command;
struct nk_convert_config;
struct nk_style_item;
struct nk_text_edit;
struct nk_draw_list;
struct nk_user_font;
struct nk_panel;
struct nk_context;
struct nk_draw_vertex_layout_element;
struct nk_style_button;
struct nk_style_toggle;
struct nk_style_selectable;
struct nk_style_slide;
struct nk_style_progress;
struct nk_style_scrollbar;
struct nk_style_edit;
struct nk_style_property;
struct nk_style_chart;
struct nk_style_combo;
struct nk_style_tab;
struct nk_style_window_header;
struct nk_style_window;
struct nk_window;
struct nk_table;
struct nk_page_element;

/* ---- value records ---- */
struct nk_colorf {
    float r, g, b, a;
};
/* A function of the same name is declared further down and hides the plain type name in C++, so
   uses must spell out struct nk_vec2. The same holds for nk_rect and nk_image. */
struct nk_vec2 {
    float x, y;
};
/* Short coordinates keep draw commands small and reach from -32768 to 32767. The function nk_vec2i
   does not build this record: it takes ints and returns a float struct nk_vec2, just as nk_recti
   returns a struct nk_rect. */
struct nk_vec2i {
    short x, y;
};
/* Position and extent, not two corners: the right edge is x + w and the bottom edge y + h, with y
   growing downwards. A rectangle at 10 with width 20 ends at 30. */
struct nk_rect {
    float x, y, w, h;
};
struct nk_recti {
    short x, y, w, h;
};
/* nk_color, nk_handle and nk_image: core/nk_values.h */
struct nk_nine_slice {
    struct nk_image img;
    nk_ushort l, t, r, b;
};
struct nk_cursor {
    struct nk_image img;
    struct nk_vec2 size, offset;
};
/* Offsets are unsigned, so scrolling back past the start must be stopped before the subtraction; 5
   - 10 would become a value above four billion. */
struct nk_scroll {
    nk_uint x, y;
};

/* ---- enumerations ---- */
enum nk_heading { NK_UP, NK_RIGHT, NK_DOWN, NK_LEFT };
/* The default behaviour reports one press once, while a repeater keeps reporting for as long as
   the button is held. Pick it through nk_button_set_behavior or the push and pop pair. */
enum nk_button_behavior { NK_BUTTON_DEFAULT, NK_BUTTON_REPEATER };
enum nk_modify { NK_FIXED = nk_false, NK_MODIFIABLE = nk_true };
enum nk_orientation { NK_VERTICAL, NK_HORIZONTAL };
enum nk_collapse_states { NK_MINIMIZED = nk_false, NK_MAXIMIZED = nk_true };
enum nk_show_states { NK_HIDDEN = nk_false, NK_SHOWN = nk_true };
enum nk_chart_type { NK_CHART_LINES, NK_CHART_COLUMN, NK_CHART_MAX };
/* Bits that a chart call ORs together. A click in nk_xchart_push comes with the hover bit, giving
   3, so test with & and not with ==. */
enum nk_chart_event { NK_CHART_HOVERING = 0x01, NK_CHART_CLICKED = 0x02 };
enum nk_color_format { NK_RGB, NK_RGBA };
enum nk_popup_type { NK_POPUP_STATIC, NK_POPUP_DYNAMIC };
/* Chooses the unit of row widths: NK_DYNAMIC takes shares of the available width, NK_STATIC takes
   pixels. Do not confuse these with the NK_LAYOUT_ values, which record how a row was set up. */
enum nk_layout_format { NK_DYNAMIC, NK_STATIC };
enum nk_tree_type { NK_TREE_NODE, NK_TREE_TAB };

typedef void* (*nk_plugin_alloc)(nk_handle, void* old, nk_size);
typedef void (*nk_plugin_free)(nk_handle, void* old);
/* Asked for each typed rune; a non-zero answer lets the character into the text and zero drops it. */
typedef nk_bool (*nk_plugin_filter)(const struct nk_text_edit*, nk_rune unicode);
typedef void (*nk_plugin_paste)(nk_handle, struct nk_text_edit*);
/* Receives the text with its length in bytes; use the length, since the selected text need not end
   in a zero byte. */
typedef void (*nk_plugin_copy)(nk_handle, const char*, int len);

/* Buffers and pools hold this record by value, so changing the caller's copy later does not reach
   them. The functions and whatever userdata refers to must stay valid until the last buffer using
   them is freed. */
struct nk_allocator {
    nk_handle userdata;
    nk_plugin_alloc alloc;
    nk_plugin_free free;
};

/* NK_SYMBOL_NONE is zero, so a zeroed style record names no symbol. NK_SYMBOL_MAX is the count and
   must stay last; a new symbol goes directly before it to keep the numbers already in use. */
enum nk_symbol_type {
    NK_SYMBOL_NONE,
    NK_SYMBOL_X,
    NK_SYMBOL_UNDERSCORE,
    NK_SYMBOL_CIRCLE_SOLID,
    NK_SYMBOL_CIRCLE_OUTLINE,
    NK_SYMBOL_RECT_SOLID,
    NK_SYMBOL_RECT_OUTLINE,
    NK_SYMBOL_TRIANGLE_UP,
    NK_SYMBOL_TRIANGLE_DOWN,
    NK_SYMBOL_TRIANGLE_LEFT,
    NK_SYMBOL_TRIANGLE_RIGHT,
    NK_SYMBOL_PLUS,
    NK_SYMBOL_MINUS,
    NK_SYMBOL_TRIANGLE_UP_OUTLINE,
    NK_SYMBOL_TRIANGLE_DOWN_OUTLINE,
    NK_SYMBOL_TRIANGLE_LEFT_OUTLINE,
    NK_SYMBOL_TRIANGLE_RIGHT_OUTLINE,
    NK_SYMBOL_MAX
};

/* Each value indexes keys in nk_keyboard, with NK_KEY_MAX, 43, as the array size. Adding a key
   makes the keyboard 8 bytes larger and moves the mouse and the style behind it, which the 43-key
   assertion below catches. */
enum nk_keys {
    NK_KEY_NONE,
    NK_KEY_SHIFT,
    NK_KEY_CTRL,
    NK_KEY_DEL,
    NK_KEY_ENTER,
    NK_KEY_TAB,
    NK_KEY_BACKSPACE,
    NK_KEY_COPY,
    NK_KEY_CUT,
    NK_KEY_PASTE,
    NK_KEY_UP,
    NK_KEY_DOWN,
    NK_KEY_LEFT,
    NK_KEY_RIGHT,
    NK_KEY_TEXT_INSERT_MODE,
    NK_KEY_TEXT_REPLACE_MODE,
    NK_KEY_TEXT_RESET_MODE,
    NK_KEY_TEXT_LINE_START,
    NK_KEY_TEXT_LINE_END,
    NK_KEY_TEXT_START,
    NK_KEY_TEXT_END,
    NK_KEY_TEXT_UNDO,
    NK_KEY_TEXT_REDO,
    NK_KEY_TEXT_SELECT_ALL,
    NK_KEY_TEXT_WORD_LEFT,
    NK_KEY_TEXT_WORD_RIGHT,
    NK_KEY_SCROLL_START,
    NK_KEY_SCROLL_END,
    NK_KEY_SCROLL_DOWN,
    NK_KEY_SCROLL_UP,
    NK_KEY_ALT,
    NK_KEY_F1,
    NK_KEY_F2,
    NK_KEY_F3,
    NK_KEY_F4,
    NK_KEY_F5,
    NK_KEY_F6,
    NK_KEY_F7,
    NK_KEY_F8,
    NK_KEY_F9,
    NK_KEY_F10,
    NK_KEY_F11,
    NK_KEY_F12,
    NK_KEY_MAX
};

/* Indexes nk_mouse.buttons. NK_BUTTON_DOUBLE is a slot for double clicks and not a physical
   button, so the host must feed it as an event of its own. The count of 6 is pinned through the
   offset of the mouse position. */
enum nk_buttons {
    NK_BUTTON_LEFT,
    NK_BUTTON_MIDDLE,
    NK_BUTTON_RIGHT,
    NK_BUTTON_DOUBLE,
    NK_BUTTON_X1,
    NK_BUTTON_X2,
    NK_BUTTON_MAX
};

enum nk_anti_aliasing { NK_ANTI_ALIASING_OFF, NK_ANTI_ALIASING_ON };

/* Success is zero and the full-buffer results are separate bits, since one conversion can run out
   of several buffers. Vertex and element buffers both full give 4 | 8 = 12, so test for success
   with == 0 and for a cause with &. */
enum nk_convert_result {
    NK_CONVERT_SUCCESS = 0,
    NK_CONVERT_INVALID_PARAM = 1,
    NK_CONVERT_COMMAND_BUFFER_FULL = NK_FLAG(1),
    NK_CONVERT_VERTEX_BUFFER_FULL = NK_FLAG(2),
    NK_CONVERT_ELEMENT_BUFFER_FULL = NK_FLAG(3)
};

/* Options for the caller of nk_begin, in bits 0 to 10. They share one flags word with the window
   states that start at bit 11, so a new option must not move into that range. */
enum nk_panel_flags {
    NK_WINDOW_BORDER = NK_FLAG(0),
    NK_WINDOW_MOVABLE = NK_FLAG(1),
    NK_WINDOW_SCALABLE = NK_FLAG(2),
    NK_WINDOW_CLOSABLE = NK_FLAG(3),
    NK_WINDOW_MINIMIZABLE = NK_FLAG(4),
    NK_WINDOW_NO_SCROLLBAR = NK_FLAG(5),
    NK_WINDOW_TITLE = NK_FLAG(6),
    NK_WINDOW_SCROLL_AUTO_HIDE = NK_FLAG(7),
    NK_WINDOW_BACKGROUND = NK_FLAG(8),
    NK_WINDOW_SCALE_LEFT = NK_FLAG(9),
    NK_WINDOW_NO_INPUT = NK_FLAG(10)
};

/* Window states kept in bits 11 to 16 of the same word as the options. NK_WINDOW_NOT_INTERACTIVE
   is two bits, 0x1000 | 0x0400 = 0x1400, so a plain & test is true if either one is set.
   NK_WINDOW_DYNAMIC is another name for NK_WINDOW_PRIVATE, not a separate bit. */
enum nk_window_flags {
    NK_WINDOW_PRIVATE = NK_FLAG(11),
    NK_WINDOW_DYNAMIC = NK_WINDOW_PRIVATE,
    NK_WINDOW_ROM = NK_FLAG(12),
    NK_WINDOW_NOT_INTERACTIVE = NK_WINDOW_ROM | NK_WINDOW_NO_INPUT,
    NK_WINDOW_HIDDEN = NK_FLAG(13),
    NK_WINDOW_CLOSED = NK_FLAG(14),
    NK_WINDOW_MINIMIZED = NK_FLAG(15),
    NK_WINDOW_REMOVE_ROM = NK_FLAG(16)
};

/* One bit per kind, so a panel's type can be tested against the groups below with a single &. Bit
   3 is not assigned; the numbers go from 4 for a popup to 16 for a contextual panel. */
enum nk_panel_type {
    NK_PANEL_NONE = 0,
    NK_PANEL_WINDOW = NK_FLAG(0),
    NK_PANEL_GROUP = NK_FLAG(1),
    NK_PANEL_POPUP = NK_FLAG(2),
    NK_PANEL_CONTEXTUAL = NK_FLAG(4),
    NK_PANEL_COMBO = NK_FLAG(5),
    NK_PANEL_MENU = NK_FLAG(6),
    NK_PANEL_TOOLTIP = NK_FLAG(7)
};
/* Masks built on each other: the non-blocking kinds give 0xF0, adding popups gives 0xF4 and adding
   groups 0xF6. A plain window, 0x01, is in none of them, so type & NK_PANEL_SET_SUB tells nested
   panels from windows. */
enum nk_panel_set {
    NK_PANEL_SET_NONBLOCK = NK_PANEL_CONTEXTUAL | NK_PANEL_COMBO | NK_PANEL_MENU | NK_PANEL_TOOLTIP,
    NK_PANEL_SET_POPUP = NK_PANEL_SET_NONBLOCK | NK_PANEL_POPUP,
    NK_PANEL_SET_SUB = NK_PANEL_SET_POPUP | NK_PANEL_GROUP
};

/* Horizontal choices use the low three bits and vertical ones the next three. Combine one from
   each half: right and bottom is 0x04 | 0x20 = 0x24. */
enum nk_text_align {
    NK_TEXT_ALIGN_LEFT = 0x01,
    NK_TEXT_ALIGN_CENTERED = 0x02,
    NK_TEXT_ALIGN_RIGHT = 0x04,
    NK_TEXT_ALIGN_TOP = 0x08,
    NK_TEXT_ALIGN_MIDDLE = 0x10,
    NK_TEXT_ALIGN_BOTTOM = 0x20
};
/* Ready combinations that centre vertically: 0x11 for left, 0x12 for centred and 0x14 for right.
   To align at the top or bottom, combine the single bits instead, since ORing onto these leaves
   the middle bit set. */
enum nk_text_alignment {
    NK_TEXT_LEFT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_LEFT,
    NK_TEXT_CENTERED = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_CENTERED,
    NK_TEXT_RIGHT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_RIGHT
};

/* What nk_widget says about the space it reserved. NK_WIDGET_INVALID is zero and means skip the
   widget, as the rectangle is not visible; ROM and DISABLED widgets are still drawn but take no
   input, so do not treat non-zero as permission to react. */
enum nk_widget_layout_states {
    NK_WIDGET_INVALID,
    NK_WIDGET_VALID,
    NK_WIDGET_ROM,
    NK_WIDGET_DISABLED
};
/* HOVERED is 0x10 | 0x02 = 0x12 and ACTIVE is 0x20 | 0x02 = 0x22, so both carry the MODIFIED bit.
   Testing an active state with & HOVERED gives 0x02, which is true; use the single HOVER or
   ACTIVED bit to tell them apart. */
enum nk_widget_states {
    NK_WIDGET_STATE_MODIFIED = NK_FLAG(1),
    NK_WIDGET_STATE_INACTIVE = NK_FLAG(2),
    NK_WIDGET_STATE_ENTERED = NK_FLAG(3),
    NK_WIDGET_STATE_HOVER = NK_FLAG(4),
    NK_WIDGET_STATE_ACTIVED = NK_FLAG(5),
    NK_WIDGET_STATE_LEFT = NK_FLAG(6),
    NK_WIDGET_STATE_HOVERED = NK_WIDGET_STATE_HOVER | NK_WIDGET_STATE_MODIFIED,
    NK_WIDGET_STATE_ACTIVE = NK_WIDGET_STATE_ACTIVED | NK_WIDGET_STATE_MODIFIED
};
/* The same numbers as the text alignment bits but for placing the widget itself. Calls such as
   nk_checkbox_label_align take both as nk_flags, so the compiler does not notice when the two
   arguments are swapped. */
enum nk_widget_align {
    NK_WIDGET_ALIGN_LEFT = 0x01,
    NK_WIDGET_ALIGN_CENTERED = 0x02,
    NK_WIDGET_ALIGN_RIGHT = 0x04,
    NK_WIDGET_ALIGN_TOP = 0x08,
    NK_WIDGET_ALIGN_MIDDLE = 0x10,
    NK_WIDGET_ALIGN_BOTTOM = 0x20
};
enum nk_widget_alignment {
    NK_WIDGET_LEFT = NK_WIDGET_ALIGN_MIDDLE | NK_WIDGET_ALIGN_LEFT,
    NK_WIDGET_CENTERED = NK_WIDGET_ALIGN_MIDDLE | NK_WIDGET_ALIGN_CENTERED,
    NK_WIDGET_RIGHT = NK_WIDGET_ALIGN_MIDDLE | NK_WIDGET_ALIGN_RIGHT
};

/* Independent switches for a text field. NK_EDIT_DEFAULT is zero, so it can be ORed in without
   effect but never tested with &. */
enum nk_edit_flags {
    NK_EDIT_DEFAULT = 0,
    NK_EDIT_READ_ONLY = NK_FLAG(0),
    NK_EDIT_AUTO_SELECT = NK_FLAG(1),
    NK_EDIT_SIG_ENTER = NK_FLAG(2),
    NK_EDIT_ALLOW_TAB = NK_FLAG(3),
    NK_EDIT_NO_CURSOR = NK_FLAG(4),
    NK_EDIT_SELECTABLE = NK_FLAG(5),
    NK_EDIT_CLIPBOARD = NK_FLAG(6),
    NK_EDIT_CTRL_ENTER_NEWLINE = NK_FLAG(7),
    NK_EDIT_NO_HORIZONTAL_SCROLL = NK_FLAG(8),
    NK_EDIT_ALWAYS_INSERT_MODE = NK_FLAG(9),
    NK_EDIT_MULTILINE = NK_FLAG(10),
    NK_EDIT_GOTO_END_ON_ACTIVATE = NK_FLAG(11)
};
/* Presets of the switches above. FIELD is 0x200 | 0x20 | 0x40 = 0x260. BOX, 0x668, and EDITOR,
   0x468, differ by the always-insert bit 0x200: without it the editor can move between view,
   insert and replace modes. */
enum nk_edit_types {
    NK_EDIT_SIMPLE = NK_EDIT_ALWAYS_INSERT_MODE,
    NK_EDIT_FIELD = NK_EDIT_SIMPLE | NK_EDIT_SELECTABLE | NK_EDIT_CLIPBOARD,
    NK_EDIT_BOX = NK_EDIT_ALWAYS_INSERT_MODE | NK_EDIT_SELECTABLE | NK_EDIT_MULTILINE |
                  NK_EDIT_ALLOW_TAB | NK_EDIT_CLIPBOARD,
    NK_EDIT_EDITOR = NK_EDIT_SELECTABLE | NK_EDIT_MULTILINE | NK_EDIT_ALLOW_TAB | NK_EDIT_CLIPBOARD
};
/* ACTIVE and INACTIVE describe a state that lasts, while ACTIVATED, DEACTIVATED and COMMITED mark
   the frame of a change. They are separate bits, so ACTIVE with ACTIVATED is 1 | 4 = 5. */
enum nk_edit_events {
    NK_EDIT_ACTIVE = NK_FLAG(0),
    NK_EDIT_INACTIVE = NK_FLAG(1),
    NK_EDIT_ACTIVATED = NK_FLAG(2),
    NK_EDIT_DEACTIVATED = NK_FLAG(3),
    NK_EDIT_COMMITED = NK_FLAG(4)
};
enum nk_text_edit_type { NK_TEXT_EDIT_SINGLE_LINE, NK_TEXT_EDIT_MULTI_LINE };
/* Stored as an unsigned char in nk_text_edit and nk_edit_state, so values must stay below 256.
   View is zero, which makes a cleared record start there. */
enum nk_text_edit_mode {
    NK_TEXT_EDIT_MODE_VIEW,
    NK_TEXT_EDIT_MODE_INSERT,
    NK_TEXT_EDIT_MODE_REPLACE
};

/* Positions in the colour table taken by nk_style_from_table and in nk_default_color_style. A
   table needs NK_COLOR_COUNT entries, 32 here, in this order; inserting a name in the middle gives
   the following colours of existing tables to the wrong element. */
enum nk_style_colors {
    NK_COLOR_TEXT,
    NK_COLOR_WINDOW,
    NK_COLOR_HEADER,
    NK_COLOR_BORDER,
    NK_COLOR_BUTTON,
    NK_COLOR_BUTTON_HOVER,
    NK_COLOR_BUTTON_ACTIVE,
    NK_COLOR_TOGGLE,
    NK_COLOR_TOGGLE_HOVER,
    NK_COLOR_TOGGLE_CURSOR,
    NK_COLOR_SELECT,
    NK_COLOR_SELECT_ACTIVE,
    NK_COLOR_SLIDER,
    NK_COLOR_SLIDER_CURSOR,
    NK_COLOR_SLIDER_CURSOR_HOVER,
    NK_COLOR_SLIDER_CURSOR_ACTIVE,
    NK_COLOR_PROPERTY,
    NK_COLOR_EDIT,
    NK_COLOR_EDIT_CURSOR,
    NK_COLOR_COMBO,
    NK_COLOR_CHART,
    NK_COLOR_CHART_COLOR,
    NK_COLOR_CHART_COLOR_HIGHLIGHT,
    NK_COLOR_SCROLLBAR,
    NK_COLOR_SCROLLBAR_CURSOR,
    NK_COLOR_SCROLLBAR_CURSOR_HOVER,
    NK_COLOR_SCROLLBAR_CURSOR_ACTIVE,
    NK_COLOR_TAB_HEADER,
    NK_COLOR_KNOB,
    NK_COLOR_KNOB_CURSOR,
    NK_COLOR_KNOB_CURSOR_HOVER,
    NK_COLOR_KNOB_CURSOR_ACTIVE,
    NK_COLOR_COUNT
};
/* Indexes the cursors array of nk_style, which has NK_CURSOR_COUNT, 7, pointers. */
enum nk_style_cursor {
    NK_CURSOR_ARROW,
    NK_CURSOR_TEXT,
    NK_CURSOR_MOVE,
    NK_CURSOR_RESIZE_VERTICAL,
    NK_CURSOR_RESIZE_HORIZONTAL,
    NK_CURSOR_RESIZE_TOP_LEFT_DOWN_RIGHT,
    NK_CURSOR_RESIZE_TOP_RIGHT_DOWN_LEFT,
    NK_CURSOR_COUNT
};
/* Tells which member of the data union in nk_style_item holds the value. Colour is zero, so a
   zeroed item reads as a colour with zeroed channels. */
enum nk_style_item_type { NK_STYLE_ITEM_COLOR, NK_STYLE_ITEM_IMAGE, NK_STYLE_ITEM_NINE_SLICE };
enum nk_style_header_align { NK_HEADER_LEFT, NK_HEADER_RIGHT };

/* Two families of four: dynamic 0 to 3 and static 4 to 7. In each, FIXED means equal columns, ROW
   widths pushed one at a time, FREE rectangles placed by nk_layout_space_push, and the last a
   width array. Templates stand apart at 8. */
enum nk_panel_row_layout_type {
    NK_LAYOUT_DYNAMIC_FIXED = 0,
    NK_LAYOUT_DYNAMIC_ROW,
    NK_LAYOUT_DYNAMIC_FREE,
    NK_LAYOUT_DYNAMIC,
    NK_LAYOUT_STATIC_FIXED,
    NK_LAYOUT_STATIC_ROW,
    NK_LAYOUT_STATIC_FREE,
    NK_LAYOUT_STATIC,
    NK_LAYOUT_TEMPLATE,
    NK_LAYOUT_COUNT
};

/* A fixed buffer stays inside the memory it was given and fails a request that does not fit; a
   dynamic one asks its allocator for a larger block, which can move the data. */
enum nk_allocation_type { NK_BUFFER_FIXED, NK_BUFFER_DYNAMIC };
/* Chooses the end of a buffer to allocate from, and also indexes its two markers, so NK_BUFFER_MAX
   must remain 2 and last. */
enum nk_buffer_allocation_type { NK_BUFFER_FRONT, NK_BUFFER_BACK, NK_BUFFER_MAX };
enum nk_command_clipping { NK_CLIPPING_OFF = nk_false, NK_CLIPPING_ON = nk_true };
enum nk_draw_list_stroke { NK_STROKE_OPEN = nk_false, NK_STROKE_CLOSED = nk_true };

enum nk_draw_vertex_layout_attribute {
    NK_VERTEX_POSITION,
    NK_VERTEX_COLOR,
    NK_VERTEX_TEXCOORD,
    NK_VERTEX_ATTRIBUTE_COUNT
};
/* The colour formats form one run from COLOR_BEGIN, 8, to COLOR_END, 18, so a range test
   recognises them. The BEGIN and END names share values with R8G8B8 and RGBA32 and add no entries;
   a new colour format must stay within the run. */
enum nk_draw_vertex_layout_format {
    NK_FORMAT_SCHAR,
    NK_FORMAT_SSHORT,
    NK_FORMAT_SINT,
    NK_FORMAT_UCHAR,
    NK_FORMAT_USHORT,
    NK_FORMAT_UINT,
    NK_FORMAT_FLOAT,
    NK_FORMAT_DOUBLE,
    NK_FORMAT_COLOR_BEGIN,
    NK_FORMAT_R8G8B8 = NK_FORMAT_COLOR_BEGIN,
    NK_FORMAT_R16G15B16,
    NK_FORMAT_R32G32B32,
    NK_FORMAT_R8G8B8A8,
    NK_FORMAT_B8G8R8A8,
    NK_FORMAT_R16G15B16A16,
    NK_FORMAT_R32G32B32A32,
    NK_FORMAT_R32G32B32A32_FLOAT,
    NK_FORMAT_R32G32B32A32_DOUBLE,
    NK_FORMAT_RGB32,
    NK_FORMAT_RGBA32,
    NK_FORMAT_COLOR_END = NK_FORMAT_RGBA32,
    NK_FORMAT_COUNT
};
/* Expands to three initialisers that fill one whole layout element with values no real element
   has. The layout array must end with it, because its length is not passed and the reader walks
   until it meets this entry. */
#define NK_VERTEX_LAYOUT_END NK_VERTEX_ATTRIBUTE_COUNT, NK_FORMAT_COUNT, 0

/* Says which record follows the common header, and so which struct a command pointer may be cast
   to. A renderer switches on it and should pass over kinds it does not draw by going to the next
   command. */
enum nk_command_type {
    NK_COMMAND_NOP,
    NK_COMMAND_SCISSOR,
    NK_COMMAND_LINE,
    NK_COMMAND_CURVE,
    NK_COMMAND_RECT,
    NK_COMMAND_RECT_FILLED,
    NK_COMMAND_RECT_MULTI_COLOR,
    NK_COMMAND_CIRCLE,
    NK_COMMAND_CIRCLE_FILLED,
    NK_COMMAND_ARC,
    NK_COMMAND_ARC_FILLED,
    NK_COMMAND_TRIANGLE,
    NK_COMMAND_TRIANGLE_FILLED,
    NK_COMMAND_POLYGON,
    NK_COMMAND_POLYGON_FILLED,
    NK_COMMAND_POLYLINE,
    NK_COMMAND_TEXT,
    NK_COMMAND_IMAGE,
    NK_COMMAND_CUSTOM
};

/* ---- memory ---- */
struct nk_memory_status {
    void* memory;
    unsigned int type;
    nk_size size;
    nk_size allocated;
    nk_size needed;
    nk_size calls;
};
/* Remembers one end of a buffer so that nk_buffer_reset can give back what was allocated after
   nk_buffer_mark. The active flag tells a real mark at offset 0 from no mark. */
struct nk_buffer_marker {
    nk_bool active;
    nk_size offset;
};
struct nk_memory {
    void* ptr;
    nk_size size;
};
/* One block used from both ends: front allocations grow up from 0 and are counted in allocated,
   back allocations grow down from the end and are tracked by size. With 4096 bytes, 1000 used in
   front and the back starting at 3500, 2500 are free. Growth can move memory.ptr, so hold offsets
   across pushes and not addresses. */
struct nk_buffer {
    struct nk_buffer_marker marker[NK_BUFFER_MAX];
    struct nk_allocator pool;
    enum nk_allocation_type type;
    struct nk_memory memory;
    float grow_factor;
    nk_size allocated;
    nk_size needed;
    nk_size calls;
    nk_size size;
};
/* Here len counts runes, while the buffer counts bytes. A string of one letter that takes two
   bytes in UTF-8 has len 1 and two allocated bytes, so the two must be updated together. */
struct nk_str {
    struct nk_buffer buffer;
    int len;
};
struct nk_clipboard {
    nk_handle userdata;
    nk_plugin_paste paste;
    nk_plugin_copy copy;
};

/* ---- fonts ---- */
struct nk_user_font_glyph {
    struct nk_vec2 uv[2];
    struct nk_vec2 offset;
    float width, height;
    float xadvance;
};
/* Measures len bytes of text at the given height and returns the width. Layout and cursor
   placement rest on it, so it must agree with the advances the glyph query reports. */
typedef float (*nk_text_width_f)(nk_handle, float h, const char*, int len);
/* Fills in one glyph for vertex output. The following codepoint is passed too, so that a font may
   adjust the advance for the pair. */
typedef void (*nk_query_font_glyph_f)(nk_handle handle, float font_height,
                                      struct nk_user_font_glyph* glyph, nk_rune codepoint,
                                      nk_rune next_codepoint);
/* Supplied by the caller and kept by pointer in the style and in text commands, so it must outlive
   both the context's use of it and the commands of the frame. Its size of 40 is four 8-byte
   members plus the height with 4 bytes of padding. */
struct nk_user_font {
    nk_handle userdata;
    float height;
    nk_text_width_f width;
    nk_query_font_glyph_f query;
    nk_handle texture;
};

/* ---- vertex output ---- */
struct nk_draw_null_texture {
    /* Names a spot of plain white in a texture. Filled shapes sample it, so that they can be drawn
       with the same vertex format and shader as text and images. */
    nk_handle texture;
    struct nk_vec2 uv;
};

/* The declaration block closes around the include and opens again after it, so the font header
   starts outside it. The include sits here because nk_user_font and its callbacks are now defined;
   moving it to the top would put it ahead of them. */
LX_END_DECLS
#include "gui/nk_font_records.h"
LX_BEGIN_DECLS
struct nk_draw_vertex_layout_element {
    /* Describes where one attribute sits in the caller's own vertex struct. For two float
       positions, two float texture coordinates and four colour bytes, the offsets are 0, 8 and 16,
       and the vertex size is 20. */
    enum nk_draw_vertex_layout_attribute attribute;
    enum nk_draw_vertex_layout_format format;
    nk_size offset;
};
/* Set up by the caller for nk_convert. The draw list holds a copy of the record, but vertex_layout
   is a pointer, so the array must stay alive as long as that copy is used. vertex_size must be the
   full stride, padding included. */
struct nk_convert_config {
    float global_alpha;
    enum nk_anti_aliasing line_AA;
    enum nk_anti_aliasing shape_AA;
    unsigned circle_segment_count;
    unsigned arc_segment_count;
    unsigned curve_segment_count;
    struct nk_draw_null_texture tex_null;
    const struct nk_draw_vertex_layout_element* vertex_layout;
    nk_size vertex_size;
    nk_size vertex_alignment;
};
/* One draw call: elem_count elements under a single clip rectangle and texture. No start index is
   stored, so the renderer keeps a running offset and adds each elem_count to it, also for commands
   it chooses to skip. */
struct nk_draw_command {
    unsigned int elem_count;
    struct nk_rect clip_rect;
    nk_handle texture;
    nk_handle userdata;
};
/* Working state of a conversion. The three buffers are borrowed from the caller of nk_convert, and
   the command and path positions are offsets, which stay right when a buffer grows and moves. The
   twelve stored circle points lie 30 degrees apart and serve arcs without fresh trigonometry. */
struct nk_draw_list {
    struct nk_rect clip_rect;
    struct nk_vec2 circle_vtx[12];
    struct nk_convert_config config;
    struct nk_buffer* buffer;
    struct nk_buffer* vertices;
    struct nk_buffer* elements;
    unsigned int element_count;
    unsigned int vertex_count;
    unsigned int cmd_count;
    nk_size cmd_offset;
    unsigned int path_count;
    unsigned int path_offset;
    enum nk_anti_aliasing line_AA;
    enum nk_anti_aliasing shape_AA;
    nk_handle userdata;
};

/* ---- draw commands ---- */
typedef void (*nk_command_custom_callback)(void* canvas, short x, short y, unsigned short w,
                                           unsigned short h, nk_handle callback_data);
/* Common start of the command records below; being their first member, it lets a pointer to the
   header be cast to the full record once type is known. The next field is an offset in the command
   memory and not an address, so follow it through nk__next. */
struct nk_command {
    enum nk_command_type type;
    nk_size next;
    nk_handle userdata;
};
/* Limits the commands after it until the next scissor, so command order matters: a renderer that
   sorts commands must carry the clip along. */
struct nk_command_scissor {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
};
/* Thickness and coordinates are whole numbers although nk_stroke_line takes floats, so a fraction
   does not survive in the command. */
struct nk_command_line {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i begin;
    struct nk_vec2i end;
    struct nk_color color;
};
/* The two control points lie between begin and end in meaning but after both in memory; a renderer
   should go by the names and not by field order. */
struct nk_command_curve {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i begin;
    struct nk_vec2i end;
    struct nk_vec2i ctrl[2];
    struct nk_color color;
};
/* Position is signed, since a rectangle may start left of or above the screen, while sizes are
   unsigned and cannot hold a negative extent. */
struct nk_command_rect {
    struct nk_command header;
    unsigned short rounding;
    unsigned short line_thickness;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_rect_filled {
    struct nk_command header;
    unsigned short rounding;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
/* The last two fields are bottom then right, but nk_fill_rect_multi_color takes right before
   bottom. Assign by name; a positional initialiser in argument order would swap these colours. */
struct nk_command_rect_multi_color {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_color left;
    struct nk_color top;
    struct nk_color bottom;
    struct nk_color right;
};
struct nk_command_triangle {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i a;
    struct nk_vec2i b;
    struct nk_vec2i c;
    struct nk_color color;
};
struct nk_command_triangle_filled {
    struct nk_command header;
    struct nk_vec2i a;
    struct nk_vec2i b;
    struct nk_vec2i c;
    struct nk_color color;
};
/* Stored as the box around the circle and not as centre and radius. A circle of diameter 8 centred
   at 50, 50 has its box at 46, 46 with width and height 8. */
struct nk_command_circle {
    struct nk_command header;
    short x, y;
    unsigned short line_thickness;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_circle_filled {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_arc {
    struct nk_command header;
    short cx, cy;
    unsigned short r;
    unsigned short line_thickness;
    float a[2];
    struct nk_color color;
};
struct nk_command_arc_filled {
    struct nk_command header;
    short cx, cy;
    unsigned short r;
    float a[2];
    struct nk_color color;
};
/* The points continue past the declared array of one. Each nk_vec2i takes 4 bytes, so five points
   need the record plus 4 * 4 = 16 bytes. Copying the struct by value keeps the first point only,
   and point_count cannot exceed 65535. */
struct nk_command_polygon {
    struct nk_command header;
    struct nk_color color;
    unsigned short line_thickness;
    unsigned short point_count;
    struct nk_vec2i points[1];
};
struct nk_command_polygon_filled {
    struct nk_command header;
    struct nk_color color;
    unsigned short point_count;
    struct nk_vec2i points[1];
};
/* Has the same fields as the outlined polygon, but the type in the header tells the renderer not
   to join the last point to the first. */
struct nk_command_polyline {
    struct nk_command header;
    struct nk_color color;
    unsigned short line_thickness;
    unsigned short point_count;
    struct nk_vec2i points[1];
};
/* The image is held by value, but it refers to a texture through a handle. That texture must stay
   alive until the frame has been rendered. */
struct nk_command_image {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_image img;
    struct nk_color col;
};
/* The callback runs when the commands are drawn and not when the widget is called, so
   callback_data must not refer to a local variable that is gone by then. */
struct nk_command_custom {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    nk_handle callback_data;
    nk_command_custom_callback callback;
};
/* The text lies at the end of the record, running past the declared two chars, with its byte count
   in length. It does not depend on the caller's string after the call, but the font pointer must
   remain valid until rendering. */
struct nk_command_text {
    struct nk_command header;
    const struct nk_user_font* font;
    struct nk_color background;
    struct nk_color foreground;
    short x, y;
    unsigned short w, h;
    float height;
    int length;
    char string[2];
};
/* A view of one window's part of a shared nk_buffer: begin, end and last are offsets into base.
   Several windows can append to the same memory, and the offsets stay usable when it moves. */
struct nk_command_buffer {
    struct nk_buffer* base;
    struct nk_rect clip;
    int use_clipping;
    nk_handle userdata;
    nk_size begin, end, last;
};

/* ---- input ---- */
struct nk_mouse_button {
    /* The clicked field counts changes during the frame. Down with a non-zero count means just
       pressed, up with a non-zero count means just released, and a count of 2 with the button up
       is a full press and release within one frame. */
    nk_bool down;
    unsigned int clicked;
    struct nk_vec2 clicked_pos;
};
/* The delta is the movement from prev to pos for this frame. The grab fields carry requests and
   state for the host that owns the real pointer. Six 16-byte buttons come first, placing pos at
   byte 96. */
struct nk_mouse {
    struct nk_mouse_button buttons[NK_BUTTON_MAX];
    struct nk_vec2 pos;
    struct nk_vec2 prev;
    struct nk_vec2 delta;
    struct nk_vec2 scroll_delta;
    unsigned char grab;
    unsigned char grabbed;
    unsigned char ungrab;
};
/* Works like a mouse button without a position: the pair of current state and change count tells a
   fresh press from a key that is merely held. */
struct nk_key {
    nk_bool down;
    unsigned int clicked;
};
/* Typed text gathers here as UTF-8, so the limit of 16 is in bytes: sixteen ASCII letters but only
   five characters of three bytes. Read text_len bytes, since a full array has no room for a
   terminator. */
struct nk_keyboard {
    struct nk_key keys[NK_KEY_MAX];
    char text[NK_INPUT_MAX];
    int text_len;
};
/* Filled while events are fed in and then only read by the widgets of the frame, so that they
   agree on the state of mouse and keys. */
struct nk_input {
    struct nk_keyboard keyboard;
    struct nk_mouse mouse;
};

/* ---- text editor record ---- */
struct nk_text_undo_record {
    /* One reversible edit at a rune position. The text needed to restore it lies in undo_char
       starting at char_storage, with a negative value when nothing had to be saved. */
    int where;
    short insert_length;
    short delete_length;
    short char_storage;
};
/* Undo and redo share each array from opposite ends: undo entries fill it from the start, redo
   entries from the end, and the points mark where each part stops. When they meet, old entries
   have to go, which bounds the history at 99 edits and 999 runes. */
struct nk_text_undo_state {
    struct nk_text_undo_record undo_rec[NK_TEXTEDIT_UNDOSTATECOUNT];
    nk_rune undo_char[NK_TEXTEDIT_UNDOCHARCOUNT];
    short undo_point;
    short redo_point;
    short undo_char_point;
    short redo_char_point;
};
/* Cursor and selection are counted in runes, not bytes. Equal select_start and select_end mean no
   selection, and the start may lie after the end when the user selects backwards. preferred_x has
   meaning only while has_preferred_x is set, so moving up and down keeps to one column. */
struct nk_text_edit {
    struct nk_clipboard clip;
    struct nk_str string;
    nk_plugin_filter filter;
    struct nk_vec2 scrollbar;
    int cursor;
    int select_start;
    int select_end;
    unsigned char mode;
    unsigned char cursor_at_end_of_line;
    unsigned char initialized;
    unsigned char has_preferred_x;
    unsigned char single_line;
    unsigned char active;
    unsigned char padding1;
    float preferred_x;
    struct nk_text_undo_state undo;
};

/* ---- style ---- */
union nk_style_item_data {
    struct nk_color color;
    struct nk_image image;
    struct nk_nine_slice slice;
};
/* Write type and data together, for instance through nk_style_item_color. Changing only the union
   leaves a tag that makes the renderer read it as something else. */
struct nk_style_item {
    enum nk_style_item_type type;
    union nk_style_item_data data;
};
/* The first factor scales the colour in ordinary use and the second scales it for disabled
   widgets, so a value of 1 leaves the colour unchanged and 0.5 halves it. */
struct nk_style_text {
    struct nk_color color;
    struct nk_vec2 padding;
    float color_factor;
    float disabled_factor;
};
/* Sits between text and button in nk_style, and an assertion pins it directly after the text
   record. Its size therefore sets where the later style records begin. */
struct nk_style_link {
    struct nk_color normal;
    struct nk_color hover;
    struct nk_color active;
    int underline;
    float underline_thickness;
    struct nk_vec2 padding;
    struct nk_vec2 touch_padding;
    float color_factor;
    float disabled_factor;
};
/* touch_padding widens the area that reacts without changing what is drawn, whereas padding moves
   the content inwards. The two drawing hooks run around the button with userdata and may be left
   null. */
struct nk_style_button {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    float color_factor_background;
    struct nk_color text_background;
    struct nk_color text_normal;
    struct nk_color text_hover;
    struct nk_color text_active;
    nk_flags text_alignment;
    float color_factor_text;
    float border;
    float rounding;
    struct nk_vec2 padding;
    struct nk_vec2 image_padding;
    struct nk_vec2 touch_padding;
    float disabled_factor;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle userdata);
    void (*draw_end)(struct nk_command_buffer*, nk_handle userdata);
};
/* Shared by option buttons and checkboxes, each with its own copy in nk_style. The cursor items
   are the mark shown inside the box, not the mouse pointer. */
struct nk_style_toggle {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_style_item cursor_normal;
    struct nk_style_item cursor_hover;
    struct nk_color text_normal;
    struct nk_color text_hover;
    struct nk_color text_active;
    struct nk_color text_background;
    nk_flags text_alignment;
    struct nk_vec2 padding;
    struct nk_vec2 touch_padding;
    float spacing;
    float border;
    float color_factor;
    float disabled_factor;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* Six looks: normal, hover and pressed, once for an unselected and once for a selected item. The
   suffix active means selected here, while in a button record it means pressed. */
struct nk_style_selectable {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item pressed;
    struct nk_style_item normal_active;
    struct nk_style_item hover_active;
    struct nk_style_item pressed_active;
    struct nk_color text_normal;
    struct nk_color text_hover;
    struct nk_color text_pressed;
    struct nk_color text_normal_active;
    struct nk_color text_hover_active;
    struct nk_color text_pressed_active;
    struct nk_color text_background;
    nk_flags text_alignment;
    float rounding;
    struct nk_vec2 padding;
    struct nk_vec2 touch_padding;
    struct nk_vec2 image_padding;
    float color_factor;
    float disabled_factor;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* The two button styles and their symbols count only when show_buttons is set. As full
   nk_style_button records they are nested by value, so a field added to the button record also
   enlarges every slider. */
struct nk_style_slider {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_color bar_normal;
    struct nk_color bar_hover;
    struct nk_color bar_active;
    struct nk_color bar_filled;
    struct nk_style_item cursor_normal;
    struct nk_style_item cursor_hover;
    struct nk_style_item cursor_active;
    float border;
    float rounding;
    float bar_height;
    struct nk_vec2 padding;
    struct nk_vec2 spacing;
    struct nk_vec2 cursor_size;
    float color_factor;
    float disabled_factor;
    int show_buttons;
    struct nk_style_button inc_button;
    struct nk_style_button dec_button;
    enum nk_symbol_type inc_symbol;
    enum nk_symbol_type dec_symbol;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
struct nk_style_knob {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_color knob_normal;
    struct nk_color knob_hover;
    struct nk_color knob_active;
    struct nk_color knob_border_color;
    struct nk_color cursor_normal;
    struct nk_color cursor_hover;
    struct nk_color cursor_active;
    float border;
    float knob_border;
    struct nk_vec2 padding;
    struct nk_vec2 spacing;
    float cursor_width;
    float color_factor;
    float disabled_factor;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* The cursor items draw the filled part. It has a border and rounding of its own, separate from
   those of the surrounding bar. */
struct nk_style_progress {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_style_item cursor_normal;
    struct nk_style_item cursor_hover;
    struct nk_style_item cursor_active;
    struct nk_color cursor_border_color;
    float rounding;
    float border;
    float cursor_border;
    float cursor_rounding;
    struct nk_vec2 padding;
    float color_factor;
    float disabled_factor;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* Used for the horizontal and vertical bars of windows and, nested, for text fields. These are
   separate copies, so changing scrollv does not alter the bar inside an edit box. */
struct nk_style_scrollbar {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_style_item cursor_normal;
    struct nk_style_item cursor_hover;
    struct nk_style_item cursor_active;
    struct nk_color cursor_border_color;
    float border;
    float rounding;
    float border_cursor;
    float rounding_cursor;
    struct nk_vec2 padding;
    float color_factor;
    float disabled_factor;
    int show_buttons;
    struct nk_style_button inc_button;
    struct nk_style_button dec_button;
    enum nk_symbol_type inc_symbol;
    enum nk_symbol_type dec_symbol;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* Holds a whole scrollbar style, which in turn holds two button styles. nk_style_property contains
   this record as well, so one change here moves fields in two places of nk_style. */
struct nk_style_edit {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_style_scrollbar scrollbar;
    struct nk_color cursor_normal;
    struct nk_color cursor_hover;
    struct nk_color cursor_text_normal;
    struct nk_color cursor_text_hover;
    struct nk_color text_normal;
    struct nk_color text_hover;
    struct nk_color text_active;
    struct nk_color selected_normal;
    struct nk_color selected_hover;
    struct nk_color selected_text_normal;
    struct nk_color selected_text_hover;
    float border;
    float rounding;
    float cursor_size;
    struct nk_vec2 scrollbar_size;
    struct nk_vec2 padding;
    float row_padding;
    float color_factor;
    float disabled_factor;
};
/* Combines a complete edit style with two button styles, because a property can be stepped with
   its arrows or typed into. The nested edit is independent of nk_style.edit and has to be styled
   separately. */
struct nk_style_property {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_color label_normal;
    struct nk_color label_hover;
    struct nk_color label_active;
    enum nk_symbol_type sym_left;
    enum nk_symbol_type sym_right;
    float border;
    float rounding;
    struct nk_vec2 padding;
    float color_factor;
    float disabled_factor;
    struct nk_style_edit edit;
    struct nk_style_button inc_button;
    struct nk_style_button dec_button;
    nk_handle userdata;
    void (*draw_begin)(struct nk_command_buffer*, nk_handle);
    void (*draw_end)(struct nk_command_buffer*, nk_handle);
};
/* nk_xchart_begin_colored applies color_factor to the line colour but hands the highlight and
   hover colours on unchanged. The selected_color serves as both of those when the caller gives no
   colours. */
struct nk_style_chart {
    struct nk_style_item background;
    struct nk_color border_color;
    struct nk_color selected_color;
    struct nk_color color;
    float border;
    float rounding;
    struct nk_vec2 padding;
    float color_factor;
    float disabled_factor;
    nk_bool show_markers;
};
/* The arrow's symbol is chosen by state, normal, hover or active, and is drawn with the nested
   button style, while the label and background take their colours from this record. */
struct nk_style_combo {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_color border_color;
    struct nk_color label_normal;
    struct nk_color label_hover;
    struct nk_color label_active;
    struct nk_color symbol_normal;
    struct nk_color symbol_hover;
    struct nk_color symbol_active;
    struct nk_style_button button;
    enum nk_symbol_type sym_normal;
    enum nk_symbol_type sym_hover;
    enum nk_symbol_type sym_active;
    float border;
    float rounding;
    struct nk_vec2 content_padding;
    struct nk_vec2 button_padding;
    struct nk_vec2 spacing;
    float color_factor;
    float disabled_factor;
};
/* Keeps separate button styles for tabs and for nodes, matching NK_TREE_TAB and NK_TREE_NODE, and
   within each for the open and the closed state. */
struct nk_style_tab {
    struct nk_style_item background;
    struct nk_color border_color;
    struct nk_color text;
    struct nk_style_button tab_maximize_button;
    struct nk_style_button tab_minimize_button;
    struct nk_style_button node_maximize_button;
    struct nk_style_button node_minimize_button;
    enum nk_symbol_type sym_minimize;
    enum nk_symbol_type sym_maximize;
    float border;
    float rounding;
    float indent;
    struct nk_vec2 padding;
    struct nk_vec2 spacing;
    float color_factor;
    float disabled_factor;
};
struct nk_style_window_header {
    struct nk_style_item normal;
    struct nk_style_item hover;
    struct nk_style_item active;
    struct nk_style_button close_button;
    struct nk_style_button minimize_button;
    enum nk_symbol_type close_symbol;
    enum nk_symbol_type minimize_symbol;
    enum nk_symbol_type maximize_symbol;
    struct nk_color label_normal;
    struct nk_color label_hover;
    struct nk_color label_active;
    enum nk_style_header_align align;
    struct nk_vec2 padding;
    struct nk_vec2 label_padding;
    struct nk_vec2 spacing;
};
/* Border widths, border colours and paddings come once per kind of panel, and the panel's
   nk_panel_type selects among them. A new kind needs an entry in each group as well as in the
   enumeration. */
struct nk_style_window {
    struct nk_style_window_header header;
    struct nk_style_item fixed_background;
    struct nk_color background;
    struct nk_color border_color;
    struct nk_color popup_border_color;
    struct nk_color combo_border_color;
    struct nk_color contextual_border_color;
    struct nk_color menu_border_color;
    struct nk_color group_border_color;
    struct nk_color tooltip_border_color;
    struct nk_style_item scaler;
    float border;
    float combo_border;
    float contextual_border;
    float menu_border;
    float group_border;
    float tooltip_border;
    float popup_border;
    float min_row_height_padding;
    float rounding;
    struct nk_vec2 spacing;
    struct nk_vec2 scrollbar_size;
    struct nk_vec2 min_size;
    struct nk_vec2 padding;
    struct nk_vec2 group_padding;
    struct nk_vec2 popup_padding;
    struct nk_vec2 combo_padding;
    struct nk_vec2 contextual_padding;
    struct nk_vec2 menu_padding;
    struct nk_vec2 tooltip_padding;
};
/* An assertion requires this to end nk_style with no padding after it. A new style record must go
   before it or have that assertion changed with it. */
struct nk_style_tooltip {
    int anchor;
    struct nk_vec2 offset;
    float delay;
};
/* The font and cursor entries are borrowed pointers, while the widget styles are held by value.
   The configuration stacks store addresses of fields inside this record, so do not replace or move
   the context while something is still pushed. */
struct nk_style {
    const struct nk_user_font* font;
    const struct nk_cursor* cursors[NK_CURSOR_COUNT];
    const struct nk_cursor* cursor_active;
    struct nk_cursor* cursor_last;
    int cursor_visible;
    struct nk_style_text text;
    struct nk_style_link link;
    struct nk_style_button button;
    struct nk_style_button contextual_button;
    struct nk_style_button menu_button;
    struct nk_style_toggle option;
    struct nk_style_toggle checkbox;
    struct nk_style_selectable selectable;
    struct nk_style_slider slider;
    struct nk_style_knob knob;
    struct nk_style_progress progress;
    struct nk_style_property property;
    struct nk_style_edit edit;
    struct nk_style_chart chart;
    struct nk_style_scrollbar scrollh;
    struct nk_style_scrollbar scrollv;
    struct nk_style_tab tab;
    struct nk_style_combo combo;
    struct nk_style_window window;
    struct nk_style_tooltip tooltip;
};

/* ---- panels and windows ---- */
struct nk_chart_slot {
    /* Running state of one data series: count is the number of values so far and last the previous
       point, from which the next line starts. Range is kept beside min and max so that it need not
       be computed per value. */
    enum nk_chart_type type;
    struct nk_color color;
    struct nk_color highlight;
    float min, max, range;
    int count;
    struct nk_vec2 last;
    int index;
    nk_bool show_markers;
};
/* Lives in the panel, so a series added this way belongs to the panel being built. At most four
   series share the area, and slot tells how many are in use. */
struct nk_chart {
    int slot;
    float x, y, w, h;
    struct nk_chart_slot slots[NK_CHART_MAX_SLOT];
};
/* Tracks the row being filled: index is the next column, and item_offset and filled the width used
   so far. The ratio array is referenced and not copied, so it must outlive the row; a temporary
   array would be gone when later widgets read it. Templates hold at most 16 columns. */
struct nk_row_layout {
    enum nk_panel_row_layout_type type;
    int index;
    float height;
    float min_height;
    int columns;
    const float* ratio;
    float item_width;
    float item_height;
    float item_offset;
    float filled;
    struct nk_rect item;
    int tree_depth;
    float templates[NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS];
};
/* Offsets marking a popup's commands inside its parent's stretch of the buffer. They let those
   commands be taken out of the normal order and shown above the rest of the window. */
struct nk_popup_buffer {
    nk_size begin;
    nk_size parent;
    nk_size last;
    nk_size end;
    nk_bool active;
};
struct nk_menu_state {
    float x, y, w, h;
    struct nk_scroll offset;
};
/* Exists while a window or group is being built. offset_x and offset_y point to the scroll values
   where they are stored, in the window or with the caller, so writing through them scrolls the
   owner. at_x and at_y track the layout position, and parent leads outwards from a nested group. */
struct nk_panel {
    enum nk_panel_type type;
    nk_flags flags;
    struct nk_rect bounds;
    nk_uint* offset_x;
    nk_uint* offset_y;
    float at_x, at_y, max_x;
    float footer_height;
    float header_height;
    float border;
    unsigned int has_scrolling;
    struct nk_rect clip;
    struct nk_menu_state menu;
    struct nk_row_layout row;
    struct nk_chart chart;
    struct nk_command_buffer* buffer;
    struct nk_panel* parent;
};
/* State of the popup, combo, contextual menu or menu attached to a window. The counters number
   such widgets in the order they are called, so that an open one can be recognised in the next
   frame. An assertion pins content_height right after header. */
struct nk_popup_state {
    struct nk_window* win;
    enum nk_panel_type type;
    struct nk_popup_buffer buf;
    nk_hash name;
    nk_bool active;
    unsigned combo_count;
    unsigned con_count, con_old;
    unsigned active_con;
    struct nk_rect header;
    float content_height;
    int opened_up;
};
/* Keeps cursor, selection and scroll of the active text field between frames. Fields are told
   apart by their call order in seq, so showing or hiding a field ahead of the active one can shift
   which field is meant. */
struct nk_edit_state {
    nk_hash name;
    unsigned int seq;
    unsigned int old;
    int active, prev;
    int cursor;
    int sel_start;
    int sel_end;
    struct nk_scroll scrollbar;
    unsigned char mode;
    unsigned char single_line;
};
/* Holds the number as text while the user edits it, because unfinished input such as a lone minus
   sign is not yet a value. The buffer has 64 bytes and its length is kept apart. The pending
   fields must stay directly behind state. */
struct nk_property_state {
    int active, prev;
    char buffer[NK_MAX_NUMBER_BUFFER];
    int length;
    int cursor;
    int select_start;
    int select_end;
    nk_hash name;
    unsigned int seq;
    unsigned int old;
    int state;
    int pending;
    nk_hash pending_name;
    char pending_buffer[NK_MAX_NUMBER_BUFFER];
    int pending_length;
};
/* Persists between frames, found by name, while layout belongs to the build between nk_begin and
   nk_end. The seq is compared with the context's, so nk_clear can drop a window that was not begun
   this frame. A name has 63 characters at most beside its terminator, and next and prev place the
   window in the stacking order. */
struct nk_window {
    unsigned int seq;
    nk_hash name;
    char name_string[NK_WINDOW_MAX_NAME];
    nk_flags flags;
    struct nk_rect bounds;
    struct nk_scroll scrollbar;
    struct nk_command_buffer buffer;
    struct nk_panel* layout;
    float scrollbar_hiding_timer;
    struct nk_property_state property;
    struct nk_popup_state popup;
    struct nk_edit_state edit;
    unsigned int scrolled;
    nk_bool widgets_disabled;
    struct nk_table* tables;
    unsigned int table_count;
    struct nk_window* next;
    struct nk_window* prev;
    struct nk_window* parent;
};

/* ---- configuration stacks ---- */
#define NK_CONFIG_STACK_ELEMENT(name, type)                                                        \
    struct nk_config_stack_##name##_element {                                                      \
        type* address;                                                                             \
        type old_value;                                                                            \
    }
/* The name is pasted into the struct tags: NK_CONFIG_STACK(float, 32) makes nk_config_stack_float
   out of nk_config_stack_float_element, so the element macro must come first with the same name.
   The head counts the entries in use and is the index of the next push. */
#define NK_CONFIG_STACK(name, size)                                                                \
    struct nk_config_stack_##name {                                                                \
        int head;                                                                                  \
        struct nk_config_stack_##name##_element elements[size];                                    \
    }
typedef const struct nk_user_font* nk_user_font_ptr;
typedef enum nk_button_behavior nk_button_behavior_value;
typedef struct nk_style_item nk_style_item_value;
typedef struct nk_vec2 nk_vec2_value;
typedef struct nk_color nk_color_value;
/* An element pairs the address of a changed setting with its former value, so a pop can write the
   value back without knowing which setting it was. Pops must come in reverse order when one
   setting was pushed twice. */
NK_CONFIG_STACK_ELEMENT(style_item, nk_style_item_value);
NK_CONFIG_STACK_ELEMENT(float, float);
NK_CONFIG_STACK_ELEMENT(vec2, nk_vec2_value);
NK_CONFIG_STACK_ELEMENT(flags, nk_flags);
NK_CONFIG_STACK_ELEMENT(color, nk_color_value);
NK_CONFIG_STACK_ELEMENT(user_font, nk_user_font_ptr);
NK_CONFIG_STACK_ELEMENT(button_behavior, nk_button_behavior_value);
NK_CONFIG_STACK(style_item, NK_STYLE_ITEM_STACK_SIZE);
NK_CONFIG_STACK(float, NK_FLOAT_STACK_SIZE);
NK_CONFIG_STACK(vec2, NK_VECTOR_STACK_SIZE);
NK_CONFIG_STACK(flags, NK_FLAGS_STACK_SIZE);
NK_CONFIG_STACK(color, NK_COLOR_STACK_SIZE);
NK_CONFIG_STACK(user_font, NK_FONT_STACK_SIZE);
NK_CONFIG_STACK(button_behavior, NK_BUTTON_BEHAVIOR_STACK_SIZE);
/* The depths are fixed and separate per kind, for example 8 fonts and 32 colours. A push without
   its pop uses up a level for good, so after enough frames further pushes of that kind find no
   room. */
struct nk_configuration_stacks {
    struct nk_config_stack_style_item style_items;
    struct nk_config_stack_float floats;
    struct nk_config_stack_vec2 vectors;
    struct nk_config_stack_flags flags;
    struct nk_config_stack_color colors;
    struct nk_config_stack_user_font fonts;
    struct nk_config_stack_button_behavior button_behaviors;
};

/* ---- window pool ---- */
#define NK_VALUE_PAGE_CAPACITY                                                                     \
    (((sizeof(struct nk_window) > sizeof(struct nk_panel) ? sizeof(struct nk_window)               \
                                                          : sizeof(struct nk_panel)) /             \
      sizeof(nk_uint)) /                                                                           \
     2)
/* Stores 32-bit values by hash for a window, such as scroll offsets and tree states. Keys and
   values each get half the larger of window and panel: if that were 1000 bytes, 1000 / 4 / 2 = 125
   entries. A table then comes out near the size of the other union members. */
struct nk_table {
    unsigned int seq;
    unsigned int size;
    nk_hash keys[NK_VALUE_PAGE_CAPACITY];
    nk_uint values[NK_VALUE_PAGE_CAPACITY];
    struct nk_table *next, *prev;
};
/* One element size serves tables, panels and windows, so a freed element can be reused for a
   different kind. Nothing here records which member is live; the user of the element has to know. */
union nk_page_data {
    struct nk_table tbl;
    struct nk_panel pan;
    struct nk_window win;
};
/* The union comes first, so the address of a window, panel or table inside is also the address of
   its element. Putting a field before data would break such a cast. The links are separate from
   the window's own next and prev. */
struct nk_page_element {
    union nk_page_data data;
    struct nk_page_element* next;
    struct nk_page_element* prev;
};
/* A header followed by size elements, the first of which is part of the struct. A page of 16
   therefore takes sizeof(struct nk_page) plus 15 further elements. */
struct nk_page {
    unsigned int size;
    struct nk_page* next;
    struct nk_page_element win[1];
};
/* Hands out elements from the freelist first and then from its pages. Pages are linked and not
   moved when the pool grows, so pointers to windows stay valid. With a fixed type there is no
   further page when the capacity is used up. */
struct nk_pool {
    struct nk_allocator alloc;
    enum nk_allocation_type type;
    unsigned int page_count;
    struct nk_page* pages;
    struct nk_page_element* freelist;
    unsigned capacity;
    nk_size size;
    nk_size cap;
};

/* ---- context ---- */
struct nk_context {
    /* First in the context, so a context pointer is also the address of its input. Zero the whole
       record or pass it through one of the nk_init calls before use. */
    struct nk_input input;
    struct nk_style style;
    /* Commands of the whole frame collect here. When it grows its memory can move, which is why
       windows keep offsets into it. */
    struct nk_buffer memory;
    struct nk_clipboard clip;
    nk_flags last_widget_state;
    enum nk_button_behavior button_behavior;
    struct nk_configuration_stacks stacks;
    /* Set by the host once a frame, in seconds. Timed effects, such as hiding an idle scrollbar
       after 4 seconds, stand still if it stays at zero. */
    float delta_time_seconds;
    struct nk_rect display;
    struct nk_draw_list draw_list;
    nk_handle userdata;
    /* One editor shared by the text fields of this context. The state that must survive for the
       active field is kept in its window's nk_edit_state. */
    struct nk_text_edit text_edit;
    struct nk_command_buffer overlay;
    int build;
    int use_pool;
    struct nk_pool pool;
    /* Ends of the doubly linked window list in stacking order. The end is the window on top, which
       nk_window_set_focus relies on when it moves a window there. */
    struct nk_window* begin;
    struct nk_window* end;
    struct nk_window* active;
    /* Null outside nk_begin and nk_end. Layout and widget calls work on this window, so calling
       them outside that pair has nothing to act on. */
    struct nk_window* current;
    struct nk_page_element* freelist;
    unsigned int count;
    unsigned int seq;
};

/* ---- functions: context ---- */
LX_API nk_bool nk_init_fixed(struct nk_context*, void* memory, nk_size size,
                             const struct nk_user_font*);
/* Takes memory from the allocator as the interface grows, whereas nk_init_fixed must live within
   the one block it is given. Pair it with nk_free. */
LX_API nk_bool nk_init(struct nk_context*, const struct nk_allocator*, const struct nk_user_font*);
/* Keeps draw commands and windows in two separate buffers, so that each can be fixed or growing by
   itself. */
LX_API nk_bool nk_init_custom(struct nk_context*, struct nk_buffer* cmds, struct nk_buffer* pool,
                              const struct nk_user_font*);
/* Call once per frame after the drawing has been consumed. The commands are gone afterwards, so a
   pointer from nk_foreach or nk__draw_begin must not be kept past it. */
LX_API void nk_clear(struct nk_context*);
LX_API void nk_free(struct nk_context*);
LX_API void nk_set_user_data(struct nk_context*, nk_handle handle);
LX_API void nk_set_display_size(struct nk_context*, float w, float h);
LX_API void nk_set_display_bounds(struct nk_context*, struct nk_rect r);

/* ---- input ---- */
LX_API void nk_input_begin(struct nk_context*);
/* This and the other event calls belong between nk_input_begin, which starts new change counts,
   and nk_input_end. Events fed outside the pair can be lost or counted in the wrong frame. */
LX_API void nk_input_motion(struct nk_context*, int x, int y);
LX_API void nk_input_key(struct nk_context*, enum nk_keys, nk_bool down);
LX_API void nk_input_button(struct nk_context*, enum nk_buttons, int x, int y, nk_bool down);
LX_API void nk_input_scroll(struct nk_context*, struct nk_vec2 val);
LX_API void nk_input_char(struct nk_context*, char);
/* Takes one encoded character of up to four bytes, whereas nk_input_char takes a single char and
   nk_input_unicode a decoded rune. Use just one of them per typed character. */
LX_API void nk_input_glyph(struct nk_context*, const nk_glyph);
LX_API void nk_input_unicode(struct nk_context*, nk_rune);
LX_API void nk_input_end(struct nk_context*);
LX_API nk_bool nk_input_has_mouse_click(const struct nk_input*, enum nk_buttons);
LX_API nk_bool nk_input_has_mouse_click_in_rect(const struct nk_input*, enum nk_buttons,
                                                struct nk_rect);
/* The click tests look at where the button went down, clicked_pos, while the hovering tests look
   at where the mouse is now. A drag that starts inside and ends outside a rectangle satisfies the
   first and not the second. */
LX_API nk_bool nk_input_has_mouse_click_in_button_rect(const struct nk_input*, enum nk_buttons,
                                                       struct nk_rect);
LX_API nk_bool nk_input_has_mouse_click_down_in_rect(const struct nk_input*, enum nk_buttons,
                                                     struct nk_rect, nk_bool down);
LX_API nk_bool nk_input_is_mouse_click_in_rect(const struct nk_input*, enum nk_buttons,
                                               struct nk_rect);
LX_API nk_bool nk_input_is_mouse_click_down_in_rect(const struct nk_input* i, enum nk_buttons id,
                                                    struct nk_rect b, nk_bool down);
LX_API nk_bool nk_input_any_mouse_click_in_rect(const struct nk_input*, struct nk_rect);
LX_API nk_bool nk_input_is_mouse_prev_hovering_rect(const struct nk_input*, struct nk_rect);
LX_API nk_bool nk_input_is_mouse_hovering_rect(const struct nk_input*, struct nk_rect);
LX_API nk_bool nk_input_mouse_clicked(const struct nk_input*, enum nk_buttons, struct nk_rect);
LX_API nk_bool nk_input_is_mouse_down(const struct nk_input*, enum nk_buttons);
/* Combines the state with the change count: a button held since an earlier frame is down but not
   pressed. Use nk_input_is_mouse_down for dragging and this call for something to happen once. */
LX_API nk_bool nk_input_is_mouse_pressed(const struct nk_input*, enum nk_buttons);
LX_API nk_bool nk_input_is_mouse_released(const struct nk_input*, enum nk_buttons);
LX_API nk_bool nk_input_is_key_pressed(const struct nk_input*, enum nk_keys);
LX_API nk_bool nk_input_is_key_released(const struct nk_input*, enum nk_keys);
LX_API nk_bool nk_input_is_key_down(const struct nk_input*, enum nk_keys);

/* ---- windows ---- */
LX_API nk_bool nk_begin(struct nk_context* ctx, const char* title, struct nk_rect bounds,
                        nk_flags flags);
/* The name identifies the window between frames and the title is what the user reads. Use this
   form for a title that changes, such as one with a counter, since nk_begin would take each new
   title for a new window. */
LX_API nk_bool nk_begin_titled(struct nk_context* ctx, const char* name, const char* title,
                               struct nk_rect bounds, nk_flags flags);
/* Needed after nk_begin even when that returned false, or the next nk_begin finds a window still
   open. Groups and trees differ: their end calls belong only to a begin or push that returned
   true. */
LX_API void nk_end(struct nk_context* ctx);
/* Gives null for an unknown name, which includes a window that has not been begun yet. The pointer
   is not for keeping over frames, as a window that is no longer begun gets released. */
LX_API struct nk_window* nk_window_find(const struct nk_context* ctx, const char* name);
LX_API struct nk_rect nk_window_get_bounds(const struct nk_context* ctx);
LX_API struct nk_vec2 nk_window_get_position(const struct nk_context* ctx);
LX_API struct nk_vec2 nk_window_get_size(const struct nk_context* ctx);
LX_API float nk_window_get_width(const struct nk_context* ctx);
LX_API float nk_window_get_height(const struct nk_context* ctx);
LX_API struct nk_panel* nk_window_get_panel(const struct nk_context* ctx);
LX_API struct nk_rect nk_window_get_content_region(const struct nk_context* ctx);
LX_API struct nk_vec2 nk_window_get_content_region_min(const struct nk_context* ctx);
LX_API struct nk_vec2 nk_window_get_content_region_max(const struct nk_context* ctx);
LX_API struct nk_vec2 nk_window_get_content_region_size(const struct nk_context* ctx);
/* Drawing through this buffer falls in order between the widgets before and after the call.
   Reserve the space with nk_widget first, so that widgets do not cover the drawing. */
LX_API struct nk_command_buffer* nk_window_get_canvas(const struct nk_context* ctx);
LX_API void nk_window_get_scroll(const struct nk_context* ctx, nk_uint* offset_x,
                                 nk_uint* offset_y);
LX_API nk_bool nk_window_has_focus(const struct nk_context* ctx);
LX_API nk_bool nk_window_is_hovered(const struct nk_context* ctx);
LX_API nk_bool nk_window_is_collapsed(const struct nk_context* ctx, const char* name);
LX_API nk_bool nk_window_is_closed(const struct nk_context* ctx, const char* name);
LX_API nk_bool nk_window_is_hidden(const struct nk_context* ctx, const char* name);
LX_API nk_bool nk_window_is_active(const struct nk_context* ctx, const char* name);
LX_API nk_bool nk_window_is_any_hovered(const struct nk_context* ctx);
LX_API nk_bool nk_item_is_any_active(const struct nk_context* ctx);
LX_API void nk_window_set_bounds(struct nk_context* ctx, const char* name, struct nk_rect bounds);
LX_API void nk_window_set_position(struct nk_context* ctx, const char* name, struct nk_vec2 pos);
LX_API void nk_window_set_size(struct nk_context* ctx, const char* name, struct nk_vec2 size);
LX_API void nk_window_set_focus(struct nk_context* ctx, const char* name);
/* Acts on the window being built and not on a named one, so call it between nk_begin and nk_end.
   For a group, use nk_group_set_scroll. */
LX_API void nk_window_set_scroll(struct nk_context* ctx, nk_uint offset_x, nk_uint offset_y);
LX_API void nk_window_close(struct nk_context* ctx, const char* name);
LX_API void nk_window_collapse(struct nk_context* ctx, const char* name,
                               enum nk_collapse_states state);
LX_API void nk_window_collapse_if(struct nk_context* ctx, const char* name,
                                  enum nk_collapse_states state, int cond);
LX_API void nk_window_show(struct nk_context* ctx, const char* name, enum nk_show_states state);
LX_API void nk_window_show_if(struct nk_context* ctx, const char* name, enum nk_show_states state,
                              int cond);
LX_API void nk_rule_horizontal(struct nk_context* ctx, struct nk_color color, nk_bool rounding);

/* ---- layout ---- */
LX_API void nk_layout_set_min_row_height(struct nk_context*, float height);
LX_API void nk_layout_reset_min_row_height(struct nk_context*);
LX_API struct nk_rect nk_layout_widget_bounds(const struct nk_context* ctx);
/* Turns a pixel width into the share that dynamic rows expect: 100 pixels in a 400-pixel region is
   0.25. The result is good for the present window width, so ask again each frame. */
LX_API float nk_layout_ratio_from_pixel(const struct nk_context* ctx, float pixel_width);
LX_API void nk_layout_row_dynamic(struct nk_context* ctx, float height, int cols);
LX_API void nk_layout_row_static(struct nk_context* ctx, float height, int item_width, int cols);
/* Opens a row whose widths come one by one: call nk_layout_row_push before each widget and
   nk_layout_row_end after the last. The pushed value is a share or a pixel width, depending on the
   format. */
LX_API void nk_layout_row_begin(struct nk_context* ctx, enum nk_layout_format fmt, float row_height,
                                int cols);
LX_API void nk_layout_row_push(struct nk_context*, float value);
LX_API void nk_layout_row_end(struct nk_context*);
/* Takes the widths as an array with at least cols entries. The array must stay alive while the row
   is used. Shares of 0.7 and 0.3 split 200 usable pixels into 140 and 60. */
LX_API void nk_layout_row(struct nk_context*, enum nk_layout_format, float height, int cols,
                          const float* ratio);
LX_API void nk_layout_row_template_begin(struct nk_context*, float row_height);
LX_API void nk_layout_row_template_push_dynamic(struct nk_context*);
/* Sets a column that has a minimum width but may grow, between a static column of fixed width and
   a dynamic one that can shrink. In a row of 500, one static 100 beside one dynamic column leaves
   400 for the latter before spacing. */
LX_API void nk_layout_row_template_push_variable(struct nk_context*, float min_width);
LX_API void nk_layout_row_template_push_static(struct nk_context*, float width);
LX_API void nk_layout_row_template_end(struct nk_context*);
LX_API void nk_layout_space_begin(struct nk_context*, enum nk_layout_format, float height,
                                  int widget_count);
/* Places the next widget freely inside the space opened by nk_layout_space_begin. Its rectangle is
   relative to that space: shares under NK_DYNAMIC, pixels under NK_STATIC. */
LX_API void nk_layout_space_push(struct nk_context*, struct nk_rect bounds);
LX_API void nk_layout_space_end(struct nk_context*);
LX_API struct nk_rect nk_layout_space_bounds(const struct nk_context* ctx);
/* Adds the position of the space and takes off the scroll offset; nk_layout_space_to_local does
   the reverse. Mouse positions are in screen coordinates, so convert before comparing them with a
   pushed rectangle. */
LX_API struct nk_vec2 nk_layout_space_to_screen(const struct nk_context* ctx, struct nk_vec2 vec);
LX_API struct nk_vec2 nk_layout_space_to_local(const struct nk_context* ctx, struct nk_vec2 vec);
LX_API struct nk_rect nk_layout_space_rect_to_screen(const struct nk_context* ctx,
                                                     struct nk_rect bounds);
LX_API struct nk_rect nk_layout_space_rect_to_local(const struct nk_context* ctx,
                                                    struct nk_rect bounds);
LX_API void nk_spacer(struct nk_context* ctx);

/* ---- groups ---- */
LX_API nk_bool nk_group_begin(struct nk_context*, const char* title, nk_flags);
/* The name keys the stored scroll offsets, so two groups with one name in the same window would
   share them. The title is for display. Call nk_group_end only if this returned true. */
LX_API nk_bool nk_group_begin_titled(struct nk_context*, const char* name, const char* title,
                                     nk_flags);
LX_API void nk_group_end(struct nk_context*);
LX_API nk_bool nk_group_scrolled_offset_begin(struct nk_context*, nk_uint* x_offset,
                                              nk_uint* y_offset, const char* title, nk_flags flags);
/* The caller owns the scroll record and it must stay valid until the group ends, since the panel
   keeps pointers to the offsets. Close with nk_group_scrolled_end. */
LX_API nk_bool nk_group_scrolled_begin(struct nk_context*, struct nk_scroll* off, const char* title,
                                       nk_flags);
LX_API void nk_group_scrolled_end(struct nk_context*);
LX_API void nk_group_get_scroll(struct nk_context*, const char* id, nk_uint* x_offset,
                                nk_uint* y_offset);
LX_API void nk_group_set_scroll(struct nk_context*, const char* id, nk_uint x_offset,
                                nk_uint y_offset);

/* ---- trees (published macros over the hashed calls) ---- */
LX_API nk_bool nk_tree_push_hashed(struct nk_context*, enum nk_tree_type, const char* title,
                                   enum nk_collapse_states initial_state, const char* hash, int len,
                                   int seed);
/* The open or closed state is stored under a hash of the given bytes and seed, so initial_state
   counts only the first time a key is seen. */
LX_API nk_bool nk_tree_image_push_hashed(struct nk_context*, enum nk_tree_type, struct nk_image,
                                         const char* title, enum nk_collapse_states initial_state,
                                         const char* hash, int len, int seed);
LX_API nk_bool nk_tree_element_push_hashed(struct nk_context*, enum nk_tree_type, const char* title,
                                           enum nk_collapse_states initial_state, nk_bool* selected,
                                           const char* hash, int len, int seed);
LX_API nk_bool nk_tree_element_image_push_hashed(struct nk_context*, enum nk_tree_type,
                                                 struct nk_image, const char* title,
                                                 enum nk_collapse_states initial_state,
                                                 nk_bool* selected, const char* hash, int len,
                                                 int seed);
/* The key is the place in the source: file, line and __LINE__ as seed. A push inside a loop or a
   shared helper function has the same place each time, so its nodes would open and close together;
   use the _id form there. */
#define nk_tree_push(ctx, type, title, state)                                                      \
    nk_tree_push_hashed(ctx, type, title, state, NK_FILE_LINE, nk_strlen(NK_FILE_LINE), __LINE__)
/* Adds a number of the caller's as seed. Use one that belongs to the item and not its position, or
   the open state moves to another item when the list is reordered. */
#define nk_tree_push_id(ctx, type, title, state, id)                                               \
    nk_tree_push_hashed(ctx, type, title, state, NK_FILE_LINE, nk_strlen(NK_FILE_LINE), id)
#define nk_tree_image_push(ctx, type, img, title, state)                                           \
    nk_tree_image_push_hashed(ctx, type, img, title, state, NK_FILE_LINE, nk_strlen(NK_FILE_LINE), \
                              __LINE__)
#define nk_tree_image_push_id(ctx, type, img, title, state, id)                                    \
    nk_tree_image_push_hashed(ctx, type, img, title, state, NK_FILE_LINE, nk_strlen(NK_FILE_LINE), \
                              id)
#define nk_tree_element_push(ctx, type, title, state, sel)                                         \
    nk_tree_element_push_hashed(ctx, type, title, state, sel, NK_FILE_LINE,                        \
                                nk_strlen(NK_FILE_LINE), __LINE__)
#define nk_tree_element_push_id(ctx, type, title, state, sel, id)                                  \
    nk_tree_element_push_hashed(ctx, type, title, state, sel, NK_FILE_LINE,                        \
                                nk_strlen(NK_FILE_LINE), id)

/* ---- widget bookkeeping ---- */
LX_API enum nk_widget_layout_states nk_widget(struct nk_rect*, const struct nk_context*);
/* Like nk_widget, reserves the next cell and moves the layout on, so call one of them once per
   widget. The extra vector is the item padding to account for in the rectangle. */
LX_API enum nk_widget_layout_states nk_widget_fitting(struct nk_rect*, const struct nk_context*,
                                                      struct nk_vec2);
/* Looks at the next cell without taking it, as do the hover and click tests below. They must
   therefore run before the widget they ask about, in the way nk_label_togglev tests for a click
   before it draws its label. */
LX_API struct nk_rect nk_widget_bounds(const struct nk_context*);
LX_API struct nk_vec2 nk_widget_position(const struct nk_context*);
LX_API struct nk_vec2 nk_widget_size(const struct nk_context*);
LX_API float nk_widget_width(const struct nk_context*);
LX_API float nk_widget_height(const struct nk_context*);
LX_API nk_bool nk_widget_is_hovered(const struct nk_context*);
LX_API nk_bool nk_widget_is_mouse_clicked(const struct nk_context*, enum nk_buttons);
LX_API nk_bool nk_widget_has_mouse_click_down(const struct nk_context*, enum nk_buttons,
                                              nk_bool down);
LX_API void nk_spacing(struct nk_context*, int cols);
/* Widgets until nk_widget_disable_end are drawn dimmed and do not react. The state is one flag on
   the window and not a counter, so an inner end also ends an outer pair. */
LX_API void nk_widget_disable_begin(struct nk_context* ctx);
LX_API void nk_widget_disable_end(struct nk_context* ctx);

/* ---- text ---- */
LX_API void nk_text(struct nk_context*, const char*, int, nk_flags);
/* The text calls take a length in bytes and the label calls a zero-terminated string. For part of
   a longer string, use the text form. */
LX_API void nk_text_colored(struct nk_context*, const char*, int, nk_flags, struct nk_color);
LX_API void nk_text_wrap(struct nk_context*, const char*, int);
LX_API void nk_text_wrap_colored(struct nk_context*, const char*, int, struct nk_color);
LX_API void nk_label(struct nk_context*, const char*, nk_flags align);
LX_API void nk_label_colored(struct nk_context*, const char*, nk_flags align, struct nk_color);
LX_API void nk_label_wrap(struct nk_context*, const char*);
LX_API void nk_label_colored_wrap(struct nk_context*, const char*, struct nk_color);
/* Draws an image as a widget. To make a struct nk_image, use nk_image_handle, nk_image_ptr or
   nk_image_id. */
LX_API void nk_image(struct nk_context*, struct nk_image);
LX_API void nk_image_color(struct nk_context*, struct nk_image, struct nk_color);
LX_API void nk_labelf(struct nk_context*, nk_flags, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* The attribute lets the compiler check the arguments: the format is parameter 4 and the values
   start at 5, counting the context as 1. Adding a parameter in front means raising both numbers. */
LX_API void nk_labelf_colored(struct nk_context*, nk_flags, struct nk_color, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
LX_API void nk_labelf_wrap(struct nk_context*, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
LX_API void nk_labelf_colored_wrap(struct nk_context*, struct nk_color, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* With a va_list there are no values to check at the call, hence the 0, and just the format string
   is examined. The list is used up by the call, so copy it first if it is needed again. */
LX_API void nk_labelfv(struct nk_context*, nk_flags, const char* fmt, va_list)
    __attribute__((format(printf, 3, 0)));
LX_API void nk_labelfv_colored(struct nk_context*, nk_flags, struct nk_color, const char* fmt,
                               va_list) __attribute__((format(printf, 4, 0)));
LX_API void nk_labelfv_wrap(struct nk_context*, const char* fmt, va_list)
    __attribute__((format(printf, 2, 0)));
LX_API void nk_labelfv_colored_wrap(struct nk_context*, struct nk_color, const char* fmt, va_list)
    __attribute__((format(printf, 3, 0)));
LX_API void nk_value_bool(struct nk_context*, const char* prefix, int);
LX_API void nk_value_int(struct nk_context*, const char* prefix, int);
LX_API void nk_value_uint(struct nk_context*, const char* prefix, unsigned int);
LX_API void nk_value_float(struct nk_context*, const char* prefix, float);
LX_API void nk_value_color_byte(struct nk_context*, const char* prefix, struct nk_color);
LX_API void nk_value_color_float(struct nk_context*, const char* prefix, struct nk_color);
LX_API void nk_value_color_hex(struct nk_context*, const char* prefix, struct nk_color);

/* ---- buttons ---- */
LX_API nk_bool nk_button_text(struct nk_context*, const char* title, int len);
/* True in the frame in which the press is registered, so the action runs once. The call must be
   repeated every frame to keep the button on screen, whatever it returns. */
LX_API nk_bool nk_button_label(struct nk_context*, const char* title);
LX_API nk_bool nk_button_color(struct nk_context*, struct nk_color);
LX_API nk_bool nk_button_symbol(struct nk_context*, enum nk_symbol_type);
LX_API nk_bool nk_button_image(struct nk_context*, struct nk_image img);
LX_API nk_bool nk_button_symbol_label(struct nk_context*, enum nk_symbol_type, const char*,
                                      nk_flags text_alignment);
LX_API nk_bool nk_button_symbol_text(struct nk_context*, enum nk_symbol_type, const char*, int,
                                     nk_flags alignment);
LX_API nk_bool nk_button_image_label(struct nk_context*, struct nk_image img, const char*,
                                     nk_flags text_alignment);
LX_API nk_bool nk_button_image_text(struct nk_context*, struct nk_image img, const char*, int,
                                    nk_flags alignment);
/* Uses the given style in place of nk_style.button for this one call. Copy the current style,
   change the copy and pass it, and no push or pop is needed. */
LX_API nk_bool nk_button_text_styled(struct nk_context*, const struct nk_style_button*,
                                     const char* title, int len);
LX_API nk_bool nk_button_label_styled(struct nk_context*, const struct nk_style_button*,
                                      const char* title);
LX_API nk_bool nk_button_symbol_styled(struct nk_context*, const struct nk_style_button*,
                                       enum nk_symbol_type);
LX_API nk_bool nk_button_image_styled(struct nk_context*, const struct nk_style_button*,
                                      struct nk_image img);
LX_API nk_bool nk_button_symbol_text_styled(struct nk_context*, const struct nk_style_button*,
                                            enum nk_symbol_type, const char*, int,
                                            nk_flags alignment);
LX_API nk_bool nk_button_symbol_label_styled(struct nk_context* ctx,
                                             const struct nk_style_button* style,
                                             enum nk_symbol_type symbol, const char* title,
                                             nk_flags align);
LX_API nk_bool nk_button_image_label_styled(struct nk_context*, const struct nk_style_button*,
                                            struct nk_image img, const char*,
                                            nk_flags text_alignment);
LX_API nk_bool nk_button_image_text_styled(struct nk_context*, const struct nk_style_button*,
                                           struct nk_image img, const char*, int,
                                           nk_flags alignment);
LX_API void nk_button_set_behavior(struct nk_context*, enum nk_button_behavior);
/* Saves the present behaviour and sets a new one; returns false when the eight levels are used up,
   in which case the matching pop must be left out. */
LX_API nk_bool nk_button_push_behavior(struct nk_context*, enum nk_button_behavior);
LX_API nk_bool nk_button_pop_behavior(struct nk_context*);

/* ---- checkbox, option, radio ---- */
LX_API nk_bool nk_check_label(struct nk_context*, const char*, nk_bool active);
/* The check calls take the state and return the new one, while the checkbox calls change it
   through a pointer and return whether it changed. Mixing them up compiles, because both return
   nk_bool. */
LX_API nk_bool nk_check_text(struct nk_context*, const char*, int, nk_bool active);
LX_API nk_bool nk_check_text_align(struct nk_context*, const char*, int, nk_bool active,
                                   nk_flags widget_alignment, nk_flags text_alignment);
/* Treats the bits in value as one box and returns the updated flags. With flags 5 and value 2,
   ticking gives 7, and unticking gives 5 again; the other bits stay as they were. */
LX_API unsigned nk_check_flags_label(struct nk_context*, const char*, unsigned int flags,
                                     unsigned int value);
LX_API unsigned nk_check_flags_text(struct nk_context*, const char*, int, unsigned int flags,
                                    unsigned int value);
LX_API nk_bool nk_checkbox_label(struct nk_context*, const char*, nk_bool* active);
LX_API nk_bool nk_checkbox_label_align(struct nk_context* ctx, const char* label, nk_bool* active,
                                       nk_flags widget_alignment, nk_flags text_alignment);
LX_API nk_bool nk_checkbox_text(struct nk_context*, const char*, int, nk_bool* active);
LX_API nk_bool nk_checkbox_text_align(struct nk_context* ctx, const char* text, int len,
                                      nk_bool* active, nk_flags widget_alignment,
                                      nk_flags text_alignment);
LX_API nk_bool nk_checkbox_flags_label(struct nk_context*, const char*, unsigned int* flags,
                                       unsigned int value);
LX_API nk_bool nk_checkbox_flags_text(struct nk_context*, const char*, int, unsigned int* flags,
                                      unsigned int value);
LX_API nk_bool nk_radio_label(struct nk_context*, const char*, nk_bool* active);
LX_API nk_bool nk_radio_label_align(struct nk_context* ctx, const char* label, nk_bool* active,
                                    nk_flags widget_alignment, nk_flags text_alignment);
LX_API nk_bool nk_radio_text(struct nk_context*, const char*, int, nk_bool* active);
LX_API nk_bool nk_radio_text_align(struct nk_context* ctx, const char* text, int len,
                                   nk_bool* active, nk_flags widget_alignment,
                                   nk_flags text_alignment);
/* Takes whether this choice is the selected one and returns the new state, so the caller compares
   and assigns: if the call for choice 2 returns true, the selection becomes 2. */
LX_API nk_bool nk_option_label(struct nk_context*, const char*, nk_bool active);
LX_API nk_bool nk_option_label_align(struct nk_context* ctx, const char* label, nk_bool active,
                                     nk_flags widget_alignment, nk_flags text_alignment);
LX_API nk_bool nk_option_text(struct nk_context*, const char*, int, nk_bool active);
LX_API nk_bool nk_option_text_align(struct nk_context* ctx, const char* text, int len,
                                    nk_bool is_active, nk_flags widget_alignment,
                                    nk_flags text_alignment);

/* ---- sliders, progress ---- */
LX_API float nk_slide_float(struct nk_context*, float min, float val, float max, float step);
/* Returns the moved value, whereas nk_slider_int writes it through a pointer and returns whether
   it changed. In both, the value stands between min and max in the argument order. */
LX_API int nk_slide_int(struct nk_context*, int min, int val, int max, int step);
LX_API nk_bool nk_slider_float(struct nk_context*, float min, float* val, float max, float step);
LX_API nk_bool nk_slider_int(struct nk_context*, int min, int* val, int max, int step);
/* Changes cur only when modifyable is true. Both numbers are unsigned, so work out remaining
   amounts before passing them, and avoid a subtraction that could fall below zero. */
LX_API nk_bool nk_progress(struct nk_context*, nk_size* cur, nk_size max, nk_bool modifyable);
LX_API nk_size nk_prog(struct nk_context*, nk_size cur, nk_size max, nk_bool modifyable);

/* ---- fonts (atlas and baking): declared with their records in gui/nk_font_records.h ---- */

/* ---- memory buffers ---- */
LX_API void nk_buffer_init(struct nk_buffer*, const struct nk_allocator*, nk_size size);
/* Works inside the caller's memory, which must outlive the buffer. When it is full, needed still
   counts what was asked for, so the caller can find out how large it should be. */
LX_API void nk_buffer_init_fixed(struct nk_buffer*, void* memory, nk_size size);
LX_API void nk_buffer_info(struct nk_memory_status*, const struct nk_buffer*);
/* Copies size bytes to the chosen end, aligned as asked. Alignment can insert unused bytes, so the
   buffer may use more than the sum of the sizes. */
LX_API void nk_buffer_push(struct nk_buffer*, enum nk_buffer_allocation_type type,
                           const void* memory, nk_size size, nk_size align);
LX_API void nk_buffer_mark(struct nk_buffer*, enum nk_buffer_allocation_type type);
/* Goes back to the last nk_buffer_mark for that end, or empties it when there is no mark. It moves
   counters and does not erase, so what was stored beyond must be treated as gone. */
LX_API void nk_buffer_reset(struct nk_buffer*, enum nk_buffer_allocation_type type);
LX_API void nk_buffer_clear(struct nk_buffer*);
LX_API void nk_buffer_free(struct nk_buffer*);
/* The address is good until the next push that grows the buffer. Fetch it again after filling,
   before handing the data to the renderer. */
LX_API void* nk_buffer_memory(struct nk_buffer*);
LX_API const void* nk_buffer_memory_const(const struct nk_buffer*);
LX_API nk_size nk_buffer_total(const struct nk_buffer*);

/* ---- strings, UTF-8, utilities ---- */
LX_API int nk_strlen(const char* str);
/* Returns zero for equal strings, like the standard comparison functions, so the result used
   directly as a condition means different. */
LX_API int nk_stricmp(const char* s1, const char* s2);
LX_API int nk_stricmpn(const char* s1, const char* s2, int n);
/* Stores through endptr where the number stopped, which tells a real 0 from text without digits:
   in the latter case no digits were passed over. */
LX_API int nk_strtoi(const char* str, char** endptr);
LX_API float nk_strtof(const char* str, char** endptr);
LX_API double nk_strtod(const char* str, char** endptr);
LX_API int nk_strfilter(const char* text, const char* regexp);
LX_API int nk_strmatch_fuzzy_string(char const* str, char const* pattern, int* out_score);
LX_API int nk_strmatch_fuzzy_text(const char* txt, int txt_len, const char* pattern,
                                  int* out_score);
/* Returns how many bytes the character took, to be added to the position. Zero means that the
   bytes given do not hold a complete one, so a loop must stop there or it will not advance. */
LX_API int nk_utf_decode(const char*, nk_rune*, int);
LX_API int nk_utf_encode(nk_rune, char*, int);
/* Counts characters in a stretch of bytes: two ASCII letters followed by one three-byte character
   are 5 bytes and length 3. */
LX_API int nk_utf_len(const char*, int byte_len);
LX_API const char* nk_utf_at(const char* buffer, int length, int index, nk_rune* unicode, int* len);
/* The same bytes with the same seed give the same hash, so different seeds keep equal names apart,
   for example tree nodes made at one source line. */
LX_API nk_hash nk_murmur_hash(const void* key, int len, nk_hash seed);
LX_API void nk_triangle_from_direction(struct nk_vec2* result, struct nk_rect r, float pad_x,
                                       float pad_y, enum nk_heading);

/* ---- constructors ---- */
LX_API struct nk_vec2 nk_vec2(float x, float y);
LX_API struct nk_vec2 nk_vec2i(int x, int y);
LX_API struct nk_vec2 nk_vec2v(const float* xy);
LX_API struct nk_vec2 nk_vec2iv(const int* xy);
LX_API struct nk_rect nk_get_null_rect(void);
LX_API struct nk_rect nk_rect(float x, float y, float w, float h);
LX_API struct nk_rect nk_recti(int x, int y, int w, int h);
LX_API struct nk_rect nk_recta(struct nk_vec2 pos, struct nk_vec2 size);
LX_API struct nk_rect nk_rectv(const float* xywh);
LX_API struct nk_rect nk_rectiv(const int* xywh);
LX_API struct nk_vec2 nk_rect_pos(struct nk_rect);
LX_API struct nk_vec2 nk_rect_size(struct nk_rect);
LX_API nk_handle nk_handle_ptr(void*);
LX_API nk_handle nk_handle_id(int);
LX_API struct nk_image nk_image_handle(nk_handle);
LX_API struct nk_image nk_image_ptr(void*);
LX_API struct nk_image nk_image_id(int);
/* Tells whether the image covers part of its texture. The nk_subimage calls make such an image: w
   and h are the size of the whole texture, and the region is given in its pixels. */
LX_API nk_bool nk_image_is_subimage(const struct nk_image* img);
LX_API struct nk_image nk_subimage_ptr(void*, nk_ushort w, nk_ushort h, struct nk_rect sub_region);
LX_API struct nk_image nk_subimage_id(int, nk_ushort w, nk_ushort h, struct nk_rect sub_region);
LX_API struct nk_image nk_subimage_handle(nk_handle, nk_ushort w, nk_ushort h,
                                          struct nk_rect sub_region);
LX_API struct nk_nine_slice nk_nine_slice_handle(nk_handle, nk_ushort l, nk_ushort t, nk_ushort r,
                                                 nk_ushort b);
LX_API struct nk_nine_slice nk_nine_slice_ptr(void*, nk_ushort l, nk_ushort t, nk_ushort r,
                                              nk_ushort b);
LX_API struct nk_nine_slice nk_nine_slice_id(int, nk_ushort l, nk_ushort t, nk_ushort r,
                                             nk_ushort b);
LX_API int nk_nine_slice_is_sub9slice(const struct nk_nine_slice* img);
LX_API struct nk_nine_slice nk_sub9slice_ptr(void*, nk_ushort w, nk_ushort h,
                                             struct nk_rect sub_region, nk_ushort l, nk_ushort t,
                                             nk_ushort r, nk_ushort b);
LX_API struct nk_nine_slice nk_sub9slice_id(int, nk_ushort w, nk_ushort h,
                                            struct nk_rect sub_region, nk_ushort l, nk_ushort t,
                                            nk_ushort r, nk_ushort b);
LX_API struct nk_nine_slice nk_sub9slice_handle(nk_handle, nk_ushort w, nk_ushort h,
                                                struct nk_rect sub_region, nk_ushort l, nk_ushort t,
                                                nk_ushort r, nk_ushort b);

/* ---- colours ---- */
LX_API struct nk_color nk_rgb(int r, int g, int b);
LX_API struct nk_color nk_rgb_iv(const int* rgb);
LX_API struct nk_color nk_rgb_bv(const nk_byte* rgb);
/* Channels run from 0 to 1 here and from 0 to 255 in nk_rgb. Passing 255 to this form, or 1 to the
   other, compiles but gives a colour quite different from the intended one. */
LX_API struct nk_color nk_rgb_f(float r, float g, float b);
LX_API struct nk_color nk_rgb_fv(const float* rgb);
LX_API struct nk_color nk_rgb_cf(struct nk_colorf c);
/* Reads two hexadecimal digits per channel with an optional leading #, so FF8000 becomes 255, 128,
   0. nk_rgba_hex needs two more digits for alpha. */
LX_API struct nk_color nk_rgb_hex(const char* rgb);
LX_API struct nk_color nk_rgb_factor(struct nk_color col, float factor);
LX_API struct nk_color nk_rgba(int r, int g, int b, int a);
LX_API struct nk_color nk_rgba_u32(nk_uint);
LX_API struct nk_color nk_rgba_iv(const int* rgba);
LX_API struct nk_color nk_rgba_bv(const nk_byte* rgba);
LX_API struct nk_color nk_rgba_f(float r, float g, float b, float a);
LX_API struct nk_color nk_rgba_fv(const float* rgba);
LX_API struct nk_color nk_rgba_cf(struct nk_colorf c);
LX_API struct nk_color nk_rgba_hex(const char* rgb);
LX_API struct nk_colorf nk_hsva_colorf(float h, float s, float v, float a);
LX_API struct nk_colorf nk_hsva_colorfv(const float* c);
LX_API void nk_colorf_hsva_f(float* out_h, float* out_s, float* out_v, float* out_a,
                             struct nk_colorf in);
LX_API void nk_colorf_hsva_fv(float* hsva, struct nk_colorf in);
/* Hue, saturation and value run from 0 to 255 here, hue too, and not in degrees: a third of the
   circle is 85. The float form takes 0 to 1. */
LX_API struct nk_color nk_hsv(int h, int s, int v);
LX_API struct nk_color nk_hsv_iv(const int* hsv);
LX_API struct nk_color nk_hsv_bv(const nk_byte* hsv);
LX_API struct nk_color nk_hsv_f(float h, float s, float v);
LX_API struct nk_color nk_hsv_fv(const float* hsv);
LX_API struct nk_color nk_hsva(int h, int s, int v, int a);
LX_API struct nk_color nk_hsva_iv(const int* hsva);
LX_API struct nk_color nk_hsva_bv(const nk_byte* hsva);
LX_API struct nk_color nk_hsva_f(float h, float s, float v, float a);
LX_API struct nk_color nk_hsva_fv(const float* hsva);
LX_API void nk_color_f(float* r, float* g, float* b, float* a, struct nk_color);
LX_API void nk_color_fv(float* rgba_out, struct nk_color);
LX_API struct nk_colorf nk_color_cf(struct nk_color);
LX_API void nk_color_d(double* r, double* g, double* b, double* a, struct nk_color);
LX_API void nk_color_dv(double* rgba_out, struct nk_color);
/* Packs red into the lowest byte and alpha into the highest: opaque red gives 0xFF0000FF.
   nk_rgba_u32 reverses it. */
LX_API nk_uint nk_color_u32(struct nk_color);
/* Writes eight digits and a terminator, so the output needs 9 bytes; nk_color_hex_rgb needs 7. The
   size is not passed and cannot be checked. */
LX_API void nk_color_hex_rgba(char* output, struct nk_color);
LX_API void nk_color_hex_rgb(char* output, struct nk_color);
LX_API void nk_color_hsv_i(int* out_h, int* out_s, int* out_v, struct nk_color);
LX_API void nk_color_hsv_b(nk_byte* out_h, nk_byte* out_s, nk_byte* out_v, struct nk_color);
LX_API void nk_color_hsv_iv(int* hsv_out, struct nk_color);
LX_API void nk_color_hsv_bv(nk_byte* hsv_out, struct nk_color);
LX_API void nk_color_hsv_f(float* out_h, float* out_s, float* out_v, struct nk_color);
LX_API void nk_color_hsv_fv(float* hsv_out, struct nk_color);
LX_API void nk_color_hsva_i(int* h, int* s, int* v, int* a, struct nk_color);
LX_API void nk_color_hsva_b(nk_byte* h, nk_byte* s, nk_byte* v, nk_byte* a, struct nk_color);
LX_API void nk_color_hsva_iv(int* hsva_out, struct nk_color);
LX_API void nk_color_hsva_bv(nk_byte* hsva_out, struct nk_color);
LX_API void nk_color_hsva_f(float* out_h, float* out_s, float* out_v, float* out_a,
                            struct nk_color);
LX_API void nk_color_hsva_fv(float* hsva_out, struct nk_color);

/* ---- vertex output and draw commands ---- */
LX_API nk_flags nk_convert(struct nk_context*, struct nk_buffer* cmds, struct nk_buffer* vertices,
                           struct nk_buffer* elements, const struct nk_convert_config*);
/* First command of the converted frame, or null if there is none. It is valid only after
   nk_convert and for the same command buffer. */
LX_API const struct nk_draw_command* nk__draw_begin(const struct nk_context*,
                                                    const struct nk_buffer*);
LX_API const struct nk_draw_command* nk__draw_end(const struct nk_context*,
                                                  const struct nk_buffer*);
LX_API const struct nk_draw_command*
nk__draw_next(const struct nk_draw_command*, const struct nk_buffer*, const struct nk_context*);
LX_API const struct nk_command* nk__begin(struct nk_context*);
LX_API const struct nk_command* nk__next(struct nk_context*, const struct nk_command*);
/* The argument order changes between the two calls: the buffer follows the context in the first
   but comes before it in the step. Keep the running element offset in the loop body, and do not
   skip it with an early continue. */
#define nk_draw_foreach(cmd, ctx, b)                                                               \
    for ((cmd) = nk__draw_begin(ctx, b); (cmd) != 0; (cmd) = nk__draw_next(cmd, b, ctx))
#define nk_foreach(c, ctx) for ((c) = nk__begin(ctx); (c) != 0; (c) = nk__next(ctx, c))

LX_API void nk_stroke_line(struct nk_command_buffer* b, float x0, float y0, float x1, float y1,
                           float line_thickness, struct nk_color);
/* Four points in the order start, first control, second control, end, each as x and y. The command
   record stores start and end first, so the orders differ. */
LX_API void nk_stroke_curve(struct nk_command_buffer*, float, float, float, float, float, float,
                            float, float, float line_thickness, struct nk_color);
LX_API void nk_stroke_rect(struct nk_command_buffer*, struct nk_rect, float rounding,
                           float line_thickness, struct nk_color);
LX_API void nk_stroke_circle(struct nk_command_buffer*, struct nk_rect, float line_thickness,
                             struct nk_color);
LX_API void nk_stroke_arc(struct nk_command_buffer*, float cx, float cy, float radius, float a_min,
                          float a_max, float line_thickness, struct nk_color);
LX_API void nk_stroke_triangle(struct nk_command_buffer*, float, float, float, float, float, float,
                               float line_thickness, struct nk_color);
/* Points are pairs of floats, so the array holds twice point_count values: three points need six
   floats. Passing the number of floats as the count reads past the end. */
LX_API void nk_stroke_polyline(struct nk_command_buffer*, const float* points, int point_count,
                               float line_thickness, struct nk_color col);
LX_API void nk_stroke_polygon(struct nk_command_buffer*, const float* points, int point_count,
                              float line_thickness, struct nk_color);
/* A rounding of 0 gives square corners, as used for the chart markers. */
LX_API void nk_fill_rect(struct nk_command_buffer*, struct nk_rect, float rounding,
                         struct nk_color);
LX_API void nk_fill_rect_multi_color(struct nk_command_buffer*, struct nk_rect,
                                     struct nk_color left, struct nk_color top,
                                     struct nk_color right, struct nk_color bottom);
LX_API void nk_fill_circle(struct nk_command_buffer*, struct nk_rect, struct nk_color);
LX_API void nk_fill_arc(struct nk_command_buffer*, float cx, float cy, float radius, float a_min,
                        float a_max, struct nk_color);
LX_API void nk_fill_triangle(struct nk_command_buffer*, float x0, float y0, float x1, float y1,
                             float x2, float y2, struct nk_color);
LX_API void nk_fill_polygon(struct nk_command_buffer*, const float* points, int point_count,
                            struct nk_color);
LX_API void nk_draw_image(struct nk_command_buffer*, struct nk_rect, const struct nk_image*,
                          struct nk_color);
LX_API void nk_draw_nine_slice(struct nk_command_buffer*, struct nk_rect,
                               const struct nk_nine_slice*, struct nk_color);
LX_API void nk_draw_text(struct nk_command_buffer*, struct nk_rect, const char* text, int len,
                         const struct nk_user_font*, struct nk_color bg, struct nk_color fg);
/* Sets the clip for later commands of this buffer and does not restore itself. Save the former
   clip and push it again when the restricted drawing is done. */
LX_API void nk_push_scissor(struct nk_command_buffer*, struct nk_rect);
LX_API void nk_push_custom(struct nk_command_buffer*, struct nk_rect, nk_command_custom_callback,
                           nk_handle usr);

/* ---- style ---- */
LX_API extern const struct nk_color nk_default_color_style[NK_COLOR_COUNT];
LX_API void nk_style_default(struct nk_context*);
/* Rebuilds the widget styles from a table indexed by nk_style_colors, so changes made to
   individual style fields before the call are lost. Apply the table first and the special cases
   afterwards. */
LX_API void nk_style_from_table(struct nk_context*, const struct nk_color*);
LX_API const char* nk_style_get_color_by_name(enum nk_style_colors);
/* Keeps the pointer to the font, so switch to another one before destroying it. */
LX_API void nk_style_set_font(struct nk_context*, const struct nk_user_font*);
LX_API struct nk_style_item nk_style_item_color(struct nk_color);
LX_API struct nk_style_item nk_style_item_image(struct nk_image img);
LX_API struct nk_style_item nk_style_item_nine_slice(struct nk_nine_slice slice);
LX_API struct nk_style_item nk_style_item_hide(void);

/* ---- layout pins: fields shader code touches directly ---- */
LX_STATIC_ASSERT(sizeof(nk_bool) == 4, "nk_bool is int");
LX_STATIC_ASSERT(sizeof(nk_draw_index) == 2, "16-bit draw indices");
/* Shader code may use the context's address as that of the input, so not even a small field can go
   before it. */
LX_STATIC_ASSERT(offsetof(struct nk_context, input) == 0, "input is the context's first member");
/* 43 keys of 8 bytes, 16 bytes of text and the 4-byte length make 364. A new key, a longer text
   array or a wider nk_bool fails here. */
LX_STATIC_ASSERT(sizeof(struct nk_keyboard) == 43 * 8 + 16 + 4, "43 keys");
/* A button takes 4 + 4 + 8 = 16 bytes, so six of them end at byte 96, where pos begins. */
LX_STATIC_ASSERT(offsetof(struct nk_mouse, pos) == 6 * 16, "6 mouse buttons");
/* Also shows that no padding falls between input and style, so a change in the size of input moves
   every style address. */
LX_STATIC_ASSERT(offsetof(struct nk_context, style) == sizeof(struct nk_input), "style follows");
LX_STATIC_ASSERT(offsetof(struct nk_style, link) ==
                     offsetof(struct nk_style, text) + sizeof(struct nk_style_text),
                 "link follows text");
LX_STATIC_ASSERT(offsetof(struct nk_style, tooltip) + sizeof(struct nk_style_tooltip) ==
                     sizeof(struct nk_style),
                 "tooltip is the last style record");
/* The display rectangle consists of floats and needs no padding behind the float before it; a
   field put between the two fails here. */
LX_STATIC_ASSERT(offsetof(struct nk_context, display) ==
                     offsetof(struct nk_context, delta_time_seconds) + sizeof(float),
                 "display follows delta_time_seconds");
LX_STATIC_ASSERT(offsetof(struct nk_popup_state, content_height) ==
                     offsetof(struct nk_popup_state, header) + sizeof(struct nk_rect),
                 "content_height follows header");
LX_STATIC_ASSERT(offsetof(struct nk_property_state, pending) ==
                     offsetof(struct nk_property_state, state) + sizeof(int),
                 "pending follows state");
/* The 4-byte type is followed by 4 bytes of padding, then 8 each for next and userdata. The offset
   must be 8 bytes wide for this sum, so the check holds for 64-bit builds. */
LX_STATIC_ASSERT(sizeof(struct nk_command) == 24, "command header: type, next, userdata");
/* 4 for the count and 16 for the rectangle are padded from 20 to 24, and two 8-byte handles bring
   it to 40. */
LX_STATIC_ASSERT(sizeof(struct nk_draw_command) == 40, "draw command with userdata");
LX_STATIC_ASSERT(sizeof(struct nk_user_font) == 40, "user font with glyph query and texture");

LX_END_DECLS

#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
