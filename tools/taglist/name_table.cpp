/*
 * Stores each distinct name once and finds earlier ones by hashing with linear probing. record
 * makes room first, walks the slots from the key's home slot, and on a miss copies the bytes into
 * the arena, appends an Entry and points the free slot at it. Fresh memory must be zeroed, because
 * an entry of 0 is what marks a slot as free.
 */
#include "taglist/name_table.h"

#include <algorithm>
#include <cstring>

namespace rtuaddr::taglist {

using namespace rtuaddr::ground;

namespace {

// Folds ASCII letters only, whatever the locale; the bytes of other UTF-8 letters pass unchanged,
// so names differing in the case of such a letter count as different.
constexpr char folded(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// FNV-1a of the name in lower case, its bits mixed so that the low ones pick the slot.
std::uint32_t NameTable::keyOf(std::string_view name) {
    // Folding before hashing gives "Pump" and "PUMP" one key, so that a single walk in record can
    // meet both.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(folded(c))) * 0x100000001B3ULL;
    }
    hash ^= hash >> 29U;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32U));
}

namespace {

// Needed after a hash match, since different names can share a 32-bit hash.
bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i])) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t firstSlots = 1024;
// Blocks of 2 MiB, a huge page each where the system grants them.
constexpr std::size_t blockSize = std::size_t{1} << 21;
// 2^17 entries of 16 bytes make 2 MiB, the same as blockSize.
constexpr std::size_t entryShift = 17; // entries of 16 bytes to a block

} // namespace

// Doubling keeps the count a power of two, which "& mask" relies on. Slots are placed again from
// their stored hash without reading a name: hash 1500 has home slot 476 among 1024 and 1500 among
// 2048.
void NameTable::grow() {
    const std::size_t count = slotCount_ == 0 ? firstSlots : slotCount_ * 2;
    ZeroedMemory memory = zeroedMemory(count * sizeof(Slot));
    auto *slots = static_cast<Slot *>(memory.get());
    const std::size_t mask = count - 1;
    for (std::size_t k = 0; k < slotCount_; ++k) {
        const Slot &slot = slots_[k];
        if (slot.entry == 0) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (slots[i].entry != 0) {
            i = (i + 1) & mask;
        }
        slots[i] = slot;
    }
    // Replaces the old table, so it must follow the loop that still reads slots_.
    slotMemory_ = std::move(memory);
    slots_ = static_cast<Slot *>(slotMemory_.get());
    slotCount_ = count;
}

const char *NameTable::keep(std::string_view name) {
    // A name never spans blocks: when it does not fit, the rest of the current block stays unused,
    // and a name above 2 MiB gets a block of its own size.
    if (name.size() > blockLeft_) {
        const std::size_t size = std::max(blockSize, name.size());
        blocks_.push_back(zeroedMemory(size));
        blockEnd_ = static_cast<char *>(blocks_.back().get());
        blockLeft_ = size;
    }
    char *kept = blockEnd_;
    // An empty name may come before the first block, when blockEnd_ is null, and memcpy must not
    // be given a null pointer even for zero bytes.
    if (!name.empty()) {
        std::memcpy(kept, name.data(), name.size());
    }
    blockEnd_ += name.size();
    blockLeft_ -= name.size();
    return kept;
}

void NameTable::prefetch(std::uint32_t key) const {
    // No table exists before the first record. The fetch is only a hint, so a grow between it and
    // record costs time, not correctness.
    if (slotCount_ != 0) {
        __builtin_prefetch(&slots_[key & (slotCount_ - 1)]);
    }
}

void NameTable::add(const Entry &entry) {
    // Entry 131072 is the first of block 1: the shift gives 1 and the mask gives 0.
    const std::size_t block = entryCount_ >> entryShift;
    if (block == entryBlocks_.size()) {
        entryBlocks_.push_back(zeroedMemory(sizeof(Entry) << entryShift));
    }
    static_cast<Entry *>(entryBlocks_[block].get())[entryCount_ & ((std::size_t{1} << entryShift) - 1)] = entry;
    ++entryCount_;
}

const NameTable::Entry &NameTable::entryAt(std::size_t index) const {
    return static_cast<const Entry *>(
        entryBlocks_[index >> entryShift].get())[index & ((std::size_t{1} << entryShift) - 1)];
}

NameTable::Found NameTable::record(std::string_view name, std::uint32_t key, std::uint32_t line) {
    // Growing comes before the walk, so mask and i still hold when the slot is filled. With 512
    // names in 1024 slots, 513 * 2 exceeds 1024 and the table doubles; the free half guarantees
    // that the walk ends.
    if ((entryCount_ + 1) * 2 > slotCount_) {
        grow();
    }
    Found found;
    const std::uint32_t hash = key;
    const std::size_t mask = slotCount_ - 1;
    std::size_t i = hash & mask;
    // The names that fold alike lie on one run of slots: the same name ends the search.
    for (; slots_[i].entry != 0; i = (i + 1) & mask) {
        if (slots_[i].hash != hash) {
            continue;
        }
        const Entry &entry = entryAt(slots_[i].entry - 1);
        const std::string_view earlier = nameOf(entry);
        if (earlier == name) {
            // An exact match overrides a case variant met earlier on the walk, and the entry keeps
            // its first line.
            found.same = Earlier{.line = entry.line, .name = earlier};
            found.sameButCase.reset();
            return found;
        }
        if (!found.sameButCase && equalFolded(earlier, name)) {
            found.sameButCase = Earlier{.line = entry.line, .name = earlier};
        }
    }
    add({.data = keep(name), .length = static_cast<std::uint32_t>(name.size()), .line = line});
    // add has already raised entryCount_, so it is now the new entry's index + 1, as Slot expects.
    slots_[i] = Slot{.hash = hash, .entry = static_cast<std::uint32_t>(entryCount_)};
    return found;
}

} // namespace rtuaddr::taglist
