/* sound_sync.sh --record's shader: the first frame of every whole second of
 * iTime is light, the rest black; its brightness 1 - 2 * (how far iTime is past
 * the second) says when in that second it was drawn, so a slow frame does not
 * shift the flash. A 1 kHz beep sounds for the first 50 ms of every whole second
 * of sound time on the left, the sound time on the right. */
#include "sync_common.h"

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    sync_log_frame(fragCoord);
    const float late = iTime - floorf(iTime);
    const int first = iTime - iTimeDelta < floorf(iTime) || iFrame == 0;
    const float v = first ? 1.0f - 2.0f * fminf(late, 0.5f) : 0.0f;
    /* The work's result is kept out of the picture but not dropped. */
    *fragColor = (vec4){v, v, v, 1.0f + 0.0f * sync_work(fragCoord)};
}

vec2 mainSound(int sample, float time)
{
    const float beep = sample % 48000 < 2400 ? sync_tone(sample) : 0.0f;
    return (vec2){beep, time / 1000.0f};
}
