/* sound_sync.sh's shader: a steady 1 kHz tone on the left, the sound time on
 * the right, and every core busy for a fixed time per frame. */
#include "sync_common.h"

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    sync_log_frame(fragCoord);
    const float v = sync_work(fragCoord);
    *fragColor = (vec4){v, v, v, 1.0f};
}

vec2 mainSound(int sample, float time) { return (vec2){sync_tone(sample), time / 1000.0f}; }
