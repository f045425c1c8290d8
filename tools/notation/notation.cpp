/*
 * Reads an address written in another tool's notation and turns it into the driver's own, or says
 * why that cannot be done. translateAddress has translatedForm choose a reader by the first
 * characters after the link and station parts, then encodes the result with the driver's own
 * encoder, so a translation the driver refuses becomes NoEquivalent. A text with two readings
 * comes back as Ambiguous, with both in its message and no result. notationHint runs the same path
 * and turns the outcome into advice, telling the cases apart by the status and form that the
 * readers set. Nothing is kept between calls.
 */
#include "notation/notation.h"
#include "ground/address_parts.h"
#include "notation/notation_parts.h"
#include "notation/notation_text.h"

#include "ground/plain_text.h"
#include "messages/messages.h"
#include "protocol/modbus_map.h"

#include "address/address_encoding.h"
#include "catalogue/device_ranges.h"

#include <cstddef>

namespace rtuaddr::notation {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

using namespace notation_text;
using namespace notation_parts;

// The form of a text that is the driver's notation in lower case.
constexpr std::string_view lowerCaseForm = "lower-case";
// The form of a designator that reads two ways.
constexpr std::string_view designatorForm = "designator";

// Schneider's located variable after its "%": MW and a word's 0-based number, or M and a bit's;
// a word's bit after "." (Control Expert) or ":X" (PL7).
Translation schneiderVariable(std::string_view prefix, std::string_view text, std::string_view variable) {
    const bool word = startsWithWord(variable, "MW");
    // The double words and floats that overlay %MW (%MD, %MF) and the I/O and system objects are
    // not Modbus data of their own.
    for (const std::string_view other : {"MD", "MF", "MX", "IW", "QW", "SW", "KW", "I", "Q", "S", "K"}) {
        // The two-letter names come first in the list, so %IW5 is reported as %IW and not as %I. A
        // one-letter name counts only with a digit after it, and the size test ensures there is a
        // character to look at.
        if (!word && startsWithWord(variable, other) && other.size() < variable.size() &&
            (other.size() == 2 || isDecimalDigit(variable[other.size()]))) {
            return noEquivalent("Schneider %" + std::string(other),
                                displayText(text) +
                                    ": only %MW, its bits and %M are Modbus data of a Schneider PLC; %" +
                                    std::string(other) + " has no Modbus address of its own");
        }
    }
    if (!word && !startsWithWord(variable, "M")) {
        return unknown(text);
    }
    // Both bit forms end up alike: 110.3 and 110:X3 each give number 110 and bit 3. The X is
    // required after a colon and not expected after a point.
    std::string_view number = variable.substr(word ? 2 : 1);
    std::optional<std::string_view> bit;
    if (const std::size_t separator = number.find_first_of(".:"); separator != std::string_view::npos) {
        bit = number.substr(separator + 1);
        if (number[separator] == ':') {
            if (!startsWithWord(*bit, "X")) {
                return unknown(text);
            }
            bit->remove_prefix(1);
        }
        number = number.substr(0, separator);
    }
    // Only decimal digits pass, so %MW0x10 is unknown here although a function code form may take
    // a hexadecimal address.
    if (number.empty() || !isAllRadixDigits(number, 10)) {
        return unknown(text);
    }
    // The digits 4 and 0 stand for the holding registers and the coils. Both have an area, so the
    // pointer is used without a test.
    return protocolAddress(prefix, text, number, *areaOfDigit(word ? '4' : '0'), bit,
                           word ? "Schneider %MW" : "Schneider %M");
}

// Reads a number that carries no sign of its area, so the caller's choice decides: the same digits
// may be a reference with the area in its first digit, or an offset into the area of a function
// code.
Translation bareNumber(std::string_view prefix, std::string_view text, std::string_view body, NotationChoice from) {
    const NumberAndBit parts = splitBit(body);
    const std::string_view digits = parts.number;
    // This case comes before the decimal check because translatedForm also sends texts such as
    // 0x0100 here. The function code must be one that areaOfFunction knows, as those from
    // parseNotationName are; the pointer is not tested.
    if (from.notation == Notation::FunctionCode) {
        const ReferenceArea *area = areaOfFunction(from.functionCode);
        return protocolAddress(prefix, text, digits, *area, parts.bit,
                               "FC" + std::to_string(from.functionCode) + " 0-based");
    }
    // The limit of six digits also protects padded, whose width minus size would wrap round for a
    // longer text. Each call of padded(5) below is reached with at most five digits.
    if (!isAllRadixDigits(digits, 10) || digits.size() > 6) {
        return unknown(text);
    }
    // Leading zeros are put back, which can decide the area: 40001 read as ref6 becomes 040001, a
    // coil, while as ref5 it stays 40001, a holding register.
    const auto padded = [&](std::size_t width) {
        return std::string(width - digits.size(), '0') + std::string(digits);
    };
    Notation notation = from.notation;
    if (notation == Notation::Ref) {
        notation = digits.size() == 6 ? Notation::Ref6 : Notation::Ref5;
    }
    if (notation == Notation::Auto && digits.size() == 6) {
        notation = Notation::Ref6;
    }
    switch (notation) {
    case Notation::Ref6:
        return reference(prefix, text, padded(6), parts.bit, "6-digit");
    case Notation::Ref5:
        if (digits.size() == 6) {
            return noEquivalent("5-digit",
                                displayText(text) + " has 6 digits: it is no 5-digit reference (--from ref6 reads it)");
        }
        return reference(prefix, text, padded(5), parts.bit, "5-digit");
    // Only numbers of up to five digits arrive here, as six digits were settled as Ref6 above. The
    // 5-digit reading is worked out just to be quoted in the message; then the status is
    // overwritten and the result cleared, so that no caller takes it for an answer.
    case Notation::Auto: {
        Translation t = reference(prefix, text, padded(5), parts.bit, "5-digit");
        std::string asReference =
            t.status == TranslationStatus::Translated ? "it is " + displayText(t.result) : "it has no equivalent";
        t.status = TranslationStatus::Ambiguous;
        t.message = displayText(text) +
                    " has no device letter and reads two ways: as a 5-digit reference (--from ref5) " + asReference +
                    "; as a 0-based Modbus address it needs its function code (--from fc1, fc2, fc3 or "
                    "fc4)";
        t.result.clear();
        return t;
    }
    case Notation::Schneider:
        return noEquivalent("", displayText(text) + " is a bare number: a Schneider variable begins with %MW or %M");
    // Reached for the prefixed, zero-based and one-based choices, which need letters or a
    // separator that a bare number lacks.
    default:
        return noEquivalent("", displayText(text) +
                                    " is a bare number: it is in neither the prefixed nor the zero-based notation");
    }
}

} // namespace

