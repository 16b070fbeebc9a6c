/* channels_pending.cpp - TEMPORARY placeholder so the program links before the
 * channel-binding code arrives. Delete this file (and its line in
 * src/CMakeLists.txt) when set_channel_wrapper gets its real definition. */
#include "shaders/runtime.h"

extern "C" void set_channel_wrapper(shader_slot* s) { (void)s; }
