/* live_inputs.h - per-channel live media objects kept in each shader slot:
 * video, music (also sound-shader output, audio mix and microphone), webcam
 * and screen-capture views. The media module fills and refreshes them.
 */
#ifndef LX_CORE_LIVE_INPUTS_H
#define LX_CORE_LIVE_INPUTS_H

#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;
struct SDL_Thread;
struct SDL_mutex;
struct SDL_cond;

/* A video channel. A decoder thread of its own fills the two frame buffers
 * alternately; the main thread copies the newest one into `upload`, which the
 * channel's GL texture adopted. All zero when closed. Shared with the thread
 * and touched only under `mutex`: restart, decoded_time, shown_time,
 * last_upload, new_frame, front, back_index, quit. */
typedef struct video_texture {
    struct AVFormatContext* demuxer; /* shared with the audio source */
    struct AVCodecContext* video_dec;
    struct AVPacket* packet;
    struct AVFrame* frame;
    struct AVFrame* rgba_frame; /* describes the current back buffer */
    struct SwsContext* scaler;
    int32_t audio_stream; /* -1: no sound */
    /* The audio decoder and resampler are made and owned by the audio source
     * whose key is audio_key. */
    struct AVCodecContext* audio_dec;
    struct AVFrame* audio_frame;
    struct SwrContext* resampler;
    uint8_t* pcm; /* resampled sound on its way to the engine */
    int32_t video_stream;
    int32_t width, height;
    double fps;
    double duration; /* seconds; 0 when unknown */
    uint8_t* buffers[2];
    uint8_t* front;  /* newest complete frame; non-NULL exactly while open */
    uint8_t* upload; /* RGBA8, width x height, adopted by the GL texture */
    int32_t back_index;
    struct SDL_Thread* thread;
    struct SDL_mutex* mutex;
    struct SDL_cond* cond;
    uint8_t quit;
    uint8_t new_frame;
    double decoded_time;
    uint8_t playing;
    uint8_t looping;
    uint8_t muted;
    double shown_time; /* iChannelTime */
    double last_upload;
    uint8_t restart;
    /* Set while the clip export steps the video: the thread holds each
     * picture back until the shown time reaches it. */
    uint8_t exact;
    int32_t audio_key; /* -1: none */
    /* The thread's next picture: its time while held back, +inf at the end
     * of the input, -1 when not decoded yet. */
    double next_time;
} video_texture;

/* The analysis picture of a music, sound-shader, audio-mix or microphone
 * channel: a spectrum row over a waveform row. */
#define MUSIC_TEX_WIDTH 512
#define MUSIC_TEX_HEIGHT 2

/* Such a channel with its MUSIC_TEX_WIDTH x MUSIC_TEX_HEIGHT analysis picture.
 * In use when audio_key > 0 or one of the kind flags is set. */
typedef struct music_texture {
    int32_t audio_key; /* music files; 0 for the live kinds, < 0 after a failed open */
    uint8_t is_mainsound;
    uint8_t is_postmix;
    uint8_t is_mic;
    uint8_t playing;
    uint8_t muted;
    uint8_t looping;
    double time;
    double duration;
    int32_t width;
    int32_t height;
    uint8_t* pixels; /* width x height RGBA8 */
} music_texture;

/* A channel's view of the shared webcam: its own copy of the newest camera
 * picture at the camera's size, which the channel's GL texture adopts. All
 * zero when closed. */
typedef struct webcam_texture {
    uint8_t open;    /* 1 while the channel holds a user of the camera */
    uint8_t playing; /* 1 after opening */
    int32_t width;   /* size of pixels: the camera size, at least 1 */
    int32_t height;
    uint8_t* pixels; /* width x height RGBA8 */
    double time;     /* frames received / the camera's frame rate */
    uint64_t serial; /* shared frame serial of the copy, 0 = none */
} webcam_texture;

/* A channel's view of the shared screen capture, shaped as webcam_texture:
 * `pixels` at the capture's output size, `time` = frames captured / rate. */
typedef struct screencap_texture {
    uint8_t open;
    uint8_t playing;
    int32_t width;
    int32_t height;
    uint8_t* pixels;
    double time;
    uint64_t serial;
} screencap_texture;

LX_END_DECLS

#endif
