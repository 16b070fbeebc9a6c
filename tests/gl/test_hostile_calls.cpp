/* test_hostile_calls.cpp - a seeded, bounded run of random calls over the GL and runtime
 * exports with the arguments a careless or hostile shader library passes (0, -1, 2^30,
 * INT_MAX, NaN, Inf, deleted names, failed allocations), checking after every lookup:
 * packed textures read components in [0, 1] and never NaN; texelFetch of a texel the test
 * uploaded returns its bytes / 255; an image, adoption or face call the test can predict
 * takes (or is refused) as predicted, and textureSize reports the texture's record. Calls
 * the test cannot predict (through a deleted name, the runtime's own) are followed by
 * re-reading the records, whose texels then count as unknown.
 *
 * Replay one run: LX_HOSTILE_SEED=N [LX_HOSTILE_CALLS=N] [LX_HOSTILE_SKIP=fam,fam]
 * test_gl_hostile_calls A failure (and a crash or sanitizer report) prints the seed and the tail of
 * the call log. Names, targets and offsets stay inside what lxgl.h asks callers to keep in range,
 * except where a family exists to step outside it (mismatch, cube, mip levels).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "lumivex.h"
#include "shaders/runtime.h"
#include "support/fail_alloc.h"
#include "support/hostile.h"

/* ---- allocation control: the test links with the shared allocator wrapper, so the
 * program's own allocations can fail. Blocks above kMaxBlock fail as they would on a small
 * machine (2^30-texel images would otherwise be served lazily); fail_alloc_once(k) fails the
 * k-th allocation from now. */
