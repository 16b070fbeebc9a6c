/* lx_audio.h - audio devices and streams shaped like SDL 3's, on top of SDL 2.
 *
 * One playback device carries any number of bound streams. Each stream takes
 * interleaved samples in its own format, converts them to the device's format
 * and rate, and is resampled at play time by its frequency ratio; the device
 * callback mixes every bound stream times its gain, hands the unclamped mix to
 * the post-mix function, then replaces NaN and infinities by 0 and clamps to
 * -1..1. A recording stream delivers the default recording device's samples.
 *
 * A "manual" device has no SDL device behind it: lx_pull_audio_device runs the
 * callback's exact path on the caller's thread, at any rate and channel count.
 *
 * Functions returning int give 1 on success and 0 on failure, with the reason
 * where SDL_GetError finds it, unless they say otherwise. Every function may be
 * called from any thread; each stream is serialised internally.
 *
 * Mixing: a stream's input is resampled by linear interpolation with a phase
 * that carries over between mixes (at ratio 1 every input sample comes out
 * unchanged); the step is frequency ratio x src rate / device rate. A stream
 * that runs dry plays silence and resumes at the same phase when fed again;
 * away from whole steps its newest frame stays queued until the next one
 * arrives, since the output between them needs both.
 * Mono input goes to the device's first two channels (its only one on a mono
 * device); stereo input to the first two, or their mean on a mono device;
 * further device channels get nothing. A bound stream plays in the device's
 * format: its dst spec is not used while it is bound.
 *
 * Usage:
 *     lx_audio_spec spec = { AUDIO_F32SYS, 2, 48000 };
 *     lx_audio_device_id dev = lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, NULL);
 *     lx_audio_stream* s = lx_create_audio_stream(&spec, &spec);
 *     lx_bind_audio_stream(dev, s);
 *     lx_set_audio_stream_gain(s, 0.5f);
 *     lx_put_audio_stream_data(s, frames, frame_count * 8);
 */
#ifndef LX_PLATFORM_LX_AUDIO_H
#define LX_PLATFORM_LX_AUDIO_H

#include <SDL2/SDL.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

typedef uint32_t lx_audio_device_id;

/* Frames of one device period. */
#define LX_AUDIO_DEVICE_PERIOD_FRAMES 1024

/* Input bytes a stream holds at most (the engine queues up to 13.4 MB ahead at
 * its fastest speed). */
#define LX_AUDIO_STREAM_QUEUE_LIMIT (64 * 1024 * 1024)

/* Seconds of samples a recording stream keeps for its reader. */
#define LX_AUDIO_RECORDING_BACKLOG_SECONDS 4

/* Device ids that name the system's default devices when opening. */
#define LX_AUDIO_DEVICE_DEFAULT_PLAYBACK ((lx_audio_device_id)0xFFFFFFFFu)
#define LX_AUDIO_DEVICE_DEFAULT_RECORDING ((lx_audio_device_id)0xFFFFFFFEu)

/* A sample format (SDL 2's AUDIO_F32SYS, AUDIO_S16SYS, ...), channels, rate. */
typedef struct lx_audio_spec {
    SDL_AudioFormat format;
    int channels;
    int freq;
} lx_audio_spec;

typedef struct lx_audio_stream lx_audio_stream;

/* Called on the device's thread after each mix with the mixed samples, before
 * they are clamped; buflen is in bytes (F32 samples, spec's channels). */
typedef void (*lx_audio_postmix_fn)(void* userdata, const lx_audio_spec* spec, float* buffer,
                                    int buflen);

/* ---- devices ------------------------------------------------------------- */

/* Opens the default playback device (LX_AUDIO_DEVICE_DEFAULT_PLAYBACK; SDL's
 * audio subsystem must be up) and starts it. The mix always runs in F32 at
 * spec's rate and channel count (48000 Hz stereo with spec NULL; spec's format
 * is not used), with a period of LX_AUDIO_DEVICE_PERIOD_FRAMES; SDL converts
 * it for the hardware. Returns the device id, 0 on failure. Only one playback
 * device is open at a time. */
LX_API lx_audio_device_id lx_open_audio_device(lx_audio_device_id devid, const lx_audio_spec* spec);

/* A device without SDL behind it, mixing F32 at freq and channels when pulled;
 * 0 on failure. Its nominal period is LX_AUDIO_DEVICE_PERIOD_FRAMES. */
LX_API lx_audio_device_id lx_open_manual_audio_device(int freq, int channels);