// Names are compared exactly, case included: fc3 gives function code 3, while FC3 is no name at
// all. A code without a data area is refused here, which lets bareNumber use the area untested.
std::optional<NotationChoice> parseNotationName(std::string_view name) {
    const std::array<std::pair<std::string_view, Notation>, 8> names{
        {{"auto", Notation::Auto},
         {"ref5", Notation::Ref5},
         {"ref6", Notation::Ref6},
         {"ref", Notation::Ref},
         {"prefixed", Notation::Prefixed},
         {"zero-based", Notation::ZeroBased},
         {"one-based", Notation::OneBased},
         {"schneider", Notation::Schneider}}
    };
    for (const auto &[text, notation] : names) {
        if (name == text) {
            return NotationChoice{.notation = notation, .functionCode = 0};
        }
    }
    if (name.starts_with("fc")) {
        const auto code = decimalNumber(name.substr(2));
        if (code && areaOfFunction(*code) != nullptr) {
            return NotationChoice{.notation = Notation::FunctionCode, .functionCode = static_cast<std::uint8_t>(*code)};
        }
    }
    return std::nullopt;
}

// Kept by hand: a name added to parseNotationName, or a function code given an area, must be added
// here too.
std::string_view notationNameList() {
    return "auto, ref5, ref6, ref, prefixed, zero-based, one-based, schneider, fc1, fc2, fc3, fc4, fc5, fc6, fc15, "
           "fc16";
}

