/* frame_pending.cpp - TEMPORARY definition so the frame thread links before the
 * channel-binding code arrives. Delete this file (and its line in
 * src/CMakeLists.txt) when collect_run_passes gets its real definition. */
#include "core/app_state.h"
#include "shaders/runtime.h"

extern "C" void collect_run_passes(void)
{
    for (int32_t& e : g->slot_enabled)
        e = 0;
    const int shown = g->cur_slot_idx;
    if (shown < 0 || shown >= SHADER_SLOT_COUNT)
        return;
    g->slot_enabled[shown] = 1;
    for (const channel& ch : shader_slots[shown].channels)
        if (ch.source >= CHANNEL_BUFFER_A && ch.source < CHANNEL_BUFFER_A + 4)
            g->slot_enabled[ch.source - CHANNEL_BUFFER_A + PASS_A] = 1;
}
