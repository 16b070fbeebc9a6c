/* audio_services.h - what the shader runtime calls in the audio engine.
 *
 * Declarations only: the audio module, which sits above the runtime,
 * implements them, so the runtime's includes keep pointing down.
 */
#ifndef LX_SHADERS_AUDIO_SERVICES_H
#define LX_SHADERS_AUDIO_SERVICES_H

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
 * mainSound, gains by the enabled set and the play state. */
LX_API void sync_active_audio(void);

LX_END_DECLS

#endif
