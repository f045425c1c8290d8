// Why an address was refused by the parse, the range check or the encoder, in a user's words.
#include "messages/message_words.h"
#include "messages/messages.h"

#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"
#include "text/text_helpers.h"

namespace rtuaddr::messages {

using namespace rtuaddr::protocol;

namespace {

using namespace words;

// "...must be decimal digits ("A" at character 6)": what a non-digit piece is told.
Rejection notDigits(Reason reason, std::string_view what, std::string_view piece, std::size_t pieceIndex,
                    std::int32_t radix, std::string_view where = {}) {
    const std::size_t i = firstNonDigit(piece, radix);
    std::string message = "the " + std::string(what) + " " + quotedText(piece);
    if (!where.empty()) {
        message += ' ';
        message += where;
    }
    message += " must be " + std::string(digitsWord(radix));
    if (i < piece.size()) {
        message += " (" + characterWord(piece[i]) + " at " + at(pieceIndex + i) + ")";
        return {.reason = reason, .message = message, .index = pieceIndex + i};
    }
    return {.reason = reason, .message = message, .index = pieceIndex};
}

// What a user may not see in a refused word number: it is a register bit, or it holds a blank.
std::string numberHint(std::string_view digits, std::size_t numberIndex, bool isWord) {
    if (isWord && digits.find('.') != std::string_view::npos) {
        return "; a register bit is a bit address";
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == ' ' || digits[i] == '\t') {
            return "; it holds " + characterWord(digits[i]) + " at " + at(numberIndex + i);
        }
    }
    return {};
}

} // namespace

namespace words {

Rejection unknownDevice(Reason reason, std::string_view text, std::size_t position, std::size_t offset, bool isWord,
                        bool linkSkipped) {
    const std::string_view rest = position <= text.size() ? text.substr(position) : std::string_view{};
    const std::size_t index = offset + position;
    const std::string names = deviceList(isWord);
    if (rest.empty()) {
        return {.reason = reason, .message = "the device is missing (devices: " + names + ")", .index = index};
    }
    std::size_t letters = 0;
    while (letters < rest.size() &&
           ((rest[letters] >= 'A' && rest[letters] <= 'Z') || (rest[letters] >= 'a' && rest[letters] <= 'z'))) {
        ++letters;
    }
    if (letters > 0) {
        const std::string upper = upperCased(rest);
        std::string message = "unknown device " + quotedText(rest.substr(0, letters)) + " (devices: " + names;
        if (beginsWithName(upper, isWord)) {
            message += "; upper case: write " + displayText(upperCased(text));
        } else if (const auto other = otherKindName(upper, isWord)) {
            message += "; " + std::string(*other) + " is a " + (isWord ? "bit" : "word") + " device";
        }
        return {.reason = reason, .message = message + ")", .index = index};
    }
    if (rest.front() == '@') {
        return {.reason = reason, .message = "no station number before \"@\" (" + at(index) + ")", .index = index};
    }
    if (rest.front() == '#') {
        return {.reason = reason, .message = "no link number before \"#\" (" + at(index) + ")", .index = index};
    }
    std::string message =
        "expected a device (" + names + ") at " + at(index) + ", found " + characterWord(rest.front());
    if (rest.find('#') != std::string_view::npos) {
        message += linkSkipped ? "; only the first \"#\" ends the link part"
                               : "; a link part is skipped only with a station part (1#2@W40001)";
    }
    return {.reason = reason, .message = message, .index = index};
}

Rejection parseRejection(std::string_view text, std::size_t offset, bool isWord, const ParsedAddress &parsed) {
    switch (parsed.reason) {
    case Reason::StationNotDecimal: {
        const std::string_view station = text.substr(parsed.stationIndex, parsed.station.written.size());
        return notDigits(parsed.reason, "station number", station, offset + parsed.stationIndex, 10, "before \"@\"");
    }
    case Reason::StationOutOfRange:
        if (parsed.station.defaulted) {
            return {.reason = parsed.reason,
                    .message = "the default station " + std::to_string(parsed.stationValue) +
                               (parsed.stationValue < 0 ? " is below 0" : " is above 255"),
                    .index = std::nullopt};
        }
        return {.reason = parsed.reason,
                .message = "station " + withoutLeadingZeros(parsed.station.written) + " is above 255",
                .index = offset + parsed.stationIndex};
    case Reason::UnknownDevice:
        return unknownDevice(parsed.reason, text, parsed.prefixIndex, offset, isWord);
    case Reason::NumberTooLong: {
        const std::size_t numberIndex = offset + parsed.prefixIndex + parsed.prefix.size();
        const std::string_view digits = text.substr(parsed.prefixIndex + parsed.prefix.size());
        std::string message = "the register number " + quotedText(digits) + " has " +
                              plural(digits.size(), "character", "characters") + ", at most " +
                              number(maxRegisterDigits);
        message += numberHint(digits, numberIndex, isWord);
        return {.reason = parsed.reason, .message = message, .index = numberIndex + maxRegisterDigits};
    }
    default:
        return {.reason = parsed.reason, .message = std::string(describe(parsed.reason)), .index = std::nullopt};
    }
}

} // namespace words

