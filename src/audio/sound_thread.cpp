/* sound_thread.cpp - the refill of every playing sound shader and music file, on
 * a thread of its own, and the clock the sound shaders keep to.
 *
 * The main loop may stall (a compile, a load, a slow present) and a busy machine
 * may keep it from running for a while: neither may starve the device. So the
 * streams are kept full by this thread, which wakes every few milliseconds and
 * holds the table lock for one pass at a time. The main loop only hands it the
 * settings (targets, speed) and the picture's clock.
 *
 * The picture's clock: the iTime of the newest frame taken and the frame clock at
 * which that iTime was set, going on at the time speed. A sound shader follows
 * it: the sound time about to be heard is its next frame's time less what the
 * stream still holds. When that is off by more than kResyncSeconds (an underrun,
 * a picture that skipped) the queued sound is dropped and the shader's frame
 * count moves by whole frames to the picture's time, so a gap stays a gap and
 * never becomes an offset. Smaller offsets (a device whose clock runs a little
 * fast or slow) are trimmed by playing the stream slightly faster or slower.
 * Seeks, rewinds and pauses stop the clock until a frame drawn after them.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"
#include "platform/lx_time.h"

extern "C" {
uint64_t (*audio_clock_ns)(void) = lx_get_ticks_ns;
}

namespace {

audio_manager& M = g_audio_manager;

/* Refill passes per wake: sound shaders, files. */
constexpr int kShaderPasses = 32;
constexpr int kFilePasses = 64;
/* The smallest pass worth making, in frames. */
constexpr int kMinPassFrames = 256;
/* How often the thread looks at the streams while something plays, and while
 * nothing does. */
constexpr uint64_t kWakeNs = 5000000;
constexpr uint64_t kIdleWakeNs = 50000000;
/* Beyond this the sound is moved to the picture's time at once. */
constexpr double kResyncSeconds = 0.040;
/* Smaller offsets: averaged over kTrimSeconds and taken out at kTrimGain per
 * second, the stream's speed changed by at most kMaxTrim. */
constexpr double kTrimSeconds = 0.25;
constexpr double kTrimGain = 2.0;
constexpr double kMaxTrim = 0.05;

struct picture_clock {
    double time = 0.0;
    uint64_t at_ns = 0;
    double speed = 1.0;
    bool running = false;
    uint64_t stopped_at_ns = 0; /* anchors of frames begun before this are stale */
};

/* What the main thread hands over; under hand_mutex. */
struct handed_state {
    int file_target = 0;   /* bytes */
    int shader_target = 0; /* bytes */
    float ratio = 1.0f;
    picture_clock clock;
};

/* A sound shader's offset from the picture, averaged. */
struct follow_state {
    int32_t key = 0;
    double offset = 0.0;
    uint64_t last_ns = 0;
};

std::mutex hand_mutex;
handed_state handed;

/* The thread. The wake-up pair is never destroyed either: at exit() (a fatal
 * start-up error) glibc's condition variable destructor waits for the thread
 * asleep on it, and the program would never end. */
std::mutex& wake_mutex = *new std::mutex;
std::condition_variable& wake_cond = *new std::condition_variable;
bool wake_flag;
bool quit_flag;
/* Never destroyed at exit: a joinable std::thread would end the process with
 * std::terminate when exit() is called while sound plays. */
std::thread* worker;
std::atomic<bool> worker_running{false};

/* Only touched with the table lock held. */
follow_state follows[AUDIO_SOURCE_COUNT];

handed_state handed_now()
{
    std::lock_guard lock(hand_mutex);
    return handed;
}

follow_state& follow_of(int key)
{
    for (follow_state& f : follows)
        if (f.key == key)
            return f;
    /* A slot whose source is gone is free. */
    for (follow_state& f : follows)
        if (!audio_find_source(f.key)) {
            f = follow_state{key, 0.0, 0};
            return f;
        }
    return follows[0];
}

double seconds(uint64_t ns) { return (double)ns / 1e9; }

/* Frames of the device's period, or the default when it does not say. */
int device_period()
{
    int period = 0;
    if (!M.device || !lx_get_audio_device_format(M.device, nullptr, &period) || period <= 0)
        period = LX_AUDIO_DEVICE_PERIOD_FRAMES;
    return period;
}

/* Keeps a playing sound shader at the picture's time; see the top of the file. */
void follow_picture(audio_source& s, const handed_state& h, uint64_t now)
{
    const picture_clock& c = h.clock;
    follow_state& f = follow_of(s.key);
    const double speed = s.shader_speed > 0.0 ? s.shader_speed : 1.0;
    /* With the sound at its own speed (audio_follows_speed off) there is no
     * picture time to keep to. */
    if (!c.running || std::fabs(c.speed - double(h.ratio)) > 1e-6) {
        f.offset = 0.0;
        f.last_ns = 0;
        lx_set_audio_stream_frequency_ratio(s.stream, 1.0f);
        return;
    }
    const double per_frame = speed / double(s.rate > 0 ? s.rate : AUDIO_RATE);
    const int queued = std::max(0, lx_get_audio_stream_queued(s.stream)) / AUDIO_FRAME_BYTES;
    /* The device takes a period at a time: on average half of the one it took
     * last is still to be heard. */
    const double half_period = 0.5 * device_period();
    const double picture = c.time + seconds(now >= c.at_ns ? now - c.at_ns : 0) * c.speed;
    const double heard = s.shader_time - (queued + half_period) * per_frame;
    const double offset = heard - picture;
    if (queued == 0 || std::fabs(offset) > kResyncSeconds) {
        const double to = picture + half_period * per_frame;
        audio_sound_shader_skip(&s, std::llround((to - s.shader_time) / per_frame));
        f.offset = 0.0;
        f.last_ns = now;
        lx_set_audio_stream_frequency_ratio(s.stream, 1.0f);
        return;
    }
    const double dt =
        f.last_ns && now > f.last_ns ? std::min(seconds(now - f.last_ns), kTrimSeconds) : 0.0;
    f.offset += (offset - f.offset) * (dt / kTrimSeconds);
    f.last_ns = now;
    const double trim = std::clamp(-kTrimGain * f.offset, -kMaxTrim, kMaxTrim);
    lx_set_audio_stream_frequency_ratio(s.stream, float(1.0 + trim));
}