/* Runs the device's mix for frames frames into out (frames x channels floats):
 * exactly what the device callback does. 1, or 0 for an unknown device. */
LX_API int lx_pull_audio_device(lx_audio_device_id dev, float* out, int frames);

/* Unbinds every stream still bound (they stay valid) and closes the device. */
LX_API void lx_close_audio_device(lx_audio_device_id dev);

/* The format the device mixes in (F32, its rate and channels) and its period
 * in frames. */
LX_API int lx_get_audio_device_format(lx_audio_device_id dev, lx_audio_spec* spec,
                                      int* sample_frames);

/* The device's gain (1 when opened), applied to the mix before the post-mix
 * function sees it. */
LX_API int lx_set_audio_device_gain(lx_audio_device_id dev, float gain);
LX_API float lx_get_audio_device_gain(lx_audio_device_id dev);

/* Sets (or with NULL removes) the post-mix function. On return the device
 * thread is no longer inside the previous function. */
LX_API int lx_set_audio_postmix_callback(lx_audio_device_id dev, lx_audio_postmix_fn fn,
                                         void* userdata);

/* ---- streams ------------------------------------------------------------- */

/* A stream taking src samples and giving dst samples; NULL on failure. Formats
 * AUDIO_F32SYS and AUDIO_S16SYS, 1 or 2 src channels (dst: 1 to 8); dst NULL
 * means the same as src. */
LX_API lx_audio_stream* lx_create_audio_stream(const lx_audio_spec* src, const lx_audio_spec* dst);

/* Binds the stream to a playback device (a stream is bound to one device at
 * most); the device then plays what the stream holds. */
LX_API int lx_bind_audio_stream(lx_audio_device_id dev, lx_audio_stream* stream);

/* Unbinds the stream from its device, if any. On return the device thread is
 * not reading it. */
LX_API void lx_unbind_audio_stream(lx_audio_stream* stream);

/* Unbinds and frees the stream; NULL is ignored. */
LX_API void lx_destroy_audio_stream(lx_audio_stream* stream);

/* Appends len bytes of input (whole frames of the src format). The queue grows
 * on the calling thread up to LX_AUDIO_STREAM_QUEUE_LIMIT bytes; beyond that
 * the call fails and nothing is appended. */
LX_API int lx_put_audio_stream_data(lx_audio_stream* stream, const void* buf, int len);

/* Takes up to len bytes of output (whole frames of the dst format; recording
 * streams: of the device's samples); the bytes given, or -1 on failure, as for
 * a stream that is bound to a playback device. */
LX_API int lx_get_audio_stream_data(lx_audio_stream* stream, void* buf, int len);

/* Bytes of input put and not yet consumed (counted in the src format); -1 on failure. */
LX_API int lx_get_audio_stream_queued(lx_audio_stream* stream);

/* Bytes of output ready to be taken (0 while bound); -1 on failure. */
LX_API int lx_get_audio_stream_available(lx_audio_stream* stream);

/* Drops everything queued. */
LX_API int lx_clear_audio_stream(lx_audio_stream* stream);

/* Gain applied when the stream is mixed or read (1 at creation; >= 0; a
 * recording stream ignores it). The get function gives -1 on failure. */
LX_API int lx_set_audio_stream_gain(lx_audio_stream* stream, float gain);
LX_API float lx_get_audio_stream_gain(lx_audio_stream* stream);

/* Play-time speed: 2 consumes the input twice as fast, 0.5 half as fast;
 * 0.01 .. 100, else 0 is returned and nothing changes. The get function gives
 * 0 on failure. */
LX_API int lx_set_audio_stream_frequency_ratio(lx_audio_stream* stream, float ratio);
LX_API float lx_get_audio_stream_frequency_ratio(lx_audio_stream* stream);

/* ---- recording ----------------------------------------------------------- */

/* Opens a recording device (LX_AUDIO_DEVICE_DEFAULT_RECORDING) and returns a
 * stream that delivers its samples in spec's format, paused; NULL on failure.
 * Destroying the stream closes the device. The stream keeps a bounded backlog
 * (LX_AUDIO_RECORDING_BACKLOG_SECONDS): when nobody reads, the oldest samples
 * are dropped. Any SDL sample format, 1 to 8 channels. */
LX_API lx_audio_stream* lx_open_audio_device_stream(lx_audio_device_id devid,
                                                    const lx_audio_spec* spec);

/* Starts (or restarts) the device behind a stream from lx_open_audio_device_stream. */
LX_API int lx_resume_audio_stream_device(lx_audio_stream* stream);

LX_END_DECLS

#endif