namespace {

// The number is outside every row of the device: say which bound it passes.
Rejection outOfBounds(std::string_view device, bool isWord, const RangeResolution &range) {
    const auto table = rangeTable(isWord);
    const bool registerBit = isRegisterBitRow(isWord, range.rowIndex);
    const bool numberedByBit = !isWord && !registerBit;
    const std::uint32_t value = numberedByBit ? range.bitPart : range.wordPart;
    const auto low = [&](const DeviceRange &row) -> std::uint32_t { return numberedByBit ? row.bitMin : row.wordMin; };
    const auto high = [&](const DeviceRange &row) -> std::uint32_t { return numberedByBit ? row.bitMax : row.wordMax; };
    const auto itemOf = [](const DeviceRange &row) {
        const ModbusArea *area = modbusAreaOf(row.code);
        return std::string(area != nullptr ? area->itemName : "address");
    };

    const DeviceRange *lowest = nullptr;
    const DeviceRange *highest = nullptr;
    const DeviceRange *containing = nullptr;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DeviceRange &row = table[i];
        if (!device.starts_with(row.prefix) || isRegisterBitRow(isWord, i) != registerBit) {
            continue;
        }
        if (lowest == nullptr || low(row) < low(*lowest)) {
            lowest = &row;
        }
        if (highest == nullptr || high(row) > high(*highest)) {
            highest = &row;
        }
        if (containing == nullptr && value >= low(row) && value <= high(row)) {
            containing = &row;
        }
    }
    const std::string label = (registerBit ? "register " : "") + number(value);
    if (lowest == nullptr || highest == nullptr) {
        return {.reason = Reason::OutOfBounds, .message = std::string(describe(Reason::OutOfBounds)), .index = {}};
    }
    if (containing == nullptr) {
        if (value > high(*highest)) {
            return {.reason = Reason::OutOfBounds,
                    .message = label + " is above the last " + itemOf(*highest) + " (" + number(high(*highest)) + ")",
                    .index = {}};
        }
        if (value < low(*lowest)) {
            return {.reason = Reason::OutOfBounds,
                    .message = label + " is below the first " + itemOf(*lowest) + " (" + number(low(*lowest)) + ")",
                    .index = {}};
        }
        return {.reason = Reason::OutOfBounds,
                .message = label + " lies between the data areas of " + quotedText(device),
                .index = {}};
    }
    // The register is in an area: its bit number is not.
    const std::string bit = "bit " + number(range.bitPart);
    if (range.bitPart > containing->bitMax) {
        return {.reason = Reason::OutOfBounds, .message = bit + " is above " + number(containing->bitMax), .index = {}};
    }
    return {.reason = Reason::OutOfBounds, .message = bit + " is below " + number(containing->bitMin), .index = {}};
}

} // namespace

