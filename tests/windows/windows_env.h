/* windows_env.h - what the GUI windows' tests share: the main screen's
 * geometry for a test's scope, and the recording folder the Record button and
 * the clip export write into. */
#pragma once

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/scoped_restore.h"

/* A 1200 x 565 window with font 13, an 800-wide display area and no popup. */
constexpr int kMainScreenW = 1200, kMainScreenH = 565;
struct main_screen_geometry {
    ScopedValue<float> font_size{g->font_size, 13.0f};
    ScopedValue<int32_t> win_w{g->win_w, kMainScreenW};
    ScopedValue<int32_t> win_h{g->win_h, kMainScreenH};
    ScopedValue<int32_t> disp_w{g->disp_area_w, 800};
    ScopedValue<int32_t> popup{g->gui_popup, 0};
};

/* Points the program's recording folder at d. */
inline void use_recording_dir(const std::string& d)
{
    std::snprintf(g->recording_dir_buf, sizeof g->recording_dir_buf, "%s", d.c_str());
}

/* The names of the files in folder d. */
inline std::vector<std::string> file_names(const std::filesystem::path& d)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(d))
        names.push_back(e.path().filename().string());
    return names;
}

/* The channel picker's screen up for Main's iChannel0 for a test's scope,
 * with no test camera behind the Webcam entry. */
struct picker_screen {
    ScopedValue<int32_t> mode{g->gui_mode, GUI_TEXTURE_SELECT};
    ScopedValue<int32_t> picker_channel{g->picker_channel, 0};
    ScopedValue<int32_t> picker_code{g->picker_code, -1};
    ScopedEnv no_test_camera{"LUMIVEX_TEST_CAMERA", nullptr};
};

/* The channel picker's screen for iChannel0, which pushes its choices as the
 * program's own events: SDL's event queue up and empty, and the event type
 * registered. nullptr, or SDL's error text. */
inline const char* picker_events_set_up()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g->user_event_type = SDL_RegisterEvents(1);
    std::snprintf(g->picker_title, sizeof g->picker_title, "Select input for iChannel0");
    return nullptr;
}
