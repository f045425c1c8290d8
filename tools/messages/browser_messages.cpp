// Why the address browser or the advanced-property check refused a text.
#include "ground/address_parts.h"
#include "messages/message_words.h"
#include "messages/messages.h"

#include "browser/addr_table.h"

#include <algorithm>

namespace rtuaddr::messages {

using namespace rtuaddr::ground;

namespace {

using namespace words;

} // namespace

// Builds the sentence shown for a device name or property value that has already been refused,
// adding the position and, where one can be found, a correction the user can type. The browser
// functions return plain text, while explainAdvProp returns a Rejection whose index lets a caller
// point at the character. Nothing is kept between calls, and the caller must already know that the
// check failed.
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
    // The name as written is looked up in the opposite table first, and the upper-case form in the
    // requested table is tried only when that finds nothing, so at most one hint is added.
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
    // The device part is taken to be the tail of text, so its start is the difference of the
    // lengths: 9 characters with a device part of 5 give index 4.
    const std::size_t start = text.size() - addressParts(text).device.size();
    std::string message =
        "the address after the station part must begin with " + quotedText(device) + " (at " + at(start) + ")";
    // The bounds test must come first, because substr throws when start lies past the end. The
    // hint appears only if upper case alone cures the mismatch, as with "d100" for device "D".
    if (start <= text.size() && upperCased(text.substr(start)).starts_with(device)) {
        message += "; upper case: write " + displayText(upperCased(text));
    }
    return message;
}

Rejection explainAdvProp(std::string_view value, const AdvPropCheck &check) {
    switch (check.reason) {
    case AdvPropReason::CommaAtEdge: {
        // A value with commas at both ends, or one that is just ",", is reported as beginning with
        // a comma.
        const bool first = !value.empty() && value.front() == ',';
        return {.reason = Reason::None,
                .message = std::string("the value must not ") + (first ? "begin" : "end") + " with a comma (" +
                           at(check.errorIndex) + ")",
                .index = check.errorIndex};
    }
    case AdvPropReason::NotDecimalDigit: {
        // A blank stands in when the index lies past the end, so value is not read out of bounds.
        const char c = check.errorIndex < value.size() ? value[check.errorIndex] : ' ';
        return {.reason = Reason::None,
                .message =
                    "only decimal digits and commas are allowed: " + characterWord(c) + " at " + at(check.errorIndex),
                .index = check.errorIndex};
    }
    case AdvPropReason::PieceAboveLimit: {
        // The clamp keeps substr from throwing, and pieceIndex counts from 0: for "1,300" with
        // errorIndex 2, pieceLength 3 and pieceIndex 1, the message speaks of number 2 and shows
        // 300.
        const std::string_view digits = value.substr(std::min(check.errorIndex, value.size()), check.pieceLength);
        return {.reason = Reason::None,
                .message = "number " + number(check.pieceIndex + 1) + " (" + withoutLeadingZeros(digits) + ", at " +
                           at(check.errorIndex) + ") is above " + number(advPropPieceMax),
                .index = check.errorIndex};
    }
    case AdvPropReason::None:
        break;
    }
    // Reasons without a case of their own end here with a general description and no index, as no
    // single character is to blame.
    return {.reason = Reason::None, .message = std::string(describe(check.reason)), .index = std::nullopt};
}

} // namespace rtuaddr::messages
