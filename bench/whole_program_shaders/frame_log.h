/* Included by the reference shaders: the first pixel of every frame appends
 * "iFrame seconds width height" (CLOCK_MONOTONIC) to the file named by
 * LX_BENCH_LOG, which bench/whole_program.sh turns into the program's frame rate. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "shaders/shader_api.h"

/* The log's file when fragCoord is the first pixel of a frame (not an icon's),
 * else -1: where a shader appends its line, once a frame. */
static int frame_log_file = -2; /* -2 not opened yet, -1 no log */

static int frame_log_fd(vec2 fragCoord)
{
    if (fragCoord.x > 1.0f || fragCoord.y > 1.0f || u_is_icon)
        return -1;
    if (frame_log_file == -2) {
        const char* path = getenv("LX_BENCH_LOG");
        frame_log_file = path ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    }
    return frame_log_file;
}

/* Appends line (n bytes) to the log; a failed write ends the log. */
static void frame_log_write(int fd, const char* line, int n)
{
    if (fd >= 0 && write(fd, line, (size_t)n) != n)
        frame_log_file = -1;
}

static inline void log_frame(vec2 fragCoord)
{
    const int fd = frame_log_fd(fragCoord);
    if (fd < 0)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[80];
    const int n = snprintf(line, sizeof line, "%d %lld.%09ld %d %d\n", iFrame, (long long)ts.tv_sec,
                           ts.tv_nsec, (int)iResolution.x, (int)iResolution.y);
    frame_log_write(fd, line, n);
}
