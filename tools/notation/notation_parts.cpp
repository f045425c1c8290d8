#include "notation/notation_parts.h"
#include "notation/notation_text.h"

#include "messages/messages.h"
#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"

namespace rtuaddr::notation::notation_parts {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

using namespace notation_text;

namespace {

// Each reference area is a device-range row that is no register-bit row: the same device
// letter, items and first and last number, and the row's area has the same item name and
// references that begin with the area digit.
constexpr bool referenceAreasMatchTheRows() {
    for (const ReferenceArea &area : referenceAreas) {
        bool matched = false;
        for (const bool isWord : {true, false}) {
            const auto rows = rangeTable(isWord);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const DeviceRange &row = rows[i];
                const ModbusArea *modbus = modbusAreaOf(row.code);
                const std::uint32_t first = isWord ? row.wordMin : row.bitMin;
                const std::uint32_t last = isWord ? row.wordMax : row.bitMax;
                matched = matched ||
                          (!isRegisterBitRow(isWord, i) && modbus != nullptr &&
                           row.prefix == std::string_view(&area.device, 1) && area.registers == isWord &&
                           area.base + 1 == first && area.count == last - first + 1 && modbus->itemName == area.item &&
                           modbus->referenceBase / 10000 == static_cast<std::uint32_t>(area.digit - '0'));
            }
        }
        if (!matched) {
            return false;
        }
    }
    return true;
}
static_assert(referenceAreasMatchTheRows());

} // namespace

const ReferenceArea *areaOfDigit(char digit) {
    for (const auto &area : referenceAreas) {
        if (area.digit == digit) {
            return &area;
        }
    }
    return nullptr;
}

// The area that a function code reads or writes, by the area table; mask write (0x16) is left
// out, as no tag list numbers a register bit by it.
const ReferenceArea *areaOfFunction(std::uint64_t code) {
    for (const DataArea *area : dataAreaTable) {
        if (code != 0 && (code == area->readFunction || code == area->writeSingle || code == area->writeMultiple)) {
            return areaOfDigit(static_cast<char>('0' + area->referenceBase / 10000));
        }
    }
    return nullptr;
}

// A text of the given form that names no address of the driver, and why.
Translation noEquivalent(std::string form, std::string message) {
    Translation t;
    t.status = TranslationStatus::NoEquivalent;
    t.form = std::move(form);
    t.message = std::move(message);
    return t;
}

// Item n (1-based) of an area, with an optional bit, as the driver writes it.
Translation areaItem(std::string_view prefix, std::string_view text, const ReferenceArea &area, std::uint64_t n,
                     std::optional<std::string_view> bit, std::string form) {
    const std::string last = std::string(1, area.device) + std::to_string(area.base + area.count);
    if (n == 0) {
        return noEquivalent(std::move(form), displayText(text) + " names " + std::string(area.item) +
                                                 " 0, before the first (" + std::string(1, area.device) +
                                                 std::to_string(area.base + 1) + ")");
    }
    if (n > area.count) {
        return noEquivalent(std::move(form), displayText(text) + " is " + std::string(area.item) + " " +
                                                 std::to_string(n) + ", beyond " + last + ", the driver's last " +
                                                 std::string(area.item));
    }
    std::string result = std::string(prefix) + std::string(1, area.device) + std::to_string(area.base + n);
    if (bit) {
        const auto value = decimalNumber(*bit);
        if (!area.registers) {
            return noEquivalent(std::move(form), displayText(text) + ": a bit number follows only a register, not a " +
                                                     std::string(area.item));
        }
        if (!value || bit->size() > 2 || *value > 15) {
            return noEquivalent(std::move(form), displayText(text) + ": the bit number must be 0 to 15");
        }
        result += '.'; // appended apart: GCC 12 misjudges "." + to_string here (-Wrestrict)
        result += std::to_string(*value);
    }
    Translation t;
    t.status = TranslationStatus::Translated;
    t.form = std::move(form);
    t.result = std::move(result);
    return t;
}

Translation unknown(std::string_view text) {
    Translation t;
    t.status = TranslationStatus::Unknown;
    t.message = displayText(text) + " is in no address notation the translator knows";
    return t;
}

// A reference: the area digit, then the 1-based number.
Translation reference(std::string_view prefix, std::string_view text, std::string_view digits,
                      std::optional<std::string_view> bit, std::string form) {
    const ReferenceArea *area = areaOfDigit(digits.front());
    if (area == nullptr) {
        return noEquivalent(std::move(form), displayText(text) +
                                                 ": a reference begins with its area digit (0 coils, 1 discrete "
                                                 "inputs, 3 input registers, 4 holding registers), not " +
                                                 std::string(1, digits.front()));
    }
    const auto n = decimalNumber(digits.substr(1));
    if (!n) {
        return unknown(text);
    }
    return areaItem(prefix, text, *area, *n, bit, std::move(form));
}

// A 0-based protocol address of an area.
Translation protocolAddress(std::string_view prefix, std::string_view text, std::string_view addressText,
                            const ReferenceArea &area, std::optional<std::string_view> bit, std::string form) {
    const auto address = addressValue(addressText);
    if (!address) {
        return unknown(text);
    }
    if (*address > 65535) {
        return noEquivalent(std::move(form), displayText(text) + ": a Modbus address is 0 to 65535 (0xFFFF)");
    }
    return areaItem(prefix, text, area, *address + 1, bit, std::move(form));
}

} // namespace rtuaddr::notation::notation_parts
