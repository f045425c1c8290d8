#include "taglist/list_checks.h"

#include "messages/messages.h"
#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace rtuaddr::taglist {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

// Registers 30001 to 65535 (input and holding), register bits 16 to a register, coils and
// inputs 0 to 19999 (the 0-based bit part of B1 to B20000).
constexpr std::uint32_t firstRegister = 30001;
constexpr std::uint32_t registerCount = 65535 - firstRegister + 1;
constexpr std::uint32_t bitsPerRegister = 16;
constexpr std::uint32_t coilCount = 20000;
constexpr std::size_t registerBitCount = std::size_t{registerCount} * bitsPerRegister;

// The index covers exactly the device-range rows, which do not overlap: the register rows fill
// firstRegister to 65535 and the register-bit rows lie within it, 16 bits to a register; the
// coil and input rows fill 1 to coilCount.
constexpr bool withinRegisters(std::uint32_t first, std::uint32_t last) {
    return first >= firstRegister && last < firstRegister + registerCount;
}

constexpr bool indexCoversTheRows() {
    std::uint32_t registers = 0;
    for (const DeviceRange &row : wordRangeTable) {
        if (!withinRegisters(row.wordMin, row.wordMax)) {
            return false;
        }
        registers += std::uint32_t{row.wordMax} - row.wordMin + 1U;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < bitRangeTable.size(); ++i) {
        const DeviceRange &row = bitRangeTable[i];
        if (isRegisterBitRow(false, i)) {
            if (!withinRegisters(row.wordMin, row.wordMax) || bitSpan(row) != bitsPerRegister) {
                return false;
            }
        } else {
            if (row.bitMin < 1 || row.bitMax > coilCount) {
                return false;
            }
            bits += std::uint32_t{row.bitMax} - row.bitMin + 1U;
        }
    }
    return registers == registerCount && bits == coilCount;
}
static_assert(indexCoversTheRows());

// What a device code is, looked up once per line: registers are the areas of the word rows,
// register bits those of the register-bit rows; slot is the area's place in modbusAreaTable.
struct CodeKind {
    bool registerItem = false;
    bool registerBit = false;
    std::uint8_t slot = 0;
};

constexpr std::array<CodeKind, 256> codeKinds = [] {
    std::array<CodeKind, 256> kinds{};
    for (const DeviceRange &row : wordRangeTable) {
        kinds[row.code].registerItem = true;
    }
    std::uint8_t slot = 0;
    for (const ModbusArea &area : modbusAreaTable) {
        kinds[area.code].registerBit = area.registerBit;
        kinds[area.code].slot = slot++;
    }
    return kinds;
}();

bool isRegisterBit(std::uint8_t code) {
    return codeKinds[code].registerBit;
}

// The device letter of an area: the prefix of its device-range row, W for a code no row has.
std::string_view devicePrefix(std::uint8_t code) {
    for (const bool isWord : {true, false}) {
        for (const DeviceRange &row : rangeTable(isWord)) {
            if (row.code == code) {
                return row.prefix;
            }
        }
    }
    return "W";
}

} // namespace

std::string itemText(std::uint8_t deviceCode, std::uint32_t number) {
    std::string text(devicePrefix(deviceCode));
    if (isRegisterBit(deviceCode)) {
        text += std::to_string(number / bitsPerRegister) + "." + std::to_string(number % bitsPerRegister);
        return text;
    }
    text += std::to_string(number);
    return text;
}

// A station's index, as plain arrays: it is taken zeroed from the system (calloc), which hands
// over fresh pages that are zero without being written, so that an index costs only the pages
// its items touch.
struct ListChecks::StationIndex {
    // Per register, coil and input: the first line whose item covers it and the first line whose
    // item begins at it (0 for none), so that "the same address" names the line written there.
    std::array<std::uint32_t, registerCount> registerOwner;
    std::array<std::uint32_t, registerCount> registerStart;
    std::array<std::uint64_t, (registerBitCount + 63) / 64> registerBits;
    std::array<std::uint32_t, coilCount> coils;
    std::array<std::uint32_t, coilCount> coilStart;

    [[nodiscard]] bool bit(std::size_t b) const { return ((registerBits[b / 64] >> (b % 64)) & 1U) != 0; }
    void setBit(std::size_t b) { registerBits[b / 64] |= std::uint64_t{1} << (b % 64); }
};

// What lint knows of one link and station: the items of each data area, and its index.
struct ListChecks::Station {
    std::array<AreaCount, modbusAreaTable.size()> counts{}; // by the area's place in modbusAreaTable
    std::unique_ptr<StationIndex, Free> index;
};

void ListChecks::Free::operator()(void *memory) const {
    std::free(memory);
}

namespace {

constexpr std::size_t stationKeys = std::size_t{1} << 16;

} // namespace