void refill_sound_shader(audio_source& s, int target, float ratio)
{
    int queued = lx_get_audio_stream_queued(s.stream);
    for (int pass = 0; pass < kShaderPasses && queued >= 0 && queued < target; pass++) {
        const int n = std::max(kMinPassFrames, (target - queued) / AUDIO_FRAME_BYTES);
        if (audio_sound_shader_make(&s, n, ratio) == 0)
            break;
        queued = lx_get_audio_stream_queued(s.stream);
    }
}

void refill_file(audio_source& s, int target, float* buf)
{
    int queued = lx_get_audio_stream_queued(s.stream);
    for (int pass = 0; pass < kFilePasses && queued >= 0 && queued < target; pass++) {
        const int n =
            std::clamp((target - queued) / AUDIO_FRAME_BYTES, kMinPassFrames, AUDIO_PASS_FRAMES);
        const int got = audio_source_decode(&s, buf, n);
        if (got <= 0) {
            /* The end of a file that does not loop. */
            s.playing = 0;
            lx_set_audio_stream_gain(s.stream, 0.0f);
            break;
        }
        if (!lx_put_audio_stream_data(s.stream, buf, got * AUDIO_FRAME_BYTES)) {
            fprintf(stderr, "SDL_PutAudioStreamData failed: %s\n", SDL_GetError());
            break;
        }
        queued = lx_get_audio_stream_queued(s.stream);
    }
}

/* One source's refill under the table lock: -1 when the table has no source at
 * index i, else whether it plays. */
int refill_one(int i, const handed_state& h, uint64_t now)
{
    static float decode_buf[size_t(AUDIO_PASS_FRAMES) * AUDIO_CHANNELS];
    audio_table_guard lock;
    if (i >= M.count)
        return -1;
    audio_source& s = M.sources[i];
    if (!s.playing || !s.stream)
        return 0;
    if (s.kind == AUDIO_KIND_SOUND_SHADER) {
        follow_picture(s, h, now);
        refill_sound_shader(s, h.shader_target, h.ratio);
    } else if (s.self_decoding) {
        refill_file(s, h.file_target, decode_buf);
    }
    return 1;
}

/* True when some source plays. */
bool refill_all()
{
    const handed_state h = handed_now();
    const uint64_t now = audio_clock_ns();
    bool playing = false;
    for (int i = 0, r; (r = refill_one(i, h, now)) >= 0; i++)
        playing = playing || r > 0;
    return playing;
}

void run()
{
    /* The device's other feeder: worth a higher priority where the system grants it. */
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    std::unique_lock lock(wake_mutex);
    while (!quit_flag) {
        lock.unlock();
        const bool playing = refill_all();
        lock.lock();
        const auto wait = std::chrono::nanoseconds(playing ? kWakeNs : kIdleWakeNs);
        wake_cond.wait_for(lock, wait, [] { return wake_flag || quit_flag; });
        wake_flag = false;
    }
}

} // namespace

void audio_hand_settings(int file_target, int shader_target, float ratio)
{
    std::lock_guard lock(hand_mutex);
    handed.file_target = file_target;
    handed.shader_target = shader_target;
    handed.ratio = ratio;
}

extern "C" {

int audio_sound_thread_start(void)
{
    if (worker_running.load())
        return 1;
    {
        std::lock_guard lock(wake_mutex);
        quit_flag = false;
        wake_flag = false;
    }
    try {
        worker = new std::thread(run);
    } catch (const std::exception& e) {
        fprintf(stderr, "audio: no sound thread (%s); sound is made on the main loop\n", e.what());
        return 0;
    }
    worker_running.store(true);
    return 1;
}

void audio_sound_thread_stop(void)
{
    if (!worker_running.load())
        return;
    {
        std::lock_guard lock(wake_mutex);
        quit_flag = true;
    }
    wake_cond.notify_one();
    worker->join();
    delete worker;
    worker = nullptr;
    worker_running.store(false);
}

int audio_sound_thread_running(void) { return worker_running.load() ? 1 : 0; }

void audio_sound_thread_wake(void)
{
    {
        std::lock_guard lock(wake_mutex);
        wake_flag = true;
    }
    wake_cond.notify_one();
}

void audio_refill(void) { refill_all(); }

void audio_follow_picture(double time, uint64_t at_ns, float speed)
{
    std::lock_guard lock(hand_mutex);
    picture_clock& c = handed.clock;
    /* No frame has advanced time yet (at_ns 0), or it began before the stop. */
    if (!(time >= 0.0) || at_ns == 0 || (c.stopped_at_ns && at_ns < c.stopped_at_ns))
        return;
    c.time = time;
    c.at_ns = at_ns;
    c.speed = speed;
    c.running = true;
}

void audio_stop_picture_clock(void)
{
    std::lock_guard lock(hand_mutex);
    picture_clock& c = handed.clock;
    c.running = false;
    c.stopped_at_ns = audio_clock_ns();
}

} // extern "C"
