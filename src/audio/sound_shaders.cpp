/* sound_shaders.cpp - sources that play a shader library's mainSound: made on
 * the sound thread ahead of playback, or offline frame-exactly for the clip
 * export, and moved together by play, pause, rewind and seek (under the table
 * lock, which the sound thread holds while it makes a batch).
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_internal.hpp"

namespace {

constexpr char kSoundShaderName[] = "<mainSound>";
/* What a rewind or seek makes at once for a playing source (the generator
 * stops at AUDIO_PASS_FRAMES; the next update fills the rest). */
constexpr int kRestartFrames = 4800;
/* The offline mix replaces a scratch buffer smaller than this. */
constexpr int kMinOfflineChunk = 256;

audio_manager& M = g_audio_manager;

double source_rate(const audio_source& s)
{
    return s.rate > 0 ? double(s.rate) : double(AUDIO_RATE);
}

/* Starts counting frames afresh from time t at the given speed. The time is
 * kept where a sample position still fits the 64-bit index it is cut to. */
void clock_reset(audio_source& s, double t, double speed)
{
    constexpr double kLatest = 1e9; /* seconds, about 31 years */
    t = t > 0.0 ? std::min(t, kLatest) : 0.0;
    s.shader_time = t;
    s.shader_origin = t * source_rate(s);
    s.shader_frames = 0;
    s.shader_speed = speed;
}

/* The sample position the frame count has reached. */
double clock_position(const audio_source& s)
{
    return s.shader_origin + double(s.shader_frames) * s.shader_speed;
}

/* Moves the origin when the speed changed (the index carries on from the
 * position reached, exactly) or when someone set shader_time. */
void clock_sync(audio_source& s, double speed)
{
    const double r = source_rate(s);
    if (s.shader_time != clock_position(s) / r) {
        clock_reset(s, s.shader_time, speed);
    } else if (s.shader_speed != speed) {
        s.shader_origin = clock_position(s);
        s.shader_frames = 0;
        s.shader_speed = speed;
    }
}

/* Calls fn for n frames at the sample positions pos(0) .. pos(n - 1) into
 * out (interleaved stereo). Indices wrap past 2^31 (about 12 hours) instead
 * of overflowing. */
template <typename Pos> void run_frames(mainsound_fn fn, double r, float* out, int n, Pos pos)
{
    for (int i = 0; i < n; i++) {
        const double p = pos(i);
        const vec2 v = fn(int(int64_t(p)), float(p / r));
        std::memcpy(out + 2 * i, &v, sizeof v);
        /* One NaN would otherwise poison the device mix and every analysis.
         * All exponent bits set is NaN or an infinity; rare, so a branch. */
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        constexpr uint64_t kExp = 0x7F8000007F800000ull;
        const uint64_t e = bits & kExp;
        if (uint32_t(e) == uint32_t(kExp) || (e >> 32) == (kExp >> 32)) {
            out[2 * i] = std::isfinite(v.x) ? v.x : 0.0f;
            out[2 * i + 1] = std::isfinite(v.y) ? v.y : 0.0f;
        }
    }
}

/* The next n frames of the source. At speed 1 from a whole sample the position
 * is an integer, counted in a register that survives the call (doubles do
 * not); the values are the same either way. */
void clock_run(audio_source& s, double r, float* out, int n)
{
    const double origin = s.shader_origin, speed = s.shader_speed;
    const int64_t first = s.shader_frames;
    constexpr double kExactInt = 4503599627370496.0; /* 2^52 */
    if (speed == 1.0 && origin == std::floor(origin) && std::fabs(origin) < kExactInt) {
        const int64_t p0 = int64_t(origin) + first;
        run_frames(s.main_sound, r, out, n, [p0](int i) { return double(p0 + i); });
    } else {
        run_frames(s.main_sound, r, out, n,
                   [=](int i) { return origin + double(first + i) * speed; });
    }
    s.shader_frames = first + n;
}

void clock_finish(audio_source& s, double r)
{
    s.shader_time = clock_position(s) / r;
    s.play_time = s.shader_time;
}

/* Replaces the scratch buffer by one of frames frames; 0 when out of memory. */
int scratch_resize(audio_source& s, int frames)
{
    std::free(s.scratch);
    s.scratch = static_cast<float*>(std::malloc(size_t(frames) * AUDIO_FRAME_BYTES));
    s.scratch_cap = s.scratch ? frames : 0;
    return s.scratch != nullptr;
}

/* Drops what was made ahead, from the stream and the analysis alike, and makes
 * a first batch at once for a playing source. */
void rewind_to(audio_source& s, double t)
{
    clock_reset(s, t, s.shader_speed);
    s.play_time = t;
    if (s.stream)
        lx_clear_audio_stream(s.stream);
    stereo_ring_clear(&s.ring);
    if (s.smoothing)
        std::memset(s.smoothing, 0, AUDIO_SPECTRUM_SIZE * sizeof(float));
    if (s.playing)
        audio_sound_shader_generate(&s, kRestartFrames);
}

template <typename F> void for_each_sound_shader(F f)
{
    for (int i = 0; i < M.count; i++)
        if (M.sources[i].kind == AUDIO_KIND_SOUND_SHADER)
            f(M.sources[i]);
}

} // namespace

