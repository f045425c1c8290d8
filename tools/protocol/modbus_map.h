// The data areas of Modbus and how the driver's device codes map onto them: the read and write
// function codes, the reference number of protocol address 0, and the register type of Debian's
// mbpoll.  The one area table of the tool: every layer that names a function code reads it here.
#pragma once

#include "catalogue/device_ranges.h"
#include "protocol/function_codes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtuaddr::protocol {

// The four data areas of Modbus.  Columns:
//   name           the area, plural ("holding registers")
//   itemName       one item of it ("holding register")
//   readFunction   function code that reads it
//   writeSingle    function code that writes one item, 0 when the area is read-only
//   writeMultiple  function code that writes several items, 0 when the area is read-only
//   writeBit       function code that writes one bit of an item, 0 when none does
//   referenceBase  five-digit reference number of protocol address 0 (40001 -> address 0)
//   mbpollType     mbpoll's -t value: 0 coils, 1 discrete inputs, 3 input registers, 4 holding
//                  registers
//   registers      the area holds 16-bit registers, not bits
struct DataArea {
    std::string_view name;
    std::string_view itemName;
    std::uint8_t readFunction;
    std::uint8_t writeSingle;
    std::uint8_t writeMultiple;
    std::uint8_t writeBit;
    std::uint32_t referenceBase;
    std::uint8_t mbpollType;
    bool registers;
};

// clang-format off
inline constexpr DataArea coilArea{
    .name = "coils", .itemName = "coil",
    .readFunction = function::readCoils, .writeSingle = function::writeSingleCoil,
    .writeMultiple = function::writeMultipleCoils, .writeBit = 0,
    .referenceBase = 1, .mbpollType = 0, .registers = false};
inline constexpr DataArea discreteInputArea{
    .name = "discrete inputs", .itemName = "discrete input",
    .readFunction = function::readDiscreteInputs, .writeSingle = 0, .writeMultiple = 0, .writeBit = 0,
    .referenceBase = 10001, .mbpollType = 1, .registers = false};
inline constexpr DataArea inputRegisterArea{
    .name = "input registers", .itemName = "input register",
    .readFunction = function::readInputRegisters, .writeSingle = 0, .writeMultiple = 0, .writeBit = 0,
    .referenceBase = 30001, .mbpollType = 3, .registers = true};
inline constexpr DataArea holdingRegisterArea{
    .name = "holding registers", .itemName = "holding register",
    .readFunction = function::readHoldingRegisters, .writeSingle = function::writeSingleRegister,
    .writeMultiple = function::writeMultipleRegisters, .writeBit = function::maskWriteRegister,
    .referenceBase = 40001, .mbpollType = 4, .registers = true};
inline constexpr std::array<const DataArea *, 4> dataAreaTable{
    &coilArea, &discreteInputArea, &inputRegisterArea, &holdingRegisterArea};
// clang-format on

// Columns of a device code's row, most taken from its Modbus data area:
//   code           device code of the area (as in the encoded address)
//   areaName       the area in words, plural ("bits of holding registers")
//   itemName       one numbered item of the area, singular: the register of a register bit
//   modbusArea     the Modbus data area that is read ("holding registers")
//   readFunction   function code that reads the area; bits of registers are read as registers
//   writeSingle    function code that writes one item (a register bit: its mask write), 0 when
//                  the area is read-only
//   writeMultiple  function code that writes several items, 0 when the area is read-only or the
//                  item is one bit of a register
//   referenceBase  five-digit reference number of protocol address 0 (40001 -> address 0)
//   mbpollType     mbpoll's -t value for the area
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
    const DataArea *data;
};

namespace detail {
constexpr ModbusArea deviceArea(std::uint8_t code, std::string_view areaName, const DataArea &data, bool registerBit) {
    return {.code = code,
            .areaName = areaName,
            .itemName = data.itemName,
            .modbusArea = data.name,
            .readFunction = data.readFunction,
            .writeSingle = registerBit ? data.writeBit : data.writeSingle,
            .writeMultiple = registerBit ? std::uint8_t{0} : data.writeMultiple,
            .referenceBase = data.referenceBase,
            .mbpollType = data.mbpollType,
            .registerBit = registerBit,
            .data = &data};
}
} // namespace detail

// The driver's device codes, one row each.
inline constexpr std::array<ModbusArea, 6> modbusAreaTable{
    detail::deviceArea(0x00, "holding registers", holdingRegisterArea, false),
    detail::deviceArea(0x01, "input registers", inputRegisterArea, false),
    detail::deviceArea(0x80, "bits of holding registers", holdingRegisterArea, true),
    detail::deviceArea(0x81, "bits of input registers", inputRegisterArea, true),
    detail::deviceArea(0x82, "coils", coilArea, false),
    detail::deviceArea(0x83, "discrete inputs", discreteInputArea, false),
};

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

// True when the text names a bit by its form, as the driver reads it without a data type: a B
// device (a coil or an input) or a register bit (a "." after the register), whatever link and
// station parts stand before it.  Leading blanks are skipped, as the encoder skips them.
[[nodiscard]] bool isBitAddress(std::string_view text) noexcept;

// A function code as "0x03".
[[nodiscard]] std::string functionCodeText(std::uint8_t code);

} // namespace rtuaddr::protocol
