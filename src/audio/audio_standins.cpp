/* audio_standins.cpp - the least of the clip export until it exists: its step
 * does nothing. */
#include <cstdint>

#include "audio/audio_internal.hpp"

extern "C" {

void clip_export_tick(void) {}

} // extern "C"
