/* recorder_types.h - the recorder's record and the stereo queue it is made of,
 * embedded in the application record. FFmpeg and SDL types stay opaque here;
 * the audio module's recorder fills and drains the record.
 */
#ifndef LX_CORE_RECORDER_TYPES_H
#define LX_CORE_RECORDER_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct SDL_mutex;

/* A read/write queue of stereo frames; what a full push does is the owner's rule. */
typedef struct stereo_fifo {
    float* frames;
    int32_t capacity; /* frames */
    int32_t read;
    int32_t write;
    int32_t count; /* frames queued */
} stereo_fifo;

/* One recording to a file: live MP4, audio-only MP3 or a clip export. Zero
 * while idle. The queue and queue_rate are shared with the audio thread's tap
 * under queue_mutex; everything else is the main thread's. */
typedef struct video_recorder {
    struct AVFormatContext* output;
    struct AVCodecContext* video_encoder; /* NULL in audio-only recordings */
    struct AVStream* video_stream;
    struct SwsContext* scaler; /* RGBA8 to YUV420P, same size */
    struct AVFrame* yuv_frame;
    struct AVPacket* video_packet;
    struct AVCodecContext* audio_encoder; /* NULL without sound */
    struct AVStream* audio_stream;
    struct AVFrame* audio_frame; /* audio_frame_size samples */
    struct AVPacket* audio_packet;
    struct SwrContext* resampler; /* queue rate to audio_rate, packed stereo float */
    int64_t audio_pts;            /* samples sent to the audio encoder so far */
    int32_t audio_rate;
    int32_t audio_frame_size;
    uint8_t has_audio;
    stereo_fifo audio_queue; /* a push into a full queue drops the oldest frame */
    int32_t queue_rate;
    int32_t queue_channels;
    struct SDL_mutex* queue_mutex;
    int32_t width, height; /* picture size (even) */
    int32_t fps;
    uint8_t audio_only;
    uint8_t recording; /* the file is open and its header written */
} video_recorder;

LX_STATIC_ASSERT(sizeof(stereo_fifo) == 24, "stereo_fifo layout");
LX_STATIC_ASSERT(offsetof(video_recorder, audio_pts) == 88 &&
                     offsetof(video_recorder, audio_queue) == 112 &&
                     offsetof(video_recorder, queue_mutex) == 144 &&
                     offsetof(video_recorder, recording) == 165 && sizeof(video_recorder) == 168,
                 "video_recorder layout");

LX_END_DECLS

#endif