// The table of stations holds pointers: its bytes are those of a pointer per key.
ListChecks::ListChecks() : stations_(static_cast<Station **>(std::calloc(stationKeys, sizeof(std::uintptr_t)))) {
    static_assert(sizeof(std::uintptr_t) == sizeof(void *));
    if (!stations_) {
        throw std::bad_alloc();
    }
}

ListChecks::~ListChecks() {
    for (const std::uint16_t key : used_) {
        delete stations_[key];
    }
}

ListChecks::Station &ListChecks::station(std::uint8_t link, std::uint8_t number) {
    const auto key = static_cast<std::uint16_t>((link << 8) | number);
    Station *const entry = stations_[key];
    return entry != nullptr ? *entry : addStation(link, number);
}

ListChecks::Station &ListChecks::addStation(std::uint8_t link, std::uint8_t number) {
    const auto key = static_cast<std::uint16_t>((link << 8) | number);
    Station *&entry = stations_[key];
    used_.push_back(key);
    entry = new Station();
    for (std::size_t i = 0; i < modbusAreaTable.size(); ++i) {
        entry->counts[i] = AreaCount{.link = link,
                                     .station = number,
                                     .deviceCode = modbusAreaTable[i].code,
                                     .items = 0,
                                     .lowest = 0,
                                     .highest = 0};
    }
    if (indexed_ >= maxIndexedStations) {
        stationsSkipped_ = true;
        return *entry;
    }
    entry->index.reset(static_cast<StationIndex *>(std::calloc(1, sizeof(StationIndex))));
    if (!entry->index) {
        throw std::bad_alloc();
    }
    ++indexed_;
    return *entry;
}

// Registers start to end of an item that meets an earlier one: the conflict, and the registers
// no item covered yet recorded as the item's.
std::optional<PlaceConflict> ListChecks::placeSharedRegisters(StationIndex &station, std::uint8_t deviceCode,
                                                              std::uint32_t start, std::uint32_t end,
                                                              std::uint32_t line) {
    std::optional<PlaceConflict> conflict;
    if (station.registerStart[start] != 0) {
        conflict = PlaceConflict{.sameAddress = true,
                                 .message = "the same address as line " + std::to_string(station.registerStart[start])};
    } else {
        // Each earlier item that shares registers, with the registers it shares.
        std::string shares;
        std::uint32_t r = start;
        while (r < end) {
            const std::uint32_t owner = station.registerOwner[r];
            std::uint32_t last = r;
            while (last + 1 < end && station.registerOwner[last + 1] == owner) {
                ++last;
            }
            if (owner != 0) {
                shares += shares.empty() ? "shares " : " and ";
                shares += itemText(deviceCode, r + firstRegister);
                if (last != r) {
                    shares += " to " + itemText(deviceCode, last + firstRegister);
                }
                shares += " with the item of line " + std::to_string(owner);
            }
            r = last + 1;
        }
        if (!shares.empty()) {
            conflict = PlaceConflict{.sameAddress = false, .message = shares};
        }
    }
    if (station.registerStart[start] == 0) {
        station.registerStart[start] = line;
    }
    for (std::uint32_t r = start; r < end; ++r) {
        if (station.registerOwner[r] == 0) {
            station.registerOwner[r] = line;
        }
    }
    return conflict;
}

std::optional<PlaceConflict> ListChecks::place(const PlacedItem &item, std::uint32_t line) {
    const CodeKind kind = codeKinds[item.deviceCode];
    const bool registers = kind.registerItem;
    std::uint32_t number = registers ? item.wordPart : item.bitPart + 1;
    if (kind.registerBit) {
        number = item.wordPart * bitsPerRegister + item.bitPart;
    }
    Station &found = station(item.link, item.station);
    AreaCount &count = found.counts[kind.slot];
    count.lowest = count.items == 0 ? number : std::min(count.lowest, number);
    count.highest = count.items == 0 ? number : std::max(count.highest, number);
    ++count.items;

    StationIndex *station = found.index.get();
    if (station == nullptr) {
        return std::nullopt;
    }
    if (registers) {
        if (item.wordPart < firstRegister || item.units == 0) {
            return std::nullopt;
        }
        const std::uint32_t start = item.wordPart - firstRegister;
        const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(start + item.units, registerCount));
        // Most items meet no earlier one: their registers are all free.  Most are of one or two
        // registers, looked at one by one.
        std::uint32_t *const owners = station->registerOwner.data();
        bool free = station->registerStart[start] == 0 && owners[start] == 0;
        if (end - start <= 2) {
            free = free && owners[end - 1] == 0;
            if (free) {
                owners[start] = line;
                owners[end - 1] = line;
            }
        } else {
            for (std::uint32_t r = start + 1; free && r < end; ++r) {
                free = owners[r] == 0;
            }
            if (free) {
                std::fill(owners + start, owners + end, line);
            }
        }
        if (free) {
            station->registerStart[start] = line;
            return std::nullopt;
        }
        return placeSharedRegisters(*station, item.deviceCode, start, end, line);
    }
    return kind.registerBit ? placeRegisterBits(*station, item) : placeCoils(*station, item, line);
}