int audio_sound_shader_make(audio_source* s, int count, float ratio)
{
    if (!s || !s->main_sound || count <= 0 || !s->stream)
        return 0;
    const int n = std::min(count, AUDIO_PASS_FRAMES);
    if ((!s->scratch || s->scratch_cap < n) && !scratch_resize(*s, n))
        return 0;
    const double r = source_rate(*s);
    clock_sync(*s, double(ratio));
    clock_run(*s, r, s->scratch, n);
    /* A refused batch is lost, but its time has passed. */
    s->shader_time = clock_position(*s) / r;
    if (!lx_put_audio_stream_data(s->stream, s->scratch, n * AUDIO_FRAME_BYTES)) {
        fprintf(stderr, "sound shader PutAudioStreamData failed: %s\n", SDL_GetError());
        return 0;
    }
    stereo_ring_append(&s->ring, s->scratch, n);
    clock_finish(*s, r);
    return n;
}

void audio_sound_shader_skip(audio_source* s, int64_t frames)
{
    const double r = source_rate(*s);
    const double speed = s->shader_speed > 0.0 ? s->shader_speed : 1.0;
    clock_sync(*s, speed);
    s->shader_frames += frames;
    if (clock_position(*s) < 0.0)
        clock_reset(*s, 0.0, speed);
    clock_finish(*s, r);
    if (s->stream)
        lx_clear_audio_stream(s->stream);
}

extern "C" {

int audio_attach_sound_shader(mainsound_fn fn)
{
    if (!fn)
        return AUDIO_NO_KEY;
    audio_source* s = audio_source_begin();
    if (!s) {
        fprintf(stderr, "audio_attach_sound_shader: no free source slots\n");
        return AUDIO_NO_KEY;
    }
    std::memcpy(s->name, kSoundShaderName, sizeof kSoundShaderName);
    s->kind = AUDIO_KIND_SOUND_SHADER;
    s->main_sound = fn;
    s->stream_index = -1;
    s->looping = 1;
    s->volume = 1.0f;
    s->rate = AUDIO_RATE;
    s->channels = AUDIO_CHANNELS;
    s->shader_speed = 1.0;
    s->smoothing = static_cast<float*>(std::calloc(AUDIO_SPECTRUM_SIZE, sizeof(float)));
    const bool buffers = stereo_ring_alloc(&s->ring, AUDIO_RING_FRAMES) && s->smoothing &&
                         scratch_resize(*s, AUDIO_SHADER_SCRATCH_FRAMES);
    const lx_audio_spec spec = {AUDIO_F32SYS, AUDIO_CHANNELS, AUDIO_RATE};
    if (buffers)
        s->stream = lx_create_audio_stream(&spec, &spec);
    if (!s->stream || !M.device || !lx_bind_audio_stream(M.device, s->stream)) {
        audio_source_release(s);
        return AUDIO_NO_KEY;
    }
    audio_apply_gain(s);
    return audio_source_commit(s);
}

int audio_sound_shader_generate(audio_source* s, int count)
{
    return audio_sound_shader_make(s, count, audio_speed_ratio());
}

void audio_sound_shaders_play_all(void)
{
    audio_table_guard lock;
    for_each_sound_shader([](audio_source& s) {
        s.playing = 1;
        audio_apply_gain(&s);
    });
}

void audio_sound_shaders_pause_all(void)
{
    audio_stop_picture_clock();
    audio_table_guard lock;
    for_each_sound_shader([](audio_source& s) {
        /* The sound not heard yet is dropped and its time given back, so that
         * play goes on from what was heard, as the picture does. */
        if (s.playing && s.stream)
            audio_sound_shader_skip(&s, -int64_t(std::max(0, lx_get_audio_stream_queued(s.stream)) /
                                                 AUDIO_FRAME_BYTES));
        else if (s.stream)
            lx_clear_audio_stream(s.stream);
        s.playing = 0;
        audio_apply_gain(&s);
    });
}

void audio_sound_shaders_restart_all(void) { audio_sound_shaders_seek(0.0); }

void audio_sound_shaders_seek(double t)
{
    const double to = t > 0.0 ? t : 0.0;
    audio_stop_picture_clock();
    audio_table_guard lock;
    for_each_sound_shader([to](audio_source& s) { rewind_to(s, to); });
}

int audio_sound_shaders_time(double* out)
{
    audio_table_guard lock;
    for (int i = 0; i < M.count; i++) {
        if (M.sources[i].kind == AUDIO_KIND_SOUND_SHADER) {
            if (out)
                *out = M.sources[i].shader_time;
            return 1;
        }
    }
    return 0;
}

int audio_sound_shader_mix_pcm(int key, float* mix, int count)
{
    audio_table_guard lock;
    audio_source* s = audio_find_source(key);
    if (!s || s->kind != AUDIO_KIND_SOUND_SHADER || count <= 0 || !mix || !s->main_sound)
        return 0;
    const double r = source_rate(*s);
    if (!s->scratch || s->scratch_cap < kMinOfflineChunk) {
        if (!scratch_resize(*s, AUDIO_SHADER_SCRATCH_FRAMES))
            return 0;
    }
    const int chunk = int(std::min<int64_t>(s->scratch_cap, INT32_MAX));
    /* Offline, a frame is always 1/48000 s of shader time, whatever the speed. */
    clock_sync(*s, 1.0);
    for (int done = 0; done < count;) {
        const int n = std::min(chunk, count - done);
        clock_run(*s, r, s->scratch, n);
        float* to = mix + 2 * size_t(done);
        for (int i = 0; i < 2 * n; i++)
            to[i] += s->scratch[i];
        stereo_ring_append(&s->ring, s->scratch, n);
        done += n;
    }
    clock_finish(*s, r);
    return count;
}

} // extern "C"
