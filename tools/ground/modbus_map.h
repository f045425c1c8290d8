// How each data area of the driver maps onto the Modbus protocol: the read and write function
// codes, the reference number of protocol address 0, and the register type of Debian's mbpoll.
// One row per device code of the device-range tables.
#pragma once

#include "catalogue/device_ranges.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

// Columns:
//   code           device code of the area (as in the encoded address)
//   areaName       the area in words, plural ("bits of holding registers")
//   itemName       one numbered item of the area, singular: the register of a register bit
//   modbusArea     the Modbus data area that is read ("holding registers")
//   readFunction   function code that reads the area; bits of registers are read as registers
//   writeSingle    function code that writes one item, 0 when the area is read-only
//   writeMultiple  function code that writes several items, 0 when the area is read-only
//   referenceBase  five-digit reference number of protocol address 0 (40001 -> address 0)
//   mbpollType     mbpoll's -t value for the area: 0 coils, 1 discrete inputs, 3 input
//                  registers, 4 holding registers
//   registerBit    the address names one bit of a register
struct ModbusArea {
    std::uint8_t code;
    std::string_view areaName;
    std::string_view itemName;
    std::string_view modbusArea;
    std::uint8_t readFunction;
    std::uint8_t writeSingle;
    std::uint8_t writeMultiple;
    std::uint32_t referenceBase;
    std::uint8_t mbpollType;
    bool registerBit;
};

// clang-format off
inline constexpr std::array<ModbusArea, 6> modbusAreaTable{{
    {.code = 0x00, .areaName = "holding registers",         .itemName = "holding register", .modbusArea = "holding registers", .readFunction = 0x03, .writeSingle = 0x06, .writeMultiple = 0x10, .referenceBase = 40001, .mbpollType = 4, .registerBit = false},
    {.code = 0x01, .areaName = "input registers",           .itemName = "input register",   .modbusArea = "input registers",   .readFunction = 0x04, .writeSingle = 0x00, .writeMultiple = 0x00, .referenceBase = 30001, .mbpollType = 3, .registerBit = false},
    {.code = 0x80, .areaName = "bits of holding registers", .itemName = "holding register", .modbusArea = "holding registers", .readFunction = 0x03, .writeSingle = 0x06, .writeMultiple = 0x10, .referenceBase = 40001, .mbpollType = 4, .registerBit = true},
    {.code = 0x81, .areaName = "bits of input registers",   .itemName = "input register",   .modbusArea = "input registers",   .readFunction = 0x04, .writeSingle = 0x00, .writeMultiple = 0x00, .referenceBase = 30001, .mbpollType = 3, .registerBit = true},
    {.code = 0x82, .areaName = "coils",                     .itemName = "coil",             .modbusArea = "coils",             .readFunction = 0x01, .writeSingle = 0x05, .writeMultiple = 0x0F, .referenceBase = 1,     .mbpollType = 0, .registerBit = false},
    {.code = 0x83, .areaName = "discrete inputs",           .itemName = "discrete input",   .modbusArea = "discrete inputs",   .readFunction = 0x02, .writeSingle = 0x00, .writeMultiple = 0x00, .referenceBase = 10001, .mbpollType = 1, .registerBit = false},
}};
// clang-format on

// The row of a device code, or nullptr for a code that no area has.
[[nodiscard]] constexpr const ModbusArea *modbusAreaOf(std::uint8_t code) noexcept {
    for (const ModbusArea &area : modbusAreaTable) {
        if (area.code == code) {
            return &area;
        }
    }
    return nullptr;
}

namespace detail {
// Every device-range row has an area whose protocol address 0 is the row's first number, and
// register bits are marked as such.
template <std::size_t N> constexpr bool everyRowMapped(const std::array<DeviceRange, N> &table, bool isWord) {
    for (std::size_t i = 0; i < N; ++i) {
        const ModbusArea *area = modbusAreaOf(table[i].code);
        if (area == nullptr || area->registerBit != isRegisterBitRow(isWord, i)) {
            return false;
        }
        const bool numberedByBit = !isWord && !isRegisterBitRow(isWord, i);
        if (area->referenceBase != (numberedByBit ? table[i].bitMin : table[i].wordMin)) {
            return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::everyRowMapped(wordRangeTable, true) && detail::everyRowMapped(bitRangeTable, false));

// Where an encoded address sits on the wire.
struct ModbusMapping {
    const ModbusArea *area;
    std::uint32_t protocolAddress; // 0-based address of the register, coil or input
    std::uint32_t bit;             // bit within the register, for register bits
    std::uint32_t quantity;        // registers, coils or inputs that one read covers
};

// The mapping of an address accepted by row rowIndex of the kind's table, with the register and
// bit numbers of the address and the registers (word devices) or items that a read covers.
[[nodiscard]] ModbusMapping modbusMapping(bool isWord, std::size_t rowIndex, std::uint32_t wordPart,
                                          std::uint32_t bitPart, std::uint64_t quantity);

// mbpoll's arguments that read the mapping from a station: "-a 1 -t 4 -r 1 -c 2".  The reference
// is 1-based, as mbpoll counts by default; -c is left out for a single item.
[[nodiscard]] std::string mbpollArguments(const ModbusMapping &mapping, std::uint32_t station);

// A function code as "0x03".
[[nodiscard]] std::string functionCodeText(std::uint8_t code);

} // namespace rtuaddr::cli
