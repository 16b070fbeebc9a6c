/* lx_camera.cpp - cameras on FFmpeg's video4linux2 input (lavfi for the test
 * camera). Each open camera has a capture thread that reads, decodes and
 * converts to RGBA; the main thread borrows the newest picture.
 *
 * Three buffers per camera: at any time one may be published (the newest
 * picture), one held by the caller, and the thread converts into one that is
 * neither, so no side waits for the other and nothing is allocated per frame.
 * The roles, the serial and the timestamps change under the camera's lock; a
 * buffer's pixels and size belong to whoever has it in its role.
 *
 * While the newest picture waits untaken, the thread converts no other (one a
 * second keeps it fresh), so a camera nobody looks at costs little.
 *
 * The interrupt callback ends FFmpeg's own waits (probing, I/O), but a v4l2
 * read waits inside the driver: closing a camera that stopped delivering
 * waits for its next frame.
 */
#include "platform/lx_camera.h"

#include "platform/lx_camera_internal.hpp"
#include "platform/lx_media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using camera_clock = std::chrono::steady_clock;

constexpr const char* test_camera_variable = "LUMIVEX_TEST_CAMERA";
constexpr const char* test_camera_name = "Test camera";
constexpr const char* device_folder = "/dev";
constexpr const char* node_prefix = "video";
constexpr int max_side = 16384;
constexpr int rgba_bytes = 4;
constexpr int buffer_count = 3;
/* swscale's vector paths may store a little past the last pixel of a row. */
constexpr uint64_t buffer_padding = 64;
constexpr uint64_t ns_per_ms = 1000000;
constexpr auto retry_pause = std::chrono::milliseconds(10);
constexpr auto idle_pause = std::chrono::milliseconds(10);
/* While nobody takes the pictures, one is converted per this many ns. */
constexpr uint64_t untaken_refresh_ns = 1000000000;
/* The longest sleep between two looks at the close flag while pacing. */
constexpr auto pace_slice = std::chrono::milliseconds(10);
/* A paced source this far behind its timestamps restarts its clock rather
 * than rushing through the backlog. */
constexpr auto pace_max_lag = std::chrono::seconds(1);
/* Timestamps beyond this many seconds are garbage, not a schedule. */
constexpr double pace_max_seconds = 1e7;

enum camera_source { camera_source_v4l2, camera_source_lavfi };

struct camera_source_info {
    const char* driver;       /* lx_get_current_camera_driver */
    const char* ffmpeg_input; /* av_find_input_format */
};

constexpr camera_source_info source_info[] = {
    {"v4l2", "video4linux2"},
    {"lavfi", "lavfi"},
};

struct camera_entry {
    std::string name;
    std::string url; /* device path or lavfi graph */
    camera_source source;
};

/* The subsystem as the main thread sees it. */
struct camera_subsystem {
    int init_count = 0;
    std::vector<camera_entry> list; /* id = index + 1 */
};

camera_subsystem subsystem;

/* The test camera's graph, NULL when the variable is unset or empty. */
const char* camera_test_graph()
{
    const char* graph = getenv(test_camera_variable);
    return graph && *graph ? graph : nullptr;
}

camera_source camera_current_source()
{
    return camera_test_graph() ? camera_source_lavfi : camera_source_v4l2;
}

/* N of "videoN", -1 for any other name. */
long camera_node_number(const char* name)
{
    const size_t prefix = strlen(node_prefix);
    if (strncmp(name, node_prefix, prefix) != 0)
        return -1;
    const char* digits = name + prefix;
    const size_t len = strlen(digits);
    if (len == 0 || len > 9)
        return -1;
    long n = 0;
    for (size_t i = 0; i < len; i++) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        n = n * 10 + (digits[i] - '0');
    }
    return n;
}

/* The card text of a node that can capture video; false for anything else. */
bool camera_query_node(const std::string& path, std::string* name)
{
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool queried = ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    close(fd);
    if (!queried)
        return false;
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return false;
    const char* card = reinterpret_cast<const char*>(cap.card);
    name->assign(card, strnlen(card, sizeof cap.card));
    return true;
}

} // namespace

