/*
 * Turns the results of the address parse, range walk, encoding, moves, conversions and browser
 * look-ups into sentences for the user. The explain functions take a result computed beforehand
 * and build a Rejection: a reason, a message and, where one character is to blame, its index. They
 * share parseRejection and rangeRejection, which lean on notDigits, unknownDevice and outOfBounds.
 * Callers hand down where a piece stands in the address as written, so indexes count from 0 in the
 * user's own text while messages count from 1. No state is kept between calls.
 */
#include "messages/messages.h"

#include "plan/modbus_map.h"
#include "plan/request_plan.h"
#include "taglist/csv.h"

#include "browser/addr_table.h"
#include "catalogue/device_ranges.h"
#include "text/text_helpers.h"

#include <array>

namespace rtuaddr::cli {

namespace {

// The forms of an address number: a register number has at most 5 digits, the bit number of a
// register bit at most 2, a coil or input number at most 5; the encoder's work areas hold 19
// characters of each piece.
constexpr std::size_t maxRegisterDigits = 5;
constexpr std::size_t maxBitDigits = 2;
constexpr std::size_t maxWholeDigits = 5;
constexpr std::size_t maxPieceLength = 19;

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 registers".
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return number(count) + " " + std::string(count == 1 ? one : many);
}

// "character 7": positions count from 1 in messages.
std::string at(std::size_t index) {
    return "character " + number(index + 1);
}

// The high four bits pick the first digit and the low four the second: 0x80 gives 8 and 0, so
// "0x80". The parameter is unsigned so that the shift cannot yield a negative index into the digit
// table.
std::string hexByte(unsigned char byte) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text = "0x";
    text += hex[byte >> 4];
    text += hex[byte & 0xFU];
    return text;
}

// One character of an address in words: "A", a blank, a tab, byte 0x80.
std::string characterWord(char c) {
    // Where char is signed, a byte from 0x80 up would be negative and the comparisons below would
    // depend on the platform. The cast gives one answer everywhere.
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
        return "a blank";
    }
    if (c == '\t') {
        return "a tab";
    }
    // Control characters, 0x7F and all bytes beyond ASCII cannot be shown legibly, so they are
    // named by value. What remains, 0x21 to 0x7E, is quoted as it stands.
    if (byte < 0x20 || byte >= 0x7F) {
        return "byte " + hexByte(byte);
    }
    return quotedText(std::string_view(&c, 1));
}

// Returns text.size() when every character is a digit, and so 0 for an empty text. Callers compare
// the result with the size to tell "all digits" from "a bad character at this place".
std::size_t firstNonDigit(std::string_view text, std::int32_t radix) {
    std::size_t i = 0;
    while (i < text.size() && isRadixDigit(text[i], radix)) {
        ++i;
    }
    return i;
}

std::string_view digitsWord(std::int32_t radix) {
    switch (radix) {
    case 8:
        return "octal digits";
    case 16:
        return "hexadecimal digits";
    default:
        return "decimal digits";
    }
}

// Shortens the view from the front without touching the caller's text. The size test keeps one
// digit, so "000" becomes "0" and not an empty string, and "0300" becomes "300".
std::string withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return std::string(digits);
}

// Changes only the ASCII letters a to z, whatever the locale. The length stays the same, so
// positions in the result match positions in the text.
std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The comparison is case-sensitive. unknownDevice passes upper-cased text to find out whether case
// alone kept a name from matching.
bool beginsWithName(std::string_view text, bool isWord) {
    for (const auto name : deviceNames(isWord)) {
        if (text.starts_with(name)) {
            return true;
        }
    }
    return false;
}

// A name of the other kind that this kind lacks and that text begins with ("B" for words).
std::optional<std::string_view> otherKindName(std::string_view text, bool isWord) {
    for (const auto name : deviceNames(!isWord)) {
        // Names shared by both kinds are passed over, because saying that such a name is a device
        // of the other kind would mislead. Of several names that fit, the first in catalogue order
        // is returned.
        bool inThisKind = false;
        for (const auto own : deviceNames(isWord)) {
            inThisKind = inThisKind || own == name;
        }
        if (!inThisKind && text.starts_with(name)) {
            return name;
        }
    }
    return std::nullopt;
}

