#include "arith/address_conversion.h"

#include "address/address_parser.h"
#include "address/common_form.h"
#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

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

// Two readings name the same device text exactly when both found no row, or both found the same
// row: each distinct prefix leads to the first row that has it, and no prefix is empty.  The row
// compare stands for the compare of the prefix texts.
constexpr bool sameDevice(const AddressDevice &a, const AddressDevice &b) noexcept {
    const bool aFound = a.reason == Reason::None;
    const bool bFound = b.reason == Reason::None;
    return aFound == bFound && (!aFound || a.rowIndex == b.rowIndex);
}

} // namespace

AddressDevice addressDevice(const ScannedText &text, bool isWord) noexcept {
    // The prefix stands just after the first "@"; a link part before it is not skipped, so
    // 1#W40001 has no device at all.
    const std::size_t at = text.scan.at[0];
    AddressDevice result{
        .reason = Reason::UnknownDevice, .devicePosition = at == noPosition ? 0 : at + 1, .rowIndex = 0, .device = {}};
    // The first row whose prefix begins there, whatever its bounds.
    const std::size_t row = firstRowOfDevice(slice(text.text, result.devicePosition), isWord);
    if (row == noRow) {
        return result;
    }
    result.reason = Reason::None;
    result.rowIndex = row;
    result.device = rangeTable(isWord)[row].prefix;
    return result;
}

AddressValue addressValue(const ScannedText &text, bool isWord, std::int32_t previousValue) noexcept {
    AddressValue result{addressDevice(text, isWord), previousValue};
    if (result.reason != Reason::None) {
        return result;
    }
    const DeviceRange &row = rangeTable(isWord)[result.rowIndex];
    // Tables whose rows are all decimal make the radix a constant of the code.
    constexpr bool decimalTables = detail::allRowsDecimal(wordRangeTable) && detail::allRowsDecimal(bitRangeTable);
    const std::uint32_t radix = decimalTables ? 10U : row.radix;
    const std::size_t numberStart = result.devicePosition + row.prefix.size();

    if (!isRegisterBitRow(isWord, result.rowIndex)) {
        // Registers, coils and inputs: the digits extend what the caller's value held.
        result.value = static_cast<std::int32_t>(
            accumulate(static_cast<std::uint32_t>(previousValue), slice(text.text, numberStart), radix));
        return result;
    }

    // Register bits: register * bits per register + bit, replacing the caller's value.  Device
    // names hold no ".", so the first "." behind the first "@" (or of the whole text, without
    // "@") is the first behind the prefix.
    const std::size_t dotIndex = text.scan.at[0] == noPosition ? text.scan.dot[0] : text.scan.dotAfterAt;
    std::uint32_t registerNumber = 0;
    std::string_view bitDigits = text.text; // without "." the bit digits run from index 0 of the whole text
    if (dotIndex != noPosition) {
        registerNumber = accumulate(0, slice(text.text, numberStart, dotIndex - numberStart), radix);
        bitDigits = slice(text.text, dotIndex + 1);
    }
    std::uint16_t bit = 0;
    for (const char c : bitDigits) {
        bit = static_cast<std::uint16_t>(bit * radix + digitValue(c));
    }
    result.value = static_cast<std::int32_t>(registerNumber * bitSpan(row) + bit);
    return result;
}

template <Diagnostics diagnostics>
void convertScanned(const ScannedText &fromText, const ScannedText &toText, const ScannedText &baseText,
                    std::uint8_t dataType, Conversion<diagnostics> &conversion) noexcept {
    const bool isWord = dataType != 0;
    conversion.from = addressValue(fromText, isWord, 0);
    conversion.to = addressValue(toText, isWord, 0);
    if constexpr (diagnostics == Diagnostics::Full) {
        conversion.base = addressValue(baseText, isWord, 0);
    } else {
        conversion.base = addressDevice(baseText, isWord);
    }

    // An empty device text (no row matched) differs from every prefix; two empty ones agree.
    if (!sameDevice(conversion.from, conversion.to)) {
        conversion.mismatch = DeviceMismatch::FromTo;
        conversion.output = ConversionOutput::Nothing;
        return;
    }
    if (!sameDevice(conversion.to, conversion.base)) {
        conversion.mismatch = DeviceMismatch::ToBase;
        conversion.output = ConversionOutput::Nothing;
        return;
    }
    conversion.mismatch = DeviceMismatch::None;

    // The values are 32-bit and wrap; so does their distance.
    const std::uint32_t difference =
        static_cast<std::uint32_t>(conversion.to.value) - static_cast<std::uint32_t>(conversion.from.value);
    conversion.distance = static_cast<std::int32_t>(difference);
    if (conversion.distance == 0) {
        conversion.output = ConversionOutput::CopyOfBase;
        return;
    }
    const bool isForward = conversion.distance > 0;
    const std::uint32_t count = isForward ? difference : 0U - difference;
    moveScanned<diagnostics>(baseText.text, baseText.scan, dataType, count, isForward, true, conversion.move);
    if (conversion.move.reason != Reason::None) {
        conversion.output = ConversionOutput::CopyOfBase;
        return;
    }
    conversion.output = ConversionOutput::MovedAddress;
    if constexpr (diagnostics == Diagnostics::Full) {
        conversion.move.text.length =
            writeMovedText(conversion.move.text.chars.data(), writesStationPart(baseText.scan), conversion.move);
    }
}

