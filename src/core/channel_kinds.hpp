/* channel_kinds.hpp - for C++ tables of per-kind data (labels, loaders,
 * creators) that are indexed by enum channel_kind: a compile-time check that
 * row i is the row of kind i. */
#ifndef LX_CORE_CHANNEL_KINDS_HPP
#define LX_CORE_CHANNEL_KINDS_HPP

#include <cstddef>

#include "core/shader_types.h"

namespace lx {

/* Each row names its kind in a member `kind`; true when rows[i].kind == i. */
template <typename Row, std::size_t N> constexpr bool rows_by_kind(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; i++)
        if ((std::size_t)rows[i].kind != i)
            return false;
    return true;
}

} // namespace lx

#endif