// "...must be decimal digits ("A" at character 6)": what a non-digit piece is told.
Rejection notDigits(Reason reason, std::string_view what, std::string_view piece, std::size_t pieceIndex,
                    std::int32_t radix, std::string_view where = {}) {
    // The first bad character is both named and pointed at. With piece "12A4" at pieceIndex 1 in
    // radix 10, i is 2, so the message ends with "A" at character 4 and the index is 3.
    const std::size_t i = firstNonDigit(piece, radix);
    std::string message = "the " + std::string(what) + " " + quotedText(piece);
    if (!where.empty()) {
        message += " " + std::string(where);
    }
    message += " must be " + std::string(digitsWord(radix));
    if (i < piece.size()) {
        message += " (" + characterWord(piece[i]) + " at " + at(pieceIndex + i) + ")";
        return {.reason = reason, .message = message, .index = pieceIndex + i};
    }
    // Without an offending character, for instance with an empty piece, the index falls back to
    // where the piece begins.
    return {.reason = reason, .message = message, .index = pieceIndex};
}

// What a user may not see in a refused word number: it is a register bit, or it holds a blank.
std::string numberHint(std::string_view digits, std::size_t numberIndex, bool isWord) {
    // The dot is tested first and wins over a blank: for a word address it shows that the user
    // means a single bit of a register, which explains more than a stray blank would.
    if (isWord && digits.find('.') != std::string_view::npos) {
        return "; a register bit is a bit address";
    }
    // Only the first blank or tab is reported. For "40 01" at numberIndex 1, i is 2 and the hint
    // names a blank at character 4. Without a dot or a blank the hint is empty, so callers can
    // append it unconditionally.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == ' ' || digits[i] == '\t') {
            return "; it holds " + characterWord(digits[i]) + " at " + at(numberIndex + i);
        }
    }
    return {};
}

// No device name of the kind begins text at position; offset is where text stands in the
// address as the user wrote it.
Rejection unknownDevice(Reason reason, std::string_view text, std::size_t position, std::size_t offset, bool isWord,
                        bool linkSkipped = true) {
    // A position past the end would make substr throw, so it is treated as an empty rest and told
    // as a missing device.
    const std::string_view rest = position <= text.size() ? text.substr(position) : std::string_view{};
    const std::size_t index = offset + position;
    const std::string names = deviceList(isWord);
    if (rest.empty()) {
        return {.reason = reason, .message = "the device is missing (devices: " + names + ")", .index = index};
    }
    // The run of ASCII letters is what the user most likely meant as the device name, so only that
    // run is quoted, not the number behind it.
    std::size_t letters = 0;
    while (letters < rest.size() &&
           ((rest[letters] >= 'A' && rest[letters] <= 'Z') || (rest[letters] >= 'a' && rest[letters] <= 'z'))) {
        ++letters;
    }
    if (letters > 0) {
        const std::string upper = upperCased(rest);
        std::string message = "unknown device " + quotedText(rest.substr(0, letters)) + " (devices: " + names;
        // If the upper-cased text does begin with a name of this kind, case was the only obstacle.
        // The suggestion upper-cases the whole text, not just the rest, so that it can be typed in
        // as shown. Only when this fails is the other kind tried, so one hint at most is added.
        if (beginsWithName(upper, isWord)) {
            message += "; upper case: write " + displayText(upperCased(text));
        } else if (const auto other = otherKindName(upper, isWord)) {
            message += "; " + std::string(*other) + " is a " + (isWord ? "bit" : "word") + " device";
        }
        return {.reason = reason, .message = message + ")", .index = index};
    }
    // A separator standing where the device should begin means that the number in front of it is
    // absent, which says more than "expected a device" would.
    if (rest.front() == '@') {
        return {.reason = reason, .message = "no station number before \"@\" (" + at(index) + ")", .index = index};
    }
    if (rest.front() == '#') {
        return {.reason = reason, .message = "no link number before \"#\" (" + at(index) + ")", .index = index};
    }
    std::string message =
        "expected a device (" + names + ") at " + at(index) + ", found " + characterWord(rest.front());
    // A "#" further on suggests a link part that was not skipped. The flag picks the explanation:
    // either an earlier "#" has already ended the link part, or this way of reading skips a link
    // only when a station part follows.
    if (rest.find('#') != std::string_view::npos) {
        message += linkSkipped ? "; only the first \"#\" ends the link part"
                               : "; a link part is skipped only with a station part (1#2@W40001)";
    }
    return {.reason = reason, .message = message, .index = index};
}