// A run of register bits from the item, carried on into the next registers as a read is.
std::optional<PlaceConflict> ListChecks::placeRegisterBits(StationIndex &index, const PlacedItem &item) {
    StationIndex *const station = &index;
    if (item.wordPart < firstRegister) {
        return std::nullopt;
    }
    const std::uint64_t bit = std::uint64_t{item.wordPart - firstRegister} * bitsPerRegister + item.bitPart;
    if (bit >= registerBitCount) {
        return std::nullopt;
    }
    const auto first = static_cast<std::size_t>(bit); // below the bitmap's size
    const auto last = static_cast<std::size_t>(
        std::min<std::uint64_t>(bit + std::max<std::uint64_t>(item.units, 1), registerBitCount));
    std::optional<PlaceConflict> conflict;
    for (std::size_t b = first; b < last; ++b) {
        if (station->bit(b) && !conflict) {
            conflict = b == first
                           ? PlaceConflict{.sameAddress = true, .message = "the same register bit as an earlier line"}
                           : PlaceConflict{.sameAddress = false,
                                           .message = "shares the register bit " +
                                                      itemText(item.deviceCode, firstRegister * bitsPerRegister +
                                                                                    static_cast<std::uint32_t>(b)) +
                                                      " with an earlier line"};
        }
        station->setBit(b);
    }
    return conflict;
}

// Coils and inputs: a run of count bits from the item, within the table.
std::optional<PlaceConflict> ListChecks::placeCoils(StationIndex &index, const PlacedItem &item, std::uint32_t line) {
    StationIndex *const station = &index;
    const std::size_t first = std::min<std::size_t>(item.bitPart, coilCount);
    const auto last =
        static_cast<std::size_t>(std::min<std::uint64_t>(first + std::max<std::uint64_t>(item.units, 1), coilCount));
    if (first >= last) {
        return std::nullopt;
    }
    std::optional<PlaceConflict> conflict;
    if (station->coilStart[first] != 0) {
        conflict = PlaceConflict{.sameAddress = true,
                                 .message = "the same address as line " + std::to_string(station->coilStart[first])};
    } else {
        station->coilStart[first] = line;
    }
    for (std::size_t b = first; b < last; ++b) {
        const std::uint32_t owner = station->coils[b];
        if (owner != 0 && !conflict) {
            std::size_t end = b + 1;
            while (end < last && station->coils[end] == owner) {
                ++end;
            }
            conflict = PlaceConflict{
                .sameAddress = false,
                .message = "shares " + itemText(item.deviceCode, static_cast<std::uint32_t>(b + 1)) +
                           (end - b > 1 ? " to " + itemText(item.deviceCode, static_cast<std::uint32_t>(end))
                                        : std::string()) +
                           " with the item of line " + std::to_string(owner)};
        }
        if (owner == 0) {
            station->coils[b] = line;
        }
    }
    return conflict;
}

std::uint32_t ListChecks::prepareName(std::string_view name) const {
    const std::uint32_t key = NameTable::keyOf(name);
    names_.prefetch(key);
    return key;
}

ListChecks::NameFinding ListChecks::name(std::string_view name, std::uint32_t key, std::uint32_t line) {
    NameFinding finding;
    if (name.empty()) {
        return finding;
    }
    const NameTable::Found found = names_.record(name, key, line);
    if (found.same) {
        finding.duplicate =
            "the tag name " + quotedText(name) + " is already used on line " + std::to_string(found.same->line);
    } else if (found.sameButCase) {
        finding.sameButCase = nameCaseWarning(name, found.sameButCase->name, found.sameButCase->line);
    }
    return finding;
}

std::vector<ListChecks::AreaCount> ListChecks::counts() const {
    std::vector<std::uint16_t> keys = used_;
    std::sort(keys.begin(), keys.end());
    // The areas of a station by device code, as the summary lists them.
    std::array<std::size_t, modbusAreaTable.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [](std::size_t a, std::size_t b) { return modbusAreaTable[a].code < modbusAreaTable[b].code; });
    std::vector<AreaCount> list;
    for (const std::uint16_t key : keys) {
        for (const std::size_t area : order) {
            const AreaCount &count = stations_[key]->counts[area];
            if (count.items != 0) {
                list.push_back(count);
            }
        }
    }
    return list;
}

} // namespace rtuaddr::taglist
