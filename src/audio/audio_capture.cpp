/* audio_capture.cpp - the played mix (what the device really plays, caught by
 * its post-mix function on the audio thread, or fed by the clip export in
 * manual mode), the recording tap, and the microphone reader with its monitor.
 *
 * The audio thread reads tap, tap_recorder, postmix_manual and writes
 * postmix_rate without the ring's mutex, and audio_postmix_time reads the
 * total unlocked: those fields are only touched through atomic references.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "audio/audio_internal.hpp"
#include "platform/lx_mutex.hpp"

namespace {

audio_manager& M = g_audio_manager;

/* The most microphone samples one poll moves: half a second. */
constexpr int kMicPollMax = AUDIO_RATE / 2;
constexpr int kSampleBytes = int(sizeof(float));

template <typename T> T load(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T> void store(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

bool postmix_ready() { return M.postmix.frames && M.postmix_mutex; }

/* Appends frames in stereo; other channel counts go through a small stack
 * buffer, since the audio thread must not allocate. */
void append_as_stereo(const float* frames, int count, int channels)
{
    if (channels == AUDIO_CHANNELS) {
        stereo_ring_append(&M.postmix, frames, count);
        return;
    }
    constexpr int kChunk = 256;
    float chunk[kChunk * AUDIO_CHANNELS];
    for (int done = 0; done < count;) {
        const int n = std::min(kChunk, count - done);
        for (int i = 0; i < n; i++) {
            const float* f = frames + size_t(done + i) * size_t(channels);
            chunk[2 * i] = f[0];
            chunk[2 * i + 1] = channels == 1 ? f[0] : f[1];
        }
        stereo_ring_append(&M.postmix, chunk, n);
        done += n;
    }
}

void add_total(int64_t frames) { store(M.postmix_total, M.postmix_total + frames); }

/* Makes sure buf holds need elements; false when it cannot grow. */
bool grow(float*& buf, int32_t& cap, int need, int per_element)
{
    if (cap >= need)
        return true;
    void* p = std::realloc(buf, size_t(need) * size_t(per_element) * sizeof(float));
    if (!p)
        return false;
    buf = static_cast<float*>(p);
    cap = need;
    return true;
}

} // namespace

extern "C" {

void audio_postmix_callback(void*, const lx_audio_spec* spec, float* buffer, int byte_count)
{
    if (!buffer || !spec || byte_count <= 0)
        return;
    const int channels = spec->channels > 0 ? spec->channels : AUDIO_CHANNELS;
    const int frame_count = byte_count / (channels * kSampleBytes);
    if (frame_count <= 0)
        return;
    if (!load(M.postmix_manual))
        audio_postmix_write(buffer, frame_count, channels, spec->freq);
    /* The recorder is stored before the tap and the tap cleared before the
     * recorder, so a tap seen here always has its recorder. */
    if (audio_recording_tap tap = load(M.tap))
        tap(load(M.tap_recorder), buffer, frame_count, channels, spec->freq);
}

void audio_postmix_write(const float* frames, int frame_count, int channels, int rate)
{
    if (frame_count <= 0 || !frames || !postmix_ready())
        return;
    if (rate > 0)
        store(postmix_rate, int32_t(rate));
    const lx_mutex_guard lock(M.postmix_mutex);
    append_as_stereo(frames, frame_count, channels > 0 ? channels : AUDIO_CHANNELS);
    add_total(frame_count);
}

void audio_postmix_feed(const float* frames, int frame_count)
{
    if (frame_count <= 0 || !frames || !postmix_ready())
        return;
    store(postmix_rate, int32_t(AUDIO_RATE));
    const lx_mutex_guard lock(M.postmix_mutex);
    stereo_ring_append(&M.postmix, frames, frame_count);
    add_total(frame_count);
}

void audio_postmix_clear(double start_time)
{
    if (!postmix_ready())
        return;
    const lx_mutex_guard lock(M.postmix_mutex);
    store(postmix_rate, int32_t(AUDIO_RATE));
    stereo_ring_clear(&M.postmix);
    /* NaN counts as 0 too. */
    const double start = start_time > 0.0 ? start_time : 0.0;
    store(M.postmix_total, int64_t(start * AUDIO_RATE));
    if (M.postmix_smoothing)
        std::fill_n(M.postmix_smoothing, AUDIO_SPECTRUM_SIZE, 0.0f);
}

void audio_postmix_set_manual(int manual)
{
    if (M.postmix_mutex) {
        const lx_mutex_guard lock(M.postmix_mutex);
        store(M.postmix_manual, int32_t(manual != 0));
    } else {
        store(M.postmix_manual, int32_t(manual != 0));
    }
}

double audio_postmix_time(void)
{
    const int32_t rate = load(postmix_rate);
    return rate > 0 ? double(load(M.postmix_total)) / rate : 0.0;
}

void audio_set_recording_tap(audio_recording_tap tap, video_recorder* recorder)
{
    store(M.tap, audio_recording_tap(nullptr));
    /* Installing the callback again takes the device's lock, which a mix holds
     * for its whole run: past this no call of the old tap is running. */
    if (M.device && postmix_ready())
        lx_set_audio_postmix_callback(M.device, audio_postmix_callback, nullptr);
    store(M.tap_recorder, tap ? recorder : nullptr);
    store(M.tap, tap);
}

void mic_poll(void)
{
    if (!M.mic_stream || M.mic_users <= 0)
        return;
    const int available = lx_get_audio_stream_available(M.mic_stream);
    if (available < kSampleBytes)
        return;
    const int n = std::min(available / kSampleBytes, kMicPollMax);
    if (!grow(M.mic_buf, M.mic_buf_cap, n, 1))
        return;
    const int got = lx_get_audio_stream_data(M.mic_stream, M.mic_buf, n * kSampleBytes);
    if (got < kSampleBytes)
        return;
    const int samples = got / kSampleBytes;
    if (M.mic_ring.frames && M.mic_mutex) {
        SDL_LockMutex(M.mic_mutex);
        for (int i = 0; i < samples; i++) {
            const float frame[AUDIO_CHANNELS] = {M.mic_buf[i], M.mic_buf[i]};
            stereo_ring_append(&M.mic_ring, frame, 1);
        }
        M.mic_samples += samples;
        SDL_UnlockMutex(M.mic_mutex);
    }
    if (!M.mic_monitor_stream || !M.mic_monitor_on || M.master_mute)
        return;
    if (!grow(M.monitor_buf, M.monitor_buf_cap, samples, AUDIO_CHANNELS))
        return;
    for (int i = 0; i < samples; i++)
        M.monitor_buf[2 * i] = M.monitor_buf[2 * i + 1] = M.mic_buf[i];
    if (!lx_put_audio_stream_data(M.mic_monitor_stream, M.monitor_buf, samples * AUDIO_FRAME_BYTES))
        std::fprintf(stderr, "mic_poll: SDL_PutAudioStreamData failed: %s\n", SDL_GetError());
}

} // extern "C"
