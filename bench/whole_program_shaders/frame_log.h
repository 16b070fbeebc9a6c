/* Included by the reference shaders: the first pixel of every frame appends
 * "iFrame seconds width height" (CLOCK_MONOTONIC) to the file named by
 * LX_BENCH_LOG, which bench/whole_program.sh turns into the program's frame rate. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "shaders/shader_api.h"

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