std::vector<lx_camera_node> lx_camera_scan_v4l2(const char* folder)
{
    std::vector<std::pair<long, std::string>> numbered;
    if (DIR* dir = folder ? opendir(folder) : nullptr) {
        while (const dirent* entry = readdir(dir)) {
            const long n = camera_node_number(entry->d_name);
            if (n >= 0)
                numbered.emplace_back(n, std::string(folder) + "/" + entry->d_name);
        }
        closedir(dir);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<lx_camera_node> nodes;
    for (auto& [n, path] : numbered) {
        std::string name;
        if (!camera_query_node(path, &name))
            continue;
        if (name.empty())
            name = path;
        nodes.push_back({std::move(path), std::move(name)});
    }
    return nodes;
}

namespace {

struct camera_buffer {
    uint8_t* pixels = nullptr; /* av_malloc'd */
    uint64_t capacity = 0;     /* bytes */
    int width = 0;
    int height = 0;
    uint64_t serial = 0;       /* under the lock */
    uint64_t timestamp_ns = 0; /* under the lock */
};

/* Faults the capture thread reports once per open camera. */
enum camera_fault : unsigned {
    camera_fault_read = 1u << 0,
    camera_fault_decode = 1u << 1,
    camera_fault_convert = 1u << 2,
    camera_fault_memory = 1u << 3,
};

} // namespace

struct lx_camera {
    /* Set while opening, read-only once the thread runs. */
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1;
    bool paced = false;
    lx_camera_spec spec{};
    SDL_Thread* thread = nullptr;
    std::atomic<bool> closing{false};

    /* The capture thread's. */
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    unsigned logged = 0; /* camera_fault bits */
    bool pace_started = false;
    camera_clock::time_point pace_origin{}; /* wall time of timestamp 0 */
    double pace_last = 0;

    /* Roles of the buffers; see the top of the file. */
    std::mutex lock;
    camera_buffer buffers[buffer_count];
    int published = -1;
    int held = -1;
    uint64_t serial = 0;
    uint64_t taken_serial = 0; /* the newest serial handed out */

    /* The caller's. */
    uint64_t handed_serial = 0;
    SDL_Surface* held_surface = nullptr;
};

namespace {

bool camera_closing(const lx_camera* c) { return c->closing.load(std::memory_order_acquire); }

int camera_interrupt(void* camera) { return camera_closing(static_cast<lx_camera*>(camera)); }

std::string camera_av_error(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(err, text, sizeof text);
    return text;
}

void camera_log_once(lx_camera* c, camera_fault fault, const char* what, int err)
{
    if (c->logged & fault)
        return;
    c->logged |= fault;
    if (err)
        SDL_Log("camera: %s: %s", what, camera_av_error(err).c_str());
    else
        SDL_Log("camera: %s", what);
}

/* Sleeps until the frame stamped t seconds is due on the wall clock; false
 * when the camera is being closed first. */
bool camera_pace(lx_camera* c, double t)
{
    t = std::clamp(t, -pace_max_seconds, pace_max_seconds);
    const auto offset =
        std::chrono::duration_cast<camera_clock::duration>(std::chrono::duration<double>(t));
    const auto now = camera_clock::now();
    if (!c->pace_started || t < c->pace_last || c->pace_origin + offset < now - pace_max_lag) {
        c->pace_origin = now - offset;
        c->pace_started = true;
    }
    c->pace_last = t;
    const auto due = c->pace_origin + offset;
    while (!camera_closing(c)) {
        const auto left = due - camera_clock::now();
        if (left <= camera_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<camera_clock::duration>(left, pace_slice));
    }
    return false;
}

/* Gives a buffer the room for w x h texels; a new size reallocates. */
bool camera_buffer_fit(camera_buffer& b, int w, int h)
{
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * rgba_bytes + buffer_padding;
    if (bytes != b.capacity) {
        av_freep(&b.pixels);
        b.capacity = 0;
        b.pixels = static_cast<uint8_t*>(av_malloc(size_t(bytes)));
        if (!b.pixels)
            return false;
        b.capacity = bytes;
    }
    b.width = w;
    b.height = h;
    return true;
}

/* Converts a decoded frame into the free buffer and publishes it. */
void camera_take_frame(lx_camera* c, const AVFrame* f)
{
    if (c->paced && f->best_effort_timestamp != AV_NOPTS_VALUE) {
        const double t =
            double(f->best_effort_timestamp) * av_q2d(c->input->streams[c->stream]->time_base);
        if (!camera_pace(c, t))
            return;
    }
    const int w = f->width;
    const int h = f->height;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side)
        return;
    c->scaler = sws_getCachedContext(c->scaler, w, h, AVPixelFormat(f->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!c->scaler) {
        camera_log_once(c, camera_fault_convert, "cannot convert the pictures to RGBA", 0);
        return;
    }
    int free_index = 0;
    {
        /* Nobody took the newest picture yet: converting another would be
         * wasted, unless that one is getting old. */
        const std::lock_guard<std::mutex> hold(c->lock);
        if (c->published >= 0) {
            const camera_buffer& newest = c->buffers[c->published];
            if (newest.serial != c->taken_serial &&
                SDL_GetTicks64() * ns_per_ms - newest.timestamp_ns < untaken_refresh_ns)
                return;
        }
        while (free_index == c->published || free_index == c->held)
            free_index++;
    }
    camera_buffer& b = c->buffers[free_index];
    if (!camera_buffer_fit(b, w, h)) {
        camera_log_once(c, camera_fault_memory, "out of memory for a picture", 0);
        return;
    }
    uint8_t* const dst[4] = {b.pixels, nullptr, nullptr, nullptr};
    const int dst_stride[4] = {w * rgba_bytes, 0, 0, 0};
    sws_scale(c->scaler, f->data, f->linesize, 0, h, dst, dst_stride);

    const std::lock_guard<std::mutex> hold(c->lock);
    b.serial = ++c->serial;
    b.timestamp_ns = SDL_GetTicks64() * ns_per_ms;
    c->published = free_index;
}

/* Sends a packet (NULL: end of input) and takes every frame it completes. */
void camera_decode(lx_camera* c, const AVPacket* packet)
{
    int err = avcodec_send_packet(c->decoder, packet);
    if (err < 0 && err != AVERROR_EOF) {
        camera_log_once(c, camera_fault_decode, "cannot decode", err);
        return;
    }
    while (!camera_closing(c) && (err = avcodec_receive_frame(c->decoder, c->frame)) == 0) {
        camera_take_frame(c, c->frame);
        av_frame_unref(c->frame);
    }
}

int SDLCALL camera_thread(void* camera)
{
    auto* c = static_cast<lx_camera*>(camera);
    bool ended = false;
    while (!camera_closing(c)) {
        if (ended) {
            std::this_thread::sleep_for(idle_pause);
            continue;
        }
        const int err = av_read_frame(c->input, c->packet);
        if (err == AVERROR_EOF) {
            camera_decode(c, nullptr);
            ended = true;
        } else if (err == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(retry_pause);
        } else if (err < 0) {
            if (camera_closing(c))
                break;
            camera_log_once(c, camera_fault_read, "cannot read", err);
            std::this_thread::sleep_for(retry_pause);
        } else {
            if (c->packet->stream_index == c->stream)
                camera_decode(c, c->packet);
            av_packet_unref(c->packet);
        }
    }
    return 0;
}

/* Frees a camera whose thread has ended (or never started). */
void camera_free(lx_camera* c)
{
    if (c->held_surface)
        SDL_FreeSurface(c->held_surface);
    sws_freeContext(c->scaler);
    av_frame_free(&c->frame);
    av_packet_free(&c->packet);
    avcodec_free_context(&c->decoder);
    avformat_close_input(&c->input);
    for (camera_buffer& b : c->buffers)
        av_freep(&b.pixels);
    delete c;
}

bool camera_fail(const camera_entry& e, const char* what, int err)
{
    SDL_SetError("camera \"%s\": %s: %s", e.name.c_str(), what, camera_av_error(err).c_str());
    return false;
}

/* Opens the input and the decoder and starts the thread. */
bool camera_start(lx_camera* c, const camera_entry& e)
{
    const camera_source_info& info = source_info[e.source];
    const AVInputFormat* format = av_find_input_format(info.ffmpeg_input);
    if (!format)
        return SDL_SetError("camera: FFmpeg has no %s input", info.ffmpeg_input), false;
    c->input = avformat_alloc_context();
    if (!c->input)
        return SDL_OutOfMemory(), false;
    c->input->interrupt_callback.callback = camera_interrupt;
    c->input->interrupt_callback.opaque = c;
    /* On failure FFmpeg frees the context and clears the pointer. */
    int err = avformat_open_input(&c->input, e.url.c_str(), format, nullptr);
    if (err < 0)
        return camera_fail(e, "cannot open", err);
    err = avformat_find_stream_info(c->input, nullptr);
    if (err < 0)
        return camera_fail(e, "no stream information", err);
    for (unsigned i = 0; i < c->input->nb_streams && c->stream < 0; i++)
        if (c->input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            c->stream = int(i);
    if (c->stream < 0)
        return SDL_SetError("camera \"%s\": no video stream", e.name.c_str()), false;

    const AVStream* st = c->input->streams[c->stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > max_side || par->height > max_side)
        return SDL_SetError("camera \"%s\": unusable picture size %dx%d", e.name.c_str(),
                            par->width, par->height),
               false;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return SDL_SetError("camera \"%s\": no decoder for %s", e.name.c_str(),
                            avcodec_get_name(par->codec_id)),
               false;
    c->decoder = avcodec_alloc_context3(codec);
    if (!c->decoder)
        return SDL_OutOfMemory(), false;
    err = avcodec_parameters_to_context(c->decoder, par);
    if (err < 0)
        return camera_fail(e, "decoder parameters", err);
    c->decoder->thread_count = 1;
    c->decoder->pkt_timebase = st->time_base;
    err = avcodec_open2(c->decoder, codec, nullptr);
    if (err < 0)
        return camera_fail(e, "cannot open the decoder", err);
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    if (!c->packet || !c->frame)
        return SDL_OutOfMemory(), false;

    /* lavfi leaves the average rate unset; its sources' rate is the stream's
     * base rate then. */
    const auto known = [](AVRational r) { return r.num > 0 && r.den > 0; };
    const AVRational fps = known(st->avg_frame_rate) ? st->avg_frame_rate : st->r_frame_rate;
    const bool fps_known = known(fps);
    c->spec = {SDL_PIXELFORMAT_ABGR8888, par->width, par->height, fps_known ? fps.num : 0,
               fps_known ? fps.den : 0};
    /* lavfi sources produce as fast as they are read; a device has its own clock. */
    c->paced = e.source == camera_source_lavfi;
    c->thread = SDL_CreateThread(camera_thread, "camera", c);
    return c->thread != nullptr;
}

const camera_entry* camera_find(lx_camera_id id)
{
    if (id == 0 || id > subsystem.list.size())
        return nullptr;
    return &subsystem.list[id - 1];
}

constexpr const char* not_initialised = "camera subsystem not initialised";

} // namespace

extern "C" {

int lx_camera_init(void)
{
    lx_register_input_devices();
    subsystem.init_count++;
    return 1;
}

void lx_camera_quit(void)
{
    if (subsystem.init_count > 0 && --subsystem.init_count == 0)
        subsystem.list.clear();
}

lx_camera_id* lx_get_cameras(int* count)
{
    if (count)
        *count = 0;
    if (subsystem.init_count == 0)
        return SDL_SetError("%s", not_initialised), nullptr;
    std::vector<camera_entry> list;
    if (const char* graph = camera_test_graph()) {
        list.push_back({test_camera_name, graph, camera_source_lavfi});
    } else {
        for (lx_camera_node& node : lx_camera_scan_v4l2(device_folder))
            list.push_back({std::move(node.name), std::move(node.path), camera_source_v4l2});
    }
    auto* ids = static_cast<lx_camera_id*>(SDL_malloc((list.size() + 1) * sizeof(lx_camera_id)));
    if (!ids)
        return SDL_OutOfMemory(), nullptr;
    for (size_t i = 0; i < list.size(); i++)
        ids[i] = lx_camera_id(i + 1);
    ids[list.size()] = 0;
    if (count)
        *count = int(list.size());
    subsystem.list = std::move(list);
    return ids;
}

const char* lx_get_camera_name(lx_camera_id id)
{
    const camera_entry* e = camera_find(id);
    return e ? e->name.c_str() : nullptr;
}

const char* lx_get_current_camera_driver(void)
{
    if (subsystem.init_count == 0)
        return nullptr;
    return source_info[camera_current_source()].driver;
}

lx_camera* lx_open_camera(lx_camera_id id, const lx_camera_spec* spec)
{
    if (subsystem.init_count == 0)
        return SDL_SetError("%s", not_initialised), nullptr;
    if (spec)
        return SDL_SetError("camera: only the camera's own format can be opened"), nullptr;
    const camera_entry* e = camera_find(id);
    if (!e)
        return SDL_SetError("camera: no camera %u in the list", unsigned(id)), nullptr;
    auto* c = new (std::nothrow) lx_camera;
    if (!c)
        return SDL_OutOfMemory(), nullptr;
    if (!camera_start(c, *e)) {
        camera_free(c);
        return nullptr;
    }
    return c;
}

int lx_get_camera_format(lx_camera* camera, lx_camera_spec* spec)
{
    if (!camera || !spec)
        return SDL_InvalidParamError(camera ? "spec" : "camera"), 0;
    *spec = camera->spec;
    return 1;
}

int lx_get_camera_permission_state(lx_camera* camera)
{
    if (!camera)
        return SDL_InvalidParamError("camera"), LX_CAMERA_PERMISSION_DENIED;
    return LX_CAMERA_PERMISSION_GRANTED;
}

SDL_Surface* lx_acquire_camera_frame(lx_camera* camera, uint64_t* timestamp_ns)
{
    if (timestamp_ns)
        *timestamp_ns = 0;
    if (!camera)
        return SDL_InvalidParamError("camera"), nullptr;
    if (camera->held_surface)
        return nullptr;
    camera_buffer picture;
    {
        const std::lock_guard<std::mutex> hold(camera->lock);
        const int newest = camera->published;
        if (newest < 0 || camera->buffers[newest].serial == camera->handed_serial)
            return nullptr;
        camera->held = newest;
        camera->taken_serial = camera->buffers[newest].serial;
        picture = camera->buffers[newest];
    }
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels, picture.width, picture.height, 32,
                                           picture.width * rgba_bytes, SDL_PIXELFORMAT_ABGR8888);
    if (!frame) {
        const std::lock_guard<std::mutex> hold(camera->lock);
        camera->held = -1;
        return nullptr;
    }
    camera->handed_serial = picture.serial;
    camera->held_surface = frame;
    if (timestamp_ns)
        *timestamp_ns = picture.timestamp_ns;
    return frame;
}

void lx_release_camera_frame(lx_camera* camera, SDL_Surface* frame)
{
    if (!camera || !frame || frame != camera->held_surface)
        return;
    SDL_FreeSurface(frame);
    camera->held_surface = nullptr;
    const std::lock_guard<std::mutex> hold(camera->lock);
    camera->held = -1;
}

void lx_close_camera(lx_camera* camera)
{
    if (!camera)
        return;
    camera->closing.store(true, std::memory_order_release);
    SDL_WaitThread(camera->thread, nullptr);
    camera_free(camera);
}

} // extern "C"
