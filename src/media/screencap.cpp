/* screencap.cpp - the shared screen capture behind capture channels: one
 * x11grab input on $DISPLAY, read, decoded and scaled on the "screencap"
 * thread into two RGBA buffers, and each channel's copy of the newest one.
 *
 * The main thread opens, closes and copies; while the thread runs it alone
 * touches the input, decoder, scaler and back buffer. Channel pixels are
 * adopted by GL textures, so they are replaced only on the main thread
 * between frames.
 */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "media/screencap.h"
#include "platform/lx_media_input.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"

/* Defined ahead of their use in the start values; their declarations in
 * screencap.h keep them exported. */
extern "C" {
constexpr const char* screencap_res_labels[SCREENCAP_RES_COUNT] = {"480p", "768×432", "720p",
                                                                   "1080p"};
constexpr int32_t screencap_res_w[SCREENCAP_RES_COUNT] = {640, 768, 1280, 1920};
constexpr int32_t screencap_res_h[SCREENCAP_RES_COUNT] = {480, 432, 720, 1080};
}

namespace {

constexpr int kDefaultOpt = 2;
constexpr int kStartFps = 15;
/* Pauses of the capture thread: output off, end of input, try again, error. */
constexpr Uint32 kIdleMs = 20, kEndMs = 10, kRetryMs = 1, kErrorMs = 50;
constexpr AVPixelFormat kRgba = AV_PIX_FMT_RGBA;

constexpr screencap_state screencap_initial_state()
{
    screencap_state s{};
    s.screencap_fps_f64 = kStartFps;
    s.screencap_fps = kStartFps;
    s.screencap_res_opt = kDefaultOpt;
    s.screencap_max_w = screencap_res_w[kDefaultOpt];
    s.screencap_max_h = screencap_res_h[kDefaultOpt];
    s.stream_index = -1;
    return s;
}

screencap_state& cap = g_screencap;

/* Bytes and sizes of the C record that the other thread reads unlocked. */
template <class T> T load(T& v) { return std::atomic_ref<T>(v).load(std::memory_order_acquire); }
template <class T> void store(T& v, T value)
{
    std::atomic_ref<T>(v).store(value, std::memory_order_release);
}

/* Holds the capture mutex when there is one: without it no thread runs. */
struct cap_lock {
    SDL_mutex* m;
    cap_lock() : m(cap.mutex)
    {
        if (m)
            SDL_LockMutex(m);
    }
    ~cap_lock()
    {
        if (m)
            SDL_UnlockMutex(m);
    }
    cap_lock(const cap_lock&) = delete;
    cap_lock& operator=(const cap_lock&) = delete;
};

bool side_ok(int v) { return v > 0 && v <= SCREENCAP_MAX_SIDE; }

size_t rgba_bytes(int w, int h) { return (size_t)w * (size_t)h * 4u; }

const char* av_error_text(int err, char* buf, size_t size)
{
    if (av_strerror(err, buf, size) < 0)
        std::snprintf(buf, size, "error %d", err);
    return buf;
}

/* Everything the open capture holds, back to the closed state. The thread
 * must be gone. */
void screencap_release(void)
{
    av_packet_free(&cap.packet);
    av_frame_free(&cap.frame);
    sws_freeContext(cap.scaler);
    cap.scaler = nullptr;
    avcodec_free_context(&cap.decoder);
    avformat_close_input(&cap.input);
    {
        const cap_lock lock;
        std::free(cap.front);
        std::free(cap.back);
        cap.front = cap.back = nullptr;
        store(cap.output_width, 0);
        store(cap.output_height, 0);
        cap.has_frame = 0;
        cap.frame_serial = 0;
        cap.frames_captured = 0;
    }
    cap.source_width = cap.source_height = 0;
    cap.stream_index = -1;
    store<uint8_t>(cap.stop, 0);
}

bool screencap_fail(void)
{
    store<uint8_t>(cap.stop, 1);
    screencap_release();
    return false;
}

/* Opens the grabber, its decoder and scaler and the buffers; false with the
 * capture closed and the reason logged. */
bool screencap_start(const char* display)
{
    SDL_Rect b{};
    const bool bounds = SDL_GetDisplayBounds(0, &b) == 0 && b.w > 0 && b.h > 0;
    if (!cap.devices_registered) {
        lx_register_input_devices();
        cap.devices_registered = 1;
    }
    if (!cap.mutex && !(cap.mutex = SDL_CreateMutex()))
        return false;
    const AVInputFormat* format = av_find_input_format("x11grab");
    if (!format) {
        SDL_Log("screencap: input format not found (need libavdevice with x11grab/gdigrab)");
        return false;
    }

    char text[64];
    AVDictionary* opts = nullptr;
    std::snprintf(text, sizeof text, "%d", cap.screencap_fps);
    av_dict_set(&opts, "framerate", text, 0);
    av_dict_set(&opts, "probesize", "32", 0);
    av_dict_set(&opts, "analyzeduration", "0", 0);
    if (bounds) {
        std::snprintf(text, sizeof text, "%dx%d", b.w, b.h);
        av_dict_set(&opts, "video_size", text, 0);
        av_dict_set_int(&opts, "grab_x", b.x, 0);
        av_dict_set_int(&opts, "grab_y", b.y, 0);
    }
    AVFormatContext* input = avformat_alloc_context();
    if (!input) {
        av_dict_free(&opts);
        return false;
    }
    input->interrupt_callback.callback = screencap_interrupt_cb;
    input->interrupt_callback.opaque = nullptr;
    const int err = avformat_open_input(&input, display, format, &opts);
    av_dict_free(&opts);
    if (err < 0) { /* the context is freed by the failed open */
        SDL_Log("screencap: avformat_open_input(\"%s\") failed: %s", display,
                av_error_text(err, text, sizeof text));
        return false;
    }
    cap.input = input;

    avformat_find_stream_info(input, nullptr);
    for (unsigned i = 0; i < input->nb_streams && cap.stream_index < 0; i++)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            cap.stream_index = (int32_t)i;
    if (cap.stream_index < 0) {
        SDL_Log("screencap: no video stream");
        return screencap_fail();
    }
    const AVCodecParameters* par = input->streams[cap.stream_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        SDL_Log("screencap: no decoder for codec_id=%d", (int)par->codec_id);
        return screencap_fail();
    }
    cap.decoder = avcodec_alloc_context3(codec);
    if (!cap.decoder || avcodec_parameters_to_context(cap.decoder, par) < 0)
        return screencap_fail();
    if (avcodec_open2(cap.decoder, codec, nullptr) < 0) {
        SDL_Log("screencap: avcodec_open2 failed");
        return screencap_fail();
    }

    cap.source_width = par->width;
    cap.source_height = par->height;
    if (!side_ok(par->width) || !side_ok(par->height)) {
        SDL_Log("screencap: invalid source size %dx%d", par->width, par->height);
        return screencap_fail();
    }
    int ow, oh;
    screencap_fit_output_size(par->width, par->height, &ow, &oh);
    if (!screencap_alloc_buffers(ow, oh))
        return screencap_fail();
    const int pix = par->format >= 0 ? par->format : (int)cap.decoder->pix_fmt;
    if (!screencap_make_scaler(pix)) {
        SDL_Log("screencap: sws_getContext failed (%dx%d %d -> %dx%d RGBA)", par->width,
                par->height, pix, ow, oh);
        return screencap_fail();
    }
    cap.frame = av_frame_alloc();
    cap.packet = av_packet_alloc();
    if (!cap.frame || !cap.packet)
        return screencap_fail();
    cap.screencap_fps_f64 = cap.screencap_fps;

    cap.thread = SDL_CreateThread(screencap_thread_func, "screencap", nullptr);
    if (!cap.thread) {
        SDL_Log("screencap: SDL_CreateThread failed: %s", SDL_GetError());
        return screencap_fail();
    }
    if (bounds)
        SDL_Log("screencap: opened %s primary=%d,%d %dx%d src=%dx%d out=%dx%d fps=%d", display, b.x,
                b.y, b.w, b.h, par->width, par->height, ow, oh, cap.screencap_fps);
    else
        SDL_Log("screencap: opened %s (no primary bounds; full desktop) src=%dx%d out=%dx%d "
                "fps=%d",
                display, par->width, par->height, ow, oh, cap.screencap_fps);
    return true;
}

/* The thread's answer to a picture whose size or format differs from what
 * the scaler was made for: buffers of the fitted size and a new scaler.
 * Nothing is remembered when a step fails, so the next picture tries again. */
bool screencap_follow_source(const AVFrame* f, int* format)
{
    if (f->width == cap.source_width && f->height == cap.source_height && f->format == *format &&
        cap.scaler)
        return true;
    int ow, oh;
    screencap_fit_output_size(f->width, f->height, &ow, &oh);
    if ((ow != cap.output_width || oh != cap.output_height) && !screencap_alloc_buffers(ow, oh))
        return false;
    cap.source_width = f->width;
    cap.source_height = f->height;
    if (!screencap_make_scaler(f->format))
        return false;
    *format = f->format;
    return true;
}

/* Scales one decoded picture into the back buffer and exchanges it. */
void screencap_take_frame(const AVFrame* f, int* format)
{
    if (!side_ok(f->width) || !side_ok(f->height) || !f->data[0])
        return;
    if (!screencap_follow_source(f, format))
        return;
    uint8_t* dst[4] = {cap.back, nullptr, nullptr, nullptr};
    const int stride[4] = {cap.output_width * 4, 0, 0, 0};
    if (sws_scale(cap.scaler, f->data, f->linesize, 0, f->height, dst, stride) <= 0)
        return;
    const cap_lock lock;
    std::swap(cap.front, cap.back);
    cap.has_frame = 1;
    cap.frame_serial++;
    cap.frames_captured++;
}

/* A user less; the last one stops the capture. */
void screencap_drop_user(void)
{
    if (cap.users > 0)
        cap.users--;
    if (cap.users == 0) {
        store<uint8_t>(cap.output_active, 0);
        screencap_close();
    }
}

/* The channel's copy of front, rows reversed with flip. Under the mutex,
 * front holding a picture of the channel's size. */
void screencap_copy_front(screencap_texture* c, bool flip)
{
    const size_t row = rgba_bytes(c->width, 1);
    if (!flip) {
        std::memcpy(c->pixels, cap.front, row * (size_t)c->height);
    } else {
        for (int y = 0; y < c->height; y++)
            std::memcpy(c->pixels + row * (size_t)(c->height - 1 - y), cap.front + row * (size_t)y,
                        row);
    }
    c->serial = cap.frame_serial;
}

bool front_fits(const screencap_texture* c)
{
    return cap.has_frame && cap.front && c->width == cap.output_width &&
           c->height == cap.output_height;
}

double screencap_time_locked(void)
{
    return cap.screencap_fps_f64 > 0.0 ? (double)cap.frames_captured / cap.screencap_fps_f64 : 0.0;
}

} // namespace

