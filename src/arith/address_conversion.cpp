#include "arith/address_conversion.h"

#include "address/address_parser.h"
#include "text/text_helpers.h"
#include "catalogue/device_ranges.h"

namespace rtuaddr {

namespace {

// Device texts are compared as the work areas of deviceTextCapacity characters would hold them;
// every prefix fits such an area, so comparing the prefixes themselves is the same.
template <std::size_t N> constexpr bool prefixesFitDeviceText(const std::array<DeviceRange, N> &table) {
    for (const auto &row : table) {
        if (row.prefix.size() >= deviceTextCapacity) {
            return false;
        }
    }
    return true;
}
static_assert(prefixesFitDeviceText(wordRangeTable) && prefixesFitDeviceText(bitRangeTable));

// value * radix + digit for each character, modulo 2^32.
constexpr std::uint32_t accumulate(std::uint32_t value, std::string_view digits, std::uint32_t radix) noexcept {
    if (radix == 10) { // the radix of every row: a multiplication by a constant
        for (const char c : digits) {
            value = value * 10U + digitValue(c);
        }
        return value;
    }
    for (const char c : digits) {
        value = value * radix + digitValue(c);
    }
    return value;
}

} // namespace

AddressValue addressValue(std::string_view text, bool isWord, std::int32_t previousValue) noexcept {
    AddressValue result{
        .reason = Reason::UnknownDevice, .devicePosition = 0, .rowIndex = 0, .device = {}, .value = previousValue};

    // The prefix stands just after the first "@"; a link part before it is not skipped, so
    // 1#W40001 has no device at all.
    // Positions are taken at full width, so a text of any length is read within its bounds.
    const std::size_t at = charPosition(text, '@');
    result.devicePosition = at == std::string_view::npos ? 0 : at + 1;

    // The first row whose prefix begins there, whatever its bounds.
    const std::int32_t match = matchDevicePrefix(text, isWord, PrefixTable::Rows, result.devicePosition, 0);
    if (match == notFound) {
        return result;
    }
    result.reason = Reason::None;
    result.rowIndex = static_cast<std::size_t>(match);
    const DeviceRange &row = rangeTable(isWord)[result.rowIndex];
    result.device = row.prefix;
    const std::uint32_t radix = row.radix;
    const std::size_t numberStart = result.devicePosition + row.prefix.size();
    const std::string_view number = slice(text, numberStart);

    if (!isRegisterBitRow(isWord, result.rowIndex)) {
        // Registers, coils and inputs: the digits extend what the caller's value held.
        result.value = static_cast<std::int32_t>(accumulate(static_cast<std::uint32_t>(previousValue), number, radix));
        return result;
    }

    // Register bits: register * bits per register + bit, replacing the caller's value.
    const std::size_t dotIndex = charPosition(text, '.', numberStart);
    std::uint32_t registerNumber = 0;
    std::string_view bitDigits = text; // without "." the bit digits run from index 0 of the whole text
    if (dotIndex != std::string_view::npos) {
        registerNumber = accumulate(0, slice(text, numberStart, dotIndex - numberStart), radix);
        bitDigits = slice(text, dotIndex + 1);
    }
    std::uint16_t bit = 0;
    for (const char c : bitDigits) {
        bit = static_cast<std::uint16_t>(bit * radix + digitValue(c));
    }
    result.value = static_cast<std::int32_t>(registerNumber * bitSpan(row) + bit);
    return result;
}

AddressConversion convertAddress(std::string_view fromText, std::string_view toText, std::string_view baseText,
                                 std::uint8_t dataType) noexcept {
    AddressConversion result{};
    const bool isWord = dataType != 0;
    result.from = addressValue(fromText, isWord, 0);
    result.to = addressValue(toText, isWord, 0);
    result.base = addressValue(baseText, isWord, 0);

    // An empty device text (no row matched) differs from every prefix; two empty ones agree.
    if (!sameText(result.from.device, result.to.device)) {
        result.mismatch = DeviceMismatch::FromTo;
        result.output = ConversionOutput::Nothing;
        return result;
    }
    if (!sameText(result.to.device, result.base.device)) {
        result.mismatch = DeviceMismatch::ToBase;
        result.output = ConversionOutput::Nothing;
        return result;
    }
    result.mismatch = DeviceMismatch::None;

    // The values are 32-bit and wrap; so does their distance.
    const std::uint32_t difference =
        static_cast<std::uint32_t>(result.to.value) - static_cast<std::uint32_t>(result.from.value);
    result.distance = static_cast<std::int32_t>(difference);
    if (result.distance == 0) {
        result.output = ConversionOutput::CopyOfBase;
        return result;
    }
    const bool isForward = result.distance > 0;
    const std::uint32_t count = isForward ? difference : 0U - difference;
    offsetAddressInto(baseText, dataType, count, isForward, true, result.move);
    result.output = result.move.reason == Reason::None ? ConversionOutput::MovedAddress : ConversionOutput::CopyOfBase;
    return result;
}

} // namespace rtuaddr
