/* fbm noise, five octaves of value noise: the kernel benchmark's reference
 * shader, its frames logged from one pixel for bench/whole_program.sh. */
#include "frame_log.h"
#include "shader_bench_shaders.c"

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    log_frame(fragCoord);
    bench_noise(fragColor, fragCoord);
}
