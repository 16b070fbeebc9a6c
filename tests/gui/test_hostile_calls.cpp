/* test_hostile_calls.cpp - a seeded, bounded run of random toolkit calls with the arguments a
 * careless or hostile shader library passes from do_user_gui: NaN, infinities, 1e30 and
 * denormal floats, INT_MIN / INT_MAX / -1 / 0 counts and sizes, enum values outside their
 * enums, NULL and empty strings where the API takes them. Each frame is a few windows of
 * random widgets and layout calls inside nk_begin / nk_end. Checks: no sanitizer report, no
 * crash, every frame's command list walks to its end with known commands, and after the
 * run a plain frame still draws its window, label and button where they belong and converts
 * to finite vertices.
 *
 * Lengths stay within the caller's buffers, and pointers the API dereferences are valid:
 * those are the caller's promise, not a hostile number.
 *
 * Replay one run: LX_HOSTILE_SEED=N [LX_HOSTILE_CALLS=N] [LX_HOSTILE_LOG=N]
 * test_gui_hostile_calls. A failure (and a crash or sanitizer report) prints the seed and
 * the tail of the call log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gui/nuklear.h"
#include "gui/nuklear_widgets.h"
#include "support/gui_fixture.h"
#include "support/hostile.h"

namespace {

// NaN compares false with everything, so a clamp built from comparisons can let it through. The
// smallest denormal is above zero, yet dividing by it overflows to infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();

// One seeded run: the generator, the context, and the values widgets edit through pointers. What a
// widget leaves in them, odd or not, is the input of a later call.
struct Run {
    std::mt19937_64 rng;
    nk_context* ctx;
    /* State a shader library keeps between frames. */
    char edit_buf[64] = "edit me";
    float fvalue = 0.5f;
    int ivalue = 3;
    double dvalue = 1.0;
    nk_size prog = 10;
    unsigned flags_value = 5;
    nk_bool selected = 0;
    struct nk_colorf color = {0.2f, 0.4f, 0.6f, 1.0f};
    float tip_timer = 0;
    nk_uint scroll_x = 0, scroll_y = 0;
    float ratio[4] = {};
    int made = 0; /* widget calls made inside an open window */
    struct nk_text_edit te;

    // The text editor belongs to the run and not to a window, so act_edit keeps working on the
    // same text from frame to frame. Insert mode is set so that text can be typed into it.
    Run(uint64_t seed, nk_context* c) : rng(seed), ctx(c)
    {
        struct nk_allocator a = gui_test_allocator();
        nk_textedit_init(&te, &a, 64);
        te.mode = NK_TEXT_EDIT_MODE_INSERT;
    }
    ~Run() { nk_textedit_free(&te); }
    // A copy would share the editor's buffer, and both destructors would free it.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Gives 0 to n - 1. n must be at least 1: zero would divide by zero, and a negative n would
    // turn into a huge unsigned number.
    int below(int n) { return (int)(rng() % (uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }

    // Seven times in ten a value from lo up to but not including hi, in steps of 1/100000 of the
    // span: 0 to 60 with a draw of 50000 gives 30. Otherwise one of twelve odd values, which
    // ignore the bounds.
    float any_float(float lo, float hi)
    {
        static constexpr float odd[] = {kNaN,  kInf,          -kInf,    1e30f, -1e30f,  kDenormal,
                                        -0.0f, 2147483648.0f, 65536.0f, -1.0f, 3.4e38f, 1e-30f};
        if (chance(70))
            return lo + (hi - lo) * (float)(rng() % 100000) / 100000.0f;
        return odd[below((int)std::size(odd))];
    }
    // Here hi is included, so any_int(0, 5) has six ordinary results. Callers pass small bounds,
    // which keeps hi - lo + 1 from overflowing.
    int any_int(int lo, int hi)
    {
        static constexpr int odd[] = {INT_MIN, INT_MAX, -1, 0, 1 << 30, -(1 << 30), 65536};
        if (chance(70))
            return lo + below(hi - lo + 1);
        return odd[below((int)std::size(odd))];
    }
    unsigned any_uint()
    {
        static constexpr unsigned odd[] = {0u, 1u, UINT_MAX, 1u << 31, 1u << 24, 100u};
        return chance(50) ? (unsigned)below(400) : odd[below((int)std::size(odd))];
    }
    /* Mostly one of the `count` enumerators, otherwise a number outside the enum. */
    int any_enum_value(int count)
    {
        static constexpr int odd[] = {-1, INT_MIN, INT_MAX, 255, 1000};
        if (chance(75))
            return below(count);
        // count itself is the value just past the enumerators, where an off-by-one in a range
        // check or table would show.
        return chance(30) ? count : odd[below((int)std::size(odd))];
    }
    // Copies the bits instead of casting, because converting a number outside the range of an enum
    // without a fixed underlying type is undefined. Many callers repeat these steps by hand, so
    // that they can log the number.
    template <class E> E any_enum(int count)
    {
        const int v = any_enum_value(count);
        E e;
        static_assert(sizeof e == sizeof v);
        std::memcpy(&e, &v, sizeof e);
        return e;
    }
    struct nk_rect any_rect()
    {
        return nk_rect(any_float(-50, 400), any_float(-50, 400), any_float(-10, 400),
                       any_float(-10, 400));
    }
    struct nk_vec2 any_vec2(float lo, float hi)
    {
        return nk_vec2(any_float(lo, hi), any_float(lo, hi));
    }
    struct nk_color any_color() { return nk_rgba(below(256), below(256), below(256), below(256)); }
    // May return NULL, so it is only for calls that take one; some_text turns that into an empty
    // string. The list also has two-byte characters and a line break.
    const char* any_text()
    {
        static const char* const texts[] = {
            "", "label", "a longer label that wraps", "\xc3\xa9t\xc3\xa9", "x\ny", nullptr};
        return texts[below((int)std::size(texts))];
    }
    const char* some_text() /* a function that takes no NULL string */
    {
        const char* t = any_text();
        return t ? t : "";
    }
    nk_flags any_align()
    {
        static constexpr nk_flags odd[] = {0, NK_TEXT_LEFT, NK_TEXT_CENTERED, NK_TEXT_RIGHT,
                                           0xffffffffu};
        return odd[below((int)std::size(odd))];
    }
    // Mostly a mix of the twelve lowest flag bits, otherwise every bit set, including ones that
    // name no flag.
    nk_flags any_window_flags() { return chance(70) ? (nk_flags)below(1 << 12) : 0xffffffffu; }
    struct nk_image any_image()
    {
        return nk_subimage_id(below(4), (nk_ushort)below(65536), (nk_ushort)below(65536),
                              any_rect());
    }
};

/* ---- widgets: one call (or a begin/end pair) each --------------------------------------- */

using Action = void (*)(Run&);

// Here, as in the other families, the call is noted before it is made, so after a crash the last
// log entry names the call at fault. Drawing the arguments into locals first lets the log print
// the very values that are passed.
void act_layout(Run& r)
{
    nk_context* c = r.ctx;
    switch (r.below(8)) {
    case 0: {
        float h = r.any_float(0, 60);
        int cols = r.any_int(0, 5);
        note("nk_layout_row_dynamic(%g, %d)", h, cols);
        nk_layout_row_dynamic(c, h, cols);
        break;
    }
    case 1: {
        float h = r.any_float(0, 60);
        int w = r.any_int(0, 200), cols = r.any_int(0, 5);
        note("nk_layout_row_static(%g, %d, %d)", h, w, cols);
        nk_layout_row_static(c, h, w, cols);
        break;
    }
    case 2: {
        float h = r.any_float(0, 60);
        int cols = r.any_int(0, 4);
        int fmt = r.any_enum_value(2);
        note("nk_layout_row_begin(%d, %g, %d) + pushes", fmt, h, cols);
        nk_layout_row_begin(c, r.any_enum<enum nk_layout_format>(2), h, cols);
        // Zero to four pushes whatever column count was announced, so rows end up with too few,
        // too many or none.
        for (int i = 0, n = r.below(5); i < n; i++)
            nk_layout_row_push(c, r.any_float(0, 1));
        nk_layout_row_end(c);
        break;
    }
    case 3: {
        float* ratio = r.ratio; /* kept by the row until it ends */
        for (float& f : r.ratio)
            f = r.any_float(0, 1);
        // At most 4 columns, the number of ratios there are: the array is the caller's promise,
        // while its contents may be anything.
        int cols = r.below(5);
        float h = r.any_float(0, 60);
        note("nk_layout_row(fmt, %g, %d, {%g, ...})", h, cols, ratio[0]);
        nk_layout_row(c, r.any_enum<enum nk_layout_format>(2), h, cols,
                      r.chance(20) ? nullptr : ratio);
        break;
    }
    case 4: {
        float h = r.any_float(0, 60);
        note("nk_layout_row_template_begin(%g) + pushes", h);
        nk_layout_row_template_begin(c, h);
        for (int i = 0, n = r.below(5); i < n; i++) {
            switch (r.below(3)) {
            case 0:
                nk_layout_row_template_push_dynamic(c);
                break;
            case 1:
                nk_layout_row_template_push_variable(c, r.any_float(0, 100));
                break;
            default:
                nk_layout_row_template_push_static(c, r.any_float(0, 100));
            }
        }
        nk_layout_row_template_end(c);
        break;
    }
    case 5: {
        float h = r.any_float(0, 100);
        int n = r.any_int(0, 4);
        note("nk_layout_space_begin(fmt, %g, %d) + pushes", h, n);
        nk_layout_space_begin(c, r.any_enum<enum nk_layout_format>(2), h, n);
        // The number of widgets placed is drawn apart from the announced n, so the two often
        // disagree.
        for (int i = 0, k = r.below(4); i < k; i++) {
            nk_layout_space_push(c, r.any_rect());
            nk_button_label(c, "s");
        }
        // The conversions are called for the sanitizers' sake; with NaN or infinite offsets there
        // is no right answer to compare.
        struct nk_vec2 v = nk_layout_space_to_screen(c, r.any_vec2(-100, 100));
        (void)nk_layout_space_to_local(c, v);
        (void)nk_layout_space_rect_to_screen(c, r.any_rect());
        (void)nk_layout_space_rect_to_local(c, r.any_rect());
        nk_layout_space_end(c);
        break;
    }
    case 6: {
        int cols = r.any_int(0, 4);
        note("nk_spacing(%d)", cols);
        nk_spacing(c, cols);
        break;
    }
    default: {
        int h = r.any_int(0, 40);
        float px = r.any_float(0, 300);
        note("nk_layout_set_min_row_height(%d), ratio_from_pixel(%g)", h, px);
        // Set and reset in one action, so an absurd minimum height does not govern the rows of
        // later widgets.
        nk_layout_set_min_row_height(c, (float)h);
        (void)nk_layout_ratio_from_pixel(c, px);
        (void)nk_layout_widget_bounds(c);
        nk_layout_reset_min_row_height(c);
    }
    }
}

// The symbol is drawn once for all the cases, as a number for the log and as the enum for the
// calls.
void act_button(Run& r)
{
    nk_context* c = r.ctx;
    const int sym = r.any_enum_value(NK_SYMBOL_MAX);
    enum nk_symbol_type s;
    std::memcpy(&s, &sym, sizeof s);
    switch (r.below(6)) {
    case 0:
        note("nk_button_label");
        nk_button_label(c, r.some_text());
        break;
    case 1:
        note("nk_button_symbol(%d)", sym);
        nk_button_symbol(c, s);
        break;
    case 2: {
        nk_flags al = r.any_align();
        note("nk_button_symbol_label(%d, align %u)", sym, al);
        nk_button_symbol_label(c, s, r.some_text(), al);
        break;
    }
    case 3:
        note("nk_button_color");
        nk_button_color(c, r.any_color());
        break;
    case 4: {
        const int b = r.any_enum_value(2);
        note("nk_button_set_behavior(%d) + push/pop behaviour", b);
        enum nk_button_behavior e;
        std::memcpy(&e, &b, sizeof e);
        nk_button_set_behavior(c, e);
        // The push can fail when its stack is full, and the pop may follow only a push that
        // succeeded.
        if (nk_button_push_behavior(c, e)) {
            nk_button_label(c, "rep");
            nk_button_pop_behavior(c);
        }
        // Put back to the default so that an unknown behaviour does not carry over to the
        // remaining buttons of the run.
        nk_button_set_behavior(c, NK_BUTTON_DEFAULT);
        break;
    }
    default:
        note("nk_button_image_label, nk_image");
        nk_button_image_label(c, r.any_image(), r.some_text(), r.any_align());
        nk_image(c, r.any_image());
    }
}

void act_text(Run& r)
{
    nk_context* c = r.ctx;
    switch (r.below(5)) {
    case 0: {
        nk_flags al = r.any_align();
        note("nk_label(align %u)", al);
        nk_label(c, r.any_text(), al);
        break;
    }
    case 1:
        note("nk_label_wrap");
        nk_label_wrap(c, r.any_text());
        break;
    case 2: {
        static const char text[] = "abcdef\xe2\x82\xac";
        // The array is 10 bytes with its terminator, so the length is 0 to 9. Lengths 7 and 8 end
        // inside the three-byte character, which the text code has to cope with.
        int len = r.below((int)sizeof text);
        note("nk_text(len %d)", len);
        nk_text(c, text, len, r.any_align());
        break;
    }
    case 3: {
        float f = r.any_float(-10, 10);
        int i = r.any_int(-10, 10);
        note("nk_value_float(%g), nk_value_int(%d)", f, i);
        nk_value_float(c, r.any_text(), f);
        nk_value_int(c, r.any_text(), i);
        nk_value_color_float(c, "c", r.any_color());
        break;
    }
    default:
        note("nk_labelf_colored");
        // The format is fixed and matches its arguments, because a mismatch would be the caller's
        // own error.
        nk_labelf_colored(c, r.any_align(), r.any_color(), "%d %s", r.any_int(0, 9), "x");
    }
}

void act_toggle(Run& r)
{
    nk_context* c = r.ctx;
    note("nk_check_label, nk_option_label, nk_checkbox_flags_label");
    // The state argument is kept to 0 or 1 here, while the flag mask below may be any number, zero
    // included.
    nk_check_label(c, r.some_text(), r.below(2));
    nk_option_label(c, r.some_text(), r.below(2));
    nk_checkbox_flags_label(c, r.some_text(), &r.flags_value, r.any_uint());
    nk_selectable_label(c, r.some_text(), r.any_align(), &r.selected);
    const int sym = r.any_enum_value(NK_SYMBOL_MAX);
    enum nk_symbol_type s;
    std::memcpy(&s, &sym, sizeof s);
    note("nk_selectable_symbol_label(%d)", sym);
    nk_selectable_symbol_label(c, s, r.some_text(), r.any_align(), &r.selected);
}

void act_slider(Run& r)
{
    nk_context* c = r.ctx;
    // Ordinary draws give a proper range around zero. Odd ones produce a minimum above the
    // maximum, or a step that is zero, negative or NaN.
    float lo = r.any_float(-10, 0), hi = r.any_float(0, 10), step = r.any_float(0, 2);
    int ilo = r.any_int(-10, 0), ihi = r.any_int(0, 10), istep = r.any_int(0, 3);
    // Half the time the value stays as the last widget left it, so results are fed back in as well
    // as fresh numbers.
    if (r.chance(50))
        r.fvalue = r.any_float(-10, 10);
    if (r.chance(50))
        r.ivalue = r.any_int(-10, 10);
    note("nk_slider_float(%g, %g, %g, %g) / nk_slider_int(%d, %d, %d, %d)", lo, r.fvalue, hi, step,
         ilo, r.ivalue, ihi, istep);
    nk_slider_float(c, lo, &r.fvalue, hi, step);
    nk_slider_int(c, ilo, &r.ivalue, ihi, istep);
    (void)nk_slide_int(c, ilo, r.any_int(-10, 10), ihi, istep);
    // Includes the largest size and one beyond 32 bits, to catch arithmetic that narrows or wraps.
    const nk_size big[] = {0, 1, 100, (nk_size)-1, (nk_size)1 << 40};
    nk_size mx = r.chance(50) ? 100 : big[r.below((int)std::size(big))];
    // Independent of the maximum drawn above, so the progress can lie far beyond it: 100 of 1,
    // say.
    if (r.chance(30))
        r.prog = big[r.below((int)std::size(big))];
    note("nk_progress(%zu of %zu)", (size_t)r.prog, (size_t)mx);
    nk_progress(c, &r.prog, mx, r.below(2));
}

void act_knob(Run& r)
{
    nk_context* c = r.ctx;
    // The same run values serve sliders, knobs and properties, so an odd number left by one family
    // reaches the others.
    float lo = r.any_float(-10, 0), hi = r.any_float(0, 10), step = r.any_float(0, 2);
    float dz = r.any_float(0, 360);
    const int h = r.any_enum_value(4);
    enum nk_heading e;
    std::memcpy(&e, &h, sizeof e);
    if (r.chance(50))
        r.fvalue = r.any_float(-10, 10);
    int ilo = r.any_int(-10, 0), ihi = r.any_int(0, 10), istep = r.any_int(0, 3);
    note("nk_knob_float(%g, %g, %g, %g, heading %d, dz %g), nk_knob_int(%d, %d, %d, %d)", lo,
         r.fvalue, hi, step, h, dz, ilo, r.ivalue, ihi, istep);
    nk_knob_float(c, lo, &r.fvalue, hi, step, e, dz);
    nk_knob_int(c, ilo, &r.ivalue, ihi, istep, e, dz);
}

void act_property(Run& r)
{
    nk_context* c = r.ctx;
    float lo = r.any_float(-100, 0), hi = r.any_float(0, 100), step = r.any_float(0, 2),
          ppx = r.any_float(0, 1);
    // Kept unchanged in most calls, so that a property sees its own earlier result while it may be
    // dragged or typed into.
    if (r.chance(40))
        r.fvalue = r.any_float(-10, 10);
    note("nk_property_float(%g, %g, %g, %g, %g)", lo, r.fvalue, hi, step, ppx);
    nk_property_float(c, "#f", lo, &r.fvalue, hi, step, ppx);
    int ilo = r.any_int(-100, 0), ihi = r.any_int(0, 100), istep = r.any_int(0, 3);
    if (r.chance(40))
        r.ivalue = r.any_int(-10, 10);
    note("nk_property_int(%d, %d, %d, %d)", ilo, r.ivalue, ihi, istep);
    nk_property_int(c, "#i", ilo, &r.ivalue, ihi, istep, ppx);
    // The double goes in by value and comes back as the result, so storing it is what carries the
    // edit over to the next call.
    double d = r.chance(50) ? (double)r.any_float(-10, 10) : r.dvalue;
    note("nk_propertyd(%g)", d);
    r.dvalue = nk_propertyd(c, "#d", (double)lo, d, (double)hi, (double)step, ppx);
}

void act_color(Run& r)
{
    nk_context* c = r.ctx;
    const int fmt = r.any_enum_value(2);
    enum nk_color_format e;
    std::memcpy(&e, &fmt, sizeof e);
    if (r.chance(40))
        r.color = {r.any_float(0, 1), r.any_float(0, 1), r.any_float(0, 1), r.any_float(0, 1)};
    note("nk_color_picker({%g %g %g %g}, fmt %d)", r.color.r, r.color.g, r.color.b, r.color.a, fmt);
    // A row of known height gives the picker room, whatever broken layout the action before it has
    // left.
    nk_layout_row_dynamic(c, 120, 1);
    r.color = nk_color_picker(c, r.color, e);
    float f[4] = {r.any_float(0, 1), r.any_float(0, 1), r.any_float(0, 1), r.any_float(0, 1)};
    note("colour conversions of %g %g %g %g", f[0], f[1], f[2], f[3]);
    struct nk_color k = nk_rgba_f(f[0], f[1], f[2], f[3]);
    // The conversions are chained so that one's output is the next one's input; the scale factor
    // reaches 4, beyond what a channel holds.
    k = nk_hsva_f(f[0], f[1], f[2], f[3]);
    k = nk_rgb_factor(k, f[1] * 4);
    k = nk_rgba_cf(nk_hsva_colorfv(f));
    struct nk_colorf hf = nk_hsva_colorf(f[0], f[1], f[2], f[3]);
    float hsva[4];
    nk_colorf_hsva_fv(hsva, hf);
    nk_color_hsva_fv(hsva, k);
    // Eight hex digits and the terminator need nine bytes.
    char hex[10];
    nk_color_hex_rgba(hex, k);
    nk_layout_row_dynamic(c, 20, 1);
    // Drawing the converted colour carries it into the command list as well.
    nk_button_color(c, k);
}

void act_edit(Run& r)
{
    nk_context* c = r.ctx;
    nk_flags fl = r.chance(70) ? (nk_flags)(r.below(1 << 11)) : 0xffffffffu;
    // From 1 to the full 64 bytes, so the toolkit is never told of more room than the buffer has.
    int max = 1 + r.below((int)sizeof r.edit_buf);
    // The text may be longer than this call's limit, as an earlier call could have had a larger
    // one. With a limit of 5, byte 4 becomes the terminator, so the string ends inside what is
    // passed.
    r.edit_buf[max - 1] = 0;
    note("nk_edit_string_zero_terminated(flags %u, max %d)", fl, max);
    nk_edit_string_zero_terminated(c, fl, r.edit_buf, max,
                                   r.chance(50) ? nk_filter_default : nullptr);
    int where = r.any_int(0, 10), len = r.any_int(0, 10);
    note("nk_textedit_text + nk_textedit_delete(%d, %d) + undo/redo", where, len);
    nk_textedit_text(&r.te, "hello", 5);
    // Position and length may be negative or INT_MAX here, so their sum can overflow if it is
    // computed carelessly.
    nk_textedit_delete(&r.te, where, len);
    if (r.chance(50))
        nk_textedit_undo(&r.te);
    else
        nk_textedit_redo(&r.te);
    nk_textedit_select_all(&r.te);
    // The text grows by five characters a call, and this clears it now and then, so that empty and
    // long texts both occur.
    if (r.chance(10))
        nk_textedit_delete_selection(&r.te);
}

void act_chart(Run& r)
{
    nk_context* c = r.ctx;
    const int type = r.any_enum_value(NK_CHART_MAX);
    enum nk_chart_type t;
    std::memcpy(&t, &type, sizeof t);
    int count = r.any_int(0, 20);
    float lo = r.any_float(-1, 0), hi = r.any_float(0, 1);
    note("nk_chart_begin(type %d, %d, %g, %g) + pushes", type, count, lo, hi);
    nk_layout_row_dynamic(c, 60, 1);
    // Slots and points are pushed only into a chart that did begin, and only then may it be ended.
    if (nk_chart_begin(c, t, count, lo, hi)) {
        nk_chart_add_slot(c, t, r.any_int(0, 20), lo, hi);
        // Up to 23 points go to slot 0 or 1 regardless of the announced count, so the chart is
        // often overfilled.
        for (int i = 0, n = r.below(24); i < n; i++)
            nk_chart_push_slot(c, r.any_float(-1, 1), r.any_int(0, 1));
        nk_chart_end(c);
    }
    float values[8];
    for (float& v : values)
        v = r.any_float(-1, 1);
    // Keeps the sum of count and offset within the 8 values: 3 values allow offsets 0 to 4. The
    // cap of 7 keeps the argument of below at 1 or more when all 8 are plotted.
    int n = r.below(9), off = r.below(8 - std::min(n, 7));
    note("nk_plot(type %d, %d values from %d)", type, n, off);
    nk_plot(c, t, values, n, off);
}

void act_combo(Run& r)
{
    nk_context* c = r.ctx;
    static const char* const items[] = {"one", "two", "three"};
    // The count never exceeds the three strings, but the selection may be -1, 3 or far outside.
    int count = r.below(4), selected = r.any_int(-1, 3), item_h = r.any_int(0, 30);
    struct nk_vec2 size = r.any_vec2(0, 300);
    note("nk_combo(%d items, selected %d, item height %d, size %g x %g)", count, selected, item_h,
         size.x, size.y);
    (void)nk_combo(c, items, count, selected, item_h, size);
    int sel = r.any_int(-1, 3);
    note("nk_combo_string(selected %d)", sel);
    (void)nk_combo_string(c, "a\0b\0c\0", sel, r.below(4), r.any_int(0, 30), r.any_vec2(0, 300));
    note("nk_combo_separator(selected %d)", sel);
    (void)nk_combo_separator(c, "a|b|c", '|', sel, r.below(4), r.any_int(0, 30),
                             r.any_vec2(0, 300));
    note("nk_combo_begin_label + items");
    // The items and nk_combo_end belong to an open combo only; calling them after a false return
    // would end something never begun.
    if (nk_combo_begin_label(c, r.some_text(), r.any_vec2(0, 300))) {
        nk_layout_row_dynamic(c, r.any_float(0, 30), r.any_int(0, 2));
        nk_combo_item_label(c, r.some_text(), r.any_align());
        const int sym = r.any_enum_value(NK_SYMBOL_MAX);
        enum nk_symbol_type s;
        std::memcpy(&s, &sym, sizeof s);
        nk_combo_item_symbol_label(c, s, r.some_text(), r.any_align());
        nk_combo_end(c);
    }
}

void act_tree(Run& r)
{
    nk_context* c = r.ctx;
    const int type = r.any_enum_value(2), state = r.any_enum_value(2);
    enum nk_tree_type t;
    enum nk_collapse_states s;
    std::memcpy(&t, &type, sizeof t);
    std::memcpy(&s, &state, sizeof s);
    // Few ordinary seeds means the same tree identity keeps coming back, so stored open or closed
    // state is met again under other types.
    int seed = r.any_int(0, 3);
    note("nk_tree_push_hashed(type %d, state %d, seed %d)", type, state, seed);
    if (nk_tree_push_hashed(c, t, r.some_text(), s, "tree", 4, seed)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_label(c, "in tree", NK_TEXT_LEFT);
        // The element sits inside the tree and is popped before it, since the pushes nest.
        if (nk_tree_element_push_hashed(c, t, r.some_text(), s, &r.selected, "el", 2, seed))
            nk_tree_element_pop(c);
        nk_tree_pop(c);
    }
}

void act_list_view(Run& r)
{
    nk_context* c = r.ctx;
    int row_h = r.any_int(0, 30), rows = r.any_int(0, 200);
    nk_flags fl = r.any_window_flags();
    note("nk_list_view_begin(row height %d, %d rows, flags %u)", row_h, rows, fl);
    nk_layout_row_dynamic(c, r.any_float(0, 150), 1);
    struct nk_list_view view;
    // The toolkit fills view in, and its count decides how many rows are drawn, so it may be read
    // only after a true return.
    if (nk_list_view_begin(c, &view, "list", fl, row_h, rows)) {
        // The row height is clamped for drawing, while the list itself received the raw number.
        nk_layout_row_dynamic(c, (float)std::clamp(row_h, 0, 100), 1);
        // The visible count follows from an arbitrary row height and could be enormous; 64 rows
        // bound the time a call can take.
        for (int i = 0; i < std::min(view.count, 64); i++)
            nk_label(c, "row", NK_TEXT_LEFT);
        nk_list_view_end(&view);
    }
}

void act_group(Run& r)
{
    nk_context* c = r.ctx;
    nk_flags fl = r.any_window_flags();
    // Otherwise the offsets stay as the group last wrote them, which tests its own clamped results
    // as input.
    if (r.chance(30)) {
        r.scroll_x = r.any_uint();
        r.scroll_y = r.any_uint();
    }
    note("nk_group_scrolled_offset_begin(%u, %u, flags %u)", r.scroll_x, r.scroll_y, fl);
    nk_layout_row_dynamic(c, r.any_float(0, 150), 1);
    if (nk_group_scrolled_offset_begin(c, &r.scroll_x, &r.scroll_y, r.some_text(), fl)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_button_label(c, "in group");
        nk_group_scrolled_end(c);
    }
    unsigned x = r.any_uint(), y = r.any_uint();
    note("nk_group_set_scroll(%u, %u) + nk_group_begin", x, y);
    // May name a group that has not been drawn in this window yet, so the toolkit has to cope with
    // finding no state for it.
    nk_group_set_scroll(c, "g", x, y);
    if (nk_group_begin(c, "g", fl)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_label(c, "g", NK_TEXT_LEFT);
        nk_group_end(c);
    }
}

void act_popup(Run& r)
{
    nk_context* c = r.ctx;
    const int type = r.any_enum_value(2);
    enum nk_popup_type t;
    std::memcpy(&t, &type, sizeof t);
    struct nk_rect b = r.any_rect();
    nk_flags fl = r.any_window_flags();
    note("nk_popup_begin(type %d, flags %u, %g %g %g %g)", type, fl, b.x, b.y, b.w, b.h);
    if (nk_popup_begin(c, t, "pop", fl, b)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_label(c, "p", NK_TEXT_LEFT);
        nk_popup_set_scroll(c, r.any_uint(), r.any_uint());
        // Closing from inside does not replace nk_popup_end, which has to run in either case.
        if (r.chance(20))
            nk_popup_close(c);
        nk_popup_end(c);
    }
}

void act_contextual(Run& r)
{
    nk_context* c = r.ctx;
    struct nk_vec2 size = r.any_vec2(0, 300);
    struct nk_rect trig = r.any_rect();
    note("nk_contextual_begin(size %g x %g, trigger %g %g %g %g)", size.x, size.y, trig.x, trig.y,
         trig.w, trig.h);
    // Whether the menu opens depends on a click falling in the trigger, which hostile_input
    // supplies by chance, so the body runs only now and then.
    if (nk_contextual_begin(c, r.any_window_flags(), size, trig)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_contextual_item_label(c, r.some_text(), r.any_align());
        const int sym = r.any_enum_value(NK_SYMBOL_MAX);
        enum nk_symbol_type s;
        std::memcpy(&s, &sym, sizeof s);
        nk_contextual_item_symbol_label(c, s, r.some_text(), r.any_align());
        nk_contextual_end(c);
    }
}

void act_tooltip(Run& r)
{
    nk_context* c = r.ctx;
    float w = r.any_float(0, 300);
    int anchor = r.any_int(0, 8);
    struct nk_vec2 off = r.any_vec2(-50, 50);
    note("nk_tooltip_begin_offset(%g, anchor %d, %g %g) / nk_tooltip", w, anchor, off.x, off.y);
    if (r.chance(50)) {
        if (nk_tooltip_begin_offset(c, w, anchor, off)) {
            nk_layout_row_dynamic(c, 20, 1);
            nk_label(c, "tip", NK_TEXT_LEFT);
            nk_tooltip_end(c);
        }
    } else {
        // This one takes NULL, so any_text is passed without the substitution.
        nk_tooltip(c, r.any_text());
    }
    // The timer lives in the run, so the delay adds up over calls and sometimes starts from an
    // infinite, negative or NaN value.
    if (r.chance(30))
        r.tip_timer = r.any_float(0, 2);
    nk_do_tooltip_delay(c, r.some_text(), r.any_rect(), &r.tip_timer);
}

void act_menu(Run& r)
{
    nk_context* c = r.ctx;
    struct nk_vec2 size = r.any_vec2(0, 300);
    note("nk_menubar_begin + nk_menu_begin_label(size %g x %g)", size.x, size.y);
    nk_menubar_begin(c);
    // Lays out the menu bar's own row first, with item width and column count as unreliable as
    // elsewhere.
    nk_layout_row_static(c, r.any_float(0, 30), r.any_int(0, 80), r.any_int(0, 3));
    if (nk_menu_begin_label(c, r.some_text(), r.any_align(), size)) {
        nk_layout_row_dynamic(c, 20, 1);
        nk_menu_item_label(c, r.some_text(), r.any_align());
        const int sym = r.any_enum_value(NK_SYMBOL_MAX);
        enum nk_symbol_type s;
        std::memcpy(&s, &sym, sizeof s);
        nk_menu_item_symbol_label(c, s, r.some_text(), r.any_align());
        nk_menu_end(c);
    }
    nk_menubar_end(c);
}

void act_window(Run& r)
{
    nk_context* c = r.ctx;
    switch (r.below(5)) {
    case 0: {
        struct nk_rect b = r.any_rect();
        note("nk_window_set_bounds(%g %g %g %g)", b.x, b.y, b.w, b.h);
        // Renames nothing and moves "w", the window that is usually being built at this moment, so
        // its bounds change between two of its widgets.
        nk_window_set_bounds(c, "w", b);
        break;
    }
    case 1: {
        unsigned x = r.any_uint(), y = r.any_uint();
        note("nk_window_set_scroll(%u, %u)", x, y);
        nk_window_set_scroll(c, x, y);
        break;
    }
    case 2: {
        const int s = r.any_enum_value(2);
        enum nk_show_states e;
        std::memcpy(&e, &s, sizeof e);
        note("nk_window_show(\"second\", %d)", s);
        // Aimed at the other window by name; a hidden state set here is met when that window is
        // next begun.
        nk_window_show(c, "second", e);
        break;
    }
    case 3: {
        const int s = r.any_enum_value(2);
        enum nk_collapse_states e;
        std::memcpy(&e, &s, sizeof e);
        note("nk_window_collapse(\"second\", %d)", s);
        nk_window_collapse(c, "second", e);
        break;
    }
    default: {
        struct nk_rect b = r.any_rect();
        note("canvas strokes and fills at %g %g %g %g", b.x, b.y, b.w, b.h);
        struct nk_command_buffer* cv = nk_window_get_canvas(c);
        if (!cv)
            break;
        // The rectangle's width and height double as the end point, so lines run between arbitrary
        // places.
        nk_stroke_line(cv, b.x, b.y, b.w, b.h, r.any_float(0, 4), r.any_color());
        nk_fill_circle(cv, b, r.any_color());
        nk_stroke_arc(cv, b.x, b.y, b.w, r.any_float(-7, 7), r.any_float(-7, 7), r.any_float(0, 3),
                      r.any_color());
        nk_fill_rect_multi_color(cv, b, r.any_color(), r.any_color(), r.any_color(), r.any_color());
        // Eight floats are four points, the most either call below is given.
        float pts[8];
        for (float& p : pts)
            p = r.any_float(-50, 400);
        nk_fill_polygon(cv, pts, 4, r.any_color());
        nk_stroke_polyline(cv, pts, r.below(5), r.any_float(0, 3), r.any_color());
        static const char t[] = "canvas";
        // The array is 7 bytes with its terminator, so the length is 0 to 6 and stays within the
        // text.
        nk_draw_text(cv, b, t, r.below((int)sizeof t), c->style.font, r.any_color(), r.any_color());
    }
    }
}

// Declared ahead because the calls form a ring: act_style runs act_any, which picks from a table
// that lists act_style.
void act_any(Run& r);

/* Hostile style values stay pushed over a few random widgets of any family. */
void act_style(Run& r)
{
    nk_context* c = r.ctx;
    struct nk_vec2 sp = r.any_vec2(0, 10), pad = r.any_vec2(0, 10), gpad = r.any_vec2(0, 10);
    float rounding = r.any_float(0, 8), border = r.any_float(0, 3), bar = r.any_float(0, 20);
    note("style pushes: spacing %g %g, padding %g %g, group padding %g %g, rounding %g, border "
         "%g, scrollbar %g",
         sp.x, sp.y, pad.x, pad.y, gpad.x, gpad.y, rounding, border, bar);
    // Counts successful pushes only. The style stacks are finite and act_style can nest, so a push
    // may be refused, and popping for it would take an entry of the outer call.
    int pushed_v = 0, pushed_f = 0;
    pushed_v += nk_style_push_vec2(c, &c->style.window.spacing, sp);
    pushed_v += nk_style_push_vec2(c, &c->style.window.padding, pad);
    pushed_v += nk_style_push_vec2(c, &c->style.window.group_padding, gpad);
    pushed_v += nk_style_push_vec2(c, &c->style.window.scrollbar_size, nk_vec2(bar, bar));
    pushed_f += nk_style_push_float(c, &c->style.button.rounding, rounding);
    pushed_f += nk_style_push_float(c, &c->style.button.border, border);
    pushed_f += nk_style_push_float(c, &c->style.window.min_row_height_padding, r.any_float(0, 8));
    pushed_f += nk_style_push_float(c, &c->style.link.underline_thickness, r.any_float(0, 3));
    // Nesting dies out by itself: style has weight 3 of 75, and at one to three picks a level
    // about 0.08 further levels are expected.
    for (int i = 0, n = 1 + r.below(3); i < n; i++)
        act_any(r);
    // A nested act_style has popped its own entries before returning, so these are the ones pushed
    // above. Vectors and floats have separate stacks, so the order of the two loops does not
    // matter.
    while (pushed_v-- > 0)
        nk_style_pop_vec2(c);
    while (pushed_f-- > 0)
        nk_style_pop_float(c);
    const int cur = r.any_enum_value(NK_CURSOR_COUNT), col = r.any_enum_value(NK_COLOR_COUNT);
    enum nk_style_cursor ce;
    enum nk_style_colors co;
    std::memcpy(&ce, &cur, sizeof ce);
    std::memcpy(&co, &col, sizeof co);
    note("nk_style_set_cursor(%d), nk_style_get_color_by_name(%d)", cur, col);
    nk_style_set_cursor(c, ce);
    (void)nk_style_get_color_by_name(co);
}

// The answers are dropped; what counts is that a button or key number outside the enum does not
// index outside the input arrays.
void act_queries(Run& r)
{
    nk_context* c = r.ctx;
    const int b = r.any_enum_value(NK_BUTTON_MAX), k = r.any_enum_value(NK_KEY_MAX);
    enum nk_buttons be;
    enum nk_keys ke;
    std::memcpy(&be, &b, sizeof be);
    std::memcpy(&ke, &k, sizeof ke);
    note("input queries for button %d, key %d", b, k);
    (void)nk_input_is_mouse_down(&c->input, be);
    (void)nk_input_is_mouse_pressed(&c->input, be);
    (void)nk_input_has_mouse_click_in_rect(&c->input, be, r.any_rect());
    (void)nk_input_is_key_pressed(&c->input, ke);
    (void)nk_input_is_key_down(&c->input, ke);
    (void)nk_widget_is_mouse_clicked(c, be);
    (void)nk_widget_has_mouse_click_down(c, be, r.below(2));
    (void)nk_input_mouse_clicked_outside(&c->input, be, r.any_rect());
    struct nk_rect bounds;
    (void)nk_widget(&bounds, c);
    (void)nk_widget_fitting(&bounds, c, r.any_vec2(0, 10));
}

void act_utils(Run& r)
{
    float v = r.any_float(-1e6f, 1e6f);
    struct nk_rect rc = r.any_rect();
    note("utilities on %g and %g %g %g %g", v, rc.x, rc.y, rc.w, rc.h);
    (void)nk_subimage_id(1, 100, 100, rc);
    (void)nk_sub9slice_id(1, 100, 100, rc, 1, 1, 1, 1);
    (void)nk_rgb_f(v, v, v);
    (void)nk_rgba_f(v, 0, 0, v);
    (void)nk_hsv_f(v, v, v);
    (void)nk_rgb_factor(r.any_color(), v);
    char buf[32];
    // Turns the value into text such as nan, inf or 1e+30, which the number parsers then have to
    // survive.
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    (void)nk_strtoi(buf, nullptr);
    (void)nk_strtof(buf, nullptr);
    (void)nk_strtod(buf, nullptr);
    // Four bytes are the longest UTF-8 sequence, and the length is passed along, as nothing
    // terminates the result.
    char utf[4];
    (void)nk_utf_encode((nk_rune)r.any_uint(), utf, 4);
    (void)nk_murmur_hash(buf, r.below((int)std::strlen(buf) + 1), r.any_uint());
}

// A family's weight is its share of the picks: layout has 10 of 75, so about 13 in 100.
struct Family {
    const char* name;
    int weight;
    Action act;
};
// The seeds depend on this table: a new row, another order or another weight changes which actions
// a given seed performs.
constexpr Family families[] = {
    {"layout", 10, act_layout},        {"button", 6, act_button},   {"text", 6, act_text},
    {"toggle", 3, act_toggle},         {"slider", 4, act_slider},   {"knob", 3, act_knob},
    {"property", 3, act_property},     {"color", 2, act_color},     {"edit", 3, act_edit},
    {"chart", 3, act_chart},           {"combo", 3, act_combo},     {"tree", 3, act_tree},
    {"list_view", 3, act_list_view},   {"group", 3, act_group},     {"popup", 2, act_popup},
    {"contextual", 2, act_contextual}, {"tooltip", 2, act_tooltip}, {"menu", 2, act_menu},
    {"window", 4, act_window},         {"style", 3, act_style},     {"queries", 3, act_queries},
    {"utils", 2, act_utils},
};

// Picks a family by weight, subtracting weights until the draw falls inside one: a pick of 12
// passes layout (10), leaves 2 and lands in button (6).
void act_any(Run& r)
{
    int total = 0;
    for (const Family& f : families)
        total += f.weight;
    int pick = r.below(total);
    for (const Family& f : families) {
        if (pick < f.weight) {
            f.act(r);
            // Counted after the action returns, and nested picks from act_style count too, so the
            // total can exceed the calls asked for.
            r.made++;
            return;
        }
        pick -= f.weight;
    }
}

/* ---- frames ------------------------------------------------------------------------------- */

void hostile_input(Run& r)
{
    nk_context* c = r.ctx;
    // Events are only collected between nk_input_begin and nk_input_end, and this has to be done
    // before the windows that react to them.
    nk_input_begin(c);
    for (int i = 0, n = r.below(4); i < n; i++) {
        int x = r.any_int(-20, 500), y = r.any_int(-20, 500);
        const int b = r.any_enum_value(NK_BUTTON_MAX), k = r.any_enum_value(NK_KEY_MAX);
        enum nk_buttons be;
        enum nk_keys ke;
        std::memcpy(&be, &b, sizeof be);
        std::memcpy(&ke, &k, sizeof ke);
        struct nk_vec2 wheel = r.any_vec2(-3, 3);
        note("input: motion %d %d, button %d, key %d, wheel %g %g", x, y, b, k, wheel.x, wheel.y);
        nk_input_motion(c, x, y);
        // Presses and releases are drawn independently, so a release may come without a press and
        // a button may stay down over frames.
        nk_input_button(c, be, x, y, r.below(2));
        nk_input_key(c, ke, r.below(2));
        nk_input_scroll(c, wheel);
        nk_input_unicode(c, r.chance(80) ? (nk_rune)('a' + r.below(26)) : r.any_uint());
    }
    nk_input_end(c);
}

// Relies on the command kinds being numbered without gaps, with the custom one last. A kind added
// after it would be reported as unknown.
bool known_command(const struct nk_command* cmd)
{
    return cmd->type > NK_COMMAND_NOP && cmd->type <= NK_COMMAND_CUSTOM;
}

/* Walks the frame's command list; false when it holds a record of no known kind. */
bool commands_sound(nk_context* c)
{
    size_t n = 0;
    for (const struct nk_command* cmd = nk__begin(c); cmd; cmd = nk__next(c, cmd)) {
        // The limit of a million also catches a list whose links form a loop, which would
        // otherwise be walked for ever.
        if (!known_command(cmd) || ++n > 1000000)
            return false;
    }
    return true;
}

// Input first, then window "w" with the requested number of weighted actions, then a smaller
// second window, so that windows overlap and affect each other.
void hostile_frame(Run& r, int calls)
{
    nk_context* c = r.ctx;
    hostile_input(r);
    // Ordinary bounds and flags in most frames; with random ones alone the window would often be
    // closed or clipped and few widgets would really run.
    struct nk_rect b = r.chance(60) ? nk_rect(10, 10, 400, 400) : r.any_rect();
    nk_flags fl = r.chance(60) ? NK_WINDOW_BORDER | NK_WINDOW_MOVABLE | NK_WINDOW_SCALABLE |
                                     NK_WINDOW_TITLE | NK_WINDOW_MINIMIZABLE
                               : r.any_window_flags();
    note("nk_begin(\"w\", %g %g %g %g, flags %u)", b.x, b.y, b.w, b.h, fl);
    // Widgets may be made only when nk_begin returns true, but nk_end has to follow either way.
    if (nk_begin(c, "w", b, fl)) {
        for (int i = 0; i < calls; i++)
            act_any(r);
    }
    nk_end(c);
    note("nk_begin(\"second\") with one widget of each of three families");
    if (nk_begin(c, "second", r.any_rect(), r.any_window_flags())) {
        // Chosen with equal odds and called directly, so weights do not apply here and these are
        // left out of the count.
        for (int i = 0; i < 3; i++)
            families[r.below((int)std::size(families))].act(r);
    }
    nk_end(c);
}

/* A plain frame after the run: the window, its label and button are drawn where they belong,
 * and the list converts to finite vertices. */
void check_sane_frame(gui_fixture& f)
{
    nk_window_show(&f.ctx, "sane", NK_SHOWN);
    nk_window_set_bounds(&f.ctx, "sane", nk_rect(20, 20, 200, 120));
    f.frame({}, [](nk_context* c) {
        // Resets the style, because the cursor and other settings touched by the run would
        // otherwise still apply to this frame.
        nk_style_default(c);
        if (nk_begin(c, "sane", nk_rect(20, 20, 200, 120), NK_WINDOW_BORDER)) {
            nk_layout_row_dynamic(c, 20, 1);
            nk_label(c, "still fine", NK_TEXT_LEFT);
            nk_button_label(c, "press");
        }
        nk_end(c);
    });
    // A window still being built here means a begin and end went out of step; the later checks
    // would make no sense then.
    ASSERT_EQ(f.ctx.current, nullptr) << "seed " << call_log.seed << ":\n" << call_log.tail();
    bool label = false, button = false;
    // Text has to lie wholly inside the window, whose far corner is 20 + 200 = 220 and 20 + 120 =
    // 140. Finding the string alone would not show a shifted layout.
    for (const gui_cmd& cmd : f.commands_of(NK_COMMAND_TEXT)) {
        const bool inside =
            cmd.x >= 20 && cmd.y >= 20 && cmd.x + cmd.w <= 220 && cmd.y + cmd.h <= 140;
        label |= cmd.text == "still fine" && inside;
        button |= cmd.text == "press" && inside;
    }
    EXPECT_TRUE(label && button) << "seed " << call_log.seed << ", last calls:\n"
                                 << call_log.tail();

    struct nk_allocator a = gui_test_allocator();
    struct nk_buffer cmds, verts, idx;
    nk_buffer_init(&cmds, &a, 4096);
    nk_buffer_init(&verts, &a, 4096);
    nk_buffer_init(&idx, &a, 4096);
    // Four floats and four colour bytes, 20 in all. The layout table below takes its offsets from
    // this struct, so the two change together.
    struct vtx {
        float pos[2], uv[2];
        unsigned char col[4];
    };
    static const struct nk_draw_vertex_layout_element layout[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, offsetof(vtx, pos)},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, offsetof(vtx, uv)},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, offsetof(vtx, col)},
        {NK_VERTEX_LAYOUT_END}};
    struct nk_convert_config cfg;
    // Zeroes the fields that are not set below, the null texture among them.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.global_alpha = 1.0f;
    cfg.line_AA = cfg.shape_AA = NK_ANTI_ALIASING_ON;
    cfg.circle_segment_count = cfg.arc_segment_count = cfg.curve_segment_count = 22;
    cfg.vertex_layout = layout;
    cfg.vertex_size = sizeof(vtx);
    cfg.vertex_alignment = 4;
    EXPECT_EQ(nk_convert(&f.ctx, &cmds, &verts, &idx, &cfg), (nk_flags)NK_CONVERT_SUCCESS);
    // The buffer reports bytes, so 400 bytes would be 20 vertices.
    const size_t n = nk_buffer_total(&verts) / sizeof(vtx);
    EXPECT_GT(n, 0u);
    const vtx* v = static_cast<const vtx*>(nk_buffer_memory_const(&verts));
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(v[i].pos[0]) || !std::isfinite(v[i].pos[1])) {
            ADD_FAILURE() << "vertex " << i << " not finite, seed " << call_log.seed;
            // The first bad vertex is enough; the rest would only flood the report.
            break;
        }
    // The checks since the buffers were set up are EXPECTs, which do not return, so this point is
    // reached after a failure too.
    nk_buffer_free(&cmds);
    nk_buffer_free(&verts);
    nk_buffer_free(&idx);
}

