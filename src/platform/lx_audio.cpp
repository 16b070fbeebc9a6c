/* lx_audio.cpp - SDL 3 shaped playback streams and recording streams on SDL 2,
 * with our own mixer in the device callback.
 *
 * Locks, always taken in this order: binding_lock (bind, unbind, close), the
 * device registry, a device's lock (held for a whole mix), a stream's lock. The
 * device thread only takes the last two and never allocates: a stream's queue
 * grows on the thread that puts into it.
 */
#include "platform/lx_audio.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int default_mix_rate = 48000;
constexpr int default_mix_channels = 2;
constexpr int max_channels = 8;
constexpr int max_rate = 384000;
constexpr float min_frequency_ratio = 0.01f;
constexpr float max_frequency_ratio = 100.0f;

/* Resampler positions are 32.32 fixed point in input frames, so that the phase
 * never drifts and a ratio of 1 lands on every input frame exactly. */
constexpr int phase_bits = 32;
constexpr uint64_t phase_one = uint64_t(1) << phase_bits;
constexpr uint64_t phase_frac_mask = phase_one - 1;
constexpr float phase_scale = 0x1p-32f;

/* Smallest queue capacity in frames (a power of two, like every capacity). */
constexpr size_t min_queue_frames = 4096;

bool valid_stream_format(SDL_AudioFormat f) { return f == AUDIO_F32SYS || f == AUDIO_S16SYS; }

int sample_bytes(SDL_AudioFormat f) { return SDL_AUDIO_BITSIZE(f) / 8; }

bool valid_rate_and_channels(int freq, int channels)
{
    return freq > 0 && freq <= max_rate && channels >= 1 && channels <= max_channels;
}

} // namespace

struct audio_device;

/* What the mixer reads of a stream's queue: interleaved floats in the src
 * channel count, a ring whose capacity is a power of two. */
struct lx_audio_stream {
    std::mutex lock;
    lx_audio_spec src{};
    lx_audio_spec dst{};
    int src_frame_bytes = 0;
    float gain = 1.0f;
    float frequency_ratio = 1.0f;

    /* Playback: the input queue and the resampler's position relative to its
     * oldest frame (its integer part may pass the queue's end: the frames to
     * skip when more arrive). */
    std::unique_ptr<float[]> queue;
    size_t capacity = 0; // frames
    size_t head = 0;
    size_t count = 0;
    uint64_t position = 0;
    audio_device* device = nullptr; // changed under binding_lock, the device's and its own lock

    /* Recording: the SDL device and its backlog of raw bytes in spec's format. */
    SDL_AudioDeviceID recording_device = 0;
    std::unique_ptr<uint8_t[]> backlog;
    size_t backlog_capacity = 0; // bytes, whole frames
    size_t backlog_head = 0;
    size_t backlog_count = 0;

    bool recording() const { return recording_device != 0; }
};

struct audio_device {
    std::mutex lock;
    SDL_AudioDeviceID sdl_id = 0; // 0: a manual device
    int freq = default_mix_rate;
    int channels = default_mix_channels;
    int period = LX_AUDIO_DEVICE_PERIOD_FRAMES;
    float gain = 1.0f;
    lx_audio_postmix_fn postmix = nullptr;
    void* postmix_userdata = nullptr;
    std::vector<lx_audio_stream*> streams;
};

