/* gl_tools.cpp - whole-file reading, the error printer, the image loaders and the
 * compatibility calls for source-compiled shaders.
 *
 * Loaders decode through stb_image (always 4 components) and fill the texture bound
 * to their target; failures are reported on standard output and leave the texture as
 * it was.
 */
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stb/stb_image.h>

#include "gl/gl_internal.hpp"
#include "gl/gl_tools.h"
#include "gl/image_file.hpp"
#include "gl/mipmap.h"

namespace {

using lx::gl::bound_texture;
using lx::gl::ctx;
using lx::gl::is_mip_filter;
using lx::gl::texture_set_sampling;
using lx::gl::texture_type_index;

// Serves both as the component count asked of the decoder and as the bytes per pixel; the two
// agree because each component is one byte.
constexpr int kRgbaBytes = 4;
constexpr int kCubeFaces = 6;

// The casts come before the multiplication so that the product is formed in size_t: 23171 x 23171
// pixels take 2147580964 bytes, already more than an int holds.
size_t image_bytes(int w, int h) { return (size_t)w * (size_t)h * kRgbaBytes; }

/* Filters and wraps of the bound texture, then byte-aligned unpacking. */
void set_sampling(GLenum target, GLenum min_filter, GLenum mag_filter, GLenum wrap)
{
    if (glTexture* t = ctx() ? bound_texture(ctx(), target) : nullptr)
        texture_set_sampling(t, texture_type_index(target), min_filter, mag_filter, wrap);
    // Decoded rows are packed with no padding: a row 3 pixels wide is 12 bytes, which an alignment
    // of 8 would read as 16. The setting is context state and stays at 1 after the load.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Level 0 must already be in the bound texture, since the smaller levels are derived from it. Does
// nothing without a current context.
void build_bound_mipmaps(GLenum target)
{
    if (glTexture* t = ctx() ? bound_texture(ctx(), target) : nullptr)
        build_mipmaps(t, target);
}

/* After an adopting load: does the bound texture still use the decoded pixels? It
 * stops using them when the mip build copied level 0 into a block of its own; the
 * pixels are then the loader's to free. */
bool texture_uses(GLenum target, const void* pixels)
{
    const glTexture* t = ctx() ? bound_texture(ctx(), target) : nullptr;
    return t && t->data == pixels;
}

const char* error_text(GLenum code)
{
    switch (code) {
    case GL_INVALID_ENUM:
        return "invalid enum\n";
    case GL_INVALID_VALUE:
        return "invalid value\n";
    case GL_INVALID_OPERATION:
        return "invalid operation\n";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "invalid framebuffer operation\n";
    case GL_OUT_OF_MEMORY:
        return "out of memory\n";
    default:
        return "wtf?\n";
    }
}

// Reading the error also clears it, so a second call in a row gives 0. Without a current context
// there is no error to report.
GLenum take_error()
{
    glContext* c = ctx();
    if (!c)
        return 0;
    const GLenum e = c->error_code;
    c->error_code = 0;
    return e;
}

} // namespace

extern "C" {

// Prints the pending error to stderr, then a line with n and str; prints nothing when no error is
// pending. A NULL str gives the text "Errors cleared".
void check_errors(int n, const char* str)
{
    GLenum e = take_error();
    if (!e)
        return;
    // The context holds a single error code and take_error resets it, so the loop ends once that
    // slot reads 0.
    do {
        std::fputs(error_text(e), stderr);
        e = take_error();
    } while (e);
    std::fprintf(stderr, "%d: %s\n\n", n, str ? str : "Errors cleared");
}

// Takes over the stream: it is closed on success and failure alike. On success *out receives a
// malloc'ed, zero-terminated buffer that the caller frees, and the result is its length without
// the terminator. An empty file and every failure return 0 and leave *out untouched, so callers
// should initialise it.
int file_read(FILE* file, char** out)
{
    if (!file)
        return 0;
    /* off_t: a file past 2 GiB must be measured, not misread as a negative size. */
    off_t size = -1;
    // A failed seek leaves size at -1, the same value ftello returns on failure, so one test below
    // covers both.
    if (fseeko(file, 0, SEEK_END) == 0)
        size = ftello(file);
    int result = 0;
    if (size == -1) {
        std::perror("ftell failure");
    } else if (size > 0 && size >= INT_MAX) {
        /* The size is returned as an int and the buffer holds one byte more. */
        std::fprintf(stderr, "file_read: %lld bytes is too large\n", (long long)size);
    } else if (size > 0) {
        char* buf = static_cast<char*>(std::malloc((size_t)size + 1));
        if (buf) {
            std::rewind(file);
            // A short read counts as failure as a whole; the partly filled buffer is never handed
            // out.
            if (std::fread(buf, 1, (size_t)size, file) != (size_t)size) {
                std::perror("fread failure");
                std::free(buf);
            } else {
                buf[size] = 0;
                *out = buf;
                result = (int)size;
            }
        }
    }
    std::fclose(file);
    return result;
}

int file_open_read(const char* path, const char* mode, char** out)
{
    FILE* f = path && mode ? std::fopen(path, mode) : nullptr;
    return f ? file_read(f, out) : 0;
}

void flip_2D_tex(unsigned char* pixels, int w, int h)
{
    if (!pixels || w <= 0 || h < 2)
        return;
    const size_t pitch = image_bytes(w, 1);
    // Each pass swaps a row with its mirror, so half the height is enough. With h = 5, rows 0 and
    // 4 then 1 and 3 change places and row 2 stays.
    for (int i = 0; i < h / 2; i++) {
        unsigned char* top = pixels + (size_t)i * pitch;
        std::swap_ranges(top, top + pitch, pixels + (size_t)(h - 1 - i) * pitch);
    }
}

// The two blocks must not overlap, because rows are copied with memcpy. With h = 4, source row 0
// lands in row 3.
void flip_copy_2D_tex(unsigned char* dst, const unsigned char* src, int w, int h)
{
    if (!dst || !src || w <= 0 || h <= 0)
        return;
    const size_t pitch = image_bytes(w, 1);
    for (int i = 0; i < h; i++)
        std::memcpy(dst + (size_t)(h - 1 - i) * pitch, src + (size_t)i * pitch, pitch);
}

// Flipping is done in place, so the caller's pixels change even when the upload copies them. With
// adopt the texture points into pixels, which must then live as long as the texture uses them.
void load_texture2D_from_mem(unsigned char* pixels, int w, int h, GLenum min_filter,
                             GLenum mag_filter, GLenum wrap, bool flip, bool adopt)
{
    if (flip && h > 1)
        flip_2D_tex(pixels, w, h);
    // Has to precede the upload, which unpacks rows with the alignment set here.
    set_sampling(GL_TEXTURE_2D, min_filter, mag_filter, wrap);
    if (adopt)
        uglTextureImage2D(lx::gl::bound_texture_name(ctx(), GL_TEXTURE_2D), 0, GL_RGBA8, w, h, 0,
                          GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // A mip filter samples levels beyond 0, so the chain is built as soon as level 0 is in place.
    if (is_mip_filter(min_filter))
        build_bound_mipmaps(GL_TEXTURE_2D);
}

bool load_texture2D(const char* path, GLenum min_filter, GLenum mag_filter, GLenum wrap, bool flip,
                    bool adopt, int* w, int* h)
{
    int iw = 0, ih = 0, comp = 0;
    unsigned char* px = lx::gl::image_load(path, &iw, &ih, &comp, kRgbaBytes);
    if (!px) {
        std::printf("Error loading image %s: %s\n\n", path, stbi_failure_reason());
        return false;
    }
    if (w)
        *w = iw;
    if (h)
        *h = ih;
    load_texture2D_from_mem(px, iw, ih, min_filter, mag_filter, wrap, flip, adopt);
    // A copying upload leaves the pixels with the loader. After an adopting one they are freed
    // only if the texture has moved to another block; otherwise freeing them would leave it
    // pointing at released memory.
    if (!adopt || !texture_uses(GL_TEXTURE_2D, px))
        stbi_image_free(px);
    return true;
}

// The block holds six faces back to back in cube target order, +X, -X, +Y, -Y, +Z, -Z. For 512 x
// 512 faces, each takes 1048576 bytes and -X starts at that offset.
int load_texture_cubemap_from_mem(unsigned char* block, int w, int h, GLenum min_filter,
                                  GLenum mag_filter, bool flip, bool adopt)
{
    /* Cube faces are square: a face sampled as w x h with w != h has no defined seams. */
    if (!block || w <= 0 || w != h) {
        std::printf("Error loading cube map: faces must be square, not %d x %d\n\n", w, h);
        return 0;
    }
    const size_t face = image_bytes(w, h);
    // Each face is flipped on its own; flipping the block as one tall image would also reverse the
    // face order.
    if (flip && h > 1)
        for (int f = 0; f < kCubeFaces; f++)
            flip_2D_tex(block + f * face, w, h);
    set_sampling(GL_TEXTURE_CUBE_MAP, min_filter, mag_filter, GL_CLAMP_TO_EDGE);
    if (adopt) {
        uglTextureImage2D(lx::gl::bound_texture_name(ctx(), GL_TEXTURE_CUBE_MAP), 0, GL_RGBA8, w, h,
                          0, GL_RGBA, GL_UNSIGNED_BYTE, block);
        return 1;
    }
    for (int f = 0; f < kCubeFaces; f++) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, w, h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, block + f * face);
        if (is_mip_filter(min_filter))
            build_bound_mipmaps(GL_TEXTURE_CUBE_MAP);
    }
    return 1;
}

int load_texture_cubemap(const char* paths[6], GLenum min_filter, GLenum mag_filter, bool flip,
                         bool adopt)
{
    unsigned char* faces[kCubeFaces] = {};
    int w = 0, h = 0;
    // May run with only some faces decoded: the array starts out NULL and freeing NULL does
    // nothing.
    const auto release = [&faces] {
        for (unsigned char*& p : faces) {
            stbi_image_free(p);
            p = nullptr;
        }
    };
    for (int f = 0; f < kCubeFaces; f++) {
        int fw = 0, fh = 0, comp = 0;
        faces[f] = lx::gl::image_load(paths[f], &fw, &fh, &comp, kRgbaBytes);
        if (!faces[f]) {
            std::printf("Error loading image %s\n\n", paths[f]);
            release();
            return 0;
        }
        // The first face sets the size that the other five must match, since all are copied into
        // one block at equal strides.
        if (f == 0) {
            w = fw;
            h = fh;
        } else if (fw != w || fh != h) {
            std::printf("Error loading image %s: %d x %d, the first face is %d x %d\n\n", paths[f],
                        fw, fh, w, h);
            release();
            return 0;
        }
    }
    if (w != h) {
        std::printf("Error loading image %s: cube faces must be square, not %d x %d\n\n", paths[0],
                    w, h);
        release();
        return 0;
    }
    const size_t face = image_bytes(w, h);
    // Adoption takes one block for the whole cube, so the separately decoded faces are gathered
    // here.
    auto* block = static_cast<unsigned char*>(std::malloc(face * kCubeFaces));
    if (!block) {
        std::printf("Error loading image %s: out of memory\n\n", paths[0]);
        release();
        return 0;
    }
    for (int f = 0; f < kCubeFaces; f++)
        std::memcpy(block + f * face, faces[f], face);
    // The faces are copied by now; releasing them before the upload lowers peak memory.
    release();
    load_texture_cubemap_from_mem(block, w, h, min_filter, mag_filter, flip, adopt);
    if (!adopt || !texture_uses(GL_TEXTURE_CUBE_MAP, block))
        std::free(block);
    return 1;
}

// Each frame becomes one layer of the array texture. Returns the frame count, so 12 frames give
// layers 0 to 11, or 0 when decoding fails.
int load_texture2D_array_gif(const char* path, GLenum min_filter, GLenum mag_filter, GLenum wrap)
{
    int w = 0, h = 0, comp = 0, frames = 0;
    unsigned char* data = stbi_xload(path, &w, &h, &comp, kRgbaBytes, &frames, nullptr);
    if (!data) {
        std::printf("Error loading image %s: %s\n\n", path, stbi_failure_reason());
        return 0;
    }
    set_sampling(GL_TEXTURE_2D_ARRAY, min_filter, mag_filter, wrap);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, w, h, frames, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 data);
    if (is_mip_filter(min_filter))
        build_bound_mipmaps(GL_TEXTURE_2D_ARRAY);
    std::free(data);
    return frames;
}

