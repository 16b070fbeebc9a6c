/* audio_engine.h - the audio engine's data model and operations: the source
 * table, the source record with its rings, the device, gain and speed rules,
 * the per-frame refill, sound shaders, music files and video sound.
 *
 * Inside the engine all audio is 48000 Hz, 2 channels, 32-bit float,
 * interleaved (left, right). Everything runs on the main thread unless a
 * function says otherwise; sound shaders and music files are made ahead on the
 * sound thread (sound_thread.cpp).
 */
#ifndef LX_AUDIO_AUDIO_ENGINE_H
#define LX_AUDIO_AUDIO_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include "audio/audio.h"
#include "core/live_inputs.h"
#include "core/recorder_types.h"
#include "core/shader_types.h"
#include "platform/lx_audio.h"

LX_BEGIN_DECLS

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

/* The engine's one sample format. */
#define AUDIO_RATE 48000
#define AUDIO_CHANNELS 2
#define AUDIO_FRAME_BYTES (AUDIO_CHANNELS * (int)sizeof(float))
/* Frames of every stereo ring (sources, played mix, microphone). */
#define AUDIO_RING_FRAMES 8192
/* Floats of a smoothed spectrum and of the u_audio scratch rows. */
#define AUDIO_SPECTRUM_SIZE 512
/* Scratch capacities in frames: files and videos, sound shaders. */
#define AUDIO_FILE_SCRATCH_FRAMES 8192
#define AUDIO_SHADER_SCRATCH_FRAMES 2048
/* The most frames one generate or decode pass makes. */
#define AUDIO_PASS_FRAMES 2048
/* Frames of a video's clip-export queue. */
#define AUDIO_CLIP_QUEUE_FRAMES 48000
/* Bytes of a source name, the terminating zero included. */
#define AUDIO_NAME_SIZE 512
/* Stored as the key of "no source" and returned by a failed creation. */
#define AUDIO_NO_KEY (-1)

/* Keeps the newest capacity frames; appending overwrites the oldest. */
typedef struct stereo_ring {
    float* frames;    /* capacity x 2 floats */
    int32_t capacity; /* frames */
    int32_t write;    /* frame index of the next write */
    int32_t fill;     /* frames held, saturating at capacity */
} stereo_ring;

/* Called on the device thread after each mix. */
typedef void (*audio_recording_tap)(video_recorder* recorder, const float* frames, int frame_count,
                                    int channels, int rate);

/* Source kinds. */
enum { AUDIO_KIND_MEDIA = 0, AUDIO_KIND_SOUND_SHADER = 1 };

/* One sound; zeroed whole when created. */
typedef struct audio_source {
    int32_t key;
    char name[AUDIO_NAME_SIZE];      /* file path, "<mainSound>", or empty for a video's sound */
    struct AVFormatContext* demuxer; /* a video's own demuxer is not owned */
    struct AVCodecContext* decoder;
    struct SwrContext* resampler;
    struct AVPacket* packet; /* self-decoding sources only */
    struct AVFrame* frame;   /* self-decoding sources only */
    int32_t stream_index;    /* -1: pick the best audio stream at setup */
    uint8_t self_decoding;   /* music files */
    uint8_t looping;
    double play_time; /* seconds handed to the stream so far */
    double duration;  /* 0 when unknown, and for sound shaders */
    uint8_t playing;
    uint8_t muted;
    float volume; /* 0..1 */
    int32_t rate;
    int32_t channels;
    stereo_ring ring;    /* the last frames handed to the stream */
    float* smoothing;    /* AUDIO_SPECTRUM_SIZE floats */
    float* scratch;      /* stereo frames */
    int64_t scratch_cap; /* frames */
    int32_t scratch_left;
    int32_t scratch_pos;
    uint8_t kind;       /* AUDIO_KIND_* */
    double shader_time; /* sound shaders: time of the next frame */
    mainsound_fn main_sound;
    lx_audio_stream* stream;
    stereo_fifo clip_queue;
    int32_t clip_enabled;
    SDL_mutex* clip_mutex;
    /* Sound shaders count whole frames from an origin (the last seek, rewind or
     * speed change) and derive each frame's sample index and time from the
     * count: summing a step into shader_time drifts and repeats or skips
     * indices. shader_time stays the time of the next frame; writing it moves
     * the origin there. */
    double shader_origin;  /* sample position (time x rate) at the origin */
    int64_t shader_frames; /* frames made since the origin */
    double shader_speed;   /* samples per frame since the origin */
} audio_source;

typedef struct audio_manager {
    audio_source sources[AUDIO_SOURCE_COUNT]; /* 0 .. count-1 live, in creation order */
    int32_t count;
    uint32_t device; /* shared playback device, 0 = not open */
    double clock;    /* the time of the latest audio_update */
    uint8_t master_mute;
    audio_recording_tap tap;
    video_recorder* tap_recorder;
    SDL_mutex* postmix_mutex;
    int32_t postmix_manual;
    stereo_ring postmix;
    int64_t postmix_total;
    float* postmix_smoothing;
    uint8_t mic_monitor_on;
    lx_audio_stream* mic_monitor_stream;
    int64_t mic_samples;
    uint8_t* u_audio_pixels;
    float* u_audio_mono;
    float* u_audio_re;
    float* u_audio_im;
    int32_t mic_users;
    SDL_mutex* mic_mutex;
    stereo_ring mic_ring;
    float* mic_smoothing;
    float* mic_buf;
    int32_t mic_buf_cap; /* samples */
    float* monitor_buf;
    int32_t monitor_buf_cap; /* frames */
    lx_audio_stream* mic_stream;
} audio_manager;

