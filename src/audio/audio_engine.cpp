/* audio_engine.cpp - the source table, the shared playback device, the gain and
 * speed rules, the per-frame refill and the play-time query. Sound shaders and
 * music files make their frames in their own files; this one keeps them fed.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "audio/audio_internal.hpp"
#include "core/app_state.h"

extern "C" {
// Holds the one state that playback, capture and microphone code share; as a static object it
// starts all zero, so no device is open and the table is empty. Sources are built in a free slot,
// become visible when count rises, and are afterwards reached by key under the table mutex.
// Settings flow from the preferences through the queue targets and speed ratio to the refill,
// while gain goes straight to each stream. Setting up a source needs audio_init first, because its
// stream is bound to the shared device.
audio_manager g_audio_manager;
int32_t audio_next_key = 1;
int32_t postmix_rate = AUDIO_RATE;
}

namespace {

// Not recursive: a function that holds it must not call another that takes it, such as
// audio_unload or audio_play. That is why audio_find_source does no locking of its own.
std::mutex table_mutex;

/* Bytes a music file keeps queued at speed 1: 0.35 s. */
constexpr int kFileTargetBytes = 134400;
// Upper limit for both the stream ratio and the file queue target, so the two stay in step at
// extreme speeds.
constexpr float kMaxSpeed = 100.0f;
constexpr float kMinSpeed = 0.01f;

const lx_audio_spec kEngineSpec = {AUDIO_F32SYS, AUDIO_CHANNELS, AUDIO_RATE};

audio_manager& M = g_audio_manager;

/* Frees *p and leaves it NULL. */
template <typename T> void free_null(T*& p)
{
    std::free(p);
    p = nullptr;
}

float* alloc_floats(size_t n) { return static_cast<float*>(std::calloc(n, sizeof(float))); }

// Accepts a null mutex, which lets the cleanup paths run on partly built state.
void mutex_destroy(SDL_mutex*& m)
{
    if (m)
        SDL_DestroyMutex(m);
    m = nullptr;
}

/* Step 3 of start-up: the played-mix ring and the u_audio history. All or none;
 * false when there are none. */
bool init_postmix_buffers()
{
    // The ring's frames double as the "already done" mark; the failure path below frees them, so a
    // later call tries everything again.
    if (M.postmix.frames)
        return true;
    const int ok = stereo_ring_alloc(&M.postmix, AUDIO_RING_FRAMES);
    M.postmix_smoothing = alloc_floats(AUDIO_SPECTRUM_SIZE);
    M.u_audio_pixels =
        static_cast<uint8_t*>(std::malloc(size_t(AUDIO_TEX_SIZE) * AUDIO_TEX_SIZE * 4));
    M.u_audio_mono = alloc_floats(AUDIO_SPECTRUM_SIZE);
    M.u_audio_re = alloc_floats(AUDIO_SPECTRUM_SIZE);
    M.u_audio_im = alloc_floats(AUDIO_SPECTRUM_SIZE);
    M.postmix_mutex = SDL_CreateMutex();
    // All allocations are attempted before this single check. The cleanup can then free the lot,
    // because each release accepts a null pointer.
    if (!ok || !M.postmix_smoothing || !M.u_audio_pixels || !M.u_audio_mono || !M.u_audio_re ||
        !M.u_audio_im || !M.postmix_mutex) {
        stereo_ring_free(&M.postmix);
        free_null(M.postmix_smoothing);
        free_null(M.u_audio_pixels);
        free_null(M.u_audio_mono);
        free_null(M.u_audio_re);
        free_null(M.u_audio_im);
        mutex_destroy(M.postmix_mutex);
        fprintf(stderr, "audio_init: postmix capture ring alloc failed\n");
        return false;
    }
    M.postmix_total = 0;
    postmix_rate = AUDIO_RATE;
    audio_u_audio_reset();
    return true;
}

