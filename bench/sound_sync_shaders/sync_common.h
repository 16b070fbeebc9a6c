/* Included by the sound_sync.sh shaders: a fixed amount of work per pixel, the
 * frame log ("iTime seconds", CLOCK_MONOTONIC, from the first pixel, which is
 * computed as the frame starts) to the file named by LX_BENCH_LOG, and the
 * sound time carried on the right channel as time / 1000 (a float resolves
 * about 0.1 ms of it up to 1000 s). */
#include <math.h>

#include "frame_log.h"

/* About 40 ms a frame at 800x450 on 8 threads of the bench machine. */
#ifndef SYNC_WORK
#define SYNC_WORK 175
#endif

static void sync_log_frame(vec2 fragCoord)
{
    const int fd = frame_log_fd(fragCoord);
    if (fd < 0)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[64];
    const int n =
        snprintf(line, sizeof line, "%.6f %lld.%09ld\n", iTime, (long long)ts.tv_sec, ts.tv_nsec);
    frame_log_write(fd, line, n);
}

/* A chain of dependent multiply-adds the compiler cannot shorten; 0..1. */
static float sync_work(vec2 fragCoord)
{
    float x = fragCoord.x * 0.00125f, y = fragCoord.y * 0.0022f;
    for (int i = 0; i < SYNC_WORK; i++) {
        x = x * 0.999f + y * 0.001f;
        y = y * 0.998f + x * 0.002f;
    }
    return x - floorf(x);
}

/* 1 kHz is 48 samples a period at 48000 Hz: exact whatever the run's length. */
static float sync_tone(int sample)
{
    return 0.5f * sinf(6.2831853f * (float)(sample % 48) / 48.0f);
}
