/* audio_internal.hpp - what the engine's own files share: the table guard,
 * source lookup and creation steps, the speed ratio and the stereo rings.
 *
 * The table guard: video decoder threads feed their sources and the sound
 * thread fills sound shaders and music files while the main thread creates and
 * removes others. One mutex (audio_table_lock) is held by audio_feed_pcm, by
 * each of the sound thread's refills, by a creation's final count++, by
 * removal's compaction, by audio_restart, by the main thread's play, pause,
 * seek and rewind, its offline mixes and its writes of a source's gain fields,
 * and by its readers of a source's ring, play_time and shader_time. Lock order:
 * video mutex -> table -> clip_mutex -> stream. The main thread may read the
 * table's layout (count, keys, kinds) without the lock, since only it changes
 * them.
 */
#ifndef LX_AUDIO_AUDIO_INTERNAL_HPP
#define LX_AUDIO_AUDIO_INTERNAL_HPP

#include "audio/audio_engine.h"

void audio_table_lock(void);
void audio_table_unlock(void);

/* Holds the table lock for a scope. */
struct audio_table_guard {
    audio_table_guard() { audio_table_lock(); }
    ~audio_table_guard() { audio_table_unlock(); }
    audio_table_guard(const audio_table_guard&) = delete;
    audio_table_guard& operator=(const audio_table_guard&) = delete;
};

/* The live source with that key, or NULL. The caller is on the main thread or
 * holds the table lock. */
audio_source* audio_find_source(int key);

/* Creation, in three steps so that a failed one leaves the table as it was:
 * begin -> NULL when AUDIO_SOURCE_COUNT are live (table and audio_next_key
 * untouched); else zeroes sources[count], gives it audio_next_key++ and
 * returns it, not yet counted. commit counts it under the table lock, applies
 * the speed ratio to every stream and returns its key. release frees all a
 * source owns (as audio_unload does before compaction), for a failed one. */
audio_source* audio_source_begin(void);
int audio_source_commit(audio_source* s);
void audio_source_release(audio_source* s);

/* The sound thread's settings, handed over by the main thread: the bytes a
 * music file and a sound shader keep queued, and the speed ratio. */
void audio_hand_settings(int file_target, int shader_target, float ratio);

/* audio_sound_shader_generate at the given speed ratio instead of the one the
 * settings give now (the sound thread does not read them). */
int audio_sound_shader_make(audio_source* s, int count, float ratio);
/* Moves a sound shader's frame count by frames whole frames (not below time 0)
 * and drops what its stream holds; the ring stays. */
void audio_sound_shader_skip(audio_source* s, int64_t frames);

/* min(time_speed, 100) while audio_follows_speed is on and time_speed > 0.01, else 1. */
float audio_speed_ratio(void);

/* The gain rule: playing ? ((muted or master_mute) ? 0 : volume) : 0, set on
 * the stream when there is one. */
void audio_apply_gain(audio_source* s);

/* Allocates a zeroed ring; 0 when out of memory. */
int stereo_ring_alloc(stereo_ring* r, int capacity);
void stereo_ring_free(stereo_ring* r);
void stereo_ring_append(stereo_ring* r, const float* frames, int n);
/* write = fill = 0 and the frames zeroed. */
void stereo_ring_clear(stereo_ring* r);

/* One column of an analysis step: spectrum level with and without smoothing
 * and the waveform value, each 0..255. */
struct audio_levels {
    uint8_t smoothed;
    uint8_t unsmoothed;
    uint8_t wave;
};

/* One analysis step of the played mix, as its channel picture makes it at
 * AUDIO_SPECTRUM_SIZE columns: the u_audio row calls this once per update and
 * writes out[i] as pixel i (R smoothed, G wave, B unsmoothed, A 255). It copies
 * the ring under postmix_mutex (silence without the ring or the mutex) and
 * advances postmix_smoothing, which the "Audio mix" picture shares. mono, re,
 * im: AUDIO_SPECTRUM_SIZE floats of scratch (u_audio_mono, _re, _im); out:
 * AUDIO_SPECTRUM_SIZE entries. Allocates nothing. 0, writing nothing, when
 * postmix_smoothing or an argument is missing. */
int audio_postmix_analyze(float* mono, float* re, float* im, audio_levels* out);

#endif
