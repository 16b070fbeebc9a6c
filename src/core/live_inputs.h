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
struct SwrContext;

/* A video channel: the decoder hands frames to the upload buffer. Only the
 * fields the runtime and the audio engine touch are here; the rest of the
 * decoder state joins with the video module. */
typedef struct video_texture {
    int width, height;
    uint8_t* frame;   /* newest decoded frame while the video is open */
    uint32_t* upload; /* RGBA8, width x height */
    int loop;
    int playing;
    /* The sound: the demuxer stays the video's; the decoder and resampler are
     * made and owned by the audio source whose key is audio_key (-1: none). */
    struct AVFormatContext* demuxer;
    int audio_stream; /* -1: no sound */
    struct AVCodecContext* audio_dec;
    struct SwrContext* resampler;
    int audio_key;
} video_texture;

/* A music, sound-shader, audio-mix or microphone channel with its 512 x 2
 * analysis picture (spectrum row, waveform row). */
typedef struct music_texture {
    int source_key;
    uint8_t is_mainsound, is_audio_mix, is_microphone;
    uint8_t playing, muted, looping;
    double time;
    double duration;
    int width, height;
    uint32_t* pixels;
} music_texture;

/* A view of the shared webcam. */
typedef struct webcam_texture {
    uint8_t open, playing;
    int width, height;
    uint32_t* pixels;
    double time;
    uint64_t frame_serial;
} webcam_texture;

/* A view of the shared screen capture. */
typedef struct screencap_texture {
    uint8_t open, playing;
    int width, height;
    uint32_t* pixels;
    double time;
    uint64_t frame_serial;
} screencap_texture;

LX_END_DECLS

#endif
