/* playback.cpp - pausing, resuming and moving playback: the shader time, the
 * paused time the next step leaves out, and the videos, music, sound shaders
 * and live inputs that go with them. Main thread only.
 */
#include "actions/actions.h"
#include "audio/audio.h"
#include "core/app_state.h"
#include "media/media.h"
#include "shaders/frame.h"
#include "shaders/shader_api.h"

extern "C" {

int playback_pause(void)
{
    if (!g->playing)
        return 0;
    pause_all_videos_and_music();
    g->playing = 0;
    frame_pause_begin((int64_t)frame_clock_ns());
    return 1;
}

void playback_resume(void)
{
    g->playing = 1;
    frame_pause_end((int64_t)frame_clock_ns());
    sync_active_audio();
    g->req_zero_dt = 1;
}

void playback_set_time(float t, int pause)
{
    /* The frame in flight adds its step to iTime: let it finish first. */
    frame_wait_idle();
    iTime = t;
    if (pause)
        playback_pause();
    audio_sound_shaders_seek((double)t);
    g->pending_request = REDRAW;
}

} // extern "C"
