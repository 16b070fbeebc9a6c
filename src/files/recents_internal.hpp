/* recents_internal.hpp - the pieces of the recents readers that tests and the fuzz
 * harness drive directly: the XBEL scan over text in memory and the URI decoder
 * that reports every byte, a decoded NUL included.
 */
#ifndef LX_FILES_RECENTS_INTERNAL_HPP
#define LX_FILES_RECENTS_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/limits.h"
#include "math/dynarr.h"

namespace lx::files {

// A recently-used list larger than this is not read (real ones stay far below).
inline constexpr int64_t xbel_max_bytes = int64_t(64) << 20;
// Longest path the browser holds (its path buffers are LX_PATH_SIZE bytes).
inline constexpr size_t recent_path_max = LX_PATH_SIZE - 1;
// A shortcut's target path, its NUL included, fits in this many bytes.
inline constexpr int64_t lnk_path_max = 32 * 1024;

std::string uri_decode_bytes(std::string_view text);

// Appends the usable local paths of the text's file:// bookmarks to out; returns how
// many it appended.
int xbel_scan(std::string_view text, dynarr_str* out);

} // namespace lx::files

#endif