/* One seeded run of `calls` widget calls, spread over frames of up to 40 calls. */
void run_seed(uint64_t seed, int calls)
{
    // The log is shared between runs, so it is emptied first; a failure then shows only calls of
    // this seed.
    call_log.count = 0;
    call_log.seed = seed;
    // Declared before the run that points into it, so it is also destroyed after it.
    gui_fixture f;
    Run r(seed, &f.ctx);
    int done = 0;
    while (done < calls) {
        // The last frame is shortened to what is left: with 10 calls to go, a draw of 25 gives 10.
        // At least one call a frame makes sure the loop ends.
        const int n = std::min(calls - done, 1 + r.below(40));
        bool sound = true;
        f.frame({}, [&](nk_context*) { hostile_frame(r, n); });
        // Looked at after each frame, so the log's tail still holds the calls that spoiled the
        // list.
        sound = commands_sound(&f.ctx);
        if (!sound) {
            ADD_FAILURE() << "unknown command in the frame's list, seed " << seed
                          << ", last calls:\n"
                          << call_log.tail();
            return;
        }
        // A window left current would make the next nk_begin fail in a confusing place, so the run
        // stops here.
        if (f.ctx.current) {
            ADD_FAILURE() << "a window left open after nk_end, seed " << seed << ", last calls:\n"
                          << call_log.tail();
            return;
        }
        done += n;
    }
    // Reached only when no frame was found broken, and in the same context, so lasting damage from
    // the run would show.
    check_sane_frame(f);
    std::printf("seed %llu: %d widget calls inside open windows\n", (unsigned long long)seed,
                r.made);
}

TEST(GuiHostileCalls, SeededRuns)
{
    // Installed before the first call, so that a crash as well as a failed check prints the seed
    // and the recent calls.
    hostile_install_log_dump();
    const int calls = (int)env_or("LX_HOSTILE_CALLS", 4000);
    // The number of entries shown is capped at 4096, whatever the environment asks for.
    call_log.shown = std::min<uint64_t>(env_or("LX_HOSTILE_LOG", 40), 4096);
    // A seed from the environment replaces the fixed list. Zero stands for not set, so seed 0
    // cannot be chosen this way.
    if (const uint64_t seed = env_or("LX_HOSTILE_SEED", 0))
        return run_seed(seed, calls);
    // Fixed seeds make the default test the same from run to run: 8 times 4000 calls.
    for (uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8})
        run_seed(seed, calls);
}

} // namespace
