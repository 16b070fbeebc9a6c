/* webcam.cpp - the shared camera behind webcam channels (code 70).
 *
 * The first webcam channel opens the first camera of the list, the last one
 * closes it. webcam_poll moves the camera's newest picture into one shared
 * RGBA buffer; webcam_texture_update copies that into each channel whose copy
 * is older. Everything runs on the main thread: the camera layer's own thread
 * only hands frames over through lx_acquire_camera_frame, so nothing here
 * needs a lock. It does not decode or convert beyond one SDL surface
 * conversion when a camera delivers another layout than bytes R, G, B, A.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "media/webcam.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"

namespace {

constexpr uint64_t kNsPerMs = 1000000;
/* How long webcam_device_available trusts its last answer. */
constexpr uint64_t kAvailabilityCacheNs = 400 * kNsPerMs;
constexpr double kDefaultFps = 30.0;
/* Larger sides are refused: they come from a device, and the byte count of a
 * 16384 x 16384 picture still fits comfortably in 64 bits. */
constexpr int kMaxSide = 16384;
constexpr int kTexelBytes = 4;

constexpr webcam_state kClosedState = {-1, kDefaultFps, 0, 0, 0,       0, nullptr,
                                       0,  0,           0, 0, nullptr, 0, 0};

uint64_t webcam_now_ns() { return SDL_GetTicks64() * kNsPerMs; }

bool webcam_side_ok(int side) { return side > 0 && side <= kMaxSide; }

/* A zeroed block of w x h texels, or NULL when a side is out of range or
 * memory runs out. */
uint8_t* webcam_calloc_texels(int w, int h)
{
    if (!webcam_side_ok(w) || !webcam_side_ok(h))
        return nullptr;
    return static_cast<uint8_t*>(std::calloc(uint64_t(w) * uint64_t(h), kTexelBytes));
}

/* The shared buffer at w x h, zeroed when it had to be (re)allocated; false
 * (buffer and size unchanged) when that fails. */
bool webcam_ensure_frame_buffer(int w, int h)
{
    if (g_webcam.buffer && g_webcam.width == w && g_webcam.height == h)
        return true;
    uint8_t* fresh = webcam_calloc_texels(w, h);
    if (!fresh)
        return false;
    std::free(g_webcam.buffer);
    g_webcam.buffer = fresh;
    g_webcam.width = w;
    g_webcam.height = h;
    return true;
}

bool webcam_has_picture()
{
    return g_webcam.has_frame && g_webcam.buffer && g_webcam.width > 0 && g_webcam.height > 0;
}

/* A camera rate of 0/0 (or n/0) says nothing and keeps the rate we have. */
void webcam_take_fps(const lx_camera_spec& spec)
{
    if (spec.framerate_denominator <= 0)
        return;
    const double fps = double(spec.framerate_numerator) / spec.framerate_denominator;
    g_webcam.webcam_fps = fps < 1.0 ? kDefaultFps : fps;
}

const char* webcam_format_name(uint32_t format)
{
    const char* name = SDL_GetPixelFormatName(format);
    return name ? name : "?";
}

bool webcam_start_subsystem()
{
    if (g_webcam.subsystem_started)
        return true;
    if (!lx_camera_init()) {
        SDL_Log("webcam: SDL_InitSubSystem(CAMERA) failed: %s", SDL_GetError());
        g_webcam.webcam_available = 0;
        return false;
    }
    g_webcam.subsystem_started = 1;
    return true;
}

/* Closes the camera and forgets its picture; the subsystem stays started. */
void webcam_close_all()
{
    g_webcam.users = 0;
    g_webcam.output_active = 0;
    if (g_webcam.camera)
        lx_close_camera(g_webcam.camera);
    g_webcam.camera = nullptr;
    std::free(g_webcam.buffer);
    g_webcam.buffer = nullptr;
    g_webcam.width = g_webcam.height = 0;
    g_webcam.has_frame = 0;
    g_webcam.frame_serial = 0;
    g_webcam.frames_received = 0;
    g_webcam.format_logged = 0;
}

/* One user less; the last one closes the camera. */
void webcam_drop_user()
{
    if (g_webcam.users <= 1)
        webcam_close_all();
    else
        g_webcam.users--;
}

/* Opens the first camera of the list and reads its format when it is known
 * already (a camera waiting for permission may not know it yet). */
