// What the driver tells the host about itself: its device lists, the device tables the host
// reads through a pointer, default addresses, station and serial settings, the optimisation
// table, the one advanced property, and the check of a value given for an advanced property.
// Everything here is constant for the life of the library; the tables have static storage, so
// the pointers the exports hand out stay valid and the rows never change.
#pragma once

#include "rtuaddr.h"

#include "catalogue/device_ranges.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace rtuaddr {

// ---- Device tables ---------------------------------------------------------------------------

// The records the host reads through a pointer: three signed 32-bit values per row, no padding
// inside a row or between rows.
static_assert(sizeof(DeviceTableEntry) == 12);
static_assert(std::is_standard_layout_v<DeviceTableEntry> && std::is_trivially_copyable_v<DeviceTableEntry>);
static_assert(offsetof(DeviceTableEntry, code) == 0 && offsetof(DeviceTableEntry, second) == 4 &&
              offsetof(DeviceTableEntry, third) == 8);
static_assert(std::is_standard_layout_v<AdvPropEntry> && std::is_trivially_copyable_v<AdvPropEntry>);
static_assert(offsetof(AdvPropEntry, text) == 0 && offsetof(AdvPropEntry, length) == sizeof(const char *));

// Row i describes the same data area as row i of wordRangeTable / bitRangeTable.
//   code    device code of the data area
//   second  1 for every word device, 16 for every bit device (the host interprets it)
//   third   1 for registers, 16 for register bits, 0 for coils and discrete inputs (the host
//           interprets it)
// clang-format off
inline constexpr std::array<DeviceTableEntry, 2> wordDeviceTable{{
    {.code = 0x00, .second = 1, .third = 1}, // holding registers
    {.code = 0x01, .second = 1, .third = 1}, // input registers
}};

inline constexpr std::array<DeviceTableEntry, 4> bitDeviceTable{{
    {.code = 0x80, .second = 16, .third = 16}, // bits of holding registers
    {.code = 0x81, .second = 16, .third = 16}, // bits of input registers
    {.code = 0x82, .second = 16, .third = 0},  // coils
    {.code = 0x83, .second = 16, .third = 0},  // discrete inputs
}};
// clang-format on

namespace detail {
template <std::size_t N>
constexpr bool codesMatchRanges(const std::array<DeviceTableEntry, N> &devices,
                                const std::array<DeviceRange, N> &ranges) {
    for (std::size_t i = 0; i < N; ++i) {
        if (devices[i].code != ranges[i].code) {
            return false;
        }
    }
    return true;
}
} // namespace detail

// Same number of rows and the same device code, row for row, as the device-range tables; bit
// devices carry the top bit of the code, word devices do not.
static_assert(detail::codesMatchRanges(wordDeviceTable, wordRangeTable));
static_assert(detail::codesMatchRanges(bitDeviceTable, bitRangeTable));
static_assert((wordDeviceTable[0].code & 0x80) == 0 && (wordDeviceTable[1].code & 0x80) == 0);
static_assert((bitDeviceTable[0].code & bitDeviceTable[1].code & bitDeviceTable[2].code & bitDeviceTable[3].code &
               0x80) == 0x80);

[[nodiscard]] constexpr std::span<const DeviceTableEntry> deviceTable(bool isWord) noexcept {
    return isWord ? std::span<const DeviceTableEntry>(wordDeviceTable)
                  : std::span<const DeviceTableEntry>(bitDeviceTable);
}

// ---- Device lists ----------------------------------------------------------------------------

// Each device name of a list is followed by this separator: "W|" and "W|B|".
inline constexpr char deviceListSeparator = '|';

// Bytes the device list of a kind takes, its terminating NUL included.
[[nodiscard]] constexpr std::size_t deviceListCapacity(bool isWord) noexcept {
    std::size_t size = 1;
    for (const auto name : deviceNames(isWord)) {
        size += name.size() + 1;
    }
    return size;
}

// The buffer sizes the host is told to provide: 3 bytes for "W|", 5 for "W|B|".
static_assert(deviceListCapacity(true) == 3 && deviceListCapacity(false) == 5);

// Replaces the content of out with every device name of the kind, in list order, each followed
// by the separator, and a NUL.  Returns the number of names; writes nothing and returns 0 when
// out is shorter than deviceListCapacity(isWord).
[[nodiscard]] std::int32_t writeDeviceList(bool isWord, std::span<char> out) noexcept;

// ---- Defaults and serial settings ------------------------------------------------------------

// Two default addresses the host offers for a new item, both holding registers that row 0 of
// wordRangeTable accepts, and a third value the host interprets.
struct DefaultParameters {
    std::string_view firstAddress;
    std::string_view secondAddress;
    std::uint8_t value;
};

inline constexpr DefaultParameters defaultParameters{
    .firstAddress = "W40100",
    .secondAddress = "W40200",
    .value = 2,
};