void free_postmix_buffers()
{
    mutex_destroy(M.postmix_mutex);
    stereo_ring_free(&M.postmix);
    M.postmix_total = 0;
    free_null(M.postmix_smoothing);
    free_null(M.u_audio_pixels);
    free_null(M.u_audio_mono);
    free_null(M.u_audio_re);
    free_null(M.u_audio_im);
}

void free_microphone()
{
    audio_mic_close();
    mutex_destroy(M.mic_mutex);
    stereo_ring_free(&M.mic_ring);
    free_null(M.mic_smoothing);
    free_null(M.mic_buf);
    free_null(M.monitor_buf);
    // The capacities must fall with the buffers: mic_poll skips reallocating when the capacity is
    // large enough, and a stale value would make it write through a null pointer.
    M.mic_buf_cap = M.monitor_buf_cap = 0;
}

/* Brings up SDL's audio and the default playback device. When either is
 * refused, SDL's reason is kept in reason. */
lx_audio_device_id open_default_device(std::string& reason)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // Copied at once, since later SDL calls may replace the error text.
        reason = SDL_GetError();
        return 0;
    }
    const lx_audio_device_id dev = lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    if (!dev) {
        reason = SDL_GetError();
        // Undoes the successful init, so a failed attempt leaves no extra reference and
        // open_silent_device can bring SDL's audio up again with another driver.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return dev;
}

/* SDL's silent "dummy" driver, whatever SDL_AUDIODRIVER names: the program
 * then runs as it would with a sound card, only nobody hears it. */
lx_audio_device_id open_silent_device()
{
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::string ignored;
    const lx_audio_device_id dev = open_default_device(ignored);
    // SDL reads the driver hint while the subsystem starts, so it can be dropped now; a later
    // audio_init then tries the normal driver again.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return dev;
}

/* 0 when the time is not a number or below 0. */
double nonnegative(double t) { return t > 0.0 ? t : 0.0; }

/* The queue targets and the speed, from the settings, to the sound thread. */
void hand_settings()
{
    int file_target = kFileTargetBytes;
    // A stream played at ratio 2 uses up its input twice as fast, so the target grows with the
    // speed: 268800 bytes at speed 2 still last 0.35 s. At speeds of 0.01 or less the plain target
    // stays, matching the ratio of 1 from audio_speed_ratio.
    if (g->prefs.audio_follows_speed && g->time_speed > kMinSpeed)
        file_target = int(std::min(g->time_speed, kMaxSpeed) * double(kFileTargetBytes));
    int shader_target = 0;
    // The lookahead is in seconds: 0.25 gives 0.25 x 48000 x 2 x 4 = 96000 bytes. With an empty
    // table the target is 0.
    if (M.count > 0)
        shader_target = int(g->prefs.mainsound_lookahead * float(AUDIO_RATE) *
                            float(AUDIO_CHANNELS) * float(sizeof(float)));
    audio_hand_settings(file_target, shader_target, audio_speed_ratio());
}

} // namespace

/* ---- internal contract ---------------------------------------------------- */

void audio_table_lock(void) { table_mutex.lock(); }
void audio_table_unlock(void) { table_mutex.unlock(); }

// A linear search over the live slots. The pointer is good only while the table stays unchanged,
// because audio_unload moves later records down; keep the key, not the pointer.
audio_source* audio_find_source(int key)
{
    for (int i = 0; i < M.count; i++)
        if (M.sources[i].key == key)
            return &M.sources[i];
    return nullptr;
}

// Hands out the slot just past the live ones without raising count, so lookups can't see the
// half-built record. A caller that gives up must release what it attached, since the next begin
// zeroes the same slot. The key is used up either way.
audio_source* audio_source_begin(void)
{
    if (M.count >= AUDIO_SOURCE_COUNT)
        return nullptr;
    audio_source* s = &M.sources[M.count];
    std::memset(s, 0, sizeof *s);
    s->key = audio_next_key++;
    return s;
}

