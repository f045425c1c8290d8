// The tag names of a list, each kept once: the bytes in one arena, and an open-addressing table
// of their places keyed by the name in lower case, so that a look-up costs the same at the
// millionth name as at the first and no name is a string of its own.
#pragma once

#include "ground/zeroed_memory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace rtuaddr::taglist {

class NameTable {
public:
    // What an earlier line holds of a name: the same name, or one that differs only in case.
    struct Earlier {
        std::uint32_t line;
        std::string_view name; // valid until the next call
    };
    struct Found {
        std::optional<Earlier> same;
        std::optional<Earlier> sameButCase; // the first such name, when no line holds the same one
    };

    // The key of a name (its hash in lower case), and a hint to the processor to fetch its slot
    // while other work is done: the table is larger than the caches.
    [[nodiscard]] static std::uint32_t keyOf(std::string_view name);
    void prefetch(std::uint32_t key) const;

    // The earlier lines of name (whose key is key); the name is recorded with line when no line
    // holds it yet.
    [[nodiscard]] Found record(std::string_view name, std::uint32_t key, std::uint32_t line);
    [[nodiscard]] Found record(std::string_view name, std::uint32_t line) { return record(name, keyOf(name), line); }
    [[nodiscard]] std::size_t size() const { return entryCount_; }

private:
    struct Entry {
        const char *data; // in a block of the arena, which never moves
        std::uint32_t length;
        std::uint32_t line;
    };
    struct Slot {
        std::uint32_t hash;  // of the name in lower case
        std::uint32_t entry; // index + 1; 0 for an empty slot
    };
    void grow();
    const char *keep(std::string_view name);
    void add(const Entry &entry);
    [[nodiscard]] const Entry &entryAt(std::size_t index) const;
    [[nodiscard]] static std::string_view nameOf(const Entry &entry) { return {entry.data, entry.length}; }

    // The arena: blocks of names, each filled before the next is taken; and the entries, in
    // blocks too, so that neither is ever copied as it grows.
    std::vector<ground::ZeroedMemory> blocks_;
    std::size_t blockLeft_ = 0;
    char *blockEnd_ = nullptr;
    std::vector<ground::ZeroedMemory> entryBlocks_;
    std::size_t entryCount_ = 0;
    ground::ZeroedMemory slotMemory_{nullptr, ground::ZeroedFree{0}};
    Slot *slots_ = nullptr;
    std::size_t slotCount_ = 0; // a power of two, at most half full
};

} // namespace rtuaddr::taglist