namespace {

std::mutex binding_lock;
std::mutex registry_lock;
std::map<lx_audio_device_id, std::unique_ptr<audio_device>> devices;
lx_audio_device_id next_device_id = 1;
bool playback_open = false;

/* The device with its lock taken; nullptr (and SDL's error) when unknown. The
 * registry stays locked until the device lock is held, so a concurrent close
 * cannot free it in between. */
audio_device* lock_device(lx_audio_device_id id, std::unique_lock<std::mutex>& held)
{
    std::lock_guard registry(registry_lock);
    auto it = devices.find(id);
    if (it == devices.end()) {
        SDL_SetError("Invalid audio device ID");
        return nullptr;
    }
    held = std::unique_lock(it->second->lock);
    return it->second.get();
}

lx_audio_device_id register_device(std::unique_ptr<audio_device> d)
{
    std::lock_guard registry(registry_lock);
    lx_audio_device_id id = next_device_id++;
    while (id == 0 || id >= LX_AUDIO_DEVICE_DEFAULT_RECORDING || devices.count(id))
        id = next_device_id++;
    devices[id] = std::move(d);
    return id;
}

/* ---- the resampler ---------------------------------------------------------- */

uint64_t phase_step(const lx_audio_stream& s, int out_rate)
{
    const double step = (double)s.frequency_ratio * s.src.freq / out_rate * (double)phase_one;
    return std::max<uint64_t>(1, (uint64_t)std::llround(step));
}

/* Output frames the stream can make now: frame k reads input at position +
 * k x step and needs the frame after it unless the position is whole, which
 * holds exactly while position + k x step <= the last frame. */
size_t producible_frames(const lx_audio_stream& s, uint64_t step)
{
    if (s.count == 0)
        return 0;
    const uint64_t last = (uint64_t)(s.count - 1) << phase_bits;
    return s.position > last ? 0 : (size_t)((last - s.position) / step + 1);
}

/* Drops the input frames the position has passed. */
void drop_consumed(lx_audio_stream& s)
{
    const size_t passed = (size_t)(s.position >> phase_bits);
    const size_t drop = std::min(passed, s.count);
    s.head = (s.head + drop) & (s.capacity - 1);
    s.count -= drop;
    s.position -= (uint64_t)drop << phase_bits;
}

/* Adds one frame of IN channels times gain to an output frame of out_channels. */
template <int IN> inline void add_frame(float* out, const float* v, int out_channels, float gain)
{
    if constexpr (IN == 1) {
        out[0] += v[0] * gain;
        if (out_channels > 1)
            out[1] += v[0] * gain;
    } else if (out_channels == 1) {
        out[0] += (v[0] + v[1]) * 0.5f * gain;
    } else {
        out[0] += v[0] * gain;
        out[1] += v[1] * gain;
    }
}

template <int IN>
void add_run(const float* in, float* out, size_t frames, int out_channels, float gain)
{
    if (IN == out_channels) { // the common case, kept simple enough to vectorise
        for (size_t i = 0; i < frames * IN; i++)
            out[i] += in[i] * gain;
        return;
    }
    for (size_t k = 0; k < frames; k++)
        add_frame<IN>(out + k * out_channels, in + k * IN, out_channels, gain);
}

template <int IN>
void resample_add(const lx_audio_stream& s, float* acc, size_t n, uint64_t step, int out_channels,
                  float gain)
{
    const float* q = s.queue.get();
    const size_t mask = s.capacity - 1;
    uint64_t pos = s.position;
    if (step == phase_one && (pos & phase_frac_mask) == 0) {
        /* Whole steps: the queue as it is, in at most two runs of the ring. */
        size_t at = (s.head + (size_t)(pos >> phase_bits)) & mask;
        for (size_t k = 0; k < n;) {
            const size_t run = std::min(n - k, s.capacity - at);
            add_run<IN>(q + at * IN, acc + k * out_channels, run, out_channels, gain);
            k += run;
            at = 0;
        }
        return;
    }
    for (size_t k = 0; k < n; k++, pos += step) {
        const size_t i0 = (s.head + (size_t)(pos >> phase_bits)) & mask;
        const uint32_t frac = (uint32_t)(pos & phase_frac_mask);
        float v[IN];
        if (frac == 0) {
            for (int c = 0; c < IN; c++)
                v[c] = q[i0 * IN + c];
        } else {
            const size_t i1 = (i0 + 1) & mask;
            const float t = (float)frac * phase_scale;
            for (int c = 0; c < IN; c++) {
                const float a = q[i0 * IN + c];
                v[c] = a + (q[i1 * IN + c] - a) * t;
            }
        }
        add_frame<IN>(acc + k * out_channels, v, out_channels, gain);
    }
}

/* Adds up to frames resampled frames of s times gain into acc (out_channels
 * floats a frame); what the stream cannot give is left alone (silence). The
 * input is consumed at gain 0 too. */
void mix_stream(lx_audio_stream& s, float* acc, size_t frames, int out_channels, int out_rate,
                float gain)
{
    const uint64_t step = phase_step(s, out_rate);
    const size_t n = std::min(frames, producible_frames(s, step));
    if (n == 0)
        return;
    if (gain != 0.0f) {
        if (s.src.channels == 1)
            resample_add<1>(s, acc, n, step, out_channels, gain);
        else
            resample_add<2>(s, acc, n, step, out_channels, gain);
    }
    s.position += (uint64_t)n * step;
    drop_consumed(s);
}

/* The device callback's whole path: mix, device gain, post-mix, then NaN and
 * infinities to 0 and clamping. The device's lock is held. */
void run_mix(audio_device& d, float* out, size_t frames)
{
    const size_t samples = frames * (size_t)d.channels;
    std::fill(out, out + samples, 0.0f);
    for (lx_audio_stream* s : d.streams) {
        std::lock_guard stream_lock(s->lock);
        mix_stream(*s, out, frames, d.channels, d.freq, s->gain);
    }
    if (d.gain != 1.0f)
        for (size_t i = 0; i < samples; i++)
            out[i] *= d.gain;
    if (d.postmix) {
        const lx_audio_spec spec{AUDIO_F32SYS, d.channels, d.freq};
        d.postmix(d.postmix_userdata, &spec, out, (int)(samples * sizeof(float)));
    }
    for (size_t i = 0; i < samples; i++) {
        const float x = out[i];
        out[i] = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    }
}

void SDLCALL playback_callback(void* userdata, Uint8* stream, int len)
{
    auto* d = static_cast<audio_device*>(userdata);
    std::lock_guard held(d->lock);
    run_mix(*d, reinterpret_cast<float*>(stream), (size_t)len / (sizeof(float) * d->channels));
}

/* Appends to the backlog, dropping its oldest bytes when full. */
void SDLCALL recording_callback(void* userdata, Uint8* data, int len)
{
    auto* s = static_cast<lx_audio_stream*>(userdata);
    std::lock_guard held(s->lock);
    const size_t cap = s->backlog_capacity;
    size_t n = (size_t)len; // whole frames, as is the capacity
    if (n > cap) {
        data += n - cap;
        n = cap;
    }
    if (s->backlog_count + n > cap) {
        const size_t drop = s->backlog_count + n - cap;
        s->backlog_head = (s->backlog_head + drop) % cap;
        s->backlog_count -= drop;
    }
    size_t at = (s->backlog_head + s->backlog_count) % cap;
    for (size_t done = 0; done < n;) {
        const size_t part = std::min(n - done, cap - at);
        std::memcpy(s->backlog.get() + at, data + done, part);
        done += part;
        at = (at + part) % cap;
    }
    s->backlog_count += n;
}

/* Makes room for more frames, copying the queue to the front of a new ring. */
void grow_queue(lx_audio_stream& s, size_t frames, std::unique_ptr<float[]>& retired)
{
    size_t cap = std::max(s.capacity, min_queue_frames);
    while (cap < frames)
        cap *= 2;
    if (cap == s.capacity)
        return;
    const size_t ch = (size_t)s.src.channels;
    std::unique_ptr<float[]> q(new float[cap * ch]);
    const size_t first = std::min(s.count, s.capacity - s.head);
    if (s.count > 0) {
        std::memcpy(q.get(), s.queue.get() + s.head * ch, first * ch * sizeof(float));
        std::memcpy(q.get() + first * ch, s.queue.get(), (s.count - first) * ch * sizeof(float));
    }
    retired = std::move(s.queue);
    s.queue = std::move(q);
    s.capacity = cap;
    s.head = 0;
}

/* Converts whole frames of the src format to floats. */
void to_float(SDL_AudioFormat format, const void* buf, size_t samples, float* out)
{
    if (format == AUDIO_F32SYS) {
        std::memcpy(out, buf, samples * sizeof(float));
        return;
    }
    const auto* in = static_cast<const int16_t*>(buf);
    for (size_t i = 0; i < samples; i++)
        out[i] = (float)in[i] / 32768.0f;
}

void from_float(SDL_AudioFormat format, const float* in, size_t samples, void* buf)
{
    if (format == AUDIO_F32SYS) {
        std::memcpy(buf, in, samples * sizeof(float));
        return;
    }
    auto* out = static_cast<int16_t*>(buf);
    for (size_t i = 0; i < samples; i++)
        out[i] = (int16_t)std::lrint(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f);
}

bool check_stream(const lx_audio_stream* s)
{
    if (!s)
        SDL_SetError("Parameter '%s' is invalid", "stream");
    return s != nullptr;
}

/* A stream's setting read or written under its lock. */
template <class T> T stream_field(lx_audio_stream* s, T lx_audio_stream::*field, T failure)
{
    if (!check_stream(s))
        return failure;
    std::lock_guard held(s->lock);
    return s->*field;
}

template <class T>
int set_stream_field(lx_audio_stream* s, T lx_audio_stream::*field, T value, bool valid,
                     const char* invalid)
{
    if (!check_stream(s))
        return 0;
    if (!valid) {
        SDL_SetError("%s", invalid);
        return 0;
    }
    std::lock_guard held(s->lock);
    s->*field = value;
    return 1;
}

/* Opens the default device of a kind, paused, in exactly spec's format: with no
 * changes allowed SDL converts between it and the hardware. */
SDL_AudioDeviceID open_sdl_device(int recording, const lx_audio_spec& spec,
                                  SDL_AudioCallback callback, void* userdata, int* period)
{
    SDL_AudioSpec want{};
    want.freq = spec.freq;
    want.format = spec.format;
    want.channels = (Uint8)spec.channels;
    want.samples = LX_AUDIO_DEVICE_PERIOD_FRAMES;
    want.callback = callback;
    want.userdata = userdata;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, recording, &want, &have, 0);
    *period = have.samples;
    return id;
}