/* Exported through g_audio_manager: the layout is part of the interface. */
LX_STATIC_ASSERT(sizeof(stereo_ring) == 24 && sizeof(stereo_fifo) == 24, "stereo ring layout");
LX_STATIC_ASSERT(offsetof(audio_source, demuxer) == 520 &&
                     offsetof(audio_source, play_time) == 568 &&
                     offsetof(audio_source, ring) == 600 && offsetof(audio_source, stream) == 680 &&
                     offsetof(audio_source, shader_speed) == 744 && sizeof(audio_source) == 752,
                 "audio_source layout");
LX_STATIC_ASSERT(offsetof(audio_manager, count) == 12032 && offsetof(audio_manager, tap) == 12056 &&
                     sizeof(audio_manager) == 12272,
                 "audio_manager layout");

LX_API extern audio_manager g_audio_manager;
/* The key the next created source receives (1 at load; never reused). */
LX_API extern int32_t audio_next_key;
/* Sample rate of the played-mix ring. */
LX_API extern int32_t postmix_rate;

/* ---- engine (audio_init, audio_shutdown, audio_apply_speed, the master mute,
 *      the sound shaders' seek and the played mix's manual feed are declared
 *      in audio.h; what the runtime and the media module call, audio_unload,
 *      play, pause, looping, times and the music-file loader among them, in
 *      audio_services.h) ---------------------------------------------------- */

/* Prepares a music-file or video-sound source whose demuxer is set; 0 or -1. */
LX_API int audio_source_setup(audio_source* s);
/* audio_unload for keys above 0; other values are ignored. */
LX_API void audio_detach_sound_shader(int key);
/* Stops the source and drops the sound queued but not yet heard. */
LX_API void audio_pause(int key);
LX_API void audio_mute(int key, int mute);
/* Clamped to 0..1. */
LX_API void audio_set_volume(int key, float volume);
/* Rewinds one source to 0; a video's decoder thread may call it for its own source. */
LX_API void audio_restart(int key);

/* ---- the sound thread ------------------------------------------------------ */

/* Starts the thread that keeps every playing sound shader and music file queued
 * ahead (audio_init starts it); 1 when it runs. Without it audio_update makes
 * the sound itself. */
LX_API int audio_sound_thread_start(void);
LX_API int audio_sound_thread_running(void);
LX_API void audio_sound_thread_wake(void);
/* One refill of every playing sound shader and music file, as the thread makes
 * it: a sound shader is first brought to the picture's clock, then every stream
 * is filled to its target. */
LX_API void audio_refill(void);
/* Stops the picture's clock until the next anchor: a pause, seek or rewind of
 * the sound shaders does so. */
LX_API void audio_stop_picture_clock(void);
/* The clock the engine reads: lx_get_ticks_ns unless a test replaces it. */
LX_API extern uint64_t (*audio_clock_ns)(void);

/* ---- sound shaders -------------------------------------------------------- */

/* Calls mainSound for up to count (at most AUDIO_PASS_FRAMES) next frames and
 * queues them; the frames made. */
LX_API int audio_sound_shader_generate(audio_source* s, int count);
LX_API void audio_sound_shaders_play_all(void);
/* Makes count frames offline at exactly 1/48000 s each and adds them into mix
 * (interleaved stereo); count, or 0. */
LX_API int audio_sound_shader_mix_pcm(int key, float* mix, int count);

/* ---- music files and video sound ------------------------------------------ */

LX_API int audio_attach_video_audio(video_texture* video);
/* On a video's decoder thread: pushes interleaved stereo 48000 Hz frames. */
LX_API int audio_feed_pcm(int key, const float* frames, int frame_count);
/* Reads up to count stereo frames of a music file into out; the frames read. */
LX_API int audio_source_decode(audio_source* s, float* out, int count);
/* Reads up to count frames offline and adds them, times the volume, into mix. */
LX_API int audio_file_mix_pcm(int key, float* mix, int count);

/* ---- analysis ------------------------------------------------------------ */

/* In-place forward complex FFT of n points (a power of two), unscaled; n < 2
 * does nothing. */
LX_API void audio_fft(float* re, float* im, int n);

/* ---- played mix, recording tap and u_audio history ----------------------- */

/* The device's post-mix function, on its thread: the mix into the played-mix
 * ring (unless manual) and to the recording tap. */
LX_API void audio_postmix_callback(void* userdata, const lx_audio_spec* spec, float* buffer,
                                   int byte_count);
/* Appends the device's output (any channel count; the first two kept, mono
 * doubled) and makes rate the ring's rate when it is above 0. */
LX_API void audio_postmix_write(const float* frames, int frame_count, int channels, int rate);
/* Appends interleaved stereo 48000 Hz frames (the clip export's mix). */
LX_API void audio_postmix_feed(const float* frames, int frame_count);
/* Sets (or with tap NULL clears) the recording tap. On return no call of the
 * previous tap runs, so its recorder may be freed. */
LX_API void audio_set_recording_tap(audio_recording_tap tap, video_recorder* recorder);

/* Adds one row to the u_audio history (newest analysis of the played mix on
 * row 0). */
LX_API void audio_u_audio_update(void);

LX_END_DECLS

#endif
