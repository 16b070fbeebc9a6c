/* stb_image_impl.cpp - the one place the image decoder's code is compiled, and the
 * animated-GIF loader that needs the decoder's internal frame-by-frame interface.
 *
 * It sits in the GL, the lowest layer that decodes images; media and the shader
 * runtime use the same decoder through <stb/stb_image.h>.
 */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/gl_tools.h"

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

} // namespace

extern "C" unsigned char* stbi_xload(const char* path, int* x, int* y, int* comp, int req_comp,
                                     int* frames, unsigned short** delays)
{
    int count = 0, ignored_comp = 0;
    if (!comp)
        comp = &ignored_comp;
    if (delays)
        *delays = nullptr;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        stbi__err("can't fopen", "Unable to open file");
        if (frames)
            *frames = 0;
        return nullptr;
    }
    stbi__context s;
    stbi__start_file(&s, f);
    unsigned char* out;
    if (stbi__gif_test(&s)) {
        out = xload_gif(&s, x, y, comp, req_comp, &count, delays);
    } else {
        out = stbi__load_and_postprocess_8bit(&s, x, y, comp, req_comp);
        count = out ? 1 : 0;
    }
    std::fclose(f);
    if (frames)
        *frames = count;
    return out;
}
