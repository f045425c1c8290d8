/*
 * Turns an accepted address into its place on the wire by subtracting its area's reference base,
 * tells bit addresses by their text alone, and writes function codes in hex. The functions share
 * no state.
 */
#include "protocol/modbus_map.h"
#include "ground/address_parts.h"

#include <algorithm>
#include <array>
#include <limits>

namespace rtuaddr::protocol {

using namespace rtuaddr::ground;

// rowIndex is not checked here, so it must belong to the table that isWord selects.
ModbusMapping modbusMapping(bool isWord, std::size_t rowIndex, std::uint32_t wordPart, std::uint32_t bitPart,
                            std::uint64_t quantity) {
    const DeviceRange &row = rangeTable(isWord)[rowIndex];
    const ModbusArea *area = modbusAreaOf(row.code);
    ModbusMapping mapping{.area = area, .protocolAddress = 0, .bit = 0, .quantity = 1};
    if (area == nullptr) {
        return mapping;
    }
    const bool numberedByBit = !isWord && !isRegisterBitRow(isWord, rowIndex);
    // Coils and inputs are numbered by their bit part, registers by their word part: register
    // 40011 less 40001 is address 10.
    mapping.protocolAddress = (numberedByBit ? bitPart : wordPart) - area->referenceBase;
    if (area->registerBit) {
        // The bit is taken out of the one register that is read.
        mapping.bit = bitPart;
        return mapping;
    }
    // A quantity of 0 becomes 1, and one too big for 32 bits is capped before the cast could cut
    // it down.
    mapping.quantity =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(quantity, 1, std::numeric_limits<std::uint32_t>::max()));
    return mapping;
}

bool isBitAddress(std::string_view text) noexcept {
    // The device stands after the link part and the station part, as the parser finds them.
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    const std::string_view rest = addressParts(text.substr(start)).device;
    // The empty test comes first because front() on an empty view is undefined.
    const bool coilOrInput = !rest.empty() && (rest.front() == 'B' || rest.front() == 'b');
    return coilOrInput || rest.find('.') != std::string_view::npos;
}

std::string functionCodeText(std::uint8_t code) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text = "0x";
    text += hex[(code >> 4) & 0xF];
    text += hex[code & 0xF];
    return text;
}

} // namespace rtuaddr::protocol