namespace {

// "FC3 100", "fc16:5": a function code and a 0-based protocol address.
Translation functionCodeForm(std::string_view prefix, std::string_view text, std::string_view body) {
    // Starts after the two letters the caller has matched. In "FC3 0x0100" the scan stops at the
    // blank with code 3, and the rest goes on as the address.
    std::size_t i = 2;
    while (i < body.size() && isDecimalDigit(body[i])) {
        ++i;
    }
    const auto code = decimalNumber(body.substr(2, i - 2));
    const ReferenceArea *area = code ? areaOfFunction(*code) : nullptr;
    if (area == nullptr) {
        return noEquivalent("", displayText(text) + ": the function codes of the data areas are 1 to 6, 15 and 16");
    }
    const std::size_t start = i;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == ':')) {
        ++i;
    }
    // At least one blank, tab or colon must part the code from the address. Without it the digits
    // run together: FC3100 would be code 3100, and a lone FC3 has no address.
    if (i == start) {
        return unknown(text);
    }
    const NumberAndBit parts = splitBit(body.substr(i));
    return protocolAddress(prefix, text, parts.number, *area, parts.bit, "FC" + std::to_string(*code) + " 0-based");
}

// The letters of SCADA tools' area designators and the reference digit of their area.
struct Designator {
    std::string_view letters;
    char digit;
};
// No entry begins with another's letters, so the order does not matter; an entry that breaks this
// must stand before the shorter one.
constexpr std::array<Designator, 4> designators{
    {{"HR", '4'}, {"IR", '3'}, {"DI", '1'}, {"C", '0'}}
};

// "HR100", "C 7": an area designator and an item number, counted from 0 or from 1.
Translation designatorItem(std::string_view prefix, std::string_view text, std::string_view body,
                           const Designator &designator, NotationChoice from) {
    const std::string_view rest = trimBlanks(body.substr(designator.letters.size()));
    const NumberAndBit parts = splitBit(rest);
    const auto number = decimalNumber(parts.number);
    if (!number) {
        return unknown(text);
    }
    const ReferenceArea &area = *areaOfDigit(designator.digit);
    // Only an explicit one-based choice counts from 1. Every other named notation falls through to
    // the 0-based reading below, since the letters already give the area.
    if (from.notation == Notation::OneBased) {
        return areaItem(prefix, text, area, *number, parts.bit, "1-based " + std::string(designator.letters));
    }
    Translation zero =
        protocolAddress(prefix, text, parts.number, area, parts.bit, "0-based " + std::string(designator.letters));
    // Number 0 is never ambiguous, as counting from 1 has no item 0. HR1 under auto is: counted
    // from 0 it is W40002, counted from 1 it is W40001.
    if (from.notation != Notation::Auto || *number == 0) {
        return zero;
    }
    // Some SCADA tools count their designators from 1: HR1 may be either of two registers.
    const Translation one =
        areaItem(prefix, text, area, *number, parts.bit, "1-based " + std::string(designator.letters));
    const auto reading = [](const Translation &t) {
        return t.status == TranslationStatus::Translated ? "it is " + displayText(t.result)
                                                         : std::string("it has no equivalent");
    };
    Translation t;
    t.status = TranslationStatus::Ambiguous;
    // notationHint looks for this form to tell an ambiguous designator from an ambiguous bare
    // number, so it must be set here.
    t.form = std::string(designatorForm);
    t.message = displayText(text) + " reads two ways: counted from 0 (--from zero-based) " + reading(zero) +
                "; counted from 1 (--from one-based) " + reading(one);
    return t;
}

