/* audio_services.h - what the shader runtime calls in the audio engine.
 *
 * Declarations only: the audio module, which sits above the runtime,
 * implements them, so the runtime's includes keep pointing down.
 */
#ifndef LX_SHADERS_AUDIO_SERVICES_H
#define LX_SHADERS_AUDIO_SERVICES_H

#include "core/live_inputs.h"
#include "core/shader_types.h"

LX_BEGIN_DECLS

/* The most sources the engine plays at once. */
#define AUDIO_SOURCE_COUNT 16

/* Makes a sound source that plays fn; returns its key (above 0), or -1 when
 * fn is NULL or every source is in use. */
LX_API int audio_attach_sound_shader(mainsound_fn fn);
/* Frees the source with that key; other keys stay valid. */
LX_API void audio_unload(int key);
/* Brings the sources in line with the slots: a source for every slot with
 * mainSound, gains by the enabled set and the play state. The media module
 * implements it, as it also decides which live inputs are needed. */
LX_API void sync_active_audio(void);

/* ---- what a video channel uses (the media module calls these) ----------- */

/* Makes a source for the sound of an open video (its demuxer and audio stream
 * set) and stores its key, decoder and resampler in the video; the key, or -1. */
LX_API int audio_attach_video_audio(video_texture* video);
/* On a video's decoder thread: pushes interleaved stereo 48000 Hz frames. */
LX_API int audio_feed_pcm(int key, const float* frames, int frame_count);
/* Rewinds one source to 0; a video's decoder thread may call it for its own source. */
LX_API void audio_restart(int key);
/* Stops the source and drops the sound queued but not yet heard. */
LX_API void audio_pause(int key);
LX_API void audio_mute(int key, int mute);
/* Applies the playback speed to every stream; a non-zero reseek also moves the
 * sound shaders to the loop's time. */
LX_API void audio_apply_speed(int reseek);

/* ---- what music and audio channels use (the media module calls these) --- */

LX_API int audio_load_file(const char* path);
LX_API void audio_play(int key);
LX_API void audio_set_looping(int key, int looping);
/* The per-frame tick; time is the shader time in seconds (iTime). */
LX_API void audio_update(double time);
/* The time the latest audio_update was given. */
LX_API double audio_get_clock(void);
/* Seconds heard: play_time less what the stream still holds; 0 for an unknown key. */
LX_API double audio_get_play_time(int key);
LX_API double audio_get_duration(int key);
LX_API void audio_sound_shaders_pause_all(void);
LX_API void audio_sound_shaders_restart_all(void);
/* 1 and *out = the first sound shader's time (out may be NULL); 0 when none. */
LX_API int audio_sound_shaders_time(double* out);

/* Seconds of the played mix: frames appended / their rate. */
LX_API double audio_postmix_time(void);
/* Opens the shared microphone unless it is open: the recording stream (default
 * device, mono float at 48000 Hz), resumed, and the monitor stream bound to the
 * playback device at gain 0; the ring and its counters start empty. 1, or 0
 * with a "mic_open: " line on standard error and nothing left open. */
LX_API int audio_mic_open(void);
/* Closes both microphone streams, turns the monitor off and empties the ring
 * (its memory stays for the next open). */
LX_API void audio_mic_close(void);
/* Moves what the microphone delivered into its ring (and the monitor). */
LX_API void mic_poll(void);
/* Seconds of samples the microphone delivered since it opened. */
LX_API double audio_mic_time(void);
/* Turns the microphone monitor on or off (queued sound dropped when it goes
 * off) and sets its gain. */
LX_API void audio_mic_set_output_active(int on);
/* Monitor gain: 1 while the monitor is on and the master is not muted, else 0. */
LX_API void mic_monitor_update_gain(void);

/* Analysis pictures, width x 2 RGBA8 words (row 0 spectrum, row 1 waveform) of
 * one source, of the sound shaders' output, of the played mix and of the
 * microphone. 1, or 0 when pixels is NULL or width < 1. */
LX_API int audio_fill_analysis_texture(int key, uint32_t* pixels, int width);
LX_API int audio_fill_mainsound_analysis(uint32_t* pixels, int width);
LX_API int audio_fill_postmix_analysis(uint32_t* pixels, int width);
LX_API int audio_fill_mic_analysis(uint32_t* pixels, int width);

LX_END_DECLS

#endif