int audio_source_commit(audio_source* s)
{
    {
        // Raising count is what publishes the record, so it must be filled in before this point.
        audio_table_guard lock;
        M.count++;
    }
    // Gives the new stream the current speed ratio and refreshes the queue targets; 0 means no
    // sound shader is moved in time.
    audio_apply_speed(0);
    return s->key;
}

// Works on partly built sources, as each resource may be null. It frees what the record owns but
// leaves the slot and count alone; audio_unload closes the gap.
void audio_source_release(audio_source* s)
{
    if (s->stream) {
        lx_unbind_audio_stream(s->stream);
        lx_destroy_audio_stream(s->stream);
        s->stream = nullptr;
    }
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    swr_free(&s->resampler);
    avcodec_free_context(&s->decoder);
    // Only a self-decoding source owns its demuxer. A video's belongs to the video, so there the
    // pointer is merely forgotten.
    if (s->self_decoding && s->demuxer)
        avformat_close_input(&s->demuxer);
    s->demuxer = nullptr;
    stereo_ring_free(&s->ring);
    free_null(s->smoothing);
    free_null(s->scratch);
    s->scratch_cap = 0;
    if (s->clip_mutex) {
        SDL_LockMutex(s->clip_mutex);
        s->clip_enabled = 0;
        SDL_UnlockMutex(s->clip_mutex);
        mutex_destroy(s->clip_mutex);
    }
    free_null(s->clip_queue.frames);
}

// The ratio is 1 when sound does not follow the speed, and also for a speed that is zero,
// negative, NaN or at most 0.01. A speed of 250 gives 100.
float audio_speed_ratio(void)
{
    const float speed = g->time_speed;
    if (g->prefs.audio_follows_speed && speed > kMinSpeed)
        return std::min(speed, kMaxSpeed);
    return 1.0f;
}

void audio_apply_gain(audio_source* s)
{
    if (!s->stream)
        return;
    // Muting and pausing act on the gain alone and leave volume untouched, so the old loudness
    // returns when they end.
    const float gain = s->playing ? ((s->muted || M.master_mute) ? 0.0f : s->volume) : 0.0f;
    lx_set_audio_stream_gain(s->stream, gain);
}

int stereo_ring_alloc(stereo_ring* r, int capacity)
{
    r->frames = alloc_floats(size_t(capacity) * AUDIO_CHANNELS);
    // A failed allocation leaves capacity 0, which stereo_ring_append and stereo_ring_free both
    // accept.
    r->capacity = r->frames ? capacity : 0;
    r->write = r->fill = 0;
    return r->frames != nullptr;
}

void stereo_ring_free(stereo_ring* r)
{
    free_null(r->frames);
    r->capacity = r->write = r->fill = 0;
}

// Copies in at most two pieces, up to the end of the ring and then from its start. With capacity
// 8192, write 100 and n 10000, the oldest 1808 frames are skipped and write moves to 1908; 6284
// frames fill the end, 1908 wrap to the start, and write ends at 1908 with fill 8192.
void stereo_ring_append(stereo_ring* r, const float* frames, int n)
{
    if (!r->frames || r->capacity <= 0 || n <= 0)
        return;
    /* Only the newest capacity frames can survive. */
    if (n > r->capacity) {
        frames += size_t(n - r->capacity) * AUDIO_CHANNELS;
        // Moves on as if the skipped frames had been written, so the write position matches that
        // of many small appends.
        r->write = (r->write + (n - r->capacity)) % r->capacity;
        n = r->capacity;
    }
    const int first = std::min(n, r->capacity - r->write);
    std::memcpy(r->frames + size_t(r->write) * AUDIO_CHANNELS, frames,
                size_t(first) * AUDIO_FRAME_BYTES);
    std::memcpy(r->frames, frames + size_t(first) * AUDIO_CHANNELS,
                size_t(n - first) * AUDIO_FRAME_BYTES);
    r->write = (r->write + n) % r->capacity;
    r->fill = std::min(r->fill + n, r->capacity);
}

