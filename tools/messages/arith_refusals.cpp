// Why an offset, a value read or a conversion was refused: the move that would leave the data
// area, and addresses that name different devices.
#include "messages/message_words.h"
#include "messages/messages.h"

#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"

namespace rtuaddr::messages {

using namespace rtuaddr::protocol;

namespace {

using namespace words;

} // namespace

std::string describeMove(const OffsetAddress &move, std::uint8_t dataType, std::uint32_t count, bool isForward,
                         bool joined) {
    const bool isWord = dataType != 0;
    const std::string sign = isForward ? "+ " : "- ";
    if (isWord) {
        const std::uint32_t perItem = joined ? 1 : wordsPerItem(dataType);
        if (perItem == 1) {
            return sign + plural(count, "register", "registers");
        }
        return sign + plural(count, "item", "items") + " of " + plural(perItem, "register", "registers");
    }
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
        if (joined && rowIndex == 0) {
            area = areaName(1) + " and " + area;
        } else if (joined && !isWord && rowIndex == 2) {
            area += " and " + areaName(3);
        }
        const RangeBounds &b = move.range.bounds;
        const bool end = move.reason == Reason::MovePastEnd;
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
        return rangeRejection(text, move.parsed.prefix, text.substr(std::min(numberIndex, text.size())), numberIndex,
                              isWord, move.range, dataType, count);
    }
    return {.reason = move.reason, .message = std::string(describe(move.reason)), .index = {}};
}

std::string formatOffsetRejection(std::string_view text, const Rejection &rejection) {
    const bool moveRefused = rejection.reason == Reason::MovePastEnd || rejection.reason == Reason::MovePastStart;
    return displayText(text) + (moveRefused ? " " : ": ") + rejection.message;
}

Rejection explainValue(std::string_view text, bool isWord, const AddressValue &value) {
    if (text.empty()) {
        return {.reason = Reason::EmptyText, .message = "the address is empty", .index = {}};
    }
    return unknownDevice(value.reason, text, value.devicePosition, 0, isWord, false);
}

Rejection explainMismatch(const AddressConversion &conversion, std::string_view fromText, std::string_view toText,
                          std::string_view baseText, bool isWord) {
    const auto deviceOf = [isWord](const AddressValue &value, std::string_view text) {
        if (!value.device.empty()) {
            return quotedText(value.device);
        }
        return "no device (" + displayText(text) + ": " + explainValue(text, isWord, value).message + ")";
    };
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

} // namespace rtuaddr::messages
