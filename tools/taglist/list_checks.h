// The checks of lint that look at the whole list: an address used twice, items of several
// registers that share a register, a tag name used twice (or in another case), and stations
// Modbus reserves; and the count of items per station and data area.  Memory does not grow with
// the lines: each station (with its link) is found in one flat table, and gets one index of its
// data areas on its first address: the lines that cover and that begin at each register, coil
// and input, and a bitmap of register bits, about 500 KiB, taken from the system zeroed so that
// the pages a list never touches are never written; the first 256 stations are indexed and the
// rest only counted.  Tag names are kept once each in an arena (name_table.h), so that part
// grows with the bytes of the distinct names.
#pragma once

#include "taglist/name_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::taglist {

// One accepted item: where it stands and what it occupies.
struct PlacedItem {
    std::uint8_t link;
    std::uint8_t station;
    std::uint8_t deviceCode; // 0x00 holding, 0x01 input registers, 0x80/0x81 their bits, 0x82 coils, 0x83 inputs
    std::uint32_t wordPart;  // register number (registers and register bits)
    std::uint32_t bitPart;   // bit of a register, or coil/input number - 1
    std::uint64_t units;     // registers of a register item, bits of a bit item
};

// How an item meets an earlier line: at the same address, or sharing registers or bits with it.
struct PlaceConflict {
    bool sameAddress;
    std::string message;
};

inline constexpr std::size_t maxIndexedStations = 256;

// How the driver writes number in the data area of deviceCode: "W40001", "B17", and for a
// register bit (number = register * 16 + bit) "W40001.3".
[[nodiscard]] std::string itemText(std::uint8_t deviceCode, std::uint32_t number);

class ListChecks {
public:
    ListChecks();
    ~ListChecks();
    ListChecks(const ListChecks &) = delete;
    ListChecks &operator=(const ListChecks &) = delete;

    // The conflict of an item with earlier lines (the same address, a shared register), if any;
    // the item is recorded either way.
    [[nodiscard]] std::optional<PlaceConflict> place(const PlacedItem &item, std::uint32_t line);
    // A tag name used on an earlier line (duplicate), or one that differs from an earlier name
    // only in case (sameButCase); the name is recorded either way.
    struct NameFinding {
        std::optional<std::string> duplicate;
        std::optional<std::string> sameButCase;
    };
    [[nodiscard]] NameFinding name(std::string_view text, std::uint32_t line) {
        return name(text, prepareName(text), line);
    }
    // The key of a name for name(), its place fetched ahead: a list of many names is faster when
    // a line's name is prepared before its address is judged and recorded after.
    [[nodiscard]] std::uint32_t prepareName(std::string_view name) const;
    [[nodiscard]] NameFinding name(std::string_view name, std::uint32_t key, std::uint32_t line);
    // More stations than the index holds: their items were counted, not checked.
    [[nodiscard]] bool stationsSkipped() const { return stationsSkipped_; }

    struct AreaCount {
        std::uint8_t link;
        std::uint8_t station;
        std::uint8_t deviceCode;
        std::uint64_t items;
        std::uint32_t lowest; // the lowest and highest number: register, coil or input, or register * 16 + bit
        std::uint32_t highest;
    };
    // Items per station and data area, by link, station and device code.
    [[nodiscard]] std::vector<AreaCount> counts() const;

private:
    struct StationIndex;
    struct Station;
    struct Free {
        void operator()(void *memory) const;
    };
    Station &station(std::uint8_t link, std::uint8_t number);
    Station &addStation(std::uint8_t link, std::uint8_t number); // on the station's first item
    static std::optional<PlaceConflict> placeRegisterBits(StationIndex &index, const PlacedItem &item);
    static std::optional<PlaceConflict> placeCoils(StationIndex &index, const PlacedItem &item, std::uint32_t line);
    static std::optional<PlaceConflict> placeSharedRegisters(StationIndex &station, std::uint8_t deviceCode,
                                                             std::uint32_t start, std::uint32_t end,
                                                             std::uint32_t line);

    // One entry per link and station ((link << 8) | station), null until its first item.
    std::unique_ptr<Station *[], Free> stations_;
    std::vector<std::uint16_t> used_; // the keys of the stations met, in the order met
    std::size_t indexed_ = 0;
    NameTable names_;
    bool stationsSkipped_ = false;
};

} // namespace rtuaddr::taglist