// The refusal of parseAddress on text, which stands at offset in the address as written.
Rejection parseRejection(std::string_view text, std::size_t offset, bool isWord, const ParsedAddress &parsed) {
    // The positions in parsed count from the start of text, so offset is added to each index
    // handed out. Text itself is cut with the bare positions.
    switch (parsed.reason) {
    case Reason::StationNotDecimal: {
        const std::string_view station = text.substr(parsed.stationIndex, parsed.station.written.size());
        return notDigits(parsed.reason, "station number", station, offset + parsed.stationIndex, 10, "before \"@\"");
    }
    case Reason::StationOutOfRange:
        // A default station does not come from the text, so there is no character to point at and
        // the index stays empty. Its value is signed and can be wrong on either side, while a
        // written station is reported only as too large.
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
        // The number runs from the end of the device prefix to the end of the text. The index
        // handed out is that of the first character over the limit: with a one-character prefix at
        // 0, offset 0 and "400012", numberIndex is 1 and the index is 6, the sixth digit.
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

// The number is outside every row of the device: say which bound it passes.
Rejection outOfBounds(std::string_view device, bool isWord, const RangeResolution &range) {
    const auto table = rangeTable(isWord);
    const bool registerBit = isRegisterBitRow(isWord, range.rowIndex);
    // Word rows and register bit rows are bounded by their register number, the remaining bit rows
    // by bitMin and bitMax. The value and both bounds must come from the same pair of fields,
    // which is why low and high test this flag too.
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
        // A bit device can have rows of both forms. Rows of the other form are left out because
        // their bounds count something else and would spoil the lowest and highest.
        if (!device.starts_with(row.prefix) || isRegisterBitRow(isWord, i) != registerBit) {
            continue;
        }
        // The extremes are found by comparison, so the order of the rows in the table does not
        // matter here.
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
    // Without any matching row there is no bound to quote, and the pointers below must not be
    // followed, so the general description is used.
    if (lowest == nullptr || highest == nullptr) {
        return {.reason = Reason::OutOfBounds, .message = std::string(describe(Reason::OutOfBounds)), .index = {}};
    }
    // The two outer bounds are tested before the gap. With areas 1 to 10 and 20 to 30, 31 is above
    // the last, 0 is below the first, and 15 passes both tests and so lies between.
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

// The refusal of the range walk.  subject is the address as written (for suggestions), number
// the number text as written and numberIndex where it begins in the subject.
Rejection rangeRejection(std::string_view subject, std::string_view device, std::string_view numberText,
                         std::size_t numberIndex, bool isWord, const RangeResolution &range, std::uint8_t dataType,
                         std::uint32_t count) {
    const auto table = rangeTable(isWord);
    // The row index may be no valid one when the walk matched no row. Falling back to row 0 keeps
    // the table reads for radix and area within bounds.
    const std::size_t rowIndex = range.rowIndex < table.size() ? range.rowIndex : 0;
    const std::int32_t radix = table[rowIndex].radix;
    // Without a dot this is npos, and substr(0, dot) then yields the whole number text.
    const std::size_t dot = numberText.find('.');
    const std::string noun = isWord ? "register number" : "number";
    switch (range.reason) {
    case Reason::EmptyNumber:
        return {.reason = range.reason,
                .message = "no number follows the device " + quotedText(device),
                .index = numberIndex};
    // Only the device is passed on, and it ends where the number begins, so subtracting its length
    // gives its place in the address. Therefore numberIndex must not be smaller than
    // device.size().
    case Reason::NoRangeRow:
        return unknownDevice(range.reason, device, 0, numberIndex - device.size(), isWord);
    case Reason::MissingBitSeparator: {
        const std::string low = number(range.bounds.bitMin);
        const std::string high = number(range.bounds.bitMax);
        // When the number consists of digits alone, adding a bit number is all it takes, so the
        // whole address is offered with both ends of the range: subject X100 with bits 0 to 15
        // gives "X100.0 to X100.15". Otherwise such a suggestion would be wrong too, and only the
        // form is explained. Both point just past the number, where the dot belongs.
        if (firstNonDigit(numberText, radix) == numberText.size()) {
            const std::string text(subject);
            return {.reason = range.reason,
                    .message = "a bit address needs a bit number: " + text + "." + low + " to " + text + "." + high,
                    .index = numberIndex + numberText.size()};
        }
        return {.reason = range.reason,
                .message = "a bit address needs \".\" and a bit number (" + low + " to " + high + ")",
                .index = numberIndex + numberText.size()};
    }
    case Reason::BadRegisterLength:
        // The same reason covers a missing and an overlong register number. A dot in first place
        // means that nothing stands before it.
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
        // The index skips the register number, the dot and the two permitted digits. With
        // numberIndex 1 and "40001.123", dot is 5 and the index is 9, the third bit digit.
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
        // The dot is itself the non-digit that notDigits reports, for "40001.3" at numberIndex 1
        // the one at character 7. The added hint tells that the form is known, but for bit
        // addresses.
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
        // Widening before the multiplication keeps a large count from wrapping around in 32 bits,
        // which would put a wrong end in the message.
        const std::uint64_t words = static_cast<std::uint64_t>(count) * perItem;
        // The first register counts as well, hence the minus 1: 3 items of 2 registers from 100
        // take 6 registers and end at 105.
        const std::uint64_t end = range.wordPart + words - 1;
        const ModbusArea *area = modbusAreaOf(table[rowIndex].code);
        const std::string last = "the last " + std::string(area != nullptr ? area->itemName : "register") + " (" +
                                 number(range.bounds.wordMax) + ")";
        // A single item can overrun too when it takes several registers. It gets its own sentence
        // because the item's size, not the count, is then the cause.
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

} // namespace

// Gives each reason a fixed lower-case word with hyphens, independent of the wording of the
// messages. The switch has no default, so a compiler that warns about unhandled enumerators can
// point out a new Reason without a name; until it has one, it comes out as "unknown".
std::string_view reasonName(Reason reason) {
    switch (reason) {
    case Reason::None:
        return "none";
    case Reason::EmptyText:
        return "empty-text";
    case Reason::TextTooLong:
        return "text-too-long";
    case Reason::ZeroCount:
        return "zero-count";
    case Reason::LinkNotDecimal:
        return "link-not-decimal";
    case Reason::LinkOutOfRange:
        return "link-out-of-range";
    case Reason::LinkTooLong:
        return "link-too-long";
    case Reason::StationNotDecimal:
        return "station-not-decimal";
    case Reason::StationOutOfRange:
        return "station-out-of-range";
    case Reason::StationTooLong:
        return "station-too-long";
    case Reason::UnknownDevice:
        return "unknown-device";
    case Reason::NumberTooLong:
        return "number-too-long";
    case Reason::NumberWorkAreaTooLong:
        return "number-work-area-too-long";
    case Reason::EmptyNumber:
        return "empty-number";
    case Reason::NoRangeRow:
        return "no-range-row";
    case Reason::MissingBitSeparator:
        return "missing-bit-separator";
    case Reason::BadRegisterLength:
        return "bad-register-length";
    case Reason::BadBitLength:
        return "bad-bit-length";
    case Reason::RegisterNotDigits:
        return "register-not-digits";
    case Reason::BitNotDigits:
        return "bit-not-digits";
    case Reason::NumberNotDigits:
        return "number-not-digits";
    case Reason::OutOfBounds:
        return "out-of-bounds";
    case Reason::CountDoesNotFit:
        return "count-does-not-fit";
    case Reason::MovePastEnd:
        return "move-past-end";
    case Reason::MovePastStart:
        return "move-past-start";
    }
    return "unknown";
}

// The address goes through displayText while the message is appended unchanged, so anything taken
// from user input must be made displayable when the message is built.
std::string formatRejection(std::string_view subject, const Rejection &rejection) {
    return displayText(subject) + ": " + rejection.message;
}

// The default station is not needed here, since parsed already carries the station value in use
// and whether it was defaulted. An empty text is answered first, before any position in parsed is
// used.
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
    // Device and number arrive separately and are joined as the user would write them. Indexes
    // therefore count in the joined text, with the number beginning at device.size().
    const std::string subject = std::string(device) + std::string(numberText);
    // Handled here and not in rangeRejection, which sees only the device at this point: with the
    // joined text, the upper-case suggestion includes the number.
    if (range.reason == Reason::NoRangeRow) {
        return unknownDevice(range.reason, subject, 0, 0, isWord);
    }
    // The data type 1 and the count 0 are read only for CountDoesNotFit, so they do not affect the
    // other messages.
    return rangeRejection(subject, device, numberText, device.size(), isWord, range, 1, 0);
}

// Finds out which step of the encoding refused the text and words it accordingly: link part first,
// then the parse, then the number's length, and last the range walk. Three origins are in play: t
// begins at textStart, rest begins behind the first "#", and the positions in parsed count from
// rest.
Rejection explainEncode(std::string_view text, std::uint8_t dataType, std::uint32_t count,
                        const EncodedAddress &encoded) {
    const std::size_t start = encoded.textStart;
    const std::string_view t = text.substr(start);
    const bool isWord = dataType != 0;
    if (t.empty()) {
        return {.reason = Reason::EmptyText, .message = "the address is empty", .index = std::nullopt};
    }
    const std::int32_t hash = findChar(t, '#', 0);
    // In "1#2@W40001" the "#" is at 1, so restStart is 2 and rest is "2@W40001". Without a "#" the
    // rest is all of t. The link cases below take the link number as the restStart - 1 characters
    // before the "#".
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
    // Counts from the start of t. For "1#2@W40001" with prefix "W" at 2 in the rest, it is 2 + 2 +
    // 1 = 5, where the "4" stands. The prefix fields may point past the end, so the cut is clamped
    // to keep substr from throwing.
    const std::size_t numberIndex = restStart + parsed.prefixIndex + parsed.prefix.size();
    const std::string_view numberText = t.substr(std::min(numberIndex, t.size()));
    if (encoded.reason == Reason::NumberWorkAreaTooLong) {
        return {.reason = encoded.reason,
                .message = "the number " + quotedText(numberText) + " has " +
                           plural(numberText.size(), "character", "characters") + ", at most " + number(maxPieceLength),
                .index = start + numberIndex + maxPieceLength};
    }
    // The range result is used only if it carries the reason that the encoding reports, so that a
    // result left from another outcome is not explained. The index gets start added, as the
    // subject t no longer holds what was skipped in front.
    if (encoded.range.reason == encoded.reason) {
        return rangeRejection(t, parsed.prefix, numberText, start + numberIndex, isWord, encoded.range, dataType,
                              count);
    }
    return {.reason = encoded.reason, .message = std::string(describe(encoded.reason)), .index = std::nullopt};
}

// Words the move as something to be read right after the address, such as "+ 3 registers".
// explainOffset puts it at the head of its message for a move past either end.
std::string describeMove(const OffsetAddress &move, std::uint8_t dataType, std::uint32_t count, bool isForward,
                         bool joined) {
    const bool isWord = dataType != 0;
    const std::string sign = isForward ? "+ " : "- ";
    if (isWord) {
        // In joined areas a step is counted as one register whatever the data type. With count 3
        // and two registers per item, the text is "+ 3 items of 2 registers" normally and "+ 3
        // registers" when joined.
        const std::uint32_t perItem = joined ? 1 : wordsPerItem(dataType);
        if (perItem == 1) {
            return sign + plural(count, "register", "registers");
        }
        return sign + plural(count, "item", "items") + " of " + plural(perItem, "register", "registers");
    }
    // The row index is consulted only when the move got beyond the Input and Parse stages, since
    // before that no range row has been found. Register bits are left out too: their area is named
    // after registers, while the move counts bits.
    if (move.stage != OffsetStage::Input && move.stage != OffsetStage::Parse &&
        !isRegisterBitRow(false, move.range.rowIndex)) {
        const ModbusArea *area = modbusAreaOf(bitRangeTable[move.range.rowIndex].code);
        if (area != nullptr) {
            return sign + plural(count, area->itemName, area->areaName);
        }
    }
    return sign + plural(count, "bit", "bits");
}

Rejection explainOffset(std::string_view text, std::uint8_t dataType, std::uint32_t count, bool isForward, bool joined,
                        const OffsetAddress &move) {
    const bool isWord = dataType != 0;
    switch (move.reason) {
    case Reason::ZeroCount:
        return {.reason = move.reason, .message = "a move by 0 is refused: the count must be at least 1", .index = {}};
    case Reason::EmptyText:
        return {.reason = move.reason, .message = "the address is empty", .index = {}};
    case Reason::TextTooLong:
        return {.reason = move.reason,
                .message = "the address has " + plural(text.size(), "character", "characters") + ", at most " +
                           number(maxOffsetTextLength) + " can be moved",
                .index = maxOffsetTextLength};
    // Both ends share one sentence, made of the move, the side, the area and the bound that would
    // be passed.
    case Reason::MovePastEnd:
    case Reason::MovePastStart: {
        const auto table = rangeTable(isWord);
        const std::size_t rowIndex = move.range.rowIndex;
        const auto areaName = [&](std::size_t row) {
            const ModbusArea *area = modbusAreaOf(table[row].code);
            return std::string(area != nullptr ? area->areaName : "data area");
        };
        // A conversion joins each first area with its neighbour.
        std::string area = areaName(rowIndex);
        // The pairs depend on the order of the rows: row 0 joins row 1, and among the bit rows row
        // 2 joins row 3. The higher-numbered row is named first in one pair and second in the
        // other. Reordering the tables means changing these tests.
        if (joined && rowIndex == 0) {
            area = areaName(1) + " and " + area;
        } else if (joined && !isWord && rowIndex == 2) {
            area += " and " + areaName(3);
        }
        const RangeBounds &b = move.range.bounds;
        const bool end = move.reason == Reason::MovePastEnd;
        // The bound is written in the form of the address: a register for words, register and bit
        // for register bits, and the plain number for other bits. For a register bit row with
        // wordMax 100 and bitMax 15, the end reads "100.15".
        std::string bound;
        if (isWord) {
            bound = number(end ? b.wordMax : b.wordMin);
        } else if (isRegisterBitRow(isWord, rowIndex)) {
            bound = end ? number(b.wordMax) + "." + number(b.bitMax) : number(b.wordMin) + "." + number(b.bitMin);
        } else {
            bound = number(end ? b.bitMax : b.bitMin);
        }
        return {.reason = move.reason,
                .message = describeMove(move, dataType, count, isForward, joined) + " passes the " +
                           (end ? "end" : "start") + " of the " + area + " (" + bound + ")",
                .index = {}};
    }
    default:
        break;
    }
    if (move.stage == OffsetStage::Parse) {
        return parseRejection(text, 0, isWord, move.parsed);
    }
    if (move.stage == OffsetStage::Range) {
        const std::size_t numberIndex = move.parsed.prefixIndex + move.parsed.prefix.size();
        // The parse may have left the prefix at the end of the text, so the cut is clamped as in
        // explainEncode. Here the text is used from its first character, and no start has to be
        // added.
        return rangeRejection(text, move.parsed.prefix, text.substr(std::min(numberIndex, text.size())), numberIndex,
                              isWord, move.range, dataType, count);
    }
    return {.reason = move.reason, .message = std::string(describe(move.reason)), .index = {}};
}

// A refused move begins with its own sign, so a blank joins it to the address and the line reads
// like "X100 + 3 registers passes the end...". A colon would break that sentence, while other
// refusals need it.
std::string formatOffsetRejection(std::string_view text, const Rejection &rejection) {
    const bool moveRefused = rejection.reason == Reason::MovePastEnd || rejection.reason == Reason::MovePastStart;
    return displayText(text) + (moveRefused ? " " : ": ") + rejection.message;
}

Rejection explainValue(std::string_view text, bool isWord, const AddressValue &value) {
    if (text.empty()) {
        return {.reason = Reason::EmptyText, .message = "the address is empty", .index = {}};
    }
    // Anything but an empty text is explained as an unknown device at the position where the
    // device was looked for. The false selects the hint that a link part is skipped only together
    // with a station part.
    return unknownDevice(value.reason, text, value.devicePosition, 0, isWord, false);
}

// Names the two addresses whose devices differ, taking them from the pair that the conversion
// flagged. Reason::UnknownDevice is given even when both devices are known, because they do not
// match each other.
Rejection explainMismatch(const AddressConversion &conversion, std::string_view fromText, std::string_view toText,
                          std::string_view baseText, bool isWord) {
    const auto deviceOf = [isWord](const AddressValue &value, std::string_view text) {
        // An empty device means that the text named none, so the message says why by running
        // explainValue on that address instead of quoting an empty name.
        if (!value.device.empty()) {
            return quotedText(value.device);
        }
        return "no device (" + displayText(text) + ": " + explainValue(text, isWord, value).message + ")";
    };
    // Everything other than FromTo is worded as the second pair, so this must be called only for a
    // conversion that did find a mismatch. Values and texts are picked by the same flag and must
    // stay paired, or one address would be explained by another's result.
    const bool firstPair = conversion.mismatch == DeviceMismatch::FromTo;
    const AddressValue &a = firstPair ? conversion.from : conversion.to;
    const AddressValue &b = firstPair ? conversion.to : conversion.base;
    const std::string_view aText = firstPair ? fromText : toText;
    const std::string_view bText = firstPair ? toText : baseText;
    return {.reason = Reason::UnknownDevice,
            .message = std::string(firstPair ? "the first two addresses" : "the second and third addresses") +
                       " name different devices: " + deviceOf(a, aText) + " and " + deviceOf(b, bText),
            .index = {}};
}

std::string browserNoRecordMessage(std::string_view device, bool isWord) {
    std::string names;
    for (const AddrTable &table : addrTables(isWord)) {
        if (!names.empty()) {
            names += ", ";
        }
        names += table.name;
    }
    std::string message = "the address browser has no " + std::string(isWord ? "word" : "bit") + " device " +
                          quotedText(device) + " (devices: " + names;
    // A table of the other kind under the exact name is the stronger hint and is tried first. The
    // upper-cased name is looked up only among this kind, so the suggestion is one the browser has
    // a record for.
    if (findAddrTable(!isWord, device) != nullptr) {
        message += std::string("; ") + (isWord ? "a bit" : "a word") + " device of that name exists";
    } else if (findAddrTable(isWord, upperCased(device)) != nullptr) {
        message += "; upper case: write " + displayText(upperCased(device));
    }
    return message + ")";
}

std::string browserUnsupportedMessage(std::string_view device) {
    return "the address browser does not support device " + quotedText(device);
}

std::string browserTextMismatchMessage(std::string_view text, std::string_view device) {
    // The device is expected right behind the first "@", or at the beginning when there is no
    // station part. For "2@X100", start is 2 and the message says character 3.
    const std::size_t atSign = text.find('@');
    const std::size_t start = atSign == std::string_view::npos ? 0 : atSign + 1;
    std::string message =
        "the address after the station part must begin with " + quotedText(device) + " (at " + at(start) + ")";
    // Only the text is upper-cased, not the device, so the hint appears just where upper-casing
    // would make the text begin with the device as given. The whole text is suggested, station
    // part included.
    if (start <= text.size() && upperCased(text.substr(start)).starts_with(device)) {
        message += "; upper case: write " + displayText(upperCased(text));
    }
    return message;
}

// Rejection::reason stays None throughout, because these refusals have their own enumeration;
// advPropReasonName gives their names. Callers must therefore not read None here as success.
Rejection explainAdvProp(std::string_view value, const AdvPropCheck &check) {
    switch (check.reason) {
    case AdvPropReason::CommaAtEdge: {
        // The first character decides the wording, so a value that is a lone comma is said to
        // begin with one.
        const bool first = !value.empty() && value.front() == ',';
        return {.reason = Reason::None,
                .message = std::string("the value must not ") + (first ? "begin" : "end") + " with a comma (" +
                           at(check.errorIndex) + ")",
                .index = check.errorIndex};
    }
    case AdvPropReason::NotDecimalDigit: {
        // An index past the end is read as a blank rather than outside the view.
        const char c = check.errorIndex < value.size() ? value[check.errorIndex] : ' ';
        return {.reason = Reason::None,
                .message =
                    "only decimal digits and commas are allowed: " + characterWord(c) + " at " + at(check.errorIndex),
                .index = check.errorIndex};
    }
    case AdvPropReason::PieceAboveLimit: {
        // The piece is shown without leading zeros, so that its size can be compared with the
        // limit at a glance. Pieces count from 1 in the message: pieceIndex 1 at errorIndex 4
        // reads as number 2, at character 5.
        const std::string_view digits = value.substr(std::min(check.errorIndex, value.size()), check.pieceLength);
        return {.reason = Reason::None,
                .message = "number " + number(check.pieceIndex + 1) + " (" + withoutLeadingZeros(digits) + ", at " +
                           at(check.errorIndex) + ") is above " + number(advPropPieceMax),
                .index = check.errorIndex};
    }
    case AdvPropReason::None:
        break;
    }
    return {.reason = Reason::None, .message = std::string(describe(check.reason)), .index = std::nullopt};
}

// Keeps these names apart from those of reasonName. As there, the switch has no default, and a
// value without a case comes out as "unknown".
std::string_view advPropReasonName(AdvPropReason reason) {
    switch (reason) {
    case AdvPropReason::None:
        return "none";
    case AdvPropReason::CommaAtEdge:
        return "comma-at-edge";
    case AdvPropReason::NotDecimalDigit:
        return "not-decimal-digit";
    case AdvPropReason::PieceAboveLimit:
        return "piece-above-limit";
    }
    return "unknown";
}

// The leading blanks are dropped first, so the suggested text is free of them as well: "  x100"
// leads to "X100". The scan covers the whole remaining text and stops at the first lower-case
// letter, wherever it stands.
std::optional<std::string> lowerCaseWarning(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    const std::string_view t = text.substr(start);
    for (const char c : t) {
        if (c >= 'a' && c <= 'z') {
            return "lower-case device " + quotedText(std::string_view(&c, 1)) +
                   ": encoding upper-cases it, but the parse and the range check refuse it as written; write " +
                   quotedText(upperCased(t));
        }
    }
    return std::nullopt;
}

std::optional<std::string> leadingBlankWarning(std::string_view text) {
    // Only a blank counts, not a tab. The empty test must come first, since front() on an empty
    // view is undefined.
    if (text.empty() || text.front() != ' ') {
        return std::nullopt;
    }
    return std::string("leading blank: encoding skips it, but the parse refuses the text as written");
}

std::optional<std::string> reservedStationWarning(std::uint32_t station) {
    // Station 0 is no invalid number in Modbus but addresses all devices at once, and none of them
    // replies, so a read would wait in vain. It gets its own text for that reason.
    if (station == 0) {
        return std::string("station 0 is the broadcast address: no device answers a read");
    }
    // The range in the message is fixed text, so it has to be changed together with
    // lastPolledStation.
    if (station > lastPolledStation) {
        return "station " + number(station) + " is outside 1 to 247, the stations a Modbus RTU master polls";
    }
    return std::nullopt;
}

std::string unknownDataTypeMessage(std::string_view typeText) {
    return "unknown data type " + quotedText(typeText) + " (" + dataTypeNameList() + ", or a number 0 to 255)";
}

// The number of fields is given so that a short row can be told from a misspelt column name.
std::string missingColumnMessage(std::string_view columnName, std::size_t fieldCount) {
    return "the row has no " + quotedText(columnName) + " field (" + plural(fieldCount, "field", "fields") + ")";
}

std::string unclosedQuoteMessage() {
    return "a quoted field is not closed by the end of the input";
}

// The row index is not checked and must lie within the table of the given kind. The bounds are
// written the way addresses of that row are: "0.0 to 100.15" for register bits, otherwise two
// plain numbers.
std::string describeRow(bool isWord, std::size_t rowIndex) {
    const DeviceRange &row = rangeTable(isWord)[rowIndex];
    const ModbusArea *area = modbusAreaOf(row.code);
    std::string text(area != nullptr ? area->areaName : "data area");
    if (isRegisterBitRow(isWord, rowIndex)) {
        return text + " (" + number(row.wordMin) + "." + number(row.bitMin) + " to " + number(row.wordMax) + "." +
               number(row.bitMax) + ")";
    }
    if (isWord) {
        return text + " (" + number(row.wordMin) + " to " + number(row.wordMax) + ")";
    }
    // The remaining bit rows count in the bit fields, so the word bounds would be the wrong ones
    // to show here.
    return text + " (" + number(row.bitMin) + " to " + number(row.bitMax) + ")";
}

std::string describeDataType(std::uint8_t dataType) {
    // Data type 0 stands for bits throughout these functions, so it is answered before
    // wordsPerItem is asked for a number of registers.
    if (dataType == 0) {
        return "1 bit";
    }
    return plural(wordsPerItem(dataType), "register", "registers");
}

// Lists the names in catalogue order with commas between them and none at the end. unknownDevice
// puts the result into its messages, so a device added to the catalogue appears there without a
// change here.
std::string deviceList(bool isWord) {
    std::string list;
    for (const auto name : deviceNames(isWord)) {
        if (!list.empty()) {
            list += ", ";
        }
        list += name;
    }
    return list;
}

} // namespace rtuaddr::cli
