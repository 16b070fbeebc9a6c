/* The middle reference shader: value noise summed over five octaves. The first pixel
 * of every frame appends "iFrame seconds width height" (CLOCK_MONOTONIC) to the file
 * named by LX_BENCH_LOG, which bench/whole_program.sh turns into the program's frame
 * rate. */
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "lumivex.h"

static void log_frame(vec2 fragCoord)
{
    static int fd = -2; /* -2 not opened yet, -1 no log */
    if (fragCoord.x > 1.0f || fragCoord.y > 1.0f || u_is_icon)
        return;
    if (fd == -2) {
        const char* path = getenv("LX_BENCH_LOG");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    }
    if (fd < 0)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[80];
    const int n = snprintf(line, sizeof line, "%d %lld.%09ld %d %d\n", iFrame, (long long)ts.tv_sec,
                           ts.tv_nsec, (int)iResolution.x, (int)iResolution.y);
    if (write(fd, line, (size_t)n) != n)
        fd = -1;
}

static float hash2(int x, int y)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)(h ^ (h >> 16)) * (1.0f / 4294967296.0f);
}

static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

static float value_noise(float x, float y)
{
    const float fx = floorf(x), fy = floorf(y);
    const int ix = (int)fx, iy = (int)fy;
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = hash2(ix, iy), b = hash2(ix + 1, iy);
    const float c = hash2(ix, iy + 1), d = hash2(ix + 1, iy + 1);
    const float lo = a + (b - a) * tx, hi = c + (d - c) * tx;
    return lo + (hi - lo) * ty;
}

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    log_frame(fragCoord);
    float x = fragCoord.x / iResolution.y * 4.0f + iTime * 0.1f;
    float y = fragCoord.y / iResolution.y * 4.0f;
    float sum = 0.0f, amp = 0.5f;
    for (int o = 0; o < 5; o++) {
        sum += amp * value_noise(x, y);
        /* Rotate and scale between octaves so the lattices do not line up. */
        const float nx = 1.6f * x + 1.2f * y, ny = -1.2f * x + 1.6f * y;
        x = nx + 17.0f;
        y = ny + 5.0f;
        amp *= 0.5f;
    }
    fragColor->x = sum;
    fragColor->y = sum * sum;
    fragColor->z = 1.0f - sum;
    fragColor->w = 1.0f;
}