namespace words {

Rejection rangeRejection(std::string_view subject, std::string_view device, std::string_view numberText,
                         std::size_t numberIndex, bool isWord, const RangeResolution &range, std::uint8_t dataType,
                         std::uint32_t count) {
    const auto table = rangeTable(isWord);
    const std::size_t rowIndex = range.rowIndex < table.size() ? range.rowIndex : 0;
    const std::int32_t radix = table[rowIndex].radix;
    const std::size_t dot = numberText.find('.');
    const std::string noun = isWord ? "register number" : "number";
    switch (range.reason) {
    case Reason::EmptyNumber:
        return {.reason = range.reason,
                .message = "no number follows the device " + quotedText(device),
                .index = numberIndex};
    case Reason::NoRangeRow:
        return unknownDevice(range.reason, device, 0, numberIndex - device.size(), isWord);
    case Reason::MissingBitSeparator: {
        const std::string low = number(range.bounds.bitMin);
        const std::string high = number(range.bounds.bitMax);
        // The address written with its bit, only when the text shows as it stands: a text that
        // must be escaped for the terminal gets the plain hint instead.
        if (firstNonDigit(numberText, radix) == numberText.size() && displayText(subject) == subject) {
            const std::string text = displayText(subject);
            return {.reason = range.reason,
                    .message = "a bit address needs a bit number: " + text + "." + low + " to " + text + "." + high,
                    .index = numberIndex + numberText.size()};
        }
        return {.reason = range.reason,
                .message = "a bit address needs \".\" and a bit number (" + low + " to " + high + ")",
                .index = numberIndex + numberText.size()};
    }
    case Reason::BadRegisterLength:
        if (dot == 0) {
            return {.reason = range.reason, .message = "no register number before \".\"", .index = numberIndex};
        }
        return {.reason = range.reason,
                .message = "the register number " + quotedText(numberText.substr(0, dot)) + " before \".\" has " +
                           plural(dot, "character", "characters") + ", at most " + number(maxRegisterDigits),
                .index = numberIndex + maxRegisterDigits};
    case Reason::BadBitLength: {
        const std::string_view bits = numberText.substr(dot + 1);
        if (bits.empty()) {
            return {.reason = range.reason, .message = "no bit number after \".\"", .index = numberIndex + dot};
        }
        return {.reason = range.reason,
                .message = "the bit number " + quotedText(bits) + " after \".\" has " +
                           plural(bits.size(), "character", "characters") + ", at most " + number(maxBitDigits),
                .index = numberIndex + dot + 1 + maxBitDigits};
    }
    case Reason::RegisterNotDigits:
        return notDigits(range.reason, "register number", numberText.substr(0, dot), numberIndex, radix);
    case Reason::BitNotDigits:
        return notDigits(range.reason, "bit number", numberText.substr(dot + 1), numberIndex + dot + 1, radix);
    case Reason::NumberNotDigits: {
        Rejection rejection = notDigits(range.reason, noun, numberText, numberIndex, radix);
        if (isWord && dot != std::string_view::npos) {
            rejection.message += "; a register bit is a bit address";
        }
        return rejection;
    }
    case Reason::NumberTooLong:
        return {.reason = range.reason,
                .message = "the " + noun + " " + quotedText(numberText) + " has " +
                           plural(numberText.size(), "character", "characters") + ", at most " +
                           number(maxWholeDigits) + numberHint(numberText, numberIndex, isWord),
                .index = numberIndex + maxWholeDigits};
    case Reason::OutOfBounds:
        return outOfBounds(device, isWord, range);
    case Reason::CountDoesNotFit: {
        const std::uint32_t perItem = wordsPerItem(dataType);
        const std::uint64_t words = static_cast<std::uint64_t>(count) * perItem;
        const std::uint64_t end = range.wordPart + words - 1;
        const ModbusArea *area = modbusAreaOf(table[rowIndex].code);
        const std::string last = "the last " + std::string(area != nullptr ? area->itemName : "register") + " (" +
                                 number(range.bounds.wordMax) + ")";
        if (count == 1) {
            return {.reason = range.reason,
                    .message = "with " + plural(perItem, "register", "registers") + " per item the item would end at " +
                               number(end) + ", past " + last,
                    .index = {}};
        }
        return {.reason = range.reason,
                .message = "with " + number(count) + " items of " + plural(perItem, "register", "registers") +
                           " the items would end at " + number(end) + ", past " + last,
                .index = {}};
    }
    default:
        return {.reason = range.reason, .message = std::string(describe(range.reason)), .index = {}};
    }
}

} // namespace words