constexpr size_t kMaxBlock = size_t{256} << 20;
extern "C" {
__attribute__((used)) const char* __asan_default_options() { return "allocator_may_return_null=1"; }
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/* ---- what the test knows about a texture ---------------------------------------------------- */

/* Level 0 of a texture as the test last saw it, and its packed texels when the test
 * knows them. Calls the test predicts are checked against the prediction; after every
 * action the shadows follow the records (resync), and whatever changed unpredicted is no
 * longer known texel by texel. */
struct Shadow {
    int type = -1; /* target - GL_TEXTURE_1D of the first bind; -1 untyped */
    int w = 0, h = 0, d = 0;
    bool is_float = false, known = false;
    bool deleted = false;       /* deleted and not handed out again by glGenTextures */
    const void* data = nullptr; /* the record's block when the shadow last agreed with it */
    std::vector<uint8_t> bytes;
};

constexpr int kT1D = GL_TEXTURE_1D - GL_TEXTURE_1D, kT2D = GL_TEXTURE_2D - GL_TEXTURE_1D,
              kT3D = GL_TEXTURE_3D - GL_TEXTURE_1D, kT1DA = GL_TEXTURE_1D_ARRAY - GL_TEXTURE_1D,
              kT2DA = GL_TEXTURE_2D_ARRAY - GL_TEXTURE_1D,
              kRect = GL_TEXTURE_RECTANGLE - GL_TEXTURE_1D,
              kCube = GL_TEXTURE_CUBE_MAP - GL_TEXTURE_1D;

GLenum target_of(int type) { return (GLenum)(GL_TEXTURE_1D + type); }
int dims_of(int type) { return type == kT1D ? 1 : type == kT3D || type == kT2DA ? 3 : 2; }

bool empty(int w, int h, int d) { return w <= 0 || h <= 0 || d <= 0; }
/* textureSize reports the recorded size, zeros included. */
bool size_is(ivec3 s, int w, int h, int d) { return s.x == w && s.y == h && s.z == d; }

bool enabled(const char* family);

struct Run;
using Action = void (*)(Run&);
struct Family {
    const char* name;
    int weight;
    Action act;
    bool enabled;
};

struct Run {
    std::mt19937_64 rng;
    std::map<GLuint, Shadow> shadows;         /* the test's texture names */
    std::deque<std::vector<uint32_t>> blocks; /* caller memory handed to the GL: kept to the end */
    GLuint* back = nullptr;
    bool failed = false;

    explicit Run(uint64_t seed) : rng(seed) {}

    int below(int n) { return (int)(rng() % (uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }
    /* Mostly lo..hi, otherwise one of the values that break size and index arithmetic. */
    int hostile_int(int lo, int hi)
    {
        static constexpr int odd[] = {0, 1, -1, 2, 1 << 30, INT_MAX, INT_MIN, 65536, 15, 16};
        const int v = chance(75) ? lo + below(hi - lo + 1) : odd[below(std::size(odd))];
        if ((v == 0 && !enabled("zero_sizes")) || ((v < -1 || v > 65535) && !enabled("odd_ints")))
            return lo + below(hi - lo + 1);
        return v;
    }
    float hostile_float(float lo, float hi)
    {
        if (!enabled("nonfinite"))
            return lo + (hi - lo) * (float)(rng() % 100000) / 100000.0f;
        static constexpr float odd[] = {0.0f,   -0.0f,         kNaN, kInf,  -kInf,   1e30f,
                                        -1e30f, 2147483648.0f, 1.0f, -1.0f, 3.4e38f, 1e-30f};
        if (chance(75))
            return lo + (hi - lo) * (float)(rng() % 100000) / 100000.0f;
        return odd[below(std::size(odd))];
    }
    GLuint pick_name()
    {
        auto it = shadows.begin();
        for (int tries = 0; tries < 64; tries++) {
            it = shadows.begin();
            std::advance(it, below((int)shadows.size()));
            if (!it->second.deleted || enabled("deleted_names"))
                break;
        }
        return it->first;
    }
    /* Any name a library may hand a lookup, including names past the list. */
    GLuint pick_lookup_name()
    {
        const GLuint size = (GLuint)g->gl_ctx.textures.size;
        const GLuint odd[] = {0,        u_main,  g->tex_handles[1 + below(4)], size, size + 7,
                              UINT_MAX, 1u << 31};
        return chance(70) ? pick_name() : odd[below(std::size(odd))];
    }

    void fail(const std::string& what)
    {
        ADD_FAILURE() << what << "\nseed " << call_log.seed << ", last calls:\n" << call_log.tail();
        failed = true;
    }
};

/* ---- invariants ------------------------------------------------------------------------- */

/* The record a lookup of `name` as type `type` reads is packed RGBA8. */
bool reads_packed(GLuint name, int type)
{
    const glContext& c = g->gl_ctx;
    if (name == 0)
        return c.default_textures[type].type != GL_FLOAT;
    return (int64_t)name >= c.textures.size || c.textures.a[name].type != GL_FLOAT;
}

void expect_unit(Run& r, vec4 v, GLuint name, int type, const char* what)
{
    if (!reads_packed(name, type))
        return;
    /* A trilinear lookup sums eight float weights wx * wy * wz, whose sum may round just
     * above 1: all-255 texels then read 1.00000012. That is rounding in a correct
     * weighted sum, so the top allows 2^-20 of slack; anything further out is a fault. */
    constexpr float kTop = 1.0f + 0x1p-20f;
    for (float x : {v.x, v.y, v.z, v.w})
        if (!(x >= 0.0f && x <= kTop)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "%s of packed texture %u read (%.9g, %.9g, %.9g, %.9g)", what, name, v.x,
                          v.y, v.z, v.w);
            return r.fail(text);
        }
}

const glTexture* record_of(GLuint name) { return uglGetTexture(name); }

/* Brings every shadow to its record: a record whose block, size, texel kind or row order
 * changed since the shadow last agreed with it no longer has known texels. */
void resync(Run& r)
{
    for (auto& [name, s] : r.shadows) {
        const glTexture* t = record_of(name);
        if (!t || t->deleted) {
            s = Shadow{};
            s.deleted = true;
            continue;
        }
        s.deleted = false;
        s.type = t->type_index >= kT1D && t->type_index <= kCube ? t->type_index : -1;
        const bool is_float = t->type == GL_FLOAT;
        if (t->data != s.data || t->levels[0].w != s.w || t->levels[0].h != s.h || t->d != s.d ||
            is_float != s.is_float || t->render_target || t->srgb)
            s.known = false;
        s.data = t->data;
        s.w = t->levels[0].w, s.h = t->levels[0].h, s.d = t->d;
        s.is_float = is_float;
    }
}

/* Is `name` bound to the target of `type`? A bind of a deleted name is ignored, and the
 * next call through the target then reaches another texture: nothing the test predicts. */
bool bound_as(GLuint name, int type) { return g->gl_ctx.bound_textures[type] == name; }

/* textureSize and one known texel of a test texture against its shadow. */
void check_texture(Run& r, GLuint name)
{
    const Shadow& s = r.shadows[name];
    ivec3 size = textureSize(name, 0);
    if (!size_is(size, s.w, s.h, s.d)) {
        char text[160];
        std::snprintf(text, sizeof text, "textureSize(%u, 0) = (%d, %d, %d), defined %d x %d x %d",
                      name, size.x, size.y, size.z, s.w, s.h, s.d);
        return r.fail(text);
    }
    if (!s.known || s.is_float || empty(s.w, s.h, s.d) || s.type == kCube)
        return;
    int x = r.below(s.w), y = r.below(s.h), z = r.below(s.d);
    vec4 v = s.type == kT1D                      ? texelFetch1D(name, x, 0)
             : s.type == kT3D || s.type == kT2DA ? texelFetch3D(name, x, y, z)
                                                 : texelFetch2D(name, x, y, 0);
    const uint8_t* b = &s.bytes[(((size_t)z * s.h + y) * s.w + x) * 4];
    const float want[4] = {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
    const float got[4] = {v.x, v.y, v.z, v.w};
    for (int k = 0; k < 4; k++)
        if (std::fabs(got[k] - want[k]) > 1e-6f) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "texelFetch of texture %u at (%d, %d, %d) read (%g, %g, %g, %g), "
                          "uploaded (%d, %d, %d, %d)",
                          name, x, y, z, v.x, v.y, v.z, v.w, b[0], b[1], b[2], b[3]);
            return r.fail(text);
        }
}

/* What an image call on a texture the test predicts must do: define the new level 0,
 * leave the texture as it was (a refused call), or either (an allocation may fail). */
enum class Expect { take, keep, either };

/* After an image call of w x h x d on `name`, checked against `e`. `texels` are the new
 * packed texels when the test knows them (nullptr: not known). */
void settle(Run& r, GLuint name, int w, int h, int d, bool is_float, Expect e,
            const std::vector<uint8_t>* texels)
{
    Shadow& s = r.shadows[name];
    const glTexture* t = record_of(name);
    ivec3 size = textureSize(name, 0);
    const bool now_new = size_is(size, w, h, d) && (t->type == GL_FLOAT) == is_float;
    const bool was_old = size_is(size, s.w, s.h, s.d) && t->data == s.data;
    const bool ok = e == Expect::take ? now_new : e == Expect::keep ? was_old : now_new || was_old;
    if (!ok) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "textureSize(%u, 0) = (%d, %d, %d) after %s %d x %d x %d over %d x %d x %d",
                      name, size.x, size.y, size.z, e == Expect::keep ? "refusing" : "defining", w,
                      h, d, s.w, s.h, s.d);
        return r.fail(text);
    }
    /* A taken image call replaces the block, so an either-call that left it kept. */
    if (e == Expect::keep || (e == Expect::either && was_old))
        return;
    s.w = w, s.h = h, s.d = d;
    s.is_float = is_float;
    s.data = t->data;
    s.known = texels && !empty(w, h, d);
    if (s.known)
        s.bytes = *texels;
}