extern "C" {

screencap_state g_screencap = screencap_initial_state();

int screencap_interrupt_cb(void* opaque)
{
    (void)opaque;
    return load(cap.stop);
}

void screencap_fit_output_size(int src_w, int src_h, int* out_w, int* out_h)
{
    int w = 1, h = 1;
    if (src_w > 0 && src_h > 0) {
        const float s = std::min({(float)cap.screencap_max_w / (float)src_w,
                                  (float)cap.screencap_max_h / (float)src_h, 1.0f});
        h = (int)(s * (float)src_h + 0.5f);
        w = (int)(s * (float)src_w + 0.5f);
        w = w < 2 ? 1 : w & ~1;
        h = h < 2 ? 1 : h & ~1;
    }
    if (out_w)
        *out_w = w;
    if (out_h)
        *out_h = h;
}

int screencap_alloc_buffers(int w, int h)
{
    if (!side_ok(w) || !side_ok(h))
        return 0;
    const size_t bytes = rgba_bytes(w, h);
    uint8_t* front = static_cast<uint8_t*>(std::calloc(bytes, 1));
    uint8_t* back = front ? static_cast<uint8_t*>(std::calloc(bytes, 1)) : nullptr;
    if (!back) {
        std::free(front);
        return 0;
    }
    {
        const cap_lock lock;
        std::swap(cap.front, front);
        std::swap(cap.back, back);
        store(cap.output_width, (int32_t)w);
        store(cap.output_height, (int32_t)h);
    }
    std::free(front);
    std::free(back);
    return 1;
}

int screencap_make_scaler(int src_format)
{
    if (cap.source_width <= 0 || cap.source_height <= 0 || cap.output_width <= 0 ||
        cap.output_height <= 0)
        return 0;
    sws_freeContext(cap.scaler);
    cap.scaler = nullptr;
    if (src_format < 0 || src_format >= AV_PIX_FMT_NB)
        return 0;
    cap.scaler = sws_getContext(cap.source_width, cap.source_height, (AVPixelFormat)src_format,
                                cap.output_width, cap.output_height, kRgba, SWS_BILINEAR, nullptr,
                                nullptr, nullptr);
    return cap.scaler != nullptr;
}

int screencap_thread_func(void* data)
{
    (void)data;
    int format = cap.decoder ? (int)cap.decoder->pix_fmt : -1;
    char text[AV_ERROR_MAX_STRING_SIZE];
    while (!load(cap.stop)) {
        if (!load(cap.output_active)) {
            SDL_Delay(kIdleMs);
            continue;
        }
        const int got = av_read_frame(cap.input, cap.packet);
        if (load(cap.stop)) {
            av_packet_unref(cap.packet);
            break;
        }
        if (got < 0) {
            if (got == AVERROR_EOF) {
                SDL_Delay(kEndMs);
            } else if (got == AVERROR(EAGAIN)) {
                SDL_Delay(kRetryMs);
            } else {
                SDL_Log("screencap: av_read_frame: %s", av_error_text(got, text, sizeof text));
                SDL_Delay(kErrorMs);
            }
            continue;
        }
        if (cap.packet->stream_index != cap.stream_index) {
            av_packet_unref(cap.packet);
            continue;
        }
        const int sent = avcodec_send_packet(cap.decoder, cap.packet);
        av_packet_unref(cap.packet);
        if (sent < 0)
            continue;
        while (!load(cap.stop) && avcodec_receive_frame(cap.decoder, cap.frame) >= 0) {
            screencap_take_frame(cap.frame, &format);
            av_frame_unref(cap.frame);
        }
    }
    return 0;
}

int screencap_open(void)
{
    if (cap.input)
        return 1;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        SDL_Log("screencap: no X display (DISPLAY is not set)");
        return 0;
    }
    store<uint8_t>(cap.stop, 0);
    return screencap_start(display) ? 1 : 0;
}

