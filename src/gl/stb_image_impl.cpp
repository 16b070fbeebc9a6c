/* stb_image_impl.cpp - the one place the image decoder's code is compiled, the
 * reading of image files that every decode goes through (image_file.hpp), and the
 * animated-GIF loader that needs the decoder's internal frame-by-frame interface.
 *
 * It sits in the GL, the lowest layer that decodes images; media and the shader
 * runtime use the same decoder through image_file.hpp.
 */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/gl_tools.h"
#include "gl/image_file.hpp"
#include "platform/lx_files.h"

namespace {

/* The delay list starts with room for this many frames and doubles when full. */
constexpr int kFirstDelayCapacity = 500;

/* The decoder's state and what has been collected so far; whatever is still held
 * when it goes out of scope is freed. */
struct GifFrames {
    stbi__gif gif;
    unsigned char* frames = nullptr;
    unsigned short* delays = nullptr;
    int count = 0;
    int delay_capacity = 0;

    GifFrames() { std::memset(&gif, 0, sizeof gif); }
    ~GifFrames()
    {
        std::free(gif.out);
        std::free(gif.history);
        std::free(gif.background);
        std::free(frames);
        std::free(delays);
    }
    GifFrames(const GifFrames&) = delete;
    GifFrames& operator=(const GifFrames&) = delete;

    /* Appends the decoder's current canvas and its delay. false: out of memory or a
     * total size that does not fit (then nothing is appended). */
    bool append(const unsigned char* canvas, size_t stride)
    {
        if (count == INT_MAX || stride == 0 || (size_t)count + 1 > SIZE_MAX / stride)
            return false;
        if (count == delay_capacity) {
            const int cap = delay_capacity ? delay_capacity * 2 : kFirstDelayCapacity;
            if (cap <= delay_capacity)
                return false;
            auto* d = static_cast<unsigned short*>(
                std::realloc(delays, (size_t)cap * sizeof(unsigned short)));
            if (!d)
                return false;
            delays = d;
            delay_capacity = cap;
        }
        auto* f = static_cast<unsigned char*>(std::realloc(frames, ((size_t)count + 1) * stride));
        if (!f)
            return false;
        frames = f;
        std::memcpy(frames + (size_t)count * stride, canvas, stride);
        delays[count] = (unsigned short)gif.delay;
        count++;
        return true;
    }
};

unsigned char* xload_gif(stbi__context* s, int* x, int* y, int* comp, int req_comp, int* frames,
                         unsigned short** delays)
{
    GifFrames g;
    size_t stride = 0;
    for (;;) {
        /* From the third frame on the decoder gets the frame two before this one, for
         * the disposal that restores an older picture. */
        unsigned char* two_back =
            g.count >= 2 ? g.frames + (size_t)(g.count - 2) * stride : nullptr;
        unsigned char* u = stbi__gif_load_next(s, &g.gif, comp, 4, two_back);
        if (!u || u == (unsigned char*)s) /* failure, or the end-of-stream marker */
            break;
        stride = (size_t)g.gif.w * (size_t)g.gif.h * 4;
        if (!g.append(u, stride)) {
            stbi__err("outofmem", "Out of memory");
            return nullptr;
        }
        *x = g.gif.w;
        *y = g.gif.h;
    }
    if (g.count == 0)
        return nullptr;

    unsigned char* out = g.frames;
    if (req_comp && req_comp != 4) {
        /* The stacked frames convert as one image count x w pixels wide. */
        if ((size_t)g.count * (size_t)g.gif.w > INT_MAX) {
            stbi__err("too large", "GIF too large");
            return nullptr;
        }
        out = stbi__convert_format(g.frames, 4, req_comp, (unsigned)(g.count * g.gif.w),
                                   (unsigned)g.gif.h);
        g.frames = nullptr; /* converted or freed by the conversion */
        if (!out)
            return nullptr;
    } else {
        g.frames = nullptr;
    }
    if (delays && g.count >= 2) {
        void* shrunk = std::realloc(g.delays, (size_t)g.count * sizeof(unsigned short));
        *delays = static_cast<unsigned short*>(shrunk ? shrunk : g.delays);
        g.delays = nullptr;
    }
    *frames = g.count;
    return out;
}

/* The whole of a regular file, opened without waiting; false with the
 * decoder's failure reason set. */
bool read_whole(const char* path, lx::gl::image_file* f)
{
    const int fd = path ? lx_open_regular_file(path) : -1;
    if (fd < 0)
        return stbi__err(path && errno == ENXIO ? "not a regular file" : "can't fopen",
                         "Unable to open file");
    struct stat st;
    /* The decoder counts bytes in an int. */
    const char* why = fstat(fd, &st) != 0    ? "can't read"
                      : st.st_size > INT_MAX ? "file larger than 2 GiB"
                                             : nullptr;
    size_t got = 0;
    if (!why) {
        const size_t want = (size_t)st.st_size;
        f->bytes.reset(new (std::nothrow) unsigned char[want ? want : 1]);
        why = f->bytes ? nullptr : "outofmem";
        while (!why && got < want) {
            const ssize_t n = read(fd, f->bytes.get() + got, want - got);
            if (n > 0)
                got += (size_t)n;
            else if (n == 0) /* cut short meanwhile: what is there */
                break;
            else if (errno != EINTR)
                why = "can't read";
        }
    }
    close(fd);
    if (why)
        return stbi__err(why, "Unable to read file");
    f->size = (int)got;
    return true;
}

/* A side as a magnitude: stbi_info gives a top-down BMP's height negative. */
int side_magnitude(int v) { return (int)std::min<int64_t>(std::abs((int64_t)v), INT_MAX); }

} // namespace