/* Bytes an upload of w x rows pixels of bpp bytes reads: rows padded to the alignment. */
size_t source_bytes(int w, int rows, int bpp)
{
    const size_t align = (size_t)g->gl_ctx.unpack_alignment;
    return ((size_t)w * bpp + align - 1) / align * align * (size_t)rows;
}

/* Random source pixels in the layout an upload reads: rows padded to the unpack
 * alignment. Packed: RGBA bytes; float: RGBA floats in [0, 1]. Also returns the texels. */
std::vector<uint8_t> make_source(Run& r, int w, int rows, bool is_float,
                                 std::vector<uint8_t>* texels)
{
    const int bpp = is_float ? 16 : 4, align = g->gl_ctx.unpack_alignment;
    const size_t pitch = ((size_t)w * bpp + align - 1) / align * align;
    std::vector<uint8_t> src(pitch * rows); /* no slack: a read past the image is reported */
    texels->assign((size_t)w * rows * 4, 0);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < w * 4; x++) {
            uint8_t b = (uint8_t)r.rng();
            (*texels)[(size_t)y * w * 4 + x] = b;
            if (is_float) {
                float f = b / 255.0f;
                std::memcpy(&src[y * pitch + x * 4], &f, 4);
            } else {
                src[y * pitch + x] = b;
            }
        }
    return src;
}

/* Binds `name` to its own target (typing it on first use) and returns the type. */
int bind_own(Run& r, GLuint name, bool allow_cube)
{
    Shadow& s = r.shadows[name];
    if (s.type < 0) {
        static constexpr int types[] = {kT1D, kT2D, kT3D, kT1DA, kT2DA, kRect, kCube};
        s = Shadow{};
        s.type = types[r.below(allow_cube ? 7 : 6)];
    }
    const int type = s.type;
    glBindTexture(target_of(type), name);
    note("glBindTexture(%d, %u)", (int)target_of(type), name);
    resync(r); /* a first bind drops storage adopted by name */
    return type;
}

void define_level0(GLuint name, int type, int w, int h, int d, bool is_float, const void* data)
{
    const GLenum target = target_of(type), fmt = GL_RGBA;
    const GLenum tt = is_float ? GLenum{GL_FLOAT} : GLenum{GL_UNSIGNED_BYTE};
    note("glTexImage%dD(%d, 0, %dx%dx%d, %s, %s) on %u", dims_of(type), (int)target, w, h, d,
         is_float ? "float" : "rgba8", data ? "data" : "NULL", name);
    if (dims_of(type) == 1)
        glTexImage1D(target, 0, GL_RGBA8, w, 0, fmt, tt, data);
    else if (dims_of(type) == 2)
        glTexImage2D(target, 0, GL_RGBA8, w, h, 0, fmt, tt, data);
    else
        glTexImage3D(target, 0, GL_RGBA8, w, h, d, 0, fmt, tt, data);
}

/* ---- actions ---------------------------------------------------------------------------- */

/* A valid image (1..9 texels a side, random content) on a non-cube texture. */
void act_image(Run& r)
{
    GLuint name = r.pick_name();
    int type = bind_own(r, name, false);
    if (type == kCube)
        return;
    const int n = dims_of(type);
    int w = 1 + r.below(9), h = n > 1 ? 1 + r.below(9) : 1, d = n > 2 ? 1 + r.below(5) : 1;
    bool is_float = r.chance(20);
    std::vector<uint8_t> texels;
    std::vector<uint8_t> src = make_source(r, w, h * d, is_float, &texels);
    define_level0(name, type, w, h, d, is_float, src.data());
    if (bound_as(name, type))
        settle(r, name, w, h, d, is_float, Expect::take, &texels);
}

/* Sizes from the hostile set (0, -1, 2^30, INT_MAX...), no source data. */
void act_image_hostile(Run& r)
{
    GLuint name = r.pick_name();
    int type = bind_own(r, name, false);
    if (type == kCube)
        return;
    const int n = dims_of(type);
    int w = r.hostile_int(1, 6), h = n > 1 ? r.hostile_int(1, 6) : 1;
    int d = n > 2 ? r.hostile_int(1, 4) : 1;
    bool is_float = r.chance(30);
    /* Sizes whose byte count wraps 64 bits: 2^30 x 2^30 floats x 16 bytes is 2^64. */
    if (enabled("odd_ints") && r.chance(10)) {
        w = 1 << 30, h = n > 1 ? 1 << 30 : 1, d = n > 2 ? 1 << 30 : 1;
        is_float = n == 2 || r.chance(50);
    }
    define_level0(name, type, w, h, d, is_float, nullptr);
    if (!bound_as(name, type))
        return;
    /* Negative sizes are refused, and so is a block past what the machine serves (an
     * overflowing byte count included); anything else, zeros too, is a zero-filled image. */
    const double bytes = (double)w * h * d * (is_float ? 16 : 4);
    if (w < 0 || h < 0 || d < 0 || bytes > (double)kMaxBlock)
        return settle(r, name, w, h, d, is_float, Expect::keep, nullptr);
    std::vector<uint8_t> zeros(bytes <= (1 << 20) ? (size_t)bytes : 0);
    settle(r, name, w, h, d, is_float, Expect::take, zeros.empty() ? nullptr : &zeros);
}

