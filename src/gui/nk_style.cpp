/* nk_style.cpp - the default colour table and the style built from a colour
 * table (nk_style_from_table), the font setter and style-item constructors.
 */
#include <initializer_list>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

extern "C" {

// Holds the built-in colour table and expands any such table into the complete widget style kept
// in the context. nk_style_from_table works through that style one widget at a time: colours are
// looked up in the table by NK_COLOR_* index, while paddings, borders and symbols are constants
// written here. The helpers item, small_button and step_button build the records that repeat
// between widgets. Some finished records are copied into others, so the order of the sections
// matters. The table is positional: each entry belongs to the enum value with the same index, as
// does each string in color_names.
const struct nk_color nk_default_color_style[NK_COLOR_COUNT] = {
    {175, 175, 175, 255}, {45, 45, 45, 255},    {40, 40, 40, 255},    {65, 65, 65, 255},
    {50, 50, 50, 255},    {40, 40, 40, 255},    {35, 35, 35, 255},    {100, 100, 100, 255},
    {120, 120, 120, 255}, {45, 45, 45, 255},    {45, 45, 45, 255},    {35, 35, 35, 255},
    {38, 38, 38, 255},    {100, 100, 100, 255}, {120, 120, 120, 255}, {150, 150, 150, 255},
    {38, 38, 38, 255},    {38, 38, 38, 255},    {175, 175, 175, 255}, {45, 45, 45, 255},
    {120, 120, 120, 255}, {45, 45, 45, 255},    {255, 0, 0, 255},     {40, 40, 40, 255},
    {100, 100, 100, 255}, {120, 120, 120, 255}, {150, 150, 150, 255}, {40, 40, 40, 255},
    {38, 38, 38, 255},    {100, 100, 100, 255}, {120, 120, 120, 255}, {150, 150, 150, 255},
};

} // extern "C"

