/* controls_points.h - where the Controls bar and its Export Clip form sit in
 * the program's 1200x565 window, for tests that press them with xdotool.
 *
 * The bar starts at y 491, its rows at y 509 and 542; row 2 holds the
 * frame-rate button (x 4 to 88), the status field (x 180 to 532), the
 * audio-only toggle (536 to 576) and the icon buttons from x 580, 44 pixels
 * apart. */
#ifndef LX_TESTS_SUPPORT_CONTROLS_POINTS_H
#define LX_TESTS_SUPPORT_CONTROLS_POINTS_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/window_grab.h"

constexpr window_point kPlay{24, 509}, kRestart{68, 509}, kTimeButton{753, 509};
constexpr window_point kFpsButton{46, 542}, kResolution{133, 542}, kStatus{356, 542};
constexpr window_point kAudioOnly{556, 542}, kScreenshot{600, 542}, kExport{644, 542};
constexpr window_point kRecord{688, 542}, kFullscreen{775, 542};

/* The Export Clip popup (x 498 to 798, y 111 to 480): the form's quick picks
 * and Export; its top, and its last row (Cancel in the progress view, Ok in
 * the result view); its title bar. */
constexpr window_point kLength10{534, 236}, kLength60{753, 236};
constexpr window_point kFps24{534, 310}, kFps120{754, 310}, kExportGo{720, 421};
constexpr window_point kFormTop{648, 200}, kFormBottom{648, 458}, kFormTitle{648, 124};

/* Whether the quick pick at `at` shows selected on the open form: of the four
 * picks of its row (73 pixels apart from x 534) it alone has its background
 * colour, the other three share theirs. A hovered pick looks different too, so
 * this holds once the mouse has left the row. */
inline bool pick_selected(const rgba_image& g, window_point at)
{
    constexpr int kFirstX = 534, kStep = 73;
    uint32_t bg[4];
    int mine = -1;
    for (int i = 0; i < 4; i++) {
        const int x = kFirstX + i * kStep;
        bg[i] = g.rgb(x - 19, at.y - 8); /* left of the label */
        if (at.x >= x - 30 && at.x <= x + 30)
            mine = i;
    }
    if (mine < 0)
        return false;
    uint32_t others = 0;
    bool first = true;
    for (int i = 0; i < 4; i++) {
        if (i == mine)
            continue;
        if (!first && bg[i] != others)
            return false;
        others = bg[i];
        first = false;
    }
    return bg[mine] != others;
}

/* "x y" for xdotool. */
inline std::string xdo_point(window_point at)
{
    return std::to_string(at.x) + " " + std::to_string(at.y);
}

/* On the open Export Clip form: the length and frame-rate picks, each pressed
 * and the mouse then moved to the title bar, until a grab shows it selected
 * (the GUI took it); then Export. Nonzero when a press failed or a pick did
 * not show selected within 30 s (scaled). */
inline int export_with(named_window& win, window_point length, window_point fps)
{
    const std::string png = "/tmp/lx_export_with_" + std::to_string(getpid()) + ".png";
    int rc = 0;
    for (const window_point at : {length, fps}) {
        const std::string away = " mousemove --window " + win.id() + " " + xdo_point(kFormTitle);
        rc |= win.xdotool("mousemove --window",
                          xdo_point(at) + " mousedown 1 sleep 0.1 mouseup 1" + away);
        if (!grab_until(win, png, 30, [at](const rgba_image& g) { return pick_selected(g, at); }))
            rc |= 1;
    }
    std::remove(png.c_str());
    return rc | press(win, kExportGo);
}

#endif
