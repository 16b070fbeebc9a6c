/* record.cpp - Record on the Controls bar: a live MP4 of the displayed pass, or
 * an MP3 of the played mix alone, into the recording folder. Main thread only.
 */
#include <SDL2/SDL.h>

extern "C" {
#include <libavutil/time.h>
}

#include <algorithm>
#include <ctime>

#include "actions/actions.h"
#include "audio/audio.h"
#include "config/config.h"
#include "core/app_state.h"
#include "core/limits.h"

namespace {

constexpr int kLiveFps = 60;
constexpr const char kTooLong[] = "Couldn't start recording: the path is too long";

/* The recording's file in recording_dir; false when its path does not fit. */
bool record_path(char (&path)[LX_PATH_SIZE], output_kind kind, const char* slot_name, float t)
{
    output_name n{};
    n.kind = kind;
    n.slot = slot_name;
    n.time = (double)t;
    n.when = (int64_t)time(nullptr);
    return output_path_make(path, sizeof path, g->recording_dir, &n) != 0;
}

void record_log(const char* fmt, const char* path)
{
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, fmt, path);
}

} // namespace

extern "C" {

int record_start(const char* slot_name, float t)
{
    char path[LX_PATH_SIZE];
    if (g->record_audio_only) {
        const bool fits = record_path(path, OUTPUT_AUDIO_RECORDING, slot_name, t);
        if (fits)
            record_log("Start audio recording \xe2\x86\x92 %s (visuals paused)\n", path);
        /* The recorder tells the user why it could not start. */
        if (!fits || video_recorder_init_audio_only(&g->recorder, path) != 0) {
            if (!fits)
                gui_error("%s", kTooLong);
            return 0;
        }
        g->rec_start_us = av_gettime_relative();
        return 1;
    }

    const bool fits = record_path(path, OUTPUT_RECORDING, slot_name, t);
    if (fits)
        record_log("Start recording \xe2\x86\x92 %s\n", path);
    recording_lock_res();
    const app_prefs& p = g->prefs;
    const encoder_settings enc = {enc_preset_enum2str(p.live_enc_preset), p.live_enc_crf,
                                  std::max(0, p.live_enc_maxrate_mbps) * 1000000};
    const pass& shown = g->passes[g->cur_slot_idx];
    if (!fits || video_recorder_init(&g->recorder, path, shown.width, shown.height, kLiveFps, 1, 0,
                                     &enc) != 0) {
        if (!fits)
            gui_error("%s", kTooLong);
        recording_restore_res();
        return 0;
    }
    g->rec_start_us = av_gettime_relative();
    return 1;
}

void record_stop(void)
{
    video_recorder_finish(&g->recorder);
    recording_restore_res();
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Stop recording\n");
}

} // extern "C"
