/* clip_export.h - frame-exact clip export: the driver the main loop runs, the
 * clip queues that carry a video's decoded sound to it, and the switches it
 * shares with live recording (resolution lock in recorder.h, vsync).
 *
 * An export renders one frame per request at exactly 1/fps apart, mixes the
 * sound of each frame offline (sound shaders, music files, video sound from
 * clip queues) and encodes both into the recorder, one frame pipelined: the
 * frame thread renders frame k + 1 while frame k is encoded. Main thread only.
 */
#ifndef LX_AUDIO_CLIP_EXPORT_H
#define LX_AUDIO_CLIP_EXPORT_H

#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Stereo frames a clip queue holds (1 s at 48 kHz). */
#define CLIP_QUEUE_FRAMES 48000

/* A source's clip queue: enable makes its buffer and mutex when missing, then
 * empties and enables it; disable empties and disables it (the buffer stays).
 * Unknown keys and failed allocations do nothing. */
LX_API void audio_clip_queue_enable(int key);
LX_API void audio_clip_queue_disable(int key);
LX_API void audio_clip_queue_disable_all(void);
/* Takes up to count frames from the source's clip queue and adds them, times
 * the source's volume (mute not applied), into the stereo mix. A queue that
 * runs short is looked at again for about 100 ms while the decoder thread
 * catches up; a disable (from any thread) ends that wait at once. Returns the
 * frames taken; 0 for an unknown key or a queue that is not enabled. */
LX_API int audio_video_mix_pcm(int key, float* mix, int count);

/* One step of a clip export, first thing in each main-loop iteration: takes
 * the finished frame, requests the next one and writes the finished one.
 * Nothing unless an export runs and the frame thread is idle. */
LX_API void clip_export_tick(void);
/* Steps the videos by 1/fps, mixes the next frame's sound and requests the
 * frame; nothing while a frame is in flight. */
LX_API void clip_export_next_frame(void);
/* Moves the pending sound into the copy buffer; 0 when it cannot grow. */
LX_API int clip_export_take_audio(void);
/* Writes one frame (RGBA8 at the displayed pass's size) whose time was
 * frame_time, or drops it when it is a warm-up frame before the start; ends
 * the export after the last one, or at once when the file cannot be written
 * (the dialog's result then shows clip_export_failure). Also the exit flush's,
 * for the frame in flight. */
LX_API void clip_export_write_frame(const uint8_t* pixels, float frame_time);
/* Ends an export (last frame, Cancel, exit, a failed file) and a live
 * recording's lock: waits for a frame in flight, finishes the file, gives the
 * clip queues and the played mix back, keeps playback paused, restores the
 * resolution and vsync. */
LX_API void clip_export_stop(void);
/* Why the latest export's file is not complete (a write failed, the file
 * could not be finished or was removed): the message told through gui_error,
 * naming the file and the reason. NULL when it was written whole. */
LX_API const char* clip_export_failure(void);
/* The renderer's vsync off for an export, and back to the preference. */
LX_API void export_vsync_off(void);
LX_API void export_vsync_restore(void);

/* 1 while a warm-up frame rendered for frame_time is dropped: the start is
 * later than it by more than a tenth of a millisecond (so the start itself is
 * written when the clock lands a hair short of it). */
LX_API int clip_export_drops_warmup_frame(float start, float frame_time);
/* The warm-up frames an export from time 0 at fps drops before it writes the
 * frame at start. */
LX_API int clip_export_warmup_frames(float start, int fps);

LX_END_DECLS

#endif