void screencap_close(void)
{
    store<uint8_t>(cap.stop, 1);
    store<uint8_t>(cap.output_active, 0);
    if (cap.thread) {
        SDL_WaitThread(cap.thread, nullptr);
        cap.thread = nullptr;
    }
    screencap_release();
}

void screencap_poll(void) {}

int screencap_texture_open(screencap_texture* c)
{
    if (!c)
        return 0;
    *c = screencap_texture{};
    /* A failed reopen (screencap_apply_prefs) leaves users behind with the
     * capture closed: the next channel starts it again. */
    if (!cap.input && !screencap_open())
        return 0;
    cap.users++;
    const int w = screencap_width(), h = screencap_height();
    c->pixels = static_cast<uint8_t*>(std::calloc(rgba_bytes(w, h), 1));
    if (!c->pixels) {
        screencap_drop_user();
        return 0;
    }
    c->open = 1;
    c->playing = 1;
    c->width = w;
    c->height = h;
    const cap_lock lock;
    if (front_fits(c))
        screencap_copy_front(c, false);
    return 1;
}

void screencap_texture_free(screencap_texture* c)
{
    if (!c)
        return;
    if (c->open)
        screencap_drop_user();
    std::free(c->pixels);
    *c = screencap_texture{};
}

int screencap_texture_update(screencap_texture* c, int flip)
{
    if (!c || !c->open || !c->pixels)
        return 0;
    assert(frame_is_idle() && "capture channel pixels replaced while a frame is in flight");
    const int w = load(cap.output_width), h = load(cap.output_height);
    bool resized = false;
    /* A capture closed under its channels (a failed reopen) has no size:
     * they keep their last pictures. */
    if (w > 0 && h > 0 && (w != c->width || h != c->height)) {
        uint8_t* p = static_cast<uint8_t*>(std::calloc(rgba_bytes(w, h), 1));
        if (!p)
            return 0;
        std::free(c->pixels);
        c->pixels = p;
        c->width = w;
        c->height = h;
        c->serial = 0;
        resized = true;
    }
    const cap_lock lock;
    c->time = screencap_time_locked();
    if (front_fits(c) && (resized || c->serial != cap.frame_serial)) {
        screencap_copy_front(c, flip != 0);
        return 1;
    }
    return resized ? 1 : 0;
}

