#include "taglist/list_checks.h"

#include "ground/modbus_map.h"
#include "messages/messages.h"

#include "catalogue/device_ranges.h"

#include <algorithm>

namespace rtuaddr::cli {

namespace {

// Registers 30001 to 65535 (input and holding), register bits 16 to a register, coils and
// inputs 0 to 19999 (the 0-based bit part of B1 to B20000).
constexpr std::uint32_t firstRegister = 30001;
constexpr std::uint32_t registerCount = 65535 - firstRegister + 1;
constexpr std::uint32_t bitsPerRegister = 16;
constexpr std::uint32_t coilCount = 20000;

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

// Registers and their bits are the areas of the word rows and of the register-bit rows.
bool isRegisterItem(std::uint8_t code) {
    return std::any_of(wordRangeTable.begin(), wordRangeTable.end(),
                       [code](const DeviceRange &row) { return row.code == code; });
}

bool isRegisterBit(std::uint8_t code) {
    const ModbusArea *area = modbusAreaOf(code);
    return area != nullptr && area->registerBit;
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

struct ListChecks::StationIndex {
    // Per register, coil and input: the first line whose item covers it and the first line whose
    // item begins at it (0 for none), so that "the same address" names the line written there.
    std::vector<std::uint32_t> registerOwner = std::vector<std::uint32_t>(registerCount);
    std::vector<std::uint32_t> registerStart = std::vector<std::uint32_t>(registerCount);
    std::vector<bool> registerBits = std::vector<bool>(std::size_t{registerCount} * bitsPerRegister);
    std::vector<std::uint32_t> coils = std::vector<std::uint32_t>(coilCount);
    std::vector<std::uint32_t> coilStart = std::vector<std::uint32_t>(coilCount);
};

ListChecks::ListChecks() = default;
ListChecks::~ListChecks() = default;

ListChecks::StationIndex *ListChecks::index(std::uint8_t link, std::uint8_t station) {
    const auto key = static_cast<std::uint16_t>((link << 8) | station);
    const auto found = stations_.find(key);
    if (found != stations_.end()) {
        return found->second.get();
    }
    if (stations_.size() >= maxIndexedStations) {
        stationsSkipped_ = true;
        return nullptr;
    }
    return stations_.emplace(key, std::make_unique<StationIndex>()).first->second.get();
}

std::optional<PlaceConflict> ListChecks::place(const PlacedItem &item, std::uint32_t line) {
    const bool registers = isRegisterItem(item.deviceCode);
    std::uint32_t number = registers ? item.wordPart : item.bitPart + 1;
    if (isRegisterBit(item.deviceCode)) {
        number = item.wordPart * bitsPerRegister + item.bitPart;
    }
    const std::uint32_t key = (std::uint32_t{item.link} << 16) | (std::uint32_t{item.station} << 8) | item.deviceCode;
    auto [entry, fresh] = counts_.try_emplace(key, AreaCount{.link = item.link,
                                                             .station = item.station,
                                                             .deviceCode = item.deviceCode,
                                                             .items = 0,
                                                             .lowest = number,
                                                             .highest = number});
    AreaCount &count = entry->second;
    (void)fresh;
    ++count.items;
    count.lowest = std::min(count.lowest, number);
    count.highest = std::max(count.highest, number);

    StationIndex *station = index(item.link, item.station);
    if (station == nullptr) {
        return std::nullopt;
    }
    if (registers) {
        if (item.wordPart < firstRegister || item.units == 0) {
            return std::nullopt;
        }
        const std::uint32_t start = item.wordPart - firstRegister;
        const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(start + item.units, registerCount));
        std::optional<PlaceConflict> conflict;
        if (station->registerStart[start] != 0) {
            conflict =
                PlaceConflict{.sameAddress = true,
                              .message = "the same address as line " + std::to_string(station->registerStart[start])};
        } else {
            // Each earlier item that shares registers, with the registers it shares.
            std::string shares;
            std::uint32_t r = start;
            while (r < end) {
                const std::uint32_t owner = station->registerOwner[r];
                std::uint32_t last = r;
                while (last + 1 < end && station->registerOwner[last + 1] == owner) {
                    ++last;
                }
                if (owner != 0) {
                    shares += shares.empty() ? "shares " : " and ";
                    shares += itemText(item.deviceCode, r + firstRegister);
                    if (last != r) {
                        shares += " to " + itemText(item.deviceCode, last + firstRegister);
                    }
                    shares += " with the item of line " + std::to_string(owner);
                }
                r = last + 1;
            }
            if (!shares.empty()) {
                conflict = PlaceConflict{.sameAddress = false, .message = shares};
            }
        }
        if (station->registerStart[start] == 0) {
            station->registerStart[start] = line;
        }
        for (std::uint32_t r = start; r < end; ++r) {
            if (station->registerOwner[r] == 0) {
                station->registerOwner[r] = line;
            }
        }
        return conflict;
    }
    if (isRegisterBit(item.deviceCode)) {
        if (item.wordPart < firstRegister) {
            return std::nullopt;
        }
        const std::uint64_t bit = std::uint64_t{item.wordPart - firstRegister} * bitsPerRegister + item.bitPart;
        if (bit >= station->registerBits.size()) {
            return std::nullopt;
        }
        // A run of count bits from the item, carried on into the next registers as a read is.
        const auto first = static_cast<std::size_t>(bit); // below the bitmap's size
        const auto last = static_cast<std::size_t>(
            std::min<std::uint64_t>(bit + std::max<std::uint64_t>(item.units, 1), station->registerBits.size()));
        std::optional<PlaceConflict> conflict;
        for (std::size_t b = first; b < last; ++b) {
            if (station->registerBits[b] && !conflict) {
                conflict =
                    b == first
                        ? PlaceConflict{.sameAddress = true, .message = "the same register bit as an earlier line"}
                        : PlaceConflict{.sameAddress = false,
                                        .message = "shares the register bit " +
                                                   itemText(item.deviceCode, firstRegister * bitsPerRegister +
                                                                                 static_cast<std::uint32_t>(b)) +
                                                   " with an earlier line"};
            }
            station->registerBits[b] = true;
        }
        return conflict;
    }
    // Coils and inputs: a run of count bits from the item, within the table.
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

ListChecks::NameFinding ListChecks::name(std::string_view name, std::uint32_t line) {
    NameFinding finding;
    if (name.empty()) {
        return finding;
    }
    const auto [entry, fresh] = names_.try_emplace(std::string(name), line);
    if (!fresh) {
        finding.duplicate =
            "the tag name " + quotedText(name) + " is already used on line " + std::to_string(entry->second);
        return finding;
    }
    std::string folded(name);
    for (char &c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto [first, foldedFresh] = foldedNames_.try_emplace(std::move(folded), line, std::string(name));
    if (!foldedFresh) {
        finding.sameButCase = nameCaseWarning(name, first->second.second, first->second.first);
    }
    return finding;
}

std::vector<ListChecks::AreaCount> ListChecks::counts() const {
    std::vector<AreaCount> list;
    list.reserve(counts_.size());
    for (const auto &[key, count] : counts_) {
        list.push_back(count);
    }
    return list;
}

} // namespace rtuaddr::cli