// The text read in the notation, before the driver has judged the result.
Translation translatedForm(std::string_view text, NotationChoice from) {
    // The link and station parts stay as they are; the notation is that of the rest.
    const AddressParts written = addressParts(text);
    std::size_t split = 0;
    // A link part counts only when it is a decimal number; otherwise the whole text is read as the
    // address. The device part is the tail of the text, so the difference in length is where it
    // begins.
    if (written.hasStation ||
        (written.hasLink && !written.link.empty() && isAllRadixDigits(trimBlanks(written.link), 10))) {
        split = text.size() - written.device.size();
    }
    const std::string_view prefix = text.substr(0, split);
    const std::string_view body = trimBlanks(text.substr(split));
    if (body.empty() || prefix.find_first_not_of("0123456789#@ ") != std::string_view::npos) {
        return unknown(text);
    }
    const char first = body.front();
    // A lone W or B counts as native too, so that the driver's own refusal explains it. The result
    // is the whole text, link and station included.
    if ((first == 'W' || first == 'B') && (body.size() == 1 || isDecimalDigit(body[1]))) {
        Translation t;
        t.status = TranslationStatus::Native;
        t.result = std::string(text);
        t.form = std::string(nativeForm);
        return t;
    }
    if ((first == 'w' || first == 'b') && body.size() > 1 && isDecimalDigit(body[1])) {
        // The driver's notation in lower case: translated only when upper case makes it an address,
        // which translateAddress judges.
        Translation t;
        t.form = std::string(lowerCaseForm);
        t.result = std::string(prefix) + std::string(1, upperCase(first)) + std::string(body.substr(1));
        t.status = TranslationStatus::Translated;
        return t;
    }
    // The forms from here to the designators name themselves, so they are read whatever notation
    // was chosen: %MW100 is a Schneider variable even with --from ref5. The choice only settles
    // how a designator counts.
    if (first == '%') {
        return schneiderVariable(prefix, text, body.substr(1));
    }
    if (startsWithWord(body, "FC")) {
        return functionCodeForm(prefix, text, body);
    }
    for (const auto &designator : designators) {
        if (startsWithWord(body, designator.letters)) {
            return designatorItem(prefix, text, body, designator, from);
        }
    }
    // "0x0100" is a coil reference of the 0x notation or a hexadecimal address: only --from says which.
    const bool hexLike = first == '0' && body.size() > 2 && upperCase(body[1]) == 'X';
    if (hexLike && from.notation == Notation::FunctionCode) {
        return bareNumber(prefix, text, body, from);
    }
    if (hexLike && from.notation == Notation::Auto) {
        // Calls back into translateAddress so that the quoted coil reading has been judged by the
        // driver. The prefixed choice skips both hexadecimal branches, so the call goes no deeper.
        Translation t = translateAddress(text, NotationChoice{.notation = Notation::Prefixed, .functionCode = 0});
        const std::string asReference =
            t.status == TranslationStatus::Translated ? "it is " + displayText(t.result) : "it has no equivalent";
        t.status = TranslationStatus::Ambiguous;
        t.result.clear();
        t.message = displayText(text) + " reads two ways: as a 0x (coil) reference (--from prefixed) " + asReference +
                    "; as a hexadecimal Modbus address it needs its function code (--from fc1, fc2, fc3 or fc4)";
        return t;
    }
    // The area digit is joined to the number to make an ordinary reference: 4x0001 becomes 40001
    // and 4x00001 becomes 400001. This test must come before bareNumber, where the colon of
    // 4:00001 would be taken for a bit separator.
    if (body.size() > 2 && isDecimalDigit(first) && (upperCase(body[1]) == 'X' || body[1] == ':')) {
        const NumberAndBit parts = splitBit(body.substr(2));
        if (!isAllRadixDigits(parts.number, 10) || parts.number.size() > 5) {
            return unknown(text);
        }
        return reference(prefix, text, std::string(1, first) + std::string(parts.number), parts.bit,
                         std::string(1, first) + std::string(1, body[1] == ':' ? ':' : 'x'));
    }
    if (isDecimalDigit(first)) {
        return bareNumber(prefix, text, body, from);
    }
    return unknown(text);
}