namespace lx::gl {

image_kind image_kind_of(const unsigned char* bytes, int size)
{
    /* The decoder's own tests, in the order stbi_load asks them. */
    static constexpr struct {
        int (*test)(stbi__context*);
        image_kind kind;
    } tests[] = {
        {stbi__png_test, image_kind::png}, {stbi__bmp_test, image_kind::bmp},
        {stbi__gif_test, image_kind::gif}, {stbi__psd_test, image_kind::psd},
        {stbi__pic_test, image_kind::pic}, {stbi__jpeg_test, image_kind::jpeg},
        {stbi__pnm_test, image_kind::pnm}, {stbi__hdr_test, image_kind::hdr},
        {stbi__tga_test, image_kind::tga},
    };
    stbi__context s;
    stbi__start_mem(&s, bytes, size);
    for (const auto& t : tests)
        if (t.test(&s))
            return t.kind;
    return image_kind::unknown;
}

bool image_file_read(const char* path, image_file* out)
{
    image_file f;
    if (!read_whole(path, &f))
        return false;
    if (const char* why = image_header_problem(f.bytes.get(), (size_t)f.size))
        return stbi__err(why, "Corrupt image");
    f.kind = image_kind_of(f.bytes.get(), f.size);
    if (!stbi_info_from_memory(f.bytes.get(), f.size, &f.w, &f.h, &f.comp))
        return false;
    if (const char* why = image_size_problem(f.kind, f.bytes.get(), (size_t)f.size, f.w, f.h))
        return stbi__err(why, "Corrupt image");
    f.w = side_magnitude(f.w);
    f.h = side_magnitude(f.h);
    *out = std::move(f);
    return true;
}

unsigned char* image_file_decode(const image_file& f, int* w, int* h, int* comp, int req_comp)
{
    /* The decoder turns a 16-bit PNM into req_comp components as if its samples
     * were bytes, then reads twice what it made: such a file is decoded with its
     * own components and converted after. */
    const bool wide_pnm =
        f.kind == image_kind::pnm && stbi_is_16_bit_from_memory(f.bytes.get(), f.size);
    int own = 0;
    unsigned char* px =
        stbi_load_from_memory(f.bytes.get(), f.size, w, h, &own, wide_pnm ? 0 : req_comp);
    if (comp)
        *comp = own;
    if (px && wide_pnm && req_comp && req_comp != own) /* frees px, NULL on failure */
        px = stbi__convert_format(px, own, req_comp, (unsigned)*w, (unsigned)*h);
    return px;
}

unsigned char* image_load(const char* path, int* w, int* h, int* comp, int req_comp)
{
    image_file f;
    return image_file_read(path, &f) ? image_file_decode(f, w, h, comp, req_comp) : nullptr;
}

} // namespace lx::gl

extern "C" unsigned char* stbi_xload(const char* path, int* x, int* y, int* comp, int req_comp,
                                     int* frames, unsigned short** delays)
{
    int count = 0, ignored_comp = 0;
    if (!comp)
        comp = &ignored_comp;
    if (delays)
        *delays = nullptr;
    lx::gl::image_file f;
    if (!lx::gl::image_file_read(path, &f)) {
        if (frames)
            *frames = 0;
        return nullptr;
    }
    stbi__context s;
    stbi__start_mem(&s, f.bytes.get(), f.size);
    unsigned char* out;
    if (stbi__gif_test(&s)) {
        out = xload_gif(&s, x, y, comp, req_comp, &count, delays);
    } else {
        out = lx::gl::image_file_decode(f, x, y, comp, req_comp);
        count = out ? 1 : 0;
    }
    if (frames)
        *frames = count;
    return out;
}