bool webcam_open_camera()
{
    if (!webcam_refresh_availability()) {
        SDL_Log("webcam: cannot open, no usable camera devices");
        return false;
    }
    if (!webcam_start_subsystem())
        return false;

    int count = 0;
    lx_camera_id* ids = lx_get_cameras(&count);
    if (!ids || count <= 0) {
        const char* driver = lx_get_current_camera_driver();
        SDL_Log("webcam: no camera devices (driver=%s, err=%s). If you use v4l2loopback/scrcpy, "
                "the device must expose a format SDL knows (YUYV/MJPEG/RGBX or YU12 after our "
                "SDL patch).",
                driver ? driver : "?", SDL_GetError());
        SDL_free(ids);
        g_webcam.webcam_available = 0;
        return false;
    }
    for (int i = 0; i < count; i++) {
        const char* name = lx_get_camera_name(ids[i]);
        SDL_Log("webcam: device %d/%d id=%u \"%s\"", i, count, unsigned(ids[i]), name ? name : "?");
    }
    const lx_camera_id first = ids[0];
    const char* first_name = lx_get_camera_name(first);
    SDL_Log("webcam: opening device 0/%d \"%s\" (id=%u)", count, first_name ? first_name : "?",
            unsigned(first));
    SDL_free(ids);

    lx_camera* camera = lx_open_camera(first, nullptr);
    if (!camera) {
        SDL_Log("webcam: SDL_OpenCamera failed: %s", SDL_GetError());
        return false;
    }
    g_webcam.camera = camera;

    lx_camera_spec spec{};
    if (lx_get_camera_format(camera, &spec)) {
        webcam_log_format(&spec, "opened");
        g_webcam.format_logged = 1;
        webcam_take_fps(spec);
        if (spec.width > 0 && spec.height > 0)
            webcam_alloc_frame_buffer(spec.width, spec.height);
    } else {
        SDL_Log("webcam: format not available yet (permission pending?): %s", SDL_GetError());
    }
    g_webcam.has_frame = 0;
    g_webcam.frame_serial = 0;
    g_webcam.frames_received = 0;
    g_webcam.users = 1;
    return true;
}

/* src rows of w x 4 bytes, pitch bytes apart, into the tightly packed dst. */
void webcam_copy_rows(uint8_t* dst, const uint8_t* src, int w, int h, int pitch)
{
    const size_t row = size_t(w) * kTexelBytes;
    if (size_t(pitch) == row) {
        std::memcpy(dst, src, row * size_t(h));
        return;
    }
    for (int y = 0; y < h; y++)
        std::memcpy(dst + row * size_t(y), src + size_t(pitch) * size_t(y), row);
}

/* The shared picture into a channel's pixels of the same size, upside down
 * when flip is set. */
void webcam_copy_picture(uint8_t* dst, bool flip)
{
    const int w = g_webcam.width, h = g_webcam.height;
    const size_t row = size_t(w) * kTexelBytes;
    if (!flip) {
        std::memcpy(dst, g_webcam.buffer, row * size_t(h));
        return;
    }
    for (int y = 0; y < h; y++)
        std::memcpy(dst + row * size_t(h - 1 - y), g_webcam.buffer + row * size_t(y), row);
}

/* Takes one acquired camera frame into the shared buffer. The caller
 * releases the frame. */
void webcam_take_frame(SDL_Surface* frame)
{
    if (frame->w <= 0 || frame->h <= 0)
        return;
    SDL_Surface* converted = nullptr;
    if (frame->format->format != SDL_PIXELFORMAT_ABGR8888) {
        converted = SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_ABGR8888, 0);
        if (!converted) {
            SDL_Log("webcam: SDL_ConvertSurface to ABGR8888 failed: %s", SDL_GetError());
            return;
        }
    }
    const SDL_Surface* rgba = converted ? converted : frame;
    if (webcam_ensure_frame_buffer(rgba->w, rgba->h)) {
        webcam_copy_rows(g_webcam.buffer, static_cast<const uint8_t*>(rgba->pixels), rgba->w,
                         rgba->h, rgba->pitch);
        g_webcam.frame_serial++;
        g_webcam.has_frame = 1;
        g_webcam.frames_received++;
    }
    SDL_FreeSurface(converted);
}

} // namespace

