// Large tables taken zeroed from the system: fresh pages are zero without being written, so a
// table costs only the pages that are used, and on Linux they come in huge pages where the
// system grants them, so that a table far larger than the caches is not also a miss in the
// address translation on every look-up.
#pragma once

#include <cstddef>
#include <memory>

namespace rtuaddr::ground {

struct ZeroedFree {
    std::size_t bytes;
    void operator()(void *memory) const noexcept;
};

using ZeroedMemory = std::unique_ptr<void, ZeroedFree>;

// bytes of zeroed memory; throws std::bad_alloc when there is none.
[[nodiscard]] ZeroedMemory zeroedMemory(std::size_t bytes);

} // namespace rtuaddr::ground
