/* audio_standins.cpp - the least of the audio engine, the recorder and the clip
 * export until they exist: sound-source keys handed out and taken back, nothing
 * played, recorded or exported, and no u_audio history. */
#include <array>
#include <cstdio>

#include "audio/audio.h"

namespace {

/* used[k - 1] is set while key k is handed out. */
std::array<bool, AUDIO_SOURCE_COUNT> used{};

} // namespace

extern "C" {

int audio_init(void) { return 1; }
void audio_shutdown(void) {}
void audio_update(double time) { (void)time; }
/* Nothing plays, so there is no speed to apply and no sound to re-align. */
void audio_apply_speed(int reseek) { (void)reseek; }
uint32_t* u_audio_pixels(void) { return nullptr; }

int recorder_is_recording(void) { return 0; }
int recorder_is_audio_only(void) { return 0; }
void clip_export_tick(void) {}

int audio_attach_sound_shader(mainsound_fn fn)
{
    if (!fn)
        return -1;
    for (int k = 0; k < AUDIO_SOURCE_COUNT; k++) {
        if (!used[k]) {
            used[k] = true;
            return k + 1;
        }
    }
    fprintf(stderr, "audio_attach_sound_shader: no free source slots\n");
    return -1;
}

void audio_unload(int key)
{
    if (key >= 1 && key <= AUDIO_SOURCE_COUNT)
        used[key - 1] = false;
}

/* Nothing plays yet, so there are no gains or captures to bring in line. */
void sync_active_audio(void) {}

} // extern "C"
