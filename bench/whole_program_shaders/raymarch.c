/* The costly reference shader: a raymarcher of four distance-field objects with at
 * most 64 steps. The first pixel of every frame appends "iFrame seconds width height"
 * (CLOCK_MONOTONIC) to the file named by LX_BENCH_LOG, which bench/whole_program.sh
 * turns into the program's frame rate. */
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "lumivex.h"

static void log_frame(vec2 fragCoord)
{
    /* Static, so the variable is looked up and the file opened only once; later frames reuse the
       result, and -1 keeps logging off. */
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
    /* A short write counts as a failure too. */
    if (write(fd, line, (size_t)n) != n)
        fd = -1;
}

typedef struct v3 {
    float x, y, z;
} v3;

static v3 add(v3 a, v3 b) { return (v3){a.x + b.x, a.y + b.y, a.z + b.z}; }
static v3 sub(v3 a, v3 b) { return (v3){a.x - b.x, a.y - b.y, a.z - b.z}; }
static v3 scale(v3 a, float s) { return (v3){a.x * s, a.y * s, a.z * s}; }
static float dot3(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static float len3(v3 a) { return sqrtf(dot3(a, a)); }
/* a must not be the zero vector, since its length is the divisor. */
static v3 norm3(v3 a) { return scale(a, 1.0f / len3(a)); }

static float sd_sphere(v3 p, float r) { return len3(p) - r; }

/* b holds half sizes. The first term is the distance outside, the second the negative depth
   inside: with b 0.6 on each axis, p = (1, 0, 0) gives 0.4 and the centre gives -0.6. */
static float sd_box(v3 p, v3 b)
{
    const v3 q = {fabsf(p.x) - b.x, fabsf(p.y) - b.y, fabsf(p.z) - b.z};
    const v3 o = {fmaxf(q.x, 0.0f), fmaxf(q.y, 0.0f), fmaxf(q.z, 0.0f)};
    return len3(o) + fminf(fmaxf(q.x, fmaxf(q.y, q.z)), 0.0f);
}

/* The ring lies flat around the y axis: r0 is the radius to the tube's middle, r1 the tube's own. */
static float sd_torus(v3 p, float r0, float r1)
{
    const float qx = sqrtf(p.x * p.x + p.z * p.z) - r0;
    return sqrtf(qx * qx + p.y * p.y) - r1;
}

/* The minimum joins the shapes and is the distance to the nearest one, so a ray can advance by it
   without passing through a surface. */
static float scene(v3 p)
{
    float d = p.y + 1.0f; /* ground plane */
    d = fminf(d, sd_sphere(sub(p, (v3){-1.2f, 0.0f, 0.0f}), 0.8f));
    d = fminf(d, sd_box(sub(p, (v3){1.2f, -0.2f, 0.3f}), (v3){0.6f, 0.6f, 0.6f}));
    d = fminf(d, sd_torus(sub(p, (v3){0.0f, -0.6f, -1.5f}), 0.9f, 0.25f));
    return d;
}

/* Four samples at the corners of a tetrahedron. The k vectors sum to zero, so scene(p) itself
   cancels and about 4e times the gradient remains; norm3 removes the factor. */
static v3 scene_normal(v3 p)
{
    const float e = 0.001f;
    const v3 k0 = {1, -1, -1}, k1 = {-1, -1, 1}, k2 = {-1, 1, -1}, k3 = {1, 1, 1};
    v3 n = scale(k0, scene(add(p, scale(k0, e))));
    n = add(n, scale(k1, scene(add(p, scale(k1, e)))));
    n = add(n, scale(k2, scene(add(p, scale(k2, e)))));
    n = add(n, scale(k3, scene(add(p, scale(k3, e)))));
    return norm3(n);
}

void mainImage(vec4* fragColor, vec2 fragCoord)
{
    log_frame(fragCoord);
    const float u = (2.0f * fragCoord.x - iResolution.x) / iResolution.y;
    const float v = (2.0f * fragCoord.y - iResolution.y) / iResolution.y;
    const float a = iTime * 0.2f;
    /* The camera circles the y axis at radius 4, one turn in about 31 s of iTime. */
    const v3 ro = {4.0f * sinf(a), 1.2f, 4.0f * cosf(a)};
    const v3 fw = norm3(scale(ro, -1.0f));
    const v3 right = norm3((v3){fw.z, 0.0f, -fw.x});
    const v3 up = {right.y * fw.z - right.z * fw.y, right.z * fw.x - right.x * fw.z,
                   right.x * fw.y - right.y * fw.x};
    const v3 rd = norm3(add(add(scale(right, u), scale(up, v)), scale(fw, 1.5f)));

    float t = 0.0f;
    int hit = 0;
    for (int i = 0; i < 64 && t < 20.0f; i++) {
        const float d = scene(add(ro, scale(rd, t)));
        /* The tolerance grows with distance, 0.004 at t = 4, so far hits need fewer steps. */
        if (d < 0.001f * t) {
            hit = 1;
            break;
        }
        t += d;
    }

    /* Background for rays that miss, and the colour the fog blends hits into. */
    v3 col = {0.6f + 0.3f * v, 0.7f + 0.2f * v, 0.9f};
    if (hit) {
        const v3 p = add(ro, scale(rd, t));
        const v3 n = scene_normal(p);
        const v3 light = norm3((v3){0.6f, 0.8f, 0.4f});
        const float diff = fmaxf(dot3(n, light), 0.0f);
        /* The surface's share: about 0.45 at t = 4 and under 0.01 at t = 10, which hides the cut
           at 20. */
        const float fog = expf(-0.05f * t * t);
        const float shade = 0.15f + 0.85f * diff;
        col = (v3){shade * fog + col.x * (1.0f - fog), shade * 0.9f * fog + col.y * (1.0f - fog),
                   shade * 0.8f * fog + col.z * (1.0f - fog)};
    }
    fragColor->x = col.x;
    fragColor->y = col.y;
    fragColor->z = col.z;
    fragColor->w = 1.0f;
}