void screencap_texture_play(screencap_texture* c)
{
    if (c && c->open)
        c->playing = 1;
}

void screencap_texture_pause(screencap_texture* c)
{
    if (c && c->open)
        c->playing = 0;
}

void screencap_set_output_active(int active) { store<uint8_t>(cap.output_active, active != 0); }

int screencap_has_frame(void)
{
    const cap_lock lock;
    return cap.has_frame;
}

double screencap_time(void)
{
    const cap_lock lock;
    return screencap_time_locked();
}

int screencap_width(void) { return std::max(1, (int)load(cap.output_width)); }
int screencap_height(void) { return std::max(1, (int)load(cap.output_height)); }
int screencap_get_fps(void) { return cap.screencap_fps; }
int screencap_get_res_opt(void) { return cap.screencap_res_opt; }

void screencap_res_dims_for_opt(int opt, int* out_w, int* out_h)
{
    if (opt < 0 || opt >= SCREENCAP_RES_COUNT)
        opt = kDefaultOpt;
    if (out_w)
        *out_w = screencap_res_w[opt];
    if (out_h)
        *out_h = screencap_res_h[opt];
}

const char* screencap_res_name_for_opt(int opt)
{
    return screencap_res_labels[opt >= 0 && opt < SCREENCAP_RES_COUNT ? opt : kDefaultOpt];
}

/* The largest size is read by the thread's fit, so the capture is closed
 * before the settings change and opened again after when channels use it.
 * Users stay on a failed reopen: the channels keep their last pictures, and
 * the next change or the next channel to open starts the capture again. */
void screencap_apply_prefs(int fps, int res_opt)
{
    if (fps == cap.screencap_fps && res_opt == cap.screencap_res_opt)
        return;
    const uint8_t active = load(cap.output_active);
    if (cap.input)
        screencap_close();
    cap.screencap_fps = fps;
    cap.screencap_res_opt = res_opt;
    screencap_res_dims_for_opt(res_opt, &cap.screencap_max_w, &cap.screencap_max_h);
    cap.screencap_fps_f64 = fps;
    if (cap.users <= 0)
        return;
    if (screencap_open())
        store(cap.output_active, active);
    else
        SDL_Log("screencap: reopen after prefs change failed");
}

void screencap_shutdown(void)
{
    cap.users = 0;
    store<uint8_t>(cap.output_active, 0);
    screencap_close();
    SDL_DestroyMutex(cap.mutex);
    cap.mutex = nullptr;
}

} // extern "C"