namespace {

// nk_style_get_color_by_name indexes this array directly with the enum value, so the strings must
// stay in enum order. Adding a colour means extending both arrays: the size is fixed by
// NK_COLOR_COUNT, and a forgotten entry would silently become a null pointer here and a fully
// transparent black in the colour table.
const char* const color_names[NK_COLOR_COUNT] = {
    "NK_COLOR_TEXT",
    "NK_COLOR_WINDOW",
    "NK_COLOR_HEADER",
    "NK_COLOR_BORDER",
    "NK_COLOR_BUTTON",
    "NK_COLOR_BUTTON_HOVER",
    "NK_COLOR_BUTTON_ACTIVE",
    "NK_COLOR_TOGGLE",
    "NK_COLOR_TOGGLE_HOVER",
    "NK_COLOR_TOGGLE_CURSOR",
    "NK_COLOR_SELECT",
    "NK_COLOR_SELECT_ACTIVE",
    "NK_COLOR_SLIDER",
    "NK_COLOR_SLIDER_CURSOR",
    "NK_COLOR_SLIDER_CURSOR_HOVER",
    "NK_COLOR_SLIDER_CURSOR_ACTIVE",
    "NK_COLOR_PROPERTY",
    "NK_COLOR_EDIT",
    "NK_COLOR_EDIT_CURSOR",
    "NK_COLOR_COMBO",
    "NK_COLOR_CHART",
    "NK_COLOR_CHART_COLOR",
    "NK_COLOR_CHART_COLOR_HIGHLIGHT",
    "NK_COLOR_SCROLLBAR",
    "NK_COLOR_SCROLLBAR_CURSOR",
    "NK_COLOR_SCROLLBAR_CURSOR_HOVER",
    "NK_COLOR_SCROLLBAR_CURSOR_ACTIVE",
    "NK_COLOR_TAB_HEADER",
    "NK_COLOR_KNOB",
    "NK_COLOR_KNOB_CURSOR",
    "NK_COLOR_KNOB_CURSOR_HOVER",
    "NK_COLOR_KNOB_CURSOR_ACTIVE",
};

// Wraps a plain colour as a style item, the form that widget backgrounds and cursors take. The
// type tag tells a reader which member of data is meant, so the tag and the member must be set
// together.
struct nk_style_item item(struct nk_color c)
{
    struct nk_style_item i;
    // Clears the whole record first, so that the bytes of data not covered by the colour have a
    // defined value when the item is copied.
    std::memset(&i, 0, sizeof(i));
    i.type = NK_STYLE_ITEM_COLOR;
    i.data.color = c;
    return i;
}

// With alpha 0 this paints nothing; it serves both as an empty background and as the colour of
// borders that are not wanted.
constexpr struct nk_color transparent = {0, 0, 0, 0};

/* A button record filled as every "small button" of the style is: one
 * background for all three states, no border colour, centred text. */
void small_button(struct nk_style_button* b, struct nk_color background,
                  struct nk_color text_background, struct nk_color text, struct nk_vec2 padding)
{
    // Fields not named below, such as image_padding, end up as zero whatever the record held
    // before.
    std::memset(b, 0, sizeof(*b));
    // The item is built once and copied into all three states, so these buttons give no background
    // feedback on hover or press.
    b->normal = b->hover = b->active = item(background);
    b->border_color = transparent;
    b->text_background = text_background;
    b->text_normal = b->text_hover = b->text_active = text;
    b->padding = padding;
    b->touch_padding = {0, 0};
    b->text_alignment = NK_TEXT_CENTERED;
    b->border = 0;
    b->rounding = 0;
    b->color_factor_text = 1.0f;
    b->color_factor_background = 1.0f;
    b->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
}

/* The fixed-colour inc/dec buttons of sliders and scrollbars. */
void step_button(struct nk_style_button* b, struct nk_vec2 padding)
{
    std::memset(b, 0, sizeof(*b));
    // These shades are literals, so a custom table passed to nk_style_from_table does not change
    // them. They rise slightly from 40 at rest through 42 on hover to 44 when active.
    b->normal = item(nk_rgb(40, 40, 40));
    b->hover = item(nk_rgb(42, 42, 42));
    b->active = item(nk_rgb(44, 44, 44));
    b->border_color = nk_rgb(65, 65, 65);
    b->text_background = nk_rgb(40, 40, 40);
    b->text_normal = b->text_hover = b->text_active = nk_rgb(175, 175, 175);
    b->padding = padding;
    b->touch_padding = {0, 0};
    b->text_alignment = NK_TEXT_CENTERED;
    // Unlike small_button, these carry a visible one-unit outline, in the border colour set above.
    b->border = 1.0f;
    b->rounding = 0;
    b->color_factor_text = 1.0f;
    b->color_factor_background = 1.0f;
    b->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
}

} // namespace