extern "C" {

webcam_state g_webcam = kClosedState;

int webcam_refresh_availability(void)
{
    const int32_t previous = g_webcam.webcam_available;
    if (!webcam_start_subsystem())
        return 0;
    int count = 0;
    SDL_free(lx_get_cameras(&count));
    g_webcam.webcam_available = count > 0 ? 1 : 0;
    if (!g_webcam.webcam_available && previous != 0)
        SDL_Log("webcam: no usable camera devices");
    return g_webcam.webcam_available > 0;
}

int webcam_device_available(void)
{
    const uint64_t now = webcam_now_ns();
    if (g_webcam.webcam_available != -1 && now - g_webcam.last_check < kAvailabilityCacheNs)
        return g_webcam.webcam_available > 0;
    g_webcam.last_check = now;
    return webcam_refresh_availability();
}

int webcam_check_feed_lost(void) { return 0; }

void webcam_log_format(const lx_camera_spec* spec, const char* tag)
{
    if (!spec)
        return;
    const int num = spec->framerate_numerator, den = spec->framerate_denominator;
    SDL_Log("webcam %s: %dx%d format=%s (%u) fps=%.2f (num/den=%d/%d)", tag ? tag : "?",
            spec->width, spec->height, webcam_format_name(spec->format), unsigned(spec->format),
            den > 0 ? double(num) / den : 0.0, num, den);
}

void webcam_alloc_frame_buffer(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    webcam_ensure_frame_buffer(w, h);
}

int webcam_texture_open(webcam_texture* w)
{
    if (!w)
        return 0;
    *w = webcam_texture{};
    if (g_webcam.users >= 1)
        g_webcam.users++;
    else if (g_webcam.camera)
        g_webcam.users = 1;
    else if (!webcam_open_camera())
        return 0;

    w->width = webcam_width();
    w->height = webcam_height();
    w->pixels = webcam_calloc_texels(w->width, w->height);
    if (!w->pixels) {
        webcam_drop_user();
        *w = webcam_texture{};
        return 0;
    }
    w->open = 1;
    w->playing = 1;
    if (webcam_has_picture()) {
        webcam_copy_picture(w->pixels, false);
        w->serial = g_webcam.frame_serial;
    }
    return 1;
}

void webcam_texture_free(webcam_texture* w)
{
    if (!w)
        return;
    if (w->open)
        webcam_drop_user();
    std::free(w->pixels);
    *w = webcam_texture{};
}

void webcam_texture_play(webcam_texture* w)
{
    if (w && w->open)
        w->playing = 1;
}

void webcam_texture_pause(webcam_texture* w)
{
    if (w && w->open)
        w->playing = 0;
}

void webcam_set_output_active(int active) { g_webcam.output_active = active != 0; }

void webcam_poll(void)
{
    if (!g_webcam.camera || g_webcam.users <= 0 || g_webcam.output_active != 1)
        return;
    const int permission = lx_get_camera_permission_state(g_webcam.camera);
    if (permission == LX_CAMERA_PERMISSION_PENDING)
        return;
    if (permission == LX_CAMERA_PERMISSION_DENIED) {
        SDL_Log("webcam: permission denied");
        return;
    }
    SDL_Surface* frame = lx_acquire_camera_frame(g_webcam.camera, nullptr);
    if (!frame)
        return;
    if (!g_webcam.format_logged) {
        lx_camera_spec spec{};
        if (lx_get_camera_format(g_webcam.camera, &spec)) {
            webcam_log_format(&spec, "first-frame");
            g_webcam.format_logged = 1;
            webcam_take_fps(spec);
        }
        SDL_Log("webcam first surface: %dx%d format=%s pitch=%d", frame->w, frame->h,
                webcam_format_name(frame->format->format), frame->pitch);
    }
    webcam_take_frame(frame);
    lx_release_camera_frame(g_webcam.camera, frame);
}

int webcam_texture_update(webcam_texture* w, int flip)
{
    /* The channel's GL texture adopted the pixels: the frame thread may be
     * sampling them. */
    assert(frame_is_idle() && "webcam pixels replaced while a frame_request is outstanding");
    if (!w || !w->open || !w->pixels)
        return 0;
    w->time = webcam_time();

    const int width = webcam_width(), height = webcam_height();
    if (width == w->width && height == w->height) {
        if (!webcam_has_picture() || g_webcam.frame_serial == w->serial)
            return 0;
    } else {
        uint8_t* fresh = webcam_calloc_texels(width, height);
        if (!fresh)
            return 0;
        std::free(w->pixels);
        w->pixels = fresh;
        w->width = width;
        w->height = height;
        w->serial = 0;
        if (!webcam_has_picture())
            return 1;
    }
    webcam_copy_picture(w->pixels, flip != 0);
    w->serial = g_webcam.frame_serial;
    return 1;
}

double webcam_time(void)
{
    if (g_webcam.webcam_fps <= 0.0)
        return 0.0;
    return double(g_webcam.frames_received) / g_webcam.webcam_fps;
}

int webcam_width(void) { return std::max(g_webcam.width, 1); }
int webcam_height(void) { return std::max(g_webcam.height, 1); }

void webcam_shutdown(void)
{
    webcam_close_all();
    if (g_webcam.subsystem_started) {
        lx_camera_quit();
        g_webcam.subsystem_started = 0;
    }
}

} // extern "C"
