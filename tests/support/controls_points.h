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

#include "support/window_grab.h"

constexpr window_point kPlay{24, 509}, kRestart{68, 509}, kTimeButton{753, 509};
constexpr window_point kFpsButton{46, 542}, kResolution{133, 542}, kStatus{356, 542};
constexpr window_point kAudioOnly{556, 542}, kScreenshot{600, 542}, kExport{644, 542};
constexpr window_point kRecord{688, 542}, kFullscreen{775, 542};

/* The Export Clip popup (x 498 to 798, y 111 to 480): the form's quick picks
 * and Export; its top, and its last row (Cancel in the progress view, Ok in
 * the result view). */
constexpr window_point kLength10{534, 236}, kLength60{753, 236};
constexpr window_point kFps24{534, 310}, kFps120{754, 310}, kExportGo{720, 421};
constexpr window_point kFormTop{648, 200}, kFormBottom{648, 458};

/* On the open Export Clip form: the length and frame-rate picks, then Export,
 * half a second apart. */
inline int export_with(named_window& win, window_point length, window_point fps)
{
    int rc = 0;
    for (const window_point at : {length, fps, kExportGo}) {
        rc |= press(win, at);
        usleep(500000);
    }
    return rc;
}

#endif