// The host sizes each address buffer for 7 bytes.
inline constexpr std::size_t defaultAddressCapacity = 7;
static_assert(defaultParameters.firstAddress.size() + 1 <= defaultAddressCapacity &&
              defaultParameters.secondAddress.size() + 1 <= defaultAddressCapacity);

inline constexpr std::uint8_t defaultStationNumber = 1;

// Default serial settings in the order and widths of the host's seven outputs.  Only the baud
// rate has a meaning the library knows; the host interprets the others.
struct ComProperties {
    std::int32_t p1;
    std::int32_t p2;
    std::int32_t baudRate;
    std::uint8_t p4;
    std::uint8_t p5;
    std::uint8_t p6;
    std::int32_t p7;
};

inline constexpr ComProperties comProperties{
    .p1 = 2,
    .p2 = 0,
    .baudRate = 9600,
    .p4 = 8,
    .p5 = 1,
    .p6 = 2,
    .p7 = 1,
};

// The driver uses no flow control.
inline constexpr std::int32_t flowControl = 0;

// Quad-word (64-bit) items are supported: an item of data type 6 takes four registers.
inline constexpr std::int32_t quadWordSupport = 1;

// What the host is told when it asks for the next-address capability.
inline constexpr std::int32_t nextAddrAnswer = 1;

// ---- Optimisation table ----------------------------------------------------------------------

// Five values the host interprets; the library never reads them itself.
inline constexpr std::array<std::int32_t, 5> optimizeTable{60, 60, 1, 1, 2};

// The value at tableIndex, or 0 for an index outside the table (nothing outside it is read).
[[nodiscard]] constexpr std::int32_t optimizeValue(std::int32_t tableIndex) noexcept {
    if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= optimizeTable.size()) {
        return 0;
    }
    return optimizeTable[static_cast<std::size_t>(tableIndex)];
}

// ---- Advanced properties ---------------------------------------------------------------------

// The text of the one advanced property, four pieces separated by "|"; the host parses it.
inline constexpr char advPropText[] = "1auto|auto|0x06|0x10";

// Each entry: a pointer to its constant text and the text's length including the NUL.
inline constexpr std::array<AdvPropEntry, 1> advPropTable{
    {
     {.text = advPropText, .length = 21}, // "1auto|auto|0x06|0x10"
    }
};

namespace detail {
// A null text fails to compile here: measuring it is no constant expression.
template <std::size_t N> constexpr bool advPropLengthsMatch(const std::array<AdvPropEntry, N> &table) {
    for (const auto &entry : table) {
        if (static_cast<std::size_t>(entry.length) != std::string_view(entry.text).size() + 1) {
            return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::advPropLengthsMatch(advPropTable));
static_assert(advPropTable[0].length == 21);

// ---- Check of an advanced property value -----------------------------------------------------

// The one kind whose value is examined: comma-separated decimal numbers, each 0 to
// advPropPieceMax.  A value of any other kind is accepted as it stands.
inline constexpr std::int32_t numberListPropKind = 2;
inline constexpr std::uint64_t advPropPieceMax = 256;

[[nodiscard]] constexpr bool isExaminedPropKind(std::int32_t propKind) noexcept {
    return propKind == numberListPropKind;
}

enum class AdvPropReason : std::uint8_t {
    None,            // accepted
    CommaAtEdge,     // the value begins or ends with a comma
    NotDecimalDigit, // a character other than a comma is not a decimal digit
    PieceAboveLimit, // a number between the commas is above 256
};

[[nodiscard]] constexpr std::string_view describe(AdvPropReason reason) noexcept {
    switch (reason) {
    case AdvPropReason::None:
        return "accepted";
    case AdvPropReason::CommaAtEdge:
        return "the value must not begin or end with a comma";
    case AdvPropReason::NotDecimalDigit:
        return "only decimal digits and commas are allowed";
    case AdvPropReason::PieceAboveLimit:
        return "each number must be 0 to 256";
    }
    return "unknown reason";
}

struct AdvPropCheck {
    AdvPropReason reason;     // None when the value is accepted
    bool examined;            // false when the kind takes any value unexamined
    std::size_t errorIndex;   // offending character, or first character of the offending number
    std::size_t pieceIndex;   // which number (from 0) is above the limit
    std::size_t pieceLength;  // digits of that number
    std::uint64_t pieceValue; // its whole value, saturated far above the limit for long runs
    bool pieceSaturated;      // the digits denote more than pieceValue
    std::size_t piecesTaken;  // numbers split off, each ended by a NUL where a comma stood
};

// Checks value (the text without its NUL) for an advanced property of kind propKind.
// For the number-list kind the value must be decimal digits and commas, with no comma first or
// last; nothing is written when that fails.  Then the numbers are split off in place, strtok
// style: the first comma behind each number taken becomes a NUL, a run of commas counts as one
// separator, and the number behind is taken before the current one is judged, so a rejection
// at a number also leaves the comma behind the number that follows it as a NUL.
[[nodiscard]] AdvPropCheck checkAdvPropValue(std::int32_t propKind, std::span<char> value) noexcept;

} // namespace rtuaddr
