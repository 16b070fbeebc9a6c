/* audio_standins.cpp - the least of the recorder, the clip export, the
 * microphone capture and the u_audio history until they exist, and a
 * sync_active_audio and pause_all_videos_and_music that only start and stop
 * the slots' sound shaders (no video or music plays yet). */
#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "shaders/runtime.h"

extern "C" {

int recorder_is_recording(void) { return 0; }
int recorder_is_audio_only(void) { return 0; }
void clip_export_tick(void) {}

/* No microphone yet: nothing to read. */
void mic_poll(void) {}
/* No analysis yet: the history keeps its start colour, which is silence. */
void audio_u_audio_update(void) {}

/* A slot's sound plays while playback runs and the slot is enabled; each
 * slot's mainSound gets its source the first time it is needed. Video, music
 * and the microphone follow once they play at all. */
void sync_active_audio(void)
{
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        shader_slot& s = shader_slots[k];
        if (!s.mainSound)
            continue;
        if (s.sound_key < 1)
            s.sound_key = audio_attach_sound_shader(s.mainSound);
        if (s.sound_key < 1)
            continue;
        if (g->playing && g->slot_enabled[k])
            audio_play(s.sound_key);
        else
            audio_pause(s.sound_key);
    }
}

/* Declared with the media module's channel control, which owns it once videos
 * and music play; until then the only sounds are the sound shaders. */
LX_API void pause_all_videos_and_music(void);
void pause_all_videos_and_music(void) { audio_sound_shaders_pause_all(); }

} // extern "C"