// Why the driver refuses an address, or empty when it takes it: a bit address (a B device or a
// register bit) as one bit, any other as one register, at link 0 and station 1 unless it names them.
std::optional<std::string> driverRefusal(std::string_view address) {
    // Type 0 asks for a bit and type 1 for a register. The type has to suit the address, or the
    // driver could refuse a good address for the wrong type.
    const std::uint8_t dataType = isBitAddress(address) ? 0 : 1;
    std::string copy(address);
    const EncodedAddress encoded = encodeAddress(copy, 0, 1, dataType, 1);
    if (encoded.reason == Reason::None) {
        return std::nullopt;
    }
    return explainEncode(address, dataType, 1, encoded).message;
}

} // namespace

Translation translateAddress(std::string_view text, NotationChoice from) {
    Translation t = translatedForm(text, from);
    if (t.status != TranslationStatus::Translated && t.status != TranslationStatus::Native) {
        return t;
    }
    // A result is an address the driver takes as a whole, its link and station parts included.
    const auto refusal = driverRefusal(t.result);
    if (!refusal) {
        return t;
    }
    // The messages quote the result and depend on the status, so both are changed only after the
    // message is built. The form is left in place for notationHint, which stays silent on a
    // refused native address.
    if (t.status == TranslationStatus::Native) {
        t.message = displayText(text) + " is written in the driver's notation, but the driver refuses it: " + *refusal;
    } else if (t.form == lowerCaseForm) {
        t.message = displayText(text) + " is the driver's notation in lower case, and " + displayText(t.result) +
                    " is no address of the driver either";
    } else {
        t.message = displayText(text) + " is the " + t.form + " form of " + displayText(t.result) +
                    ", which the driver refuses: " + *refusal;
    }
    t.status = TranslationStatus::NoEquivalent;
    t.result.clear();
    return t;
}

std::optional<std::string> notationHint(std::string_view text) {
    Translation t = translateAddress(text, NotationChoice{.notation = Notation::Auto, .functionCode = 0});
    if (t.status == TranslationStatus::Ambiguous && t.form == designatorForm) {
        return t.message;
    }
    if (t.status == TranslationStatus::Ambiguous) {
        // The hint goes further than translateAddress and tries the likeliest reading: 40001 is
        // ambiguous under auto, but here it yields the advice to write W40001. If this fails too,
        // t holds the second attempt, and the switch below reports its reason.
        t = translateAddress(text, NotationChoice{.notation = Notation::Ref5, .functionCode = 0});
        if (t.status == TranslationStatus::Translated) {
            return displayText(text) + " has no device letter; as a 5-digit reference it is " + displayText(t.result) +
                   ": write " + displayText(t.result);
        }
    }
    switch (t.status) {
    case TranslationStatus::Translated:
        if (t.form == lowerCaseForm) {
            return "device letters are upper case: write " + displayText(t.result);
        }
        return displayText(text) + " is the " + t.form + " form of " + displayText(t.result) + ": write " +
               displayText(t.result);
    case TranslationStatus::NoEquivalent:
        if (t.form == nativeForm) {
            return std::nullopt; // the driver's own refusal says it all
        }
        return t.message;
    // Native means the driver accepts the text, so there is nothing to advise; an unknown text
    // gives nothing to suggest.
    case TranslationStatus::Native:
    case TranslationStatus::Ambiguous:
    case TranslationStatus::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace rtuaddr::notation