template void convertScanned<Diagnostics::Verdict>(const ScannedText &, const ScannedText &, const ScannedText &,
                                                   std::uint8_t, Conversion<Diagnostics::Verdict> &) noexcept;
template void convertScanned<Diagnostics::Full>(const ScannedText &, const ScannedText &, const ScannedText &,
                                                std::uint8_t, Conversion<Diagnostics::Full> &) noexcept;

namespace {

// The address value of a text of the common form: "[station@]prefix number", the station part
// of 1 to 3 digits, read as addressValue reads it with a previous value of 0.
struct CommonValue {
    bool matched;
    std::size_t rowIndex; // the first row of the prefix
    std::uint32_t value;
};

template <bool isWord, std::size_t prefix = 0>
constexpr CommonValue commonValueOf(char device, const char *number) noexcept {
    constexpr const auto &chains = rowChains<isWord>();
    if constexpr (prefix < chains.prefixCount) {
        constexpr std::size_t rowIndex = chains.first[prefix];
        constexpr const DeviceRange &row = rangeRows<isWord>()[rowIndex];
        if (device != row.prefix[0]) {
            return commonValueOf<isWord, prefix + 1>(device, number);
        }
        CommonValue result{.matched = false, .rowIndex = rowIndex, .value = 0};
        NumberReading reading{};
        if constexpr (isRegisterBitRow(isWord, rowIndex)) {
            // register * bits per register + bit
            result.matched = readCommonNumber<true>(number, reading) && reading.dot != noPosition;
            result.value = reading.head.value * bitSpan(row) + reading.tail.value;
        } else {
            result.matched = readCommonNumber<false>(number, reading);
            result.value = reading.head.value;
        }
        return result;
    } else {
        return {.matched = false, .rowIndex = noRow, .value = 0};
    }
}

template <bool isWord> constexpr CommonValue commonValue(const char *text) noexcept {
    static_assert(detail::rowPrefixesFitCommonForm(rangeRows<isWord>()));
    std::size_t i = 0;
    const DigitRun station = digitRun<commonPartDigits>(text, 0);
    if (station.end != 0) {
        if (station.end > commonPartDigits || text[station.end] != '@') {
            return {.matched = false, .rowIndex = noRow, .value = 0};
        }
        i = station.end + 1;
    }
    return commonValueOf<isWord>(text[i], text + i + 1);
}

// The row of each device name: the device that addressDevice finds where the name stands.
template <bool isWord> constexpr std::size_t rowOfName(std::size_t name) noexcept {
    constexpr std::span<const std::string_view> names = deviceNames(isWord);
    std::size_t row = noRow;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k == name) {
            row = firstRowOf<isWord>(names[k]);
        }
    }
    return row;
}

template <bool isWord>
bool convertCommonFormOf(const char *fromText, const char *toText, const char *baseText, std::uint8_t dataType,
                         CommonConversion &common) noexcept {
    constexpr bool decimalTables = detail::allRowsDecimal(wordRangeTable) && detail::allRowsDecimal(bitRangeTable);
    if constexpr (!decimalTables) {
        return false;
    }
    const CommonValue from = commonValue<isWord>(fromText);
    const CommonValue to = commonValue<isWord>(toText);
    CommonForm base; // NOLINT(cppcoreguidelines-pro-type-member-init): set by the pass as far as the form goes
    if (!from.matched || !to.matched ||
        !readCommonForm<isWord, LinkPart::Refused, PrefixCase::AsWritten>(baseText, base) ||
        (base.hasStation && base.station > 255)) {
        return false;
    }
    if (from.rowIndex != to.rowIndex || to.rowIndex != rowOfName<isWord>(base.name)) {
        return false; // a mismatch of devices: the general path names it
    }
    common.baseLength = base.numberStart + base.reading.length;
    common.writesStation = base.hasStation;
    // The values are 32-bit and wrap; so does their distance.
    const std::uint32_t difference = to.value - from.value;
    if (difference == 0) {
        common.output = ConversionOutput::CopyOfBase;
        return true;
    }
    const bool isForward = static_cast<std::int32_t>(difference) > 0;
    const std::uint32_t count = isForward ? difference : 0U - difference;
    const CommonRow row = commonRow<isWord, true>(base.name, base.reading, 0);
    if (row.rowIndex == noRow) {
        return false;
    }
    common.move.isWord = isWord;
    fillCommonMove(baseText, base, row, common.move);
    moveAccepted(dataType, count, isForward, true, common.move);
    common.output = ConversionOutput::MovedAddress;
    return common.move.reason == Reason::None;
}

} // namespace

bool convertCommonForm(const char *fromText, const char *toText, const char *baseText, std::uint8_t dataType,
                       CommonConversion &common) noexcept {
    return dataType != 0 ? convertCommonFormOf<true>(fromText, toText, baseText, dataType, common)
                         : convertCommonFormOf<false>(fromText, toText, baseText, dataType, common);
}

AddressConversion convertAddress(std::string_view fromText, std::string_view toText, std::string_view baseText,
                                 std::uint8_t dataType) noexcept {
    AddressConversion conversion{};
    convertScanned<Diagnostics::Full>(scannedText(fromText), scannedText(toText), scannedText(baseText), dataType,
                                      conversion);
    return conversion;
}

} // namespace rtuaddr
