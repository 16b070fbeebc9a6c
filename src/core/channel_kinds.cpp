/* channel_kinds.cpp - the one answer to what a channel code reads: the run of
 * codes of each kind and the user entries of each file kind. Every module that
 * sorts codes asks here rather than comparing against range ends of its own.
 */
#include "core/channel_kinds.hpp"

namespace {

// Walks the rows in order, with next holding the code the coming row must start at, so a gap, an
// overlap or a swapped pair of rows all fail the same comparison.
constexpr bool ranges_tile_the_codes()
{
    int next = CH_NONE;
    for (const channel_code_range& r : channel_kind_codes) {
        if (r.first != next || r.last < r.first)
            return false;
        next = r.last + 1;
    }
    // Catches codes left over after the last row, which the loop cannot see.
    return next == CH_SCREENCAP + 1;
}

constexpr bool user_entries_inside_their_kind()
{
    for (const channel_user_kind& u : channel_user_kinds) {
        const channel_code_range& r = channel_kind_codes[u.kind];
        // Both ends are inclusive, hence the - 1: four entries from code 10 end at 13, so r.last
        // must be at least 13.
        if (u.first_code < r.first || u.first_code + u.count - 1 > r.last)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// The row index is the kind's enum value, so rows must keep the enum's order. The first five rows
// end just before the next kind's first code.
constexpr channel_code_range channel_kind_codes[CHANNEL_KIND_COUNT] = {
    {CH_NONE, CH_CUBE_FIRST - 1},
    {CH_CUBE_FIRST, CH_VOLUME_FIRST - 1},
    {CH_VOLUME_FIRST, CH_VIDEO_FIRST - 1},
    {CH_VIDEO_FIRST, CH_MUSIC_FIRST - 1},
    {CH_MUSIC_FIRST, CH_BUFFER_FIRST - 1},
    {CH_BUFFER_A, CH_BUFFER_D},
    {CH_CUBE_A, CH_CUBE_A},
    {CH_MAINSOUND, CH_MAINSOUND},
    {CH_AUDIO_MIX, CH_AUDIO_MIX},
    {CH_MICROPHONE, CH_MICROPHONE},
    {CH_WEBCAM, CH_WEBCAM},
    {CH_SCREENCAP, CH_SCREENCAP},
};

constexpr channel_user_kind channel_user_kinds[USER_KIND_COUNT] = {
    {CHANNEL_KIND_IMAGE, USER_TEX0, USER_SLOTS_PER_KIND, "image", "USER_TEX"},
    {CHANNEL_KIND_CUBE, USER_CUBE0, USER_SLOTS_PER_KIND, "cubemap", "USER_CUBE"},
    {CHANNEL_KIND_VOLUME, USER_VOL0, USER_SLOTS_PER_KIND, "volume", "USER_VOL"},
    {CHANNEL_KIND_VIDEO, USER_VIDEO0, USER_SLOTS_PER_KIND, "video", "USER_VIDEO"},
    {CHANNEL_KIND_MUSIC, USER_MUSIC0, USER_SLOTS_PER_KIND, "music", "USER_MUSIC"},
};

// Returns the index of the row holding the code; a code outside every row gives CHANNEL_KIND_NONE.
enum channel_kind channel_kind_of(int code)
{
    for (int k = 0; k < CHANNEL_KIND_COUNT; k++)
        if (code >= channel_kind_codes[k].first && code <= channel_kind_codes[k].last)
            return (enum channel_kind)k;
    return CHANNEL_KIND_NONE;
}

// The result points into the static table, so it is not to be freed; it is null for a code outside
// the user entries.
const channel_user_kind* channel_user_kind_of(int code)
{
    for (const channel_user_kind& u : channel_user_kinds)
        if (code >= u.first_code && code < u.first_code + u.count)
            return &u;
    return nullptr;
}

} // extern "C"

// These checks stand below the tables because constant evaluation needs their initialisers.
static_assert(CHANNEL_KIND_SCREENCAP + 1 == CHANNEL_KIND_COUNT);
static_assert(CHANNEL_KIND_BUFFER == USER_KIND_COUNT, "the file kinds come first");
static_assert(ranges_tile_the_codes(), "every code has exactly one kind");
static_assert(lx::rows_by_kind(channel_user_kinds));
static_assert(user_entries_inside_their_kind());
