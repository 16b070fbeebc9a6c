/* audio.h - the audio engine as the layers above the runtime see it: start-up,
 * the per-frame tick and shut-down, the u_audio history pixels, the recorder's
 * state, the clip export step, the playback speed, the master mute and the
 * sound shaders' time.
 *
 * It also brings in shaders/audio_services.h, the part of the engine that the
 * runtime itself calls, so a caller includes this one header.
 */
#ifndef LX_AUDIO_AUDIO_H
#define LX_AUDIO_AUDIO_H

#include <stdint.h>

#include "audio/clip_export.h"
#include "audio/recorder.h"
#include "shaders/audio_services.h"

LX_BEGIN_DECLS

/* Opens the default playback device; when there is none (or it refuses), SDL's
 * silent "dummy" driver instead, reported once through gui_error. 1, or 0 when
 * not even that starts. */
LX_API int audio_init(void);
/* Unloads every source and closes the device. */
LX_API void audio_shutdown(void);
/* Applies the playback speed to every stream; a non-zero reseek also moves the
 * sound shaders to the shader time. */
LX_API void audio_apply_speed(int reseek);
/* Stops and joins the sound thread, which calls the shader libraries'
 * mainSound: before they are unloaded at shut-down. audio_shutdown does too. */
LX_API void audio_sound_thread_stop(void);
/* The picture's clock the sound shaders keep to: a frame's iTime (time) and the
 * frame clock (lx_get_ticks_ns) when it was set, going on at speed. Anchors of
 * frames begun before the last pause, seek or rewind of the sound are ignored. */
LX_API void audio_follow_picture(double time, uint64_t at_ns, float speed);

/* The master mute over every source and the microphone monitor, and whether
 * it is on (1). */
LX_API void audio_set_master_mute(int mute);
int audio_master_muted(void);
/* Moves every sound shader to max(0, t). */
LX_API void audio_sound_shaders_seek(double t);
/* The played-mix ring: with manual 1 the clip export feeds it and the device's
 * callback leaves it alone. clear empties it; audio_postmix_time reads
 * max(0, start_time) right after. */
LX_API void audio_postmix_set_manual(int manual);
LX_API void audio_postmix_clear(double start_time);

/* The u_audio history pixels (AUDIO_TEX_SIZE squared, RGBA8), NULL while there are none. */
LX_API uint32_t* u_audio_pixels(void);
/* The picture the u_audio texture adopts (AUDIO_TEX_SIZE squared, RGBA8): a
 * copy of the history, refreshed by each call, so call it only while no frame
 * samples the texture. NULL without a history. */
LX_API uint8_t* audio_u_audio_pixels(void);
/* Every history pixel back to the colour of silence. */
LX_API void audio_u_audio_reset(void);

LX_END_DECLS

#endif
