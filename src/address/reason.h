// Why an address operation refused its input.  The exports turn every reason into the plain
// results the host expects (0, -1, ...); the command-line tool shows them to people.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtuaddr {

enum class Reason : std::uint8_t {
    None,
    EmptyText,             // the address text is empty
    TextTooLong,           // the address text is longer than an operation's limit
    ZeroCount,             // a move by 0 items
    LinkNotDecimal,        // the link part before "#" is not all decimal digits
    LinkOutOfRange,        // the link number is above 255
    LinkTooLong,           // the link part does not fit its 20-character work area
    StationNotDecimal,     // the station part before "@" is not all decimal digits
    StationOutOfRange,     // the station number is below 0 or above 255
    StationTooLong,        // the station part does not fit its 20-character work area
    UnknownDevice,         // no device name of the requested kind begins the text there
    NumberTooLong,         // the number has more characters than its form allows
    NumberWorkAreaTooLong, // the number text does not fit its 20-character work area
    EmptyNumber,           // no number follows the device prefix
    NoRangeRow,            // no device-range row has the device prefix
    MissingBitSeparator,   // a register-bit address without "."
    BadRegisterLength,     // the register number before "." has no digits or more than 5
    BadBitLength,          // the bit number after "." has no digits or more than 2
    RegisterNotDigits,     // the register number before "." has a character that is no digit
    BitNotDigits,          // the bit number after "." has a character that is no digit
    NumberNotDigits,       // a whole number has a character that is no digit
    OutOfBounds,           // no row of the device accepts the number
    CountDoesNotFit,       // the items would end past the area's last register
    MovePastEnd,           // a forward move would pass the end of the area
    MovePastStart,         // a backward move would pass the start of the area
};

// How much an address operation records about its input.  The exports need only the verdict
// and the pieces of an accepted address; the command-line tool explains a refusal with the
// positions in the text, the data area tried and its bounds.  One parser, one walk and one
// move serve both, with the Full records filled under `if constexpr`, so the two forms reach
// the same verdict by the same steps.
enum class Diagnostics : std::uint8_t {
    Verdict, // the reason, and the pieces an accepted address is made of
    Full,    // also positions, the rows tried and their bounds
};

// A short description of a reason in a user's words; the tool adds the particulars.
[[nodiscard]] constexpr std::string_view describe(Reason reason) noexcept {
    switch (reason) {
    case Reason::None:
        return "accepted";
    case Reason::EmptyText:
        return "the address is empty";
    case Reason::TextTooLong:
        return "the address is too long";
    case Reason::ZeroCount:
        return "a move needs a count of at least 1";
    case Reason::LinkNotDecimal:
        return "the link number before \"#\" must be decimal digits";
    case Reason::LinkOutOfRange:
        return "the link number is above 255";
    case Reason::LinkTooLong:
        return "the link number is longer than 19 characters";
    case Reason::StationNotDecimal:
        return "the station number before \"@\" must be decimal digits";
    case Reason::StationOutOfRange:
        return "the station number must be 0 to 255";
    case Reason::StationTooLong:
        return "the station number is longer than 19 characters";
    case Reason::UnknownDevice:
        return "unknown device";
    case Reason::NumberTooLong:
        return "the number is too long";
    case Reason::NumberWorkAreaTooLong:
        return "the number is longer than 19 characters";
    case Reason::EmptyNumber:
        return "no number follows the device";
    case Reason::NoRangeRow:
        return "no data area has this device";
    case Reason::MissingBitSeparator:
        return "a register bit needs \".\" and a bit number";
    case Reason::BadRegisterLength:
        return "the register number before \".\" must have 1 to 5 digits";
    case Reason::BadBitLength:
        return "the bit number after \".\" must have 1 or 2 digits";
    case Reason::RegisterNotDigits:
        return "the register number before \".\" must be digits";
    case Reason::BitNotDigits:
        return "the bit number after \".\" must be digits";
    case Reason::NumberNotDigits:
        return "the number must be digits";
    case Reason::OutOfBounds:
        return "the number is outside every data area of the device";
    case Reason::CountDoesNotFit:
        return "the items would end past the last register of the area";
    case Reason::MovePastEnd:
        return "the move passes the end of the data area";
    case Reason::MovePastStart:
        return "the move passes the start of the data area";
    }
    return "unknown reason";
}

} // namespace rtuaddr
