/* The frame thread alone on one shader library: the program started as it starts
 * itself (config.lua beside this executable, the library in the Main slot), then
 * requests sent and waited for back to back with the main loop never run, each
 * finished picture taken as the loop takes it. Frames are counted for SECONDS after
 * WARMUP seconds. bench/whole_program.sh puts a copy beside the program it runs, so
 * both read the same config.lua.
 *
 *   frame_alone LIBRARY [SECONDS] [WARMUP]
 *
 * Prints one line: the frame rate, the frames and seconds counted, and the thread
 * count, Main size, schedule and frame period in force. SDL's dummy video and audio
 * drivers unless the environment names others.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "core/app_state.h"
#include "platform/lx_openmp_env.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "shell/shell.h"

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point t0)
{
    return std::chrono::duration<double>(steady::now() - t0).count();
}

void one_frame()
{
    frame_request_send(NEXT_FRAME);
    frame_done_wait();
    frame_picture picture;
    frame_picture_take(&picture);
}

} // namespace

int main(int argc, char** argv)
{
    /* The OpenMP wait default the program runs with (this may start us again). */
    lx_openmp_wait_default_apply(argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [SECONDS] [WARMUP]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? atof(argv[2]) : 5.0;
    const double warmup = argc > 3 ? atof(argv[3]) : 2.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);

    char* args[] = {argv[0], argv[1], nullptr};
    setup(2, args);
    if (!g->lib_handles[PASS_MAIN]) {
        fprintf(stderr, "frame_alone: %s not loaded\n", argv[1]);
        return 1;
    }
    main_loop_state loop;
    main_loop_begin(&loop); /* the uniforms and the first RESTART, as the program starts */
    frame_done_wait();

    const steady::time_point w0 = steady::now();
    while (seconds_since(w0) < warmup)
        one_frame();
    const steady::time_point t0 = steady::now();
    long frames = 0;
    double t = 0.0;
    do {
        one_frame();
        frames++;
        t = seconds_since(t0);
    } while (t < seconds);

    const pass& main_pass = g->passes[PASS_MAIN];
    printf("fps %.2f frames %ld seconds %.3f threads %d size %dx%d schedule %d period_ns %lld\n",
           (double)frames / t, frames, t, num_shader_threads, main_pass.width, main_pass.height,
           (int)g->omp_schedule, (long long)g->ns_per_frame);
    fflush(stdout);
    frame_thread_stop();
    /* No cleanup: it would write config.lua back over the one we were given. */
    _exit(0);
}
