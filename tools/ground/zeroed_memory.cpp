#include "ground/zeroed_memory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rtuaddr::ground {

namespace {

// Below this a table is taken from the heap: a mapping of its own would cost more than it saves.
constexpr std::size_t mappedFrom = std::size_t{1} << 21;

} // namespace

void ZeroedFree::operator()(void *memory) const noexcept {
#if defined(__linux__)
    if (bytes >= mappedFrom) {
        ::munmap(memory, bytes);
        return;
    }
#endif
    std::free(memory);
}

ZeroedMemory zeroedMemory(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= mappedFrom) {
        void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // A hint only: without huge pages the table works the same.
        (void)::madvise(memory, bytes, MADV_HUGEPAGE);
        return ZeroedMemory(memory, ZeroedFree{bytes});
    }
#endif
    void *memory = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return ZeroedMemory(memory, ZeroedFree{bytes});
}

} // namespace rtuaddr::ground
