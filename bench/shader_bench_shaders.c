/* Reference shaders for the kernel benchmark, written as a user's C shader would be:
 * a cheap gradient, value noise summed over five octaves, and a raymarcher of four
 * distance-field objects with at most 64 steps. */
#include <math.h>

#include "gl/lxgl.h"
#include "shaders/shader_api.h"

/* Each entry point turns one pixel-centre coordinate into an RGBA colour, reading iResolution and,
   for the noise and the raymarcher, iTime, and writing nothing but its output. Calls therefore
   share no written state and may run on many threads in any order. The noise sums value_noise,
   which blends hashed lattice corners; the raymarcher steps along a ray by the distance scene
   returns, then shades the hit with scene_normal. */
void bench_gradient(vec4* fragColor, vec2 fragCoord);
void bench_noise(vec4* fragColor, vec2 fragCoord);
void bench_raymarch(vec4* fragColor, vec2 fragCoord);
void bench_gradient_fs(float* fs_input, shader_builtins* builtins, void* uniform);

void bench_gradient(vec4* fragColor, vec2 fragCoord)
{
    const float u = fragCoord.x / iResolution.x, v = fragCoord.y / iResolution.y;
    fragColor->x = u;
    fragColor->y = v;
    /* Runs from 0.25 to 0.75 as u * v goes from 0 to 1. */
    fragColor->z = 0.25f + 0.5f * u * v;
    fragColor->w = 1.0f;
}

/* The gradient as a fragment shader of the software GL's full-frame driver. */
void bench_gradient_fs(float* fs_input, shader_builtins* builtins, void* uniform)
{
    (void)fs_input;
    (void)uniform;
    const float u = builtins->gl_FragCoord.x / iResolution.x;
    const float v = builtins->gl_FragCoord.y / iResolution.y;
    builtins->gl_FragColor.x = u;
    builtins->gl_FragColor.y = v;
    builtins->gl_FragColor.z = 0.25f + 0.5f * u * v;
    builtins->gl_FragColor.w = 1.0f;
}

/* ---- value noise ----------------------------------------------------------------- */

static float hash2(int x, int y)
{
    /* Unsigned arithmetic makes negative cells and overflow wrap in a defined way. The result lies
       in 0 to 1, with 1 itself reachable because the largest hashes round up to 2^32 as floats. */
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)(h ^ (h >> 16)) * (1.0f / 4294967296.0f);
}

/* The slope is zero at t = 0 and t = 1, so neighbouring cells join without a crease. */
static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

static float value_noise(float x, float y)
{
    /* floorf, not a plain cast, because later octaves reach negative coordinates: -0.3 gives cell
       -1 and fraction 0.7, where truncation would give cell 0 and fraction -0.3. */
    const float fx = floorf(x), fy = floorf(y);
    const int ix = (int)fx, iy = (int)fy;
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = hash2(ix, iy), b = hash2(ix + 1, iy);
    const float c = hash2(ix, iy + 1), d = hash2(ix + 1, iy + 1);
    const float lo = a + (b - a) * tx, hi = c + (d - c) * tx;
    return lo + (hi - lo) * ty;
}

void bench_noise(vec4* fragColor, vec2 fragCoord)
{
    float x = fragCoord.x / iResolution.y * 4.0f + iTime * 0.1f;
    float y = fragCoord.y / iResolution.y * 4.0f;
    /* The weights 0.5, 0.25 ... 0.03125 add up to 0.96875, which keeps sum below 1 and 1 - sum
       above 0. */
    float sum = 0.0f, amp = 0.5f;
    for (int o = 0; o < 5; o++) {
        sum += amp * value_noise(x, y);
        /* Rotate and scale between octaves so the lattices do not line up. */
        const float nx = 1.6f * x + 1.2f * y, ny = -1.2f * x + 1.6f * y;
        /* Without the offsets the origin would map to itself and be a lattice point in every
           octave. */
        x = nx + 17.0f;
        y = ny + 5.0f;
        amp *= 0.5f;
    }
    fragColor->x = sum;
    fragColor->y = sum * sum;
    fragColor->z = 1.0f - sum;
    fragColor->w = 1.0f;
}

/* ---- raymarcher ------------------------------------------------------------------ */

typedef struct v3 {
    float x, y, z;
} v3;

static v3 add(v3 a, v3 b) { return (v3){a.x + b.x, a.y + b.y, a.z + b.z}; }
static v3 sub(v3 a, v3 b) { return (v3){a.x - b.x, a.y - b.y, a.z - b.z}; }
static v3 scale(v3 a, float s) { return (v3){a.x * s, a.y * s, a.z * s}; }
static float dot3(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static float len3(v3 a) { return sqrtf(dot3(a, a)); }
/* The vector must not be zero, or the division yields no usable direction. */
static v3 norm3(v3 a) { return scale(a, 1.0f / len3(a)); }

static float sd_sphere(v3 p, float r) { return len3(p) - r; }

static float sd_box(v3 p, v3 b)
{
    const v3 q = {fabsf(p.x) - b.x, fabsf(p.y) - b.y, fabsf(p.z) - b.z};
    const v3 o = {fmaxf(q.x, 0.0f), fmaxf(q.y, 0.0f), fmaxf(q.z, 0.0f)};
    /* Outside the box only the first term counts, inside only the second, which is negative. */
    return len3(o) + fminf(fmaxf(q.x, fmaxf(q.y, q.z)), 0.0f);
}

static float sd_torus(v3 p, float r0, float r1)
{
    const float qx = sqrtf(p.x * p.x + p.z * p.z) - r0;
    return sqrtf(qx * qx + p.y * p.y) - r1;
}

static float scene(v3 p)
{
    float d = p.y + 1.0f; /* ground plane */
    d = fminf(d, sd_sphere(sub(p, (v3){-1.2f, 0.0f, 0.0f}), 0.8f));
    d = fminf(d, sd_box(sub(p, (v3){1.2f, -0.2f, 0.3f}), (v3){0.6f, 0.6f, 0.6f}));
    d = fminf(d, sd_torus(sub(p, (v3){0.0f, -0.6f, -1.5f}), 0.9f, 0.25f));
    return d;
}

/* The four offsets sum to zero, so the value common to all samples cancels and a multiple of the
   gradient remains; norm3 removes its length. */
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

void bench_raymarch(vec4* fragColor, vec2 fragCoord)
{
    const float u = (2.0f * fragCoord.x - iResolution.x) / iResolution.y;
    const float v = (2.0f * fragCoord.y - iResolution.y) / iResolution.y;
    const float a = iTime * 0.2f;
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
        /* The tolerance grows with distance, 0.004 at t = 4, sparing far rays many tiny steps. */
        if (d < 0.001f * t) {
            hit = 1;
            break;
        }
        t += d;
    }

    /* Serves as the background on a miss and as the fog colour on a hit. */
    v3 col = {0.6f + 0.3f * v, 0.7f + 0.2f * v, 0.9f};
    if (hit) {
        const v3 p = add(ro, scale(rd, t));
        const v3 n = scene_normal(p);
        const v3 light = norm3((v3){0.6f, 0.8f, 0.4f});
        const float diff = fmaxf(dot3(n, light), 0.0f);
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