/* An in-range sub-image into a known packed texture; the shadow follows. */
void act_sub_image(Run& r)
{
    GLuint name = r.pick_name();
    Shadow& s = r.shadows[name];
    if (s.type < 0 || s.type == kCube || !s.known || s.is_float || empty(s.w, s.h, s.d) ||
        (dims_of(s.type) == 3 && !enabled("sub_image_3d")))
        return;
    glBindTexture(target_of(s.type), name);
    int x0 = r.below(s.w), y0 = r.below(s.h), z0 = r.below(s.d);
    int w = 1 + r.below(s.w - x0), h = 1 + r.below(s.h - y0), d = 1 + r.below(s.d - z0);
    std::vector<uint8_t> texels;
    std::vector<uint8_t> src = make_source(r, w, h * d, false, &texels);
    const GLenum target = target_of(s.type);
    note("glTexSubImage%dD(%d, 0, at %d,%d,%d, %dx%dx%d) on %u (%dx%dx%d)", dims_of(s.type),
         (int)target, x0, y0, z0, w, h, d, name, s.w, s.h, s.d);
    switch (dims_of(s.type)) {
    case 1:
        glTexSubImage1D(target, 0, x0, w, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
        h = d = 1, y0 = z0 = 0;
        break;
    case 2:
        glTexSubImage2D(target, 0, x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
        d = 1, z0 = 0;
        break;
    default:
        glTexSubImage3D(target, 0, x0, y0, z0, w, h, d, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
    }
    for (int z = 0; z < d; z++)
        for (int y = 0; y < h; y++)
            std::memcpy(&s.bytes[(((size_t)(z0 + z) * s.h + y0 + y) * s.w + x0) * 4],
                        &texels[(((size_t)z * h + y) * w) * 4], (size_t)w * 4);
}

/* After calls on levels past 0, which may move a block but keep level 0's size and texels
 * (those texels stay known and are fetched again). */
void level0_kept(Run& r)
{
    for (auto& [n, s] : r.shadows) {
        const glTexture* t = record_of(n);
        if (t && !t->deleted && size_is(textureSize(n, 0), s.w, s.h, s.d))
            s.data = t->data;
    }
}

/* Mip levels: exact-size uploads, chain generation, and levels outside 0..14. */
void act_mip(Run& r)
{
    GLuint name = r.pick_name();
    int type = bind_own(r, name, true);
    const GLenum target = target_of(type);
    const uint32_t texel[4] = {0xFF00FF00u, 0xFF0000FFu, 0x80808080u, 0xFFFFFFFFu};
    switch (r.below(4)) {
    case 0:
        note("glGenerateMipmap(%d) on %u", (int)target, name);
        glGenerateMipmap(target);
        break;
    case 1: {
        int level = enabled("bad_levels") ? r.hostile_int(1, 4) : 1 + r.below(4);
        const Shadow& s = r.shadows[name];
        int w = std::max(1, s.w >> std::clamp(level, 0, 31));
        int h = std::max(1, s.h >> std::clamp(level, 0, 31));
        if ((double)w * h > (1 << 20))
            return;
        std::vector<uint32_t> src(source_bytes(w, h, 4) / 4 + 1, 0xFF336699u);
        note("glTexImage2D(%d, level %d, %dx%d) on %u", (int)target, level, w, h, name);
        if (type != kT2D && type != kRect && type != kT1DA)
            return;
        if (level == 0)
            return;
        glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
        break;
    }
    case 2: {
        int level = enabled("bad_levels") ? r.hostile_int(0, 3) : r.below(4);
        note("glTexSubImage2D(%d, level %d, 1x1) on %u", (int)target, level, name);
        if (type == kCube || dims_of(type) != 2 || level == 0)
            return;
        glTexSubImage2D(target, level, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        break;
    }
    default:
        note("glTextureParameteri(%u, MIN_FILTER, mipmap) + glGenerateTextureMipmap", name);
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER,
                            r.chance(50) ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glGenerateTextureMipmap(name);
    }
    level0_kept(r);
}

/* Cube faces: square and equal most of the time; non-square, resized, the cube target
 * itself and a seventh face otherwise. */
void act_cube(Run& r)
{
    GLuint name = r.pick_name();
    Shadow& s = r.shadows[name];
    if (s.type >= 0 && s.type != kCube)
        return;
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    resync(r);
    int size = s.w > 0 ? s.w : 1 + r.below(6), w = size, h = size;
    GLenum target = (GLenum)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + r.below(6));
    const bool hostile = enabled("bad_faces") && r.chance(30);
    if (hostile) {
        switch (r.below(4)) {
        case 0:
            h = size + 1 + r.below(3);
            break;
        case 1:
            w = h = r.hostile_int(1, 8);
            break;
        case 2:
            target = GL_TEXTURE_CUBE_MAP;
            break;
        default:
            target = GL_TEXTURE_CUBE_MAP_NEGATIVE_Z + 1;
        }
    }
    const bool is_float = s.w > 0 ? s.is_float : r.chance(20);
    std::vector<uint8_t> src(source_bytes(std::clamp(w, 0, 64), std::clamp(h, 0, 64), 16), 0x7F);
    note("glTexImage2D(face %d, 0, %dx%d, %s) on cube %u (size %d)", (int)target, w, h,
         is_float ? "float" : "rgba8", name, s.w);
    glTexImage2D(target, 0, GL_RGBA8, w, h, 0, GL_RGBA, is_float ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 (w <= 64 && h <= 64) ? src.data() : nullptr);
    if (!bound_as(name, kCube))
        return;
    /* Faces are square and all of the first face's size and texel layout; the cube target
     * itself and targets past the sixth face take no image; the first face's block must
     * be one the machine can serve. */
    const bool first = s.w == 0;
    const double bytes = (double)w * h * 6 * (is_float ? 16 : 4);
    const bool takes = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X &&
                       target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z && w == h && w >= 0 &&
                       (first ? bytes <= (double)kMaxBlock : w == s.w);
    settle(r, name, w, h, 1, is_float, takes ? Expect::take : Expect::keep, nullptr);
}

/* Adoption of test memory, by target or by name; zero sizes and NULL blocks too. */
void act_adopt(Run& r)
{
    GLuint name = r.pick_name();
    Shadow& s = r.shadows[name];
    int type = s.type >= 0 ? s.type : kT2D;
    if (type == kCube)
        return;
    const int n = dims_of(type);
    int w = 1 + r.below(8), h = n > 1 ? 1 + r.below(8) : 1, d = n > 2 ? 1 + r.below(3) : 1;
    if (enabled("zero_sizes") && r.chance(20))
        (r.chance(50) ? w : n > 1 ? h : w) = 0;
    if (enabled("zero_sizes") && n > 2 && r.chance(10))
        d = 0;
    const bool is_float = r.chance(20), no_block = r.chance(10);
    std::vector<uint32_t>& block = r.blocks.emplace_back((size_t)w * h * d * 4 + 1);
    std::vector<uint8_t> texels((size_t)w * h * d * 4);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = (uint8_t)r.rng();
    if (is_float)
        for (size_t i = 0; i < texels.size(); i++) {
            float f = texels[i] / 255.0f;
            std::memcpy(&block[i], &f, 4);
        }
    else if (!texels.empty())
        std::memcpy(block.data(), texels.data(), texels.size());
    void* data = no_block ? nullptr : block.data();
    const GLenum tt = is_float ? GLenum{GL_FLOAT} : GLenum{GL_UNSIGNED_BYTE};
    const bool by_name = r.chance(50);
    note("ugl%sImage%dD(%u, %dx%dx%d, %s, %s)", by_name ? "Texture" : "Tex", n, name, w, h, d,
         is_float ? "float" : "rgba8", data ? "block" : "NULL");
    /* By name an untyped texture stays untyped: its first bind resets it, as bind_own does.
     * A deleted name takes nothing, and a bind of it leaves the target on another texture. */
    const bool predictable =
        by_name ? !s.deleted
                : (glBindTexture(target_of(type), name), resync(r), bound_as(name, type));
    if (n == 1)
        by_name ? uglTextureImage1D(name, 0, GL_RGBA, w, 0, GL_RGBA, tt, data)
                : uglTexImage1D(target_of(type), 0, GL_RGBA, w, 0, GL_RGBA, tt, data);
    else if (n == 2)
        by_name ? uglTextureImage2D(name, 0, GL_RGBA, w, h, 0, GL_RGBA, tt, data)
                : uglTexImage2D(target_of(type), 0, GL_RGBA, w, h, 0, GL_RGBA, tt, data);
    else
        by_name ? uglTextureImage3D(name, 0, GL_RGBA, w, h, d, 0, GL_RGBA, tt, data)
                : uglTexImage3D(target_of(type), 0, GL_RGBA, w, h, d, 0, GL_RGBA, tt, data);
    /* Adoption records the declared extent, zeros and a NULL block included. */
    if (predictable)
        settle(r, name, w, h, d, is_float, Expect::take, data && !is_float ? &texels : nullptr);
}

/* Delete (the bound name, an adopted one, a render target) and make new names. */
void act_delete(Run& r)
{
    GLuint name = r.pick_name();
    note("glDeleteTextures(1, {%u})", name);
    glDeleteTextures(1, &name);
    resync(r);
    const bool last_live = std::none_of(r.shadows.begin(), r.shadows.end(),
                                        [](const auto& e) { return !e.second.deleted; });
    if (last_live || (r.shadows.size() < 16 && r.chance(50))) {
        GLuint fresh[3] = {};
        int n = last_live ? 3 : r.hostile_int(1, 3);
        note("glGenTextures(%d)", n);
        glGenTextures(std::min(n, 3), fresh);
        /* A name handed out again starts as empty as a new one. */
        for (GLuint f : fresh) {
            if (!f)
                continue;
            r.shadows[f] = Shadow{};
            const glTexture* t = record_of(f);
            const ivec3 size = textureSize(f, 0);
            if (!t || t->deleted || t->data || !size_is(size, 0, 0, 0))
                return r.fail("glGenTextures handed out name " + std::to_string(f) +
                              " carrying storage or the deleted mark");
        }
    }
}

/* Binding a name to a target of another type, then imaging or adopting through it. */
void act_mismatch(Run& r)
{
    GLuint name = r.pick_name();
    int type = r.below(7);
    note("glBindTexture(%d, %u) then an image through it", (int)target_of(type), name);
    glBindTexture(target_of(type), name);
    /* Room for six 2 x 2 faces: adoption by name into a cube map takes six faces. */
    std::vector<uint32_t> texels(source_bytes(2, 2 * 6, 4) / 4 + 1, 0xFFFFFFFFu);
    switch (r.below(3)) {
    case 0:
        glTexImage2D(target_of(type), 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        break;
    case 1:
        glTexImage3D(target_of(type), 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        break;
    default:
        uglTextureImage2D(name, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    /* What a mismatched call leaves is not defined, but every lookup must stay in it; the
     * texels above must not be read once the texture is deleted below. */
    vec4 v[6] = {texture1D(name, 0.3f),
                 texture2D(name, 0.3f, 0.7f),
                 texture3D(name, 0.3f, 0.7f, 0.5f),
                 texture2DArray(name, 0.3f, 0.7f, 1),
                 texture_cubemap(name, 0.3f, -0.7f, 0.5f),
                 texelFetch3D(name, 1, 1, 1)};
    static constexpr int types[6] = {kT1D, kT2D, kT3D, kT2DA, kCube, kT3D};
    for (int k = 0; k < 6; k++)
        expect_unit(r, v[k], name, types[k], "lookup after a mismatched call");
    const GLuint gone[1] = {name};
    glDeleteTextures(1, gone);
    r.shadows[name] = Shadow{};
    r.shadows[name].deleted = true;
}

/* Sampling parameters, unpack alignment and seamless cube filtering. */
void act_params(Run& r)
{
    static constexpr GLenum pnames[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                        GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    static constexpr GLint values[] = {GL_NEAREST,
                                       GL_LINEAR,
                                       GL_NEAREST_MIPMAP_NEAREST,
                                       GL_NEAREST_MIPMAP_LINEAR,
                                       GL_LINEAR_MIPMAP_NEAREST,
                                       GL_LINEAR_MIPMAP_LINEAR,
                                       GL_REPEAT,
                                       GL_CLAMP_TO_EDGE,
                                       GL_CLAMP_TO_BORDER,
                                       GL_MIRRORED_REPEAT,
                                       0,
                                       -1,
                                       INT_MAX};
    GLuint name = r.pick_name();
    GLenum pname = pnames[r.below(std::size(pnames))];
    GLint value = values[r.below(std::size(values))];
    switch (r.below(4)) {
    case 0:
    case 1:
        note("glTextureParameteri(%u, %d, %d)", name, (int)pname, value);
        glTextureParameteri(name, pname, value);
        break;
    case 2: {
        /* Large alignments would only make the test's own source images large. */
        static constexpr int aligns[] = {1, 2, 4, 8, 1, 2, 4, 8, 0, -1, 3, 15};
        int a = aligns[r.below(std::size(aligns))];
        note("glPixelStorei(UNPACK_ALIGNMENT, %d)", a);
        glPixelStorei(GL_UNPACK_ALIGNMENT, a);
        break;
    }
    default:
        note("glEnable/Disable(CUBE_MAP_SEAMLESS)");
        (r.chance(50) ? glEnable : glDisable)(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }
}

/* Filtered lookups of every kind with hostile coordinates, levels and gradients. */
void act_lookup(Run& r)
{
    GLuint name = r.pick_lookup_name();
    float a = r.hostile_float(-2, 2), b = r.hostile_float(-2, 2), c = r.hostile_float(-2, 2);
    float lod = r.hostile_float(-2, 16), d1 = r.hostile_float(-1, 1), d2 = r.hostile_float(-1, 1);
    int k = r.below(12);
    note("lookup %d on %u at (%g, %g, %g) lod %g grad (%g, %g)", k, name, a, b, c, lod, d1, d2);
    vec4 v;
    int type = kT2D;
    switch (k) {
    case 0:
        v = texture1D(name, a), type = kT1D;
        break;
    case 1:
        v = texture1DLod(name, a, lod), type = kT1D;
        break;
    case 2:
        v = texture1DGrad(name, a, d1, d2), type = kT1D;
        break;
    case 3:
        v = texture2D(name, a, b);
        break;
    case 4:
        v = texture2DLod(name, a, b, lod);
        break;
    case 5:
        v = texture2DGrad(name, a, b, d1, d2, d2, d1);
        break;
    case 6:
        v = texture3D(name, a, b, c), type = kT3D;
        break;
    case 7:
        v = texture2DArray(name, a, b, r.hostile_int(0, 4)), type = kT2DA;
        break;
    case 8:
        v = texture_rect(name, a * 8, b * 8), type = kRect;
        break;
    case 9:
        v = texture_cubemap(name, a, b, c), type = kCube;
        break;
    case 10:
        v = texture_cubemapLod(name, a, b, c, lod), type = kCube;
        break;
    default:
        v = texture_cubemapGrad(name, a, b, c, d1, d2, d1, d2, d1, d2), type = kCube;
    }
    expect_unit(r, v, name, type, "lookup");
}

/* Unfiltered reads, sizes and level-of-detail helpers with hostile integers. */
void act_fetch(Run& r)
{
    GLuint name = r.pick_lookup_name();
    int x = r.hostile_int(-1, 9), y = r.hostile_int(-1, 9), z = r.hostile_int(-1, 4);
    int lod = r.hostile_int(-1, 3);
    note("texelFetch/textureSize on %u at (%d, %d, %d) lod %d", name, x, y, z, lod);
    expect_unit(r, texelFetch1D(name, x, lod), name, kT1D, "texelFetch1D");
    expect_unit(r, texelFetch2D(name, x, y, lod), name, kT2D, "texelFetch2D");
    expect_unit(r, texelFetch3D(name, x, y, z), name, kT3D, "texelFetch3D");
    (void)textureSize(name, lod);
    float f = r.hostile_float(-4, 4);
    (void)ugl_lod_grad1D(name, f, r.hostile_float(-1, 1));
    (void)ugl_lod_grad(name, f, f, r.hostile_float(-1, 1), 0);
    (void)ugl_lod_screen(name);
    (void)ugl_lod_screen_wh(name, f, r.hostile_float(0, 64));
    (void)ugl_lod_uv_scale(name, f);
}

/* ---- frame drawing: the shaders write a hostile colour and sample the shared name ---------- */

vec4 frag_color;
GLuint frag_sample_name;
bool frag_bad_sample;

void hostile_fs(float*, shader_builtins* b, void*) { b->gl_FragColor = frag_color; }
void hostile_main(vec4* out, vec2 coord)
{
    vec4 v = texture2D(frag_sample_name, coord.x * 0.13f, coord.y * 0.07f);
    if (reads_packed(frag_sample_name, kT2D) && !(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1 &&
                                                  v.z >= 0 && v.z <= 1 && v.w >= 0 && v.w <= 1))
        frag_bad_sample = true;
    *out = (coord.x < 2.0f) ? frag_color : v;
}

/* Colour buffers: caller blocks, NULL, a texture, GL resizes; then draws and clears. */
void act_back_buffer(Run& r)
{
    switch (r.below(5)) {
    case 0: {
        int w = r.hostile_int(1, 12), h = r.hostile_int(1, 12);
        bool null_block = enabled("null_back_buffer") && r.chance(10);
        std::vector<uint32_t>& block =
            r.blocks.emplace_back((size_t)std::clamp(w, 1, 16) * std::clamp(h, 1, 16));
        if (!null_block && (w > 16 || h > 16))
            return; /* a block smaller than the size given is the caller's fault */
        note("uglSetBackBuffer(%s, %d, %d, 1)", null_block ? "NULL" : "block", w, h);
        uglSetBackBuffer(null_block ? nullptr : block.data(), w, h, 1);
        break;
    }
    case 1: {
        if (!enabled("tex_back_buffer"))
            return;
        GLuint name = r.pick_name();
        note("uglSetTexBackBuffer(%u)", name);
        uglSetTexBackBuffer(name); /* rows now stored bottom-up and drawn to: see resync */
        break;
    }
    case 2: {
        int w = r.hostile_int(1, 12), h = r.hostile_int(1, 12);
        note("uglResizeFramebuffer(%d, %d)", w, h);
        uglResizeFramebuffer(w, h);
        break;
    }
    case 3: {
        int x = r.hostile_int(-2, 8), y = r.hostile_int(-2, 8);
        int w = r.hostile_int(0, 12), h = r.hostile_int(0, 12);
        note("glScissor(%d, %d, %d, %d) + scissor test", x, y, w, h);
        glScissor(x, y, w, h);
        (r.chance(50) ? glEnable : glDisable)(GL_SCISSOR_TEST);
        break;
    }
    default: {
        float c = r.hostile_float(0, 1);
        note("glClearColor(%g, ...) + glClear", c);
        glClearColor(c, r.hostile_float(0, 1), 0.5f, c);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    }
}

void act_draw(Run& r)
{
    frag_color = {r.hostile_float(0, 1), r.hostile_float(0, 1), r.hostile_float(0, 1),
                  r.hostile_float(0, 1)};
    frag_sample_name = r.pick_lookup_name();
    frag_bad_sample = false;
    const bool null_fs = enabled("null_shader") && r.chance(5);
    int k = r.below(4);
    note("draw %d (colour %g %g %g %g, sampling %u%s)", k, frag_color.x, frag_color.y, frag_color.z,
         frag_color.w, frag_sample_name, null_fs ? ", NULL shader" : "");
    switch (k) {
    case 0:
        uglDrawFrame2(null_fs ? nullptr : hostile_fs, nullptr);
        break;
    case 1:
        uglDrawFrame3(hostile_main);
        break;
    case 2:
        uglClearScreen();
        break;
    default: {
        std::vector<uint32_t>& block = r.blocks.emplace_back(64);
        uglDrawFrame4(hostile_main, block.data() + 56, 8, 8);
    }
    }
    if (frag_bad_sample)
        r.fail("a packed texture sampled inside a draw read outside [0, 1]");
}

/* The runtime: Main and buffer passes at hostile sizes, slot resets, pass kernels. */
void act_runtime(Run& r)
{
    switch (r.below(4)) {
    case 0: {
        int w = r.hostile_int(1, 24), h = r.hostile_int(1, 24);
        for (int s = PASS_A; s <= PASS_D; s++)
            g->slot_enabled[s] = r.chance(30);
        note("pass_ensure_main_and_run(%d, %d)", w, h);
        pass_ensure_main_and_run(w, h);
        break;
    }
    case 1: {
        int slot = r.below(SHADER_SLOT_COUNT);
        g->shader_w = r.hostile_int(1, 24), g->shader_h = r.hostile_int(1, 24);
        g->pass_cfgs[slot].format = r.chance(50);
        note("pass_reset_slot_to_defaults(%d) at %dx%d", slot, g->shader_w, g->shader_h);
        pass_reset_slot_to_defaults(slot);
        break;
    }
    case 2: {
        const pass& m = g->passes[PASS_MAIN];
        if (!m.buf[0] || m.width <= 0 || m.height <= 0)
            return;
        note("draw_pass_mainimage(Main, %dx%d)", m.width, m.height);
        draw_pass_mainimage(&shader_slots[PASS_MAIN], PASS_MAIN, m.width, m.height);
        break;
    }
    default:
        note("pass_sync_u_main_tex + pass_apply_display_backbuffer");
        pass_sync_u_main_tex();
        pass_apply_display_backbuffer();
    }
}

void act_threads(Run& r)
{
    int n = r.hostile_int(1, 4);
    std::vector<uint32_t>& block = r.blocks.emplace_back(64);
    note("uglSetMaxThreads(%d) + uglDrawFrame4_omp 8x8", n);
    uglSetMaxThreads(n);
    frag_sample_name = 0;
    uglDrawFrame4_omp(hostile_main, block.data() + 56, 8, 8);
    uglSetMaxThreads(2);
}

void reinit_context(Run& r, int fail_at);

/* One allocation failing inside a call that allocates. */
void act_alloc_fail(Run& r)
{
    int which = r.below(4), k = r.below(which == 0 ? 16 : 4); /* init makes ~16 allocations */
    note("allocation %d fails inside call %d", k, which);
    switch (which) {
    case 0:
        return reinit_context(r, k);
    case 1: {
        GLuint name = r.pick_name();
        int type = bind_own(r, name, false);
        if (type == kCube)
            break;
        const int h = dims_of(type) > 1 ? 2 : 1, d = dims_of(type) > 2 ? 2 : 1;
        std::vector<uint8_t> texels;
        std::vector<uint8_t> src = make_source(r, 4, h * d, false, &texels);
        fail_alloc_once(k);
        define_level0(name, type, 4, h, d, false, src.data());
        fail_alloc_off();
        if (bound_as(name, type))
            settle(r, name, 4, h, d, false, Expect::either, &texels);
        break;
    }
    case 2:
        bind_own(r, r.pick_name(), true);
        fail_alloc_once(k);
        glGenerateMipmap(GL_TEXTURE_2D);
        fail_alloc_off();
        level0_kept(r);
        break;
    default:
        fail_alloc_once(k);
        pass_ensure_main_and_run(8, 8);
        fail_alloc_off();
    }
}

/* A dynamic array handed pointers into its own storage. */
void act_dynarr(Run& r)
{
    dynarr_i v;
    dyn_i(&v, 0, 1);
    for (int i = 0; i < 1 + r.below(6); i++)
        dyn_push_i(&v, i);
    note("dyn_insert_array_i(v, %d, v.a, %lld) on its own storage", 0, (long long)v.size);
    dyn_insert_array_i(&v, 0, v.a, v.size);
    dyn_free_i(&v);
}

/* A fresh context (allocation fail_at of init_glContext failing, when not -1) and fresh names
 * for the test. */
void reinit_context(Run& r, int fail_at)
{
    note("free_glContext + init_glContext(16, 16), allocation %d failing", fail_at);
    free_glContext(&g->gl_ctx);
    r.back = nullptr;
    if (fail_at >= 0)
        fail_alloc_once(fail_at);
    const bool made = init_glContext(&g->gl_ctx, &r.back, 16, 16);
    fail_alloc_off();
    if (!made) {
        /* A failed init leaves no context (all zero, none current, no buffer): the GL may
         * not be called until an init succeeds, so the test tries again as a caller must. */
        static const glContext zero{};
        if (get_glContext() || r.back || std::memcmp(&g->gl_ctx, &zero, sizeof zero) != 0)
            r.fail("a failed init_glContext left a context behind");
        note("init_glContext(16, 16) again");
        init_glContext(&g->gl_ctx, &r.back, 16, 16);
    }
    r.shadows.clear();
    glGenTextures(1, &u_main);
    glGenTextures(4, &g->tex_handles[PASS_A]);
    GLuint names[8];
    glGenTextures(8, names);
    for (GLuint n : names)
        r.shadows[n] = Shadow{};
}

void act_context(Run& r) { reinit_context(r, -1); }

/* The families; LX_HOSTILE_SKIP leaves some out to get past a fault already listed. */
Family families[] = {
    {"image", 12, act_image, true},
    {"image_hostile", 6, act_image_hostile, true},
    {"sub_image", 8, act_sub_image, true},
    {"mip", 5, act_mip, true},
    {"cube", 5, act_cube, true},
    {"adopt", 6, act_adopt, true},
    {"delete", 3, act_delete, true},
    {"mismatch", 2, act_mismatch, true},
    {"params", 5, act_params, true},
    {"lookup", 25, act_lookup, true},
    {"fetch", 8, act_fetch, true},
    {"back_buffer", 4, act_back_buffer, true},
    {"draw", 3, act_draw, true},
    {"runtime", 4, act_runtime, true},
    {"threads", 1, act_threads, true},
    {"alloc_fail", 2, act_alloc_fail, true},
    {"dynarr", 1, act_dynarr, true},
    {"context", 1, act_context, true},
    /* Not actions but kinds of argument: leaving one out keeps the calls clear of it. */
    {"nonfinite", 0, nullptr, true},        /* NaN, Inf and huge floats */
    {"zero_sizes", 0, nullptr, true},       /* 0 among sizes and counts */
    {"odd_ints", 0, nullptr, true},         /* 2^30, INT_MAX, INT_MIN, 65536 among integers */
    {"bad_levels", 0, nullptr, true},       /* mip levels outside 1..14 */
    {"bad_faces", 0, nullptr, true},        /* non-square, resized, cube and seventh-face targets */
    {"tex_back_buffer", 0, nullptr, true},  /* textures made the colour buffer */
    {"sub_image_3d", 0, nullptr, true},     /* glTexSubImage3D */
    {"null_shader", 0, nullptr, true},      /* NULL fragment shader to a draw */
    {"null_back_buffer", 0, nullptr, true}, /* uglSetBackBuffer(NULL, w, h) */
    {"deleted_names", 0, nullptr, true},    /* calls on names deleted and not generated again */
};

bool enabled(const char* family)
{
    for (const Family& f : families)
        if (std::strcmp(f.name, family) == 0)
            return f.enabled;
    return false;
}

void apply_skip_list()
{
    const char* skip = std::getenv("LX_HOSTILE_SKIP");
    std::string list = skip ? std::string(",") + skip + "," : "";
    for (Family& f : families)
        if (list.find(std::string(",") + f.name + ",") != std::string::npos)
            f.enabled = false;
}

/* One seeded run of `calls` actions, each followed by a check of one test texture. */
void run_seed(uint64_t seed, int calls)
{
    call_log.count = 0;
    call_log.seed = seed;
    Run r(seed);
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    for (shader_slot& s : shader_slots)
        shader_slot_set_default(&s);
    pass_config_reset_defaults();
    uglSetMaxThreads(2);
    fail_alloc_cap_bytes(kMaxBlock);
    init_glContext(&g->gl_ctx, &r.back, 16, 16);
    act_context(r);

    int total = 0;
    for (const Family& f : families)
        total += f.enabled ? f.weight : 0;
    for (int i = 0; i < calls && !r.failed && total > 0; i++) {
        int pick = r.below(total);
        for (const Family& f : families) {
            if (!f.enabled)
                continue;
            if (pick < f.weight && f.act) {
                f.act(r);
                resync(r);
                break;
            }
            pick -= f.weight;
        }
        if (!r.failed)
            check_texture(r, r.pick_name());
    }

    free_glContext(&g->gl_ctx);
    for (pass& p : g->passes)
        pass_free(&p);
    u_main = 0;
    fail_alloc_cap_bytes(0);
}

TEST(HostileCalls, SeededRuns)
{
    apply_skip_list();
    hostile_install_log_dump();

    const int calls = (int)env_or("LX_HOSTILE_CALLS", 3000);
    const uint64_t shown = std::min<uint64_t>(env_or("LX_HOSTILE_LOG", 40), 4096);
    call_log.shown = shown;
    if (const uint64_t seed = env_or("LX_HOSTILE_SEED", 0))
        return run_seed(seed, calls);
    for (uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8})
        run_seed(seed, calls);
}

} // namespace