void stereo_ring_clear(stereo_ring* r)
{
    r->write = r->fill = 0;
    if (r->frames)
        std::memset(r->frames, 0, size_t(r->capacity) * AUDIO_FRAME_BYTES);
}

/* ---- exported operations -------------------------------------------------- */

extern "C" {

// Returns 1 when a device is open, the silent one included, and 0 only when both attempts fail. A
// second call with the device open changes nothing.
int audio_init(void)
{
    if (M.device)
        return 1;
    std::string reason;
    lx_audio_device_id dev = open_default_device(reason);
    if (!dev) {
        dev = open_silent_device();
        if (!dev)
            return 0;
        gui_error("No audio device (%s): sound is off", reason.c_str());
    }
    M.device = dev;
    lx_set_audio_device_gain(dev, 1.0f);
    /* Without the ring there is nothing to capture into, and no tap either. */
    if (init_postmix_buffers())
        lx_set_audio_postmix_callback(dev, audio_postmix_callback, nullptr);
    audio_sound_thread_start();
    return 1;
}

// The order matters: the thread that fills the streams stops before the sources go, and the
// post-mix function is removed before the ring it writes to is freed.
void audio_shutdown(void)
{
    audio_sound_thread_stop();
    audio_set_recording_tap(nullptr, nullptr);
    // Must come after the tap is cleared, because audio_set_recording_tap installs the post-mix
    // function again.
    if (M.device)
        lx_set_audio_postmix_callback(M.device, nullptr, nullptr);
    // Each unload shifts the rest down, so slot 0 is always the next one to free. audio_unload
    // takes the table mutex itself, so it must not be held here.
    while (M.count > 0)
        audio_unload(M.sources[0].key);
    free_microphone();
    free_postmix_buffers();
    if (M.device) {
        lx_close_audio_device(M.device);
        M.device = 0;
        // Balances the SDL_InitSubSystem call made when the device was opened.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Builds the chain from demuxer to decoder, resampler and device stream, keeping a decoder or
// resampler the caller already set. On -1 the parts made so far stay in the record for
// audio_source_release.
int audio_source_setup(audio_source* s)
{
    if (!s || !s->demuxer)
        return -1;
    AVFormatContext* fmt = s->demuxer;
    if (s->stream_index < 0) {
        s->stream_index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (s->stream_index < 0)
            return -1;
    }
    if (s->stream_index >= int(fmt->nb_streams))
        return -1;
    const AVStream* st = fmt->streams[s->stream_index];
    if (!s->decoder) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return -1;
        s->decoder = avcodec_alloc_context3(codec);
        if (!s->decoder || avcodec_parameters_to_context(s->decoder, st->codecpar) < 0 ||
            avcodec_open2(s->decoder, codec, nullptr) < 0)
            return -1;
    }
    if (!s->resampler) {
        AVChannelLayout stereo{};
        av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
        AVChannelLayout in{};
        // Some files give no usable channel layout; a default one is then chosen from the channel
        // count, taken as at least 1.
        if (av_channel_layout_copy(&in, &st->codecpar->ch_layout) < 0 || in.nb_channels <= 0) {
            av_channel_layout_uninit(&in);
            av_channel_layout_default(&in, std::max(1, st->codecpar->ch_layout.nb_channels));
        }
        const int r = swr_alloc_set_opts2(&s->resampler, &stereo, AV_SAMPLE_FMT_FLT, AUDIO_RATE,
                                          &in, AVSampleFormat(st->codecpar->format),
                                          st->codecpar->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || !s->resampler || swr_init(s->resampler) < 0)
            return -1;
    }
    s->rate = AUDIO_RATE;
    s->channels = AUDIO_CHANNELS;
    // The container's duration counts in microseconds, so 12500000 becomes 12.5 s. The audio
    // stream's own duration, in its time base, is the fallback; with neither, the field keeps its
    // value.
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        s->duration = double(fmt->duration) / AV_TIME_BASE;
    else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        s->duration = double(st->duration) * av_q2d(st->time_base);
    if (!s->ring.frames && !stereo_ring_alloc(&s->ring, AUDIO_RING_FRAMES))
        return -1;
    if (!s->smoothing && !(s->smoothing = alloc_floats(AUDIO_SPECTRUM_SIZE)))
        return -1;
    if (!s->scratch) {
        s->scratch = alloc_floats(size_t(AUDIO_FILE_SCRATCH_FRAMES) * AUDIO_CHANNELS);
        if (!s->scratch)
            return -1;
        s->scratch_cap = AUDIO_FILE_SCRATCH_FRAMES;
    }
    if (s->self_decoding) {
        if (!s->packet && !(s->packet = av_packet_alloc()))
            return -1;
        if (!s->frame && !(s->frame = av_frame_alloc()))
            return -1;
    }
    if (!s->stream) {
        // Input and output formats are the same: the stream serves as queue, gain stage and speed
        // changer.
        s->stream = lx_create_audio_stream(&kEngineSpec, &kEngineSpec);
        if (!s->stream) {
            fprintf(stderr, "SDL_CreateAudioStream failed: %s\n", SDL_GetError());
            return -1;
        }
        if (!M.device) {
            fprintf(stderr, "audio_source_setup: shared device not open (call audio_init)\n");
            return -1;
        }
        if (!lx_bind_audio_stream(M.device, s->stream)) {
            fprintf(stderr, "SDL_BindAudioStream failed: %s\n", SDL_GetError());
            return -1;
        }
    }
    audio_apply_gain(s);
    return 0;
}

void audio_unload(int key)
{
    audio_table_guard lock;
    audio_source* s = audio_find_source(key);
    if (!s)
        return;
    audio_source_release(s);
    audio_source* end = M.sources + M.count;
    // Closes the gap and keeps creation order: removing slot 0 of 3 moves two records down. The
    // vacated last slot is then zeroed so that no pointer stays in two records.
    std::memmove(s, s + 1, size_t(end - (s + 1)) * sizeof *s);
    M.count--;
    std::memset(&M.sources[M.count], 0, sizeof(audio_source));
}

void audio_detach_sound_shader(int key)
{
    if (key > 0)
        audio_unload(key);
}

// Only sets the flag and opens the gain; the frames come from the next refill.
void audio_play(int key)
{
    audio_table_guard lock;
    if (audio_source* s = audio_find_source(key)) {
        s->playing = 1;
        audio_apply_gain(s);
    }
}

void audio_pause(int key)
{
    audio_table_guard lock;
    if (audio_source* s = audio_find_source(key)) {
        s->playing = 0;
        audio_apply_gain(s);
        if (s->stream)
            lx_clear_audio_stream(s->stream);
    }
}

void audio_mute(int key, int mute)
{
    audio_table_guard lock;
    if (audio_source* s = audio_find_source(key)) {
        s->muted = uint8_t(mute);
        audio_apply_gain(s);
    }
}

void audio_set_volume(int key, float volume)
{
    audio_table_guard lock;
    if (audio_source* s = audio_find_source(key)) {
        /* A NaN volume becomes 0 as well. */
        s->volume = volume >= 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
        audio_apply_gain(s);
    }
}

void audio_set_looping(int key, int looping)
{
    audio_table_guard lock;
    if (audio_source* s = audio_find_source(key))
        s->looping = uint8_t(looping);
}

void audio_set_master_mute(int mute)
{
    audio_table_guard lock;
    // The flag and the gains of all sources change under one lock, and the microphone monitor
    // follows.
    M.master_mute = uint8_t(mute);
    for (int i = 0; i < M.count; i++)
        audio_apply_gain(&M.sources[i]);
    mic_monitor_update_gain();
}

int audio_master_muted(void) { return M.master_mute != 0; }

void audio_apply_speed(int reseek)
{
    const float ratio = audio_speed_ratio();
    hand_settings(); /* the sound thread makes the next batches at the new speed */
    for (int i = 0; i < M.count; i++) {
        audio_source& s = M.sources[i];
        // A sound shader's frames are already made at the current speed, so its stream stays at 1;
        // applying the ratio here too would count the speed twice.
        if (s.stream)
            lx_set_audio_stream_frequency_ratio(s.stream,
                                                s.kind == AUDIO_KIND_SOUND_SHADER ? 1.0f : ratio);
    }
    /* The loop's own time, not iTime: a frame being drawn may already show a
     * later one, and the sound must continue from what the loop last passed. */
    if (reseek && g->prefs.audio_follows_speed && M.count > 0)
        audio_sound_shaders_seek(nonnegative(M.clock));
}

void audio_update(double time)
{
    // Stored first, as audio_apply_speed later seeks the sound shaders to this value.
    M.clock = time;
    mic_poll();
    hand_settings();
    /* The sound thread keeps the streams full by itself. */
    if (!audio_sound_thread_running())
        audio_refill();
    /* An export adds its own rows at fixed sample steps. */
    if (!g->clip.exporting)
        audio_u_audio_update();
}

double audio_get_clock(void) { return M.clock; }

uint32_t* u_audio_pixels(void) { return reinterpret_cast<uint32_t*>(M.u_audio_pixels); }

// Rewinds the position, then drops everything made from the old one: decoder state, queued stream
// data, scratch leftovers, the clip queue and the analysis history. Any of these left over would
// be heard or shown after the jump.
void audio_restart(int key)
{
    audio_table_guard lock;
    audio_source* s = audio_find_source(key);
    if (!s)
        return;
    // Only a self-decoding source seeks its demuxer; a video's demuxer is not owned here, so it is
    // left where it is.
    if (s->kind == AUDIO_KIND_SOUND_SHADER)
        s->shader_time = 0.0;
    else if (s->self_decoding && s->demuxer && s->stream_index >= 0)
        av_seek_frame(s->demuxer, s->stream_index, 0, AVSEEK_FLAG_BACKWARD);
    if (s->decoder)
        avcodec_flush_buffers(s->decoder);
    if (s->stream)
        lx_clear_audio_stream(s->stream);
    s->scratch_left = s->scratch_pos = 0;
    if (s->clip_mutex) {
        SDL_LockMutex(s->clip_mutex);
        s->clip_queue.read = s->clip_queue.write = s->clip_queue.count = 0;
        SDL_UnlockMutex(s->clip_mutex);
    }
    stereo_ring_clear(&s->ring);
    if (s->smoothing)
        std::memset(s->smoothing, 0, AUDIO_SPECTRUM_SIZE * sizeof(float));
    s->play_time = 0.0;
    audio_apply_gain(s);
}

// Subtracts what is queued but not yet heard from the time handed to the stream. With play_time 10
// s and 38400 bytes queued, that is 4800 frames or 0.1 s, giving 9.9 s.
double audio_get_play_time(int key)
{
    audio_table_guard lock;
    const audio_source* s = audio_find_source(key);
    if (!s)
        return 0.0;
    const double t = s->play_time;
    if (!s->stream || s->rate <= 0 || s->channels <= 0)
        return t;
    const int queued = std::max(0, lx_get_audio_stream_queued(s->stream));
    double queued_s = double(queued / (s->channels * int(sizeof(float)))) / s->rate;
    // Each sound shader frame covers speed times 1/48000 s of shader time, so at speed 2 the same
    // 0.1 s of queue stands for 0.2 s.
    if (s->kind == AUDIO_KIND_SOUND_SHADER)
        queued_s *= audio_speed_ratio();
    return std::max(0.0, t - queued_s);
}

// Gives 0 both for an unknown key and for a source whose length is unknown.
double audio_get_duration(int key)
{
    audio_table_guard lock;
    const audio_source* s = audio_find_source(key);
    return s ? s->duration : 0.0;
}

} // extern "C"