extern "C" {

// Rebuilds the style in place from a colour table. The caller's table must hold at least
// NK_COLOR_COUNT entries, because no length is passed. Its colours are copied, so it need not
// outlive the call. Most hand-made style changes are overwritten, but the font is not touched, and
// neither are the style stacks: a value pushed earlier is still written back by its pop, over
// whatever is set here.
LX_API void nk_style_from_table(struct nk_context* ctx, const struct nk_color* table)
{
    if (!ctx)
        return;
    // A null table selects the built-in colours, which is what nk_style_default relies on.
    const struct nk_color* t = table ? table : nk_default_color_style;
    struct nk_style* s = &ctx->style;

    /* text */
    s->text.color = t[NK_COLOR_TEXT];
    // label_style in nk_text.cpp reads this padding, so zero lets labels start right at the edge
    // of the space they are given.
    s->text.padding = {0, 0};
    s->text.color_factor = 1.0f;
    s->text.disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* link */
    std::memset(&s->link, 0, sizeof(s->link));
    // A link has one colour in all states, the same as ordinary text; the underline below is what
    // sets it apart.
    s->link.normal = s->link.hover = s->link.active = t[NK_COLOR_TEXT];
    s->link.underline = 2;
    s->link.underline_thickness = 1.0f;
    s->link.color_factor = 1.0f;
    s->link.disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* button */
    struct nk_style_button* button = &s->button;
    // The same pointer is aimed at three button records in turn, and each is cleared before it is
    // filled so that nothing carries over from an earlier style.
    std::memset(button, 0, sizeof(*button));
    button->normal = item(t[NK_COLOR_BUTTON]);
    button->hover = item(t[NK_COLOR_BUTTON_HOVER]);
    button->active = item(t[NK_COLOR_BUTTON_ACTIVE]);
    button->border_color = t[NK_COLOR_BORDER];
    // The text background follows the resting button colour only; there is no separate value for
    // the hover and active states.
    button->text_background = t[NK_COLOR_BUTTON];
    button->text_normal = button->text_hover = button->text_active = t[NK_COLOR_TEXT];
    button->padding = {2, 2};
    button->image_padding = {0, 0};
    button->touch_padding = {0, 0};
    button->text_alignment = NK_TEXT_CENTERED;
    button->border = 1.0f;
    button->rounding = 4.0f;
    button->color_factor_text = 1.0f;
    button->color_factor_background = 1.0f;
    button->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* contextual button */
    button = &s->contextual_button;
    // Border width and rounding are not assigned in this section, so this clear is what makes them
    // 0.
    std::memset(button, 0, sizeof(*button));
    // At rest the button has the window colour and blends into its surroundings; hover and active
    // switch to the ordinary button colours. In the default table that is 45 at rest, 40 on hover
    // and 35 when active.
    button->normal = item(t[NK_COLOR_WINDOW]);
    button->hover = item(t[NK_COLOR_BUTTON_HOVER]);
    button->active = item(t[NK_COLOR_BUTTON_ACTIVE]);
    button->border_color = t[NK_COLOR_WINDOW];
    button->text_background = t[NK_COLOR_WINDOW];
    button->text_normal = button->text_hover = button->text_active = t[NK_COLOR_TEXT];
    button->padding = {2, 2};
    button->touch_padding = {0, 0};
    button->text_alignment = NK_TEXT_CENTERED;
    button->color_factor_text = 1.0f;
    button->color_factor_background = 1.0f;
    button->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* menu button */
    button = &s->menu_button;
    std::memset(button, 0, sizeof(*button));
    // All three states share the window colour, so a menu button does not change its background
    // under the mouse.
    button->normal = button->hover = button->active = item(t[NK_COLOR_WINDOW]);
    button->border_color = t[NK_COLOR_WINDOW];
    button->text_background = t[NK_COLOR_WINDOW];
    button->text_normal = button->text_hover = button->text_active = t[NK_COLOR_TEXT];
    button->padding = {2, 2};
    button->touch_padding = {0, 0};
    button->text_alignment = NK_TEXT_CENTERED;
    // Only the rounding is given here; the border width stays 0 from the clear, so the border
    // colour above matters only once someone sets a width.
    button->rounding = 1.0f;
    button->color_factor_text = 1.0f;
    button->color_factor_background = 1.0f;
    button->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* checkbox and option */
    for (struct nk_style_toggle* toggle : {&s->checkbox, &s->option}) {
        // Both toggles get the same treatment in one pass; anything that must differ has to be
        // chosen by comparing the pointer, as the padding does.
        std::memset(toggle, 0, sizeof(*toggle));
        toggle->normal = item(t[NK_COLOR_TOGGLE]);
        toggle->hover = item(t[NK_COLOR_TOGGLE_HOVER]);
        // The table has no entry of its own for a pressed toggle, so the hover colour is used
        // again.
        toggle->active = item(t[NK_COLOR_TOGGLE_HOVER]);
        toggle->cursor_normal = item(t[NK_COLOR_TOGGLE_CURSOR]);
        toggle->cursor_hover = item(t[NK_COLOR_TOGGLE_CURSOR]);
        toggle->text_background = t[NK_COLOR_WINDOW];
        toggle->text_normal = toggle->text_hover = toggle->text_active = t[NK_COLOR_TEXT];
        // The only difference between the two widgets: the option gets 3 on each side and the
        // checkbox 2, which leaves the option a slightly smaller mark for the same box.
        toggle->padding = toggle == &s->option ? nk_vec2(3, 3) : nk_vec2(2, 2);
        toggle->touch_padding = {0, 0};
        toggle->border_color = transparent;
        toggle->border = 0;
        toggle->spacing = 4;
        toggle->color_factor = 1.0f;
        toggle->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    }

    /* selectable */
    struct nk_style_selectable* sel = &s->selectable;
    std::memset(sel, 0, sizeof(*sel));
    // Hover and press look the same as rest. Only the selected state, set on the next line, has a
    // different background.
    sel->normal = sel->hover = sel->pressed = item(t[NK_COLOR_SELECT]);
    // With the default table, selecting an entry darkens it from 45 to 35. The text colour is the
    // same in both sets, so a custom table needs distinct NK_COLOR_SELECT and
    // NK_COLOR_SELECT_ACTIVE values for a selection to be visible.
    sel->normal_active = sel->hover_active = sel->pressed_active = item(t[NK_COLOR_SELECT_ACTIVE]);
    sel->text_normal = sel->text_hover = sel->text_pressed = t[NK_COLOR_TEXT];
    sel->text_normal_active = sel->text_hover_active = sel->text_pressed_active = t[NK_COLOR_TEXT];
    sel->padding = {2, 2};
    sel->image_padding = {2, 2};
    sel->touch_padding = {0, 0};
    sel->rounding = 0;
    sel->color_factor = 1.0f;
    sel->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* slider */
    struct nk_style_slider* slider = &s->slider;
    std::memset(slider, 0, sizeof(*slider));
    // The area behind the slider is left unpainted, so the window shows through around the bar and
    // the cursor.
    slider->normal = slider->hover = slider->active = item(transparent);
    slider->bar_normal = slider->bar_hover = slider->bar_active = t[NK_COLOR_SLIDER];
    // The filled part takes the resting cursor colour and has no hover or active variant, so it
    // differs in shade from the cursor while the cursor is hovered or dragged.
    slider->bar_filled = t[NK_COLOR_SLIDER_CURSOR];
    slider->cursor_normal = item(t[NK_COLOR_SLIDER_CURSOR]);
    slider->cursor_hover = item(t[NK_COLOR_SLIDER_CURSOR_HOVER]);
    slider->cursor_active = item(t[NK_COLOR_SLIDER_CURSOR_ACTIVE]);
    slider->inc_symbol = NK_SYMBOL_TRIANGLE_RIGHT;
    slider->dec_symbol = NK_SYMBOL_TRIANGLE_LEFT;
    slider->cursor_size = {16, 16};
    slider->padding = {2, 2};
    slider->spacing = {2, 2};
    // The buttons are off by default, yet both are fully styled below, so switching this flag on
    // needs no further setup.
    slider->show_buttons = nk_false;
    slider->bar_height = 8;
    slider->rounding = 0;
    slider->color_factor = 1.0f;
    slider->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    // The step buttons must be filled after the slider is cleared, since they are part of the same
    // record.
    step_button(&slider->inc_button, {8, 8});
    step_button(&slider->dec_button, {8, 8});

    /* knob */
    struct nk_style_knob* knob = &s->knob;
    std::memset(knob, 0, sizeof(*knob));
    // As with the slider, only the knob itself is painted and not the rectangle around it.
    knob->normal = knob->hover = knob->active = item(transparent);
    knob->knob_normal = knob->knob_hover = knob->knob_active = t[NK_COLOR_KNOB];
    // Only the cursor reacts to the mouse; the knob body keeps one colour in all three states.
    knob->cursor_normal = t[NK_COLOR_KNOB_CURSOR];
    knob->cursor_hover = t[NK_COLOR_KNOB_CURSOR_HOVER];
    knob->cursor_active = t[NK_COLOR_KNOB_CURSOR_ACTIVE];
    knob->knob_border_color = t[NK_COLOR_BORDER];
    knob->knob_border = 1.0f;
    knob->padding = {2, 2};
    knob->spacing = {2, 2};
    knob->cursor_width = 2;
    knob->color_factor = 1.0f;
    knob->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* progress */
    struct nk_style_progress* prog = &s->progress;
    std::memset(prog, 0, sizeof(*prog));
    // Progress bars have no table entries of their own and borrow those of the slider, so
    // recolouring NK_COLOR_SLIDER or its cursor entries changes both widgets.
    prog->normal = prog->hover = prog->active = item(t[NK_COLOR_SLIDER]);
    prog->cursor_normal = item(t[NK_COLOR_SLIDER_CURSOR]);
    prog->cursor_hover = item(t[NK_COLOR_SLIDER_CURSOR_HOVER]);
    prog->cursor_active = item(t[NK_COLOR_SLIDER_CURSOR_ACTIVE]);
    prog->border_color = transparent;
    prog->cursor_border_color = transparent;
    prog->padding = {4, 4};
    prog->color_factor = 1.0f;
    prog->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* scrollbars */
    struct nk_style_scrollbar* scroll = &s->scrollh;
    std::memset(scroll, 0, sizeof(*scroll));
    // Only the horizontal scrollbar is filled in; the vertical one and the one inside the edit
    // widget are copies of it. A change made in this section therefore reaches all three.
    scroll->normal = scroll->hover = scroll->active = item(t[NK_COLOR_SCROLLBAR]);
    scroll->cursor_normal = item(t[NK_COLOR_SCROLLBAR_CURSOR]);
    scroll->cursor_hover = item(t[NK_COLOR_SCROLLBAR_CURSOR_HOVER]);
    scroll->cursor_active = item(t[NK_COLOR_SCROLLBAR_CURSOR_ACTIVE]);
    scroll->dec_symbol = scroll->inc_symbol = NK_SYMBOL_CIRCLE_SOLID;
    // Both borders take the track colour, so even with a width set they would not stand out from
    // the track.
    scroll->border_color = t[NK_COLOR_SCROLLBAR];
    scroll->cursor_border_color = t[NK_COLOR_SCROLLBAR];
    scroll->padding = {0, 0};
    // Same arrangement as the slider: hidden by default, but with both buttons ready for use.
    scroll->show_buttons = nk_false;
    scroll->color_factor = 1.0f;
    scroll->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    step_button(&scroll->inc_button, {4, 4});
    step_button(&scroll->dec_button, {4, 4});
    // A copy by value, so it has to come after the last scrollh assignment, including the two step
    // buttons, and before the edit section, which reads scrollv. Later changes to one scrollbar do
    // not reach the other.
    s->scrollv = s->scrollh;

    /* edit */
    struct nk_style_edit* edit = &s->edit;
    std::memset(edit, 0, sizeof(*edit));
    edit->normal = edit->hover = edit->active = item(t[NK_COLOR_EDIT]);
    // The cursor is painted in the text colour and the text under it in the edit background, the
    // reverse of normal text, so the covered character stays readable.
    edit->cursor_normal = edit->cursor_hover = t[NK_COLOR_TEXT];
    edit->cursor_text_normal = edit->cursor_text_hover = t[NK_COLOR_EDIT];
    edit->border_color = t[NK_COLOR_BORDER];
    edit->text_normal = edit->text_hover = edit->text_active = t[NK_COLOR_TEXT];
    // Selected text is shown by the same swap: the text colour becomes the background and the edit
    // colour the letters. By default that gives 38 on 175 instead of 175 on 38.
    edit->selected_normal = edit->selected_hover = t[NK_COLOR_TEXT];
    edit->selected_text_normal = edit->selected_text_hover = t[NK_COLOR_EDIT];
    edit->scrollbar_size = {10, 10};
    // Needs the finished scrollbar from the section above; this is a separate copy, so restyling
    // s->scrollv afterwards leaves the edit widget unchanged.
    edit->scrollbar = s->scrollv;
    edit->padding = {4, 4};
    edit->row_padding = 2;
    edit->cursor_size = 4;
    edit->border = 1;
    edit->rounding = 0;
    edit->color_factor = 1.0f;
    edit->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* property */
    struct nk_style_property* prop = &s->property;
    // Clears the nested buttons and the nested edit as well, so they must be filled after this
    // line.
    std::memset(prop, 0, sizeof(*prop));
    prop->normal = prop->hover = prop->active = item(t[NK_COLOR_PROPERTY]);
    prop->border_color = t[NK_COLOR_BORDER];
    prop->label_normal = prop->label_hover = prop->label_active = t[NK_COLOR_TEXT];
    prop->sym_left = NK_SYMBOL_TRIANGLE_LEFT;
    prop->sym_right = NK_SYMBOL_TRIANGLE_RIGHT;
    prop->padding = {4, 4};
    prop->border = 1;
    prop->rounding = 10;
    prop->color_factor = 1.0f;
    prop->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    // The buttons use the property colour for their background and text background, so only their
    // symbols are visible against the widget.
    small_button(&prop->dec_button, t[NK_COLOR_PROPERTY], t[NK_COLOR_PROPERTY], t[NK_COLOR_TEXT],
                 {0, 0});
    // Copied once the first button is complete; the two differ only in the symbols kept in
    // sym_left and sym_right.
    prop->inc_button = prop->dec_button;
    // From here on the pointer means the edit nested in the property, not s->edit, which is
    // already complete.
    edit = &prop->edit;
    std::memset(edit, 0, sizeof(*edit));
    edit->normal = edit->hover = edit->active = item(t[NK_COLOR_PROPERTY]);
    // The nested edit has no outline of its own because the surrounding property already draws
    // one.
    edit->border_color = transparent;
    edit->cursor_normal = edit->cursor_hover = t[NK_COLOR_TEXT];
    // This uses the edit entry although the background above uses the property entry. Both are 38
    // in the default table; with a custom table the two may differ.
    edit->cursor_text_normal = edit->cursor_text_hover = t[NK_COLOR_EDIT];
    edit->text_normal = edit->text_hover = edit->text_active = t[NK_COLOR_TEXT];
    edit->selected_normal = edit->selected_hover = t[NK_COLOR_TEXT];
    edit->selected_text_normal = edit->selected_text_hover = t[NK_COLOR_EDIT];
    edit->padding = {0, 0};
    edit->cursor_size = 8;
    edit->border = 0;
    edit->rounding = 0;
    edit->color_factor = 1.0f;
    edit->disabled_factor = NK_WIDGET_DISABLED_FACTOR;

    /* chart */
    struct nk_style_chart* chart = &s->chart;
    std::memset(chart, 0, sizeof(*chart));
    // By default the plot area is light (120), the values dark (45) and the highlighted value pure
    // red, so a custom table should keep the three clearly apart.
    chart->background = item(t[NK_COLOR_CHART]);
    chart->border_color = t[NK_COLOR_BORDER];
    chart->selected_color = t[NK_COLOR_CHART_COLOR_HIGHLIGHT];
    chart->color = t[NK_COLOR_CHART_COLOR];
    chart->padding = {4, 4};
    chart->border = 0;
    chart->rounding = 0;
    chart->color_factor = 1.0f;
    chart->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    chart->show_markers = nk_true;

    /* combo (not zeroed: unnamed fields keep their values) */
    struct nk_style_combo* combo = &s->combo;
    // Because the record is not cleared, a field added to it later must also be assigned here, or
    // it will keep whatever value the context held.
    combo->normal = combo->hover = combo->active = item(t[NK_COLOR_COMBO]);
    combo->border_color = t[NK_COLOR_BORDER];
    combo->label_normal = combo->label_hover = combo->label_active = t[NK_COLOR_TEXT];
    combo->sym_normal = combo->sym_hover = combo->sym_active = NK_SYMBOL_TRIANGLE_DOWN;
    combo->content_padding = {4, 4};
    combo->button_padding = {0, 4};
    combo->spacing = {4, 0};
    combo->border = 1;
    combo->rounding = 0;
    combo->color_factor = 1.0f;
    combo->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    // Only this nested button is fully reset, since small_button clears it; a hand-set field in it
    // does not survive, unlike the unnamed fields of the combo itself.
    small_button(&combo->button, t[NK_COLOR_COMBO], t[NK_COLOR_COMBO], t[NK_COLOR_TEXT], {2, 2});

    /* tab (not zeroed) */
    struct nk_style_tab* tab = &s->tab;
    // The nested buttons below are cleared by small_button, but the tab record around them keeps
    // any field that is not assigned here.
    tab->background = item(t[NK_COLOR_TAB_HEADER]);
    tab->border_color = t[NK_COLOR_BORDER];
    tab->text = t[NK_COLOR_TEXT];
    tab->sym_minimize = NK_SYMBOL_TRIANGLE_RIGHT;
    tab->sym_maximize = NK_SYMBOL_TRIANGLE_DOWN;
    tab->padding = {4, 4};
    tab->spacing = {4, 4};
    tab->indent = 10;
    tab->border = 1;
    tab->rounding = 0;
    tab->color_factor = 1.0f;
    tab->disabled_factor = NK_WIDGET_DISABLED_FACTOR;
    small_button(&tab->tab_minimize_button, t[NK_COLOR_TAB_HEADER], t[NK_COLOR_TAB_HEADER],
                 t[NK_COLOR_TEXT], {2, 2});
    tab->tab_maximize_button = tab->tab_minimize_button;
    // Node buttons take the window colour where tab buttons take the tab header colour, so they
    // blend into the plain window background. The text background is the header colour for both.
    small_button(&tab->node_minimize_button, t[NK_COLOR_WINDOW], t[NK_COLOR_TAB_HEADER],
                 t[NK_COLOR_TEXT], {2, 2});
    // Both maximize buttons are copies of their finished minimize partners, so only the symbols
    // tell the two states apart.
    tab->node_maximize_button = tab->node_minimize_button;

    /* window header (part of the window record, not zeroed) */
    struct nk_style_window* win = &s->window;
    win->header.align = NK_HEADER_RIGHT;
    win->header.close_symbol = NK_SYMBOL_X;
    win->header.minimize_symbol = NK_SYMBOL_MINUS;
    win->header.maximize_symbol = NK_SYMBOL_PLUS;
    // The header looks the same in every state; activity is not shown by its colour.
    win->header.normal = win->header.hover = win->header.active = item(t[NK_COLOR_HEADER]);
    win->header.label_normal = win->header.label_hover = win->header.label_active =
        t[NK_COLOR_TEXT];
    win->header.label_padding = {4, 4};
    win->header.padding = {4, 4};
    win->header.spacing = {0, 0};
    small_button(&win->header.close_button, t[NK_COLOR_HEADER], t[NK_COLOR_HEADER],
                 t[NK_COLOR_TEXT], {0, 0});
    // The copy must follow the small_button call above, or the minimize button would receive the
    // old contents of the close button.
    win->header.minimize_button = win->header.close_button;

    /* window */
    win->background = t[NK_COLOR_WINDOW];
    // The window colour is kept twice, as a plain colour and as a style item. label_style uses the
    // plain one as the background behind text, so when only one of the two is changed, label
    // backgrounds may no longer match the window.
    win->fixed_background = item(t[NK_COLOR_WINDOW]);
    win->border_color = t[NK_COLOR_BORDER];
    // One table entry colours the outline of every window kind, but each kind has its own field,
    // so they can be changed separately later.
    win->popup_border_color = t[NK_COLOR_BORDER];
    win->combo_border_color = t[NK_COLOR_BORDER];
    win->contextual_border_color = t[NK_COLOR_BORDER];
    win->menu_border_color = t[NK_COLOR_BORDER];
    win->group_border_color = t[NK_COLOR_BORDER];
    win->tooltip_border_color = t[NK_COLOR_BORDER];
    win->scaler = item(t[NK_COLOR_TEXT]);
    win->rounding = 0;
    win->spacing = {4, 4};
    win->scrollbar_size = {10, 10};
    win->min_size = {64, 64};
    win->combo_border = 1;
    win->contextual_border = 1;
    win->menu_border = 1;
    win->group_border = 1;
    win->tooltip_border = 1;
    win->popup_border = 1;
    // The window's own border is 2 wide, while popups, combos, menus, groups, contextuals and
    // tooltips use 1.
    win->border = 2;
    win->min_row_height_padding = 8;
    win->padding = {4, 4};
    win->group_padding = {4, 4};
    win->popup_padding = {4, 4};
    win->combo_padding = {4, 4};
    win->contextual_padding = {4, 4};
    win->menu_padding = {4, 4};
    win->tooltip_padding = {4, 4};

    /* tooltip placement, last */
    s->tooltip.anchor = 0;
    s->tooltip.offset = {12, 12};
    s->tooltip.delay = 0.5f;
}

// Passes a null table on purpose; the fallback and the null context check both live in
// nk_style_from_table.
LX_API void nk_style_default(struct nk_context* ctx) { nk_style_from_table(ctx, nullptr); }

// Takes an enum value, not a string, and returns the spelled-out name of that constant. The string
// is static, so the caller must not free it. Values out of range give a null pointer, which
// callers have to handle before printing.
LX_API const char* nk_style_get_color_by_name(enum nk_style_colors c)
{
    // The cast makes the lower bound work whether the compiler gives the enum a signed or an
    // unsigned type; NK_COLOR_COUNT itself is rejected too, as it is one past the last name.
    if ((int)c < 0 || c >= NK_COLOR_COUNT)
        return nullptr;
    return color_names[c];
}

// Installs a new base font. Only the pointer is stored, so the font must stay alive as long as the
// context uses it. With a null font, widget_text draws nothing.
LX_API void nk_style_set_font(struct nk_context* ctx, const struct nk_user_font* font)
{
    if (!ctx)
        return;
    ctx->style.font = font;
    // Forgets all pushed fonts. Otherwise a later nk_style_pop_font would write an older font over
    // the one just set; now that pop returns 0 and changes nothing.
    ctx->stacks.fonts.head = 0;
    // A layout in progress has a minimum row height that must be reset for the new font, so this
    // runs after the font is stored. Outside a window there is no layout to update.
    if (ctx->current && ctx->current->layout)
        layout_reset_min_row_height(ctx, ctx->current->layout);
}

LX_API struct nk_style_item nk_style_item_color(struct nk_color col) { return item(col); }

// Builds an item drawn from an image. The image record is copied into the item, so the caller's
// variable may go out of scope afterwards.
LX_API struct nk_style_item nk_style_item_image(struct nk_image img)
{
    struct nk_style_item i;
    std::memset(&i, 0, sizeof(i));
    // The tag must match the member written on the next line, since readers use it to choose how
    // to interpret data.
    i.type = NK_STYLE_ITEM_IMAGE;
    i.data.image = img;
    return i;
}

// Same pattern as the image constructor, with a nine-slice record as the content.
LX_API struct nk_style_item nk_style_item_nine_slice(struct nk_nine_slice slice)
{
    struct nk_style_item i;
    std::memset(&i, 0, sizeof(i));
    i.type = NK_STYLE_ITEM_NINE_SLICE;
    i.data.slice = slice;
    return i;
}

// A hidden item is an ordinary colour item with alpha 0, so its type is still NK_STYLE_ITEM_COLOR
// and code that tests the type cannot tell it from a visible colour.
LX_API struct nk_style_item nk_style_item_hide(void) { return item(transparent); }

} // extern "C"