int clamp_to_int(size_t n) { return n > (size_t)INT_MAX ? INT_MAX : (int)n; }

} // namespace

extern "C" {

/* ---- devices ---------------------------------------------------------------- */

lx_audio_device_id lx_open_audio_device(lx_audio_device_id devid, const lx_audio_spec* spec)
{
    if (devid != LX_AUDIO_DEVICE_DEFAULT_PLAYBACK) {
        SDL_SetError("Only the default playback device can be opened");
        return 0;
    }
    auto d = std::make_unique<audio_device>();
    if (spec) {
        if (!valid_rate_and_channels(spec->freq, spec->channels)) {
            SDL_SetError("Invalid audio spec");
            return 0;
        }
        d->freq = spec->freq;
        d->channels = spec->channels;
    }
    {
        std::lock_guard registry(registry_lock);
        if (playback_open) {
            SDL_SetError("A playback device is already open");
            return 0;
        }
        playback_open = true;
    }
    int period = 0;
    const SDL_AudioDeviceID sdl_id = open_sdl_device(
        0, lx_audio_spec{AUDIO_F32SYS, d->channels, d->freq}, playback_callback, d.get(), &period);
    if (sdl_id == 0) {
        std::lock_guard registry(registry_lock);
        playback_open = false;
        return 0;
    }
    d->sdl_id = sdl_id;
    d->period = period;
    const lx_audio_device_id id = register_device(std::move(d));
    SDL_PauseAudioDevice(sdl_id, 0);
    return id;
}

lx_audio_device_id lx_open_manual_audio_device(int freq, int channels)
{
    if (!valid_rate_and_channels(freq, channels)) {
        SDL_SetError("Invalid audio spec");
        return 0;
    }
    auto d = std::make_unique<audio_device>();
    d->freq = freq;
    d->channels = channels;
    return register_device(std::move(d));
}

int lx_pull_audio_device(lx_audio_device_id dev, float* out, int frames)
{
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    if (!d)
        return 0;
    if (frames < 0 || (!out && frames > 0)) {
        SDL_SetError("Invalid audio buffer");
        return 0;
    }
    run_mix(*d, out, (size_t)frames);
    return 1;
}

void lx_close_audio_device(lx_audio_device_id dev)
{
    std::lock_guard binding(binding_lock);
    std::unique_ptr<audio_device> d;
    {
        std::lock_guard registry(registry_lock);
        auto it = devices.find(dev);
        if (it == devices.end())
            return;
        d = std::move(it->second);
        devices.erase(it);
    }
    /* Joins SDL's device thread, so the callback is done with d. */
    if (d->sdl_id) {
        SDL_CloseAudioDevice(d->sdl_id);
        std::lock_guard registry(registry_lock);
        playback_open = false;
    }
    std::lock_guard held(d->lock); // waits for a pull still inside the mix
    for (lx_audio_stream* s : d->streams) {
        std::lock_guard stream_lock(s->lock);
        s->device = nullptr;
    }
    d->streams.clear();
}

int lx_get_audio_device_format(lx_audio_device_id dev, lx_audio_spec* spec, int* sample_frames)
{
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    if (!d)
        return 0;
    if (spec)
        *spec = lx_audio_spec{AUDIO_F32SYS, d->channels, d->freq};
    if (sample_frames)
        *sample_frames = d->period;
    return 1;
}

int lx_set_audio_device_gain(lx_audio_device_id dev, float gain)
{
    if (!(gain >= 0.0f)) {
        SDL_SetError("Gain must be >= 0");
        return 0;
    }
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    if (!d)
        return 0;
    d->gain = gain;
    return 1;
}

float lx_get_audio_device_gain(lx_audio_device_id dev)
{
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    return d ? d->gain : -1.0f;
}

int lx_set_audio_postmix_callback(lx_audio_device_id dev, lx_audio_postmix_fn fn, void* userdata)
{
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    if (!d)
        return 0;
    d->postmix = fn;
    d->postmix_userdata = fn ? userdata : nullptr;
    return 1;
}

/* ---- streams ---------------------------------------------------------------- */

lx_audio_stream* lx_create_audio_stream(const lx_audio_spec* src, const lx_audio_spec* dst)
{
    if (!src) {
        SDL_SetError("Parameter '%s' is invalid", "src_spec");
        return nullptr;
    }
    if (!dst)
        dst = src;
    if (!valid_stream_format(src->format) || !valid_stream_format(dst->format) ||
        !valid_rate_and_channels(src->freq, src->channels) || src->channels > 2 ||
        !valid_rate_and_channels(dst->freq, dst->channels)) {
        SDL_SetError("Unsupported audio stream spec");
        return nullptr;
    }
    auto* s = new lx_audio_stream;
    s->src = *src;
    s->dst = *dst;
    s->src_frame_bytes = sample_bytes(src->format) * src->channels;
    return s;
}

int lx_bind_audio_stream(lx_audio_device_id dev, lx_audio_stream* stream)
{
    if (!check_stream(stream))
        return 0;
    if (stream->recording()) {
        SDL_SetError("A recording stream cannot be bound");
        return 0;
    }
    std::lock_guard binding(binding_lock);
    if (stream->device) {
        SDL_SetError("Stream is already bound to a device");
        return 0;
    }
    std::unique_lock<std::mutex> held;
    audio_device* d = lock_device(dev, held);
    if (!d)
        return 0;
    d->streams.push_back(stream);
    std::lock_guard stream_lock(stream->lock);
    stream->device = d;
    return 1;
}

void lx_unbind_audio_stream(lx_audio_stream* stream)
{
    if (!stream)
        return;
    std::lock_guard binding(binding_lock);
    audio_device* d = stream->device;
    if (!d)
        return;
    std::lock_guard held(d->lock);
    std::erase(d->streams, stream);
    std::lock_guard stream_lock(stream->lock);
    stream->device = nullptr;
}

void lx_destroy_audio_stream(lx_audio_stream* stream)
{
    if (!stream)
        return;
    lx_unbind_audio_stream(stream);
    if (stream->recording())
        SDL_CloseAudioDevice(stream->recording_device); // joins its thread
    delete stream;
}

int lx_put_audio_stream_data(lx_audio_stream* stream, const void* buf, int len)
{
    if (!check_stream(stream))
        return 0;
    if (stream->recording()) {
        SDL_SetError("Cannot put data into a recording stream");
        return 0;
    }
    if (len < 0 || (!buf && len > 0) || len % stream->src_frame_bytes != 0) {
        SDL_SetError("Audio data must be whole frames");
        return 0;
    }
    if (len == 0)
        return 1;
    const size_t ch = (size_t)stream->src.channels;
    const size_t frames = (size_t)len / (size_t)stream->src_frame_bytes;
    std::vector<float> in(frames * ch);
    to_float(stream->src.format, buf, in.size(), in.data());

    std::unique_ptr<float[]> retired; // freed after the lock is released
    std::lock_guard held(stream->lock);
    if ((stream->count + frames) * (size_t)stream->src_frame_bytes >
        (size_t)LX_AUDIO_STREAM_QUEUE_LIMIT) {
        SDL_SetError("Audio stream queue is full");
        return 0;
    }
    if (stream->count + frames > stream->capacity)
        grow_queue(*stream, stream->count + frames, retired);
    const size_t cap = stream->capacity;
    size_t at = (stream->head + stream->count) & (cap - 1);
    for (size_t done = 0; done < frames;) {
        const size_t part = std::min(frames - done, cap - at);
        std::memcpy(stream->queue.get() + at * ch, in.data() + done * ch,
                    part * ch * sizeof(float));
        done += part;
        at = (at + part) & (cap - 1);
    }
    stream->count += frames;
    drop_consumed(*stream); // input the resampler already stepped over
    return 1;
}

int lx_get_audio_stream_data(lx_audio_stream* stream, void* buf, int len)
{
    if (!check_stream(stream))
        return -1;
    if (len < 0 || (!buf && len > 0)) {
        SDL_SetError("Invalid audio buffer");
        return -1;
    }
    std::lock_guard held(stream->lock);
    if (stream->recording()) {
        const size_t frame = (size_t)stream->src_frame_bytes;
        const size_t n = std::min((size_t)len / frame * frame, stream->backlog_count);
        const size_t cap = stream->backlog_capacity;
        auto* out = static_cast<uint8_t*>(buf);
        for (size_t done = 0; done < n;) {
            const size_t part = std::min(n - done, cap - stream->backlog_head);
            std::memcpy(out + done, stream->backlog.get() + stream->backlog_head, part);
            done += part;
            stream->backlog_head = (stream->backlog_head + part) % cap;
        }
        stream->backlog_count -= n;
        return (int)n;
    }
    if (stream->device) {
        SDL_SetError("Stream is bound to a device");
        return -1;
    }
    const int ch = stream->dst.channels;
    const size_t frame = (size_t)(sample_bytes(stream->dst.format) * ch);
    const size_t want = std::min((size_t)len / frame,
                                 producible_frames(*stream, phase_step(*stream, stream->dst.freq)));
    std::vector<float> out(want * (size_t)ch, 0.0f);
    mix_stream(*stream, out.data(), want, ch, stream->dst.freq, stream->gain);
    from_float(stream->dst.format, out.data(), out.size(), buf);
    return (int)(want * frame);
}

int lx_get_audio_stream_queued(lx_audio_stream* stream)
{
    if (!check_stream(stream))
        return -1;
    std::lock_guard held(stream->lock);
    if (stream->recording())
        return clamp_to_int(stream->backlog_count);
    return clamp_to_int(stream->count * (size_t)stream->src_frame_bytes);
}

int lx_get_audio_stream_available(lx_audio_stream* stream)
{
    if (!check_stream(stream))
        return -1;
    std::lock_guard held(stream->lock);
    if (stream->recording())
        return clamp_to_int(stream->backlog_count);
    if (stream->device)
        return 0;
    const size_t frame = (size_t)(sample_bytes(stream->dst.format) * stream->dst.channels);
    return clamp_to_int(producible_frames(*stream, phase_step(*stream, stream->dst.freq)) * frame);
}

int lx_clear_audio_stream(lx_audio_stream* stream)
{
    if (!check_stream(stream))
        return 0;
    std::lock_guard held(stream->lock);
    stream->head = stream->count = 0;
    stream->position = 0;
    stream->backlog_head = stream->backlog_count = 0;
    return 1;
}

int lx_set_audio_stream_gain(lx_audio_stream* stream, float gain)
{
    return set_stream_field(stream, &lx_audio_stream::gain, gain, gain >= 0.0f,
                            "Gain must be >= 0");
}

float lx_get_audio_stream_gain(lx_audio_stream* stream)
{
    return stream_field(stream, &lx_audio_stream::gain, -1.0f);
}

int lx_set_audio_stream_frequency_ratio(lx_audio_stream* stream, float ratio)
{
    return set_stream_field(stream, &lx_audio_stream::frequency_ratio, ratio,
                            ratio >= min_frequency_ratio && ratio <= max_frequency_ratio,
                            "Frequency ratio must be between 0.01 and 100");
}

float lx_get_audio_stream_frequency_ratio(lx_audio_stream* stream)
{
    return stream_field(stream, &lx_audio_stream::frequency_ratio, 0.0f);
}

/* ---- recording -------------------------------------------------------------- */

lx_audio_stream* lx_open_audio_device_stream(lx_audio_device_id devid, const lx_audio_spec* spec)
{
    if (devid != LX_AUDIO_DEVICE_DEFAULT_RECORDING) {
        SDL_SetError("Only the default recording device can be opened as a stream");
        return nullptr;
    }
    if (!spec || !valid_rate_and_channels(spec->freq, spec->channels) ||
        sample_bytes(spec->format) == 0) {
        SDL_SetError("Invalid audio spec");
        return nullptr;
    }
    auto s = std::make_unique<lx_audio_stream>();
    s->src = s->dst = *spec;
    s->src_frame_bytes = sample_bytes(spec->format) * spec->channels;
    s->backlog_capacity = (size_t)LX_AUDIO_RECORDING_BACKLOG_SECONDS * (size_t)spec->freq *
                          (size_t)s->src_frame_bytes;
    s->backlog.reset(new uint8_t[s->backlog_capacity]);
    /* Opened paused: the callback cannot run before the id is stored. */
    int period = 0;
    const SDL_AudioDeviceID id = open_sdl_device(1, *spec, recording_callback, s.get(), &period);
    if (id == 0)
        return nullptr;
    s->recording_device = id;
    return s.release();
}

int lx_resume_audio_stream_device(lx_audio_stream* stream)
{
    if (!check_stream(stream))
        return 0;
    if (!stream->recording()) {
        SDL_SetError("Stream has no device of its own");
        return 0;
    }
    SDL_PauseAudioDevice(stream->recording_device, 0);
    return 1;
}

} // extern "C"
