// The stable identifiers of refusal reasons that --json output carries ("out-of-bounds").
#include "messages/messages.h"

namespace rtuaddr::messages {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Reason without a case here. The returned views refer to string literals, so they stay valid
// for the whole run and callers may keep them without copying. Changing a spelling changes the
// --json output that scripts may match on.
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
    // Reached only by a value that equals none of the enumerators above, such as one cast from an
    // integer; without this return the function would run off its end, which is undefined.
    return "unknown";
}

// A table apart from reasonName, though "none" and "unknown" occur in both, so those strings alone
// do not tell which enum they came from.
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

} // namespace rtuaddr::messages
