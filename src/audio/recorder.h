/* recorder.h - recording what the program shows and plays to a file: live MP4
 * (H.264 or MPEG-4 video, AAC sound), audio-only MP3 and the frame-exact clip
 * export's file, plus the resolution lock a recording holds.
 *
 * Everything runs on the main thread except video_recorder_push_pcm and the
 * tap, which the audio thread calls. One recording at a time.
 */
#ifndef LX_AUDIO_RECORDER_H
#define LX_AUDIO_RECORDER_H

#include <stdint.h>

#include "core/recorder_types.h"

LX_BEGIN_DECLS

/* Frames the audio queue holds (4 s at 48000 Hz). */
#define RECORDER_QUEUE_FRAMES 192000

typedef struct encoder_settings {
    const char* preset; /* H.264 preset name; NULL or empty: "fast" */
    int32_t crf;
    int32_t max_rate; /* bits per second; <= 0: no limit */
} encoder_settings;

/* Starts an MP4 recording (clip 0: live, times from the caller, fps only a hint,
 * sound through the tap; clip 1: fps fixed, sound pushed by the caller). Odd
 * sides are cropped to even ones, a side below 2 is refused. 0, or -1 / a
 * negative FFmpeg code with the recorder left zeroed, no file left behind and
 * the file and the reason told through gui_error.
 *
 * The MP4 is written in fragments of about a second and the file's buffer goes
 * out once a second, so a program cut off leaves a file that plays up to then;
 * a file that can no longer be written, or that was removed (its folder
 * included), ends the recording with a gui_error at the next frame. */
LX_API int video_recorder_init(video_recorder* r, const char* path, int width, int height, int fps,
                               int with_audio, int clip, const encoder_settings* settings);
/* Starts an MP3 recording of the played mix; 0 or an error code, as above. */
LX_API int video_recorder_init_audio_only(video_recorder* r, const char* path);
/* Encodes one width x height RGBA8 picture (first row on top) at pts_us, then
 * drains the audio queue; audio-only recordings only drain. 0, -1 when not
 * recording or rgba is NULL, or the failure code: a failure to encode or write
 * reports once through gui_error and ends the recording (the file keeps what
 * was written). */
LX_API int video_recorder_encode_frame(video_recorder* r, const uint8_t* rgba, int64_t pts_us);
/* Drains the audio queue into the file; -1 unless recording with sound. A
 * failure ends the recording as video_recorder_encode_frame does. */
LX_API int video_recorder_process_audio(video_recorder* r);
/* Any thread: appends frames (the first two channels, mono doubled) at rate;
 * a full queue drops its oldest frames. */
LX_API void video_recorder_push_pcm(video_recorder* r, const float* frames, int frame_count,
                                    int channels, int rate);
/* The recorder's recording tap: video_recorder_push_pcm. */
LX_API void video_recorder_tap(video_recorder* r, const float* frames, int frame_count,
                               int channels, int rate);
/* Ends the recording and closes the file; safe in any state, twice included.
 * 0 when the file is complete (or there was no recording); else the first
 * failure's code, reported once through gui_error with the file's name, and no
 * success is logged. A recording ended before anything was encoded removes
 * its file. */
LX_API int video_recorder_finish(video_recorder* r);

/* Steps of the above. add_audio_stream: 1 with a sound track, 0 going on
 * without one (not required), else an error code. drain_audio: queue ->
 * resampler -> encoder; with flush, also what the resampler and encoder hold. */
LX_API int video_recorder_add_audio_stream(video_recorder* r, int codec_id, int required);
LX_API int video_recorder_drain_audio(video_recorder* r, int flush);
LX_API int video_recorder_encode_audio_frames(video_recorder* r, int flush);
LX_API int video_recorder_write_audio_packets(video_recorder* r, struct AVFrame* frame);

/* Locks the shader resolution at its current size for a recording or an export
 * (nothing when it is already locked), and gives it back (the resize applies at
 * the next idle turn). */
LX_API void recording_lock_res(void);
LX_API void recording_restore_res(void);

LX_END_DECLS

#endif
