/* audio_standins.cpp - the least of the audio engine that the shader runtime
 * needs until the engine itself exists: sound-source keys handed out and taken
 * back, nothing played. */
#include <array>
#include <cstdio>

#include "shaders/audio_services.h"

namespace {

/* used[k - 1] is set while key k is handed out. */
std::array<bool, AUDIO_SOURCE_COUNT> used{};

} // namespace

extern "C" {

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