std::string formatRejection(std::string_view subject, const Rejection &rejection) {
    return displayText(subject) + ": " + rejection.message;
}

Rejection explainParse(std::string_view text, bool isWord, std::int32_t /*defaultStation*/,
                       const ParsedAddress &parsed) {
    if (text.empty()) {
        return {.reason = Reason::EmptyText, .message = "the address is empty", .index = std::nullopt};
    }
    return parseRejection(text, 0, isWord, parsed);
}

Rejection explainCheck(std::string_view device, std::string_view numberText, bool isWord,
                       const RangeResolution &range) {
    if (numberText.empty()) {
        return {.reason = Reason::EmptyNumber, .message = "the number is empty", .index = device.size()};
    }
    const std::string subject = std::string(device) + std::string(numberText);
    if (range.reason == Reason::NoRangeRow) {
        return unknownDevice(range.reason, subject, 0, 0, isWord);
    }
    return rangeRejection(subject, device, numberText, device.size(), isWord, range, 1, 0);
}

Rejection explainEncode(std::string_view text, std::uint8_t dataType, std::uint32_t count,
                        const EncodedAddress &encoded) {
    const std::size_t start = encoded.textStart;
    const std::string_view t = text.substr(start);
    const bool isWord = dataType != 0;
    if (t.empty()) {
        return {.reason = Reason::EmptyText, .message = "the address is empty", .index = std::nullopt};
    }
    const std::int32_t hash = findChar(t, '#', 0);
    const std::size_t restStart = hash < 0 ? 0 : static_cast<std::size_t>(hash) + 1;
    const std::string_view rest = t.substr(restStart);
    const ParsedAddress &parsed = encoded.parsed;
    switch (encoded.reason) {
    case Reason::LinkNotDecimal:
        return notDigits(encoded.reason, "link number", t.substr(0, restStart - 1), start, 10, "before \"#\"");
    case Reason::LinkTooLong:
        return {.reason = encoded.reason,
                .message = "the link number before \"#\" has " + plural(restStart - 1, "character", "characters") +
                           ", at most " + number(maxPieceLength),
                .index = start};
    case Reason::LinkOutOfRange:
        return {.reason = encoded.reason,
                .message = "link " + withoutLeadingZeros(t.substr(0, restStart - 1)) + " is above 255",
                .index = start};
    case Reason::StationTooLong:
        return {.reason = encoded.reason,
                .message = "the station number before \"@\" has " +
                           plural(parsed.station.written.size(), "character", "characters") + ", at most " +
                           number(maxPieceLength),
                .index = start + restStart + parsed.stationIndex};
    case Reason::StationNotDecimal:
    case Reason::StationOutOfRange:
    case Reason::UnknownDevice:
    case Reason::NumberTooLong:
        // A coil or input number too long for its form comes from the range walk instead.
        if (parsed.reason == encoded.reason) {
            return parseRejection(rest, start + restStart, isWord, parsed);
        }
        break;
    default:
        break;
    }
    const std::size_t numberIndex = restStart + parsed.prefixIndex + parsed.prefix.size();
    const std::string_view numberText = t.substr(std::min(numberIndex, t.size()));
    if (encoded.reason == Reason::NumberWorkAreaTooLong) {
        return {.reason = encoded.reason,
                .message = "the number " + quotedText(numberText) + " has " +
                           plural(numberText.size(), "character", "characters") + ", at most " + number(maxPieceLength),
                .index = start + numberIndex + maxPieceLength};
    }
    if (encoded.range.reason == encoded.reason) {
        return rangeRejection(t, parsed.prefix, numberText, start + numberIndex, isWord, encoded.range, dataType,
                              count);
    }
    return {.reason = encoded.reason, .message = std::string(describe(encoded.reason)), .index = std::nullopt};
}

} // namespace rtuaddr::messages