// Has no mip step, because a rectangle texture has only level 0.
bool load_texture_rect(const char* path, GLenum min_filter, GLenum mag_filter, GLenum wrap,
                       bool flip)
{
    int w = 0, h = 0, comp = 0;
    unsigned char* px = lx::gl::image_load(path, &w, &h, &comp, kRgbaBytes);
    if (!px) {
        std::printf("Error loading image %s: %s\n\n", path, stbi_failure_reason());
        return false;
    }
    if (flip && h > 1)
        flip_2D_tex(px, w, h);
    set_sampling(GL_TEXTURE_RECTANGLE, min_filter, mag_filter, wrap);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    stbi_image_free(px);
    return true;
}

// These accept any arguments, ignore them and return name 0, the program that runs the default
// shaders.
GLuint link_program(...) { return 0; }
GLuint compile_shader_str(...) { return 0; }
GLuint load_shader_pair(...) { return 0; }

// Reads the files but discards their text, and returns 0 whatever they hold. The second is opened
// only if the first yields at least one byte; a pointer left NULL is harmless to free.
GLuint load_shader_file_pair(const char* path1, const char* path2)
{
    char* a = nullptr;
    char* b = nullptr;
    if (file_open_read(path1, "r", &a))
        file_open_read(path2, "r", &b);
    std::free(a);
    std::free(b);
    return 0;
}

// The setters ignore their arguments; shaders here get their uniforms through the single pointer
// given to uglSetUniform.
void set_uniform1i(...) {}
void set_uniform2i(...) {}
void set_uniform3i(...) {}
void set_uniform4i(...) {}
void set_uniform1f(...) {}
void set_uniform2f(...) {}
void set_uniform3f(...) {}
void set_uniform4f(...) {}
void set_uniform2fv(...) {}
void set_uniform3fv(...) {}
void set_uniform4fv(...) {}
void set_uniform_mat4f(...) {}
void set_uniform_mat3f(...) {}

} // extern "C"
