#include "plan/byte_order.h"

#include "ground/plain_text.h"
#include "messages/messages.h"

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

namespace {

ByteOrder orderOf(bool lowFirst, bool swapped) {
    return lowFirst ? (swapped ? ByteOrder::Dcba : ByteOrder::Cdab) : (swapped ? ByteOrder::Badc : ByteOrder::Abcd);
}

// One fact from two cells: the one that says it, or a disagreement.
bool mergeFact(OrderFact a, OrderFact b, OrderFact &merged) {
    if (a != OrderFact::Unsaid && b != OrderFact::Unsaid && a != b) {
        return false;
    }
    merged = a != OrderFact::Unsaid ? a : b;
    return true;
}

} // namespace

const OrderName *findOrderName(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) {
        return nullptr;
    }
    for (const OrderName &row : orderNameTable) {
        if (sameLooseName(text, row.name)) {
            return &row;
        }
    }
    return nullptr;
}

std::optional<ByteOrder> parseByteOrder(std::string_view text) {
    const OrderName *row = findOrderName(text);
    if (row == nullptr) {
        return std::nullopt;
    }
    return orderOf(row->lowFirst == OrderFact::Yes, row->swapped == OrderFact::Yes);
}

std::optional<ByteOrder> parseWordOrder(std::string_view text) {
    if (text == "high-first") {
        return ByteOrder::Abcd;
    }
    if (text == "low-first") {
        return ByteOrder::Cdab;
    }
    return std::nullopt;
}

std::string_view byteOrderName(ByteOrder order) {
    return orderNameTable[static_cast<std::size_t>(order)].name;
}

std::string orderNameList() {
    std::string list;
    for (const OrderName &row : orderNameTable) {
        list += list.empty() ? "" : ", ";
        list += row.name;
    }
    return list;
}

RowOrder rowOrder(std::optional<std::string_view> byteOrderCell, std::optional<std::string_view> wordOrderCell) {
    RowOrder result;
    const OrderName *bytes = byteOrderCell ? findOrderName(*byteOrderCell) : nullptr;
    const OrderName *words = wordOrderCell ? findOrderName(*wordOrderCell) : nullptr;
    for (const auto &[cell, row] : {
             std::pair{byteOrderCell, bytes},
             std::pair{wordOrderCell, words}
    }) {
        if (cell && row == nullptr) {
            result.problem = "the byte order is ABCD, BADC, CDAB, DCBA, high-first or low-first, not " +
                             quotedText(trimBlanks(*cell));
            return result;
        }
    }
    if (bytes == nullptr && words == nullptr) {
        return result;
    }
    if (bytes == nullptr || words == nullptr) {
        const OrderName *row = bytes != nullptr ? bytes : words;
        result.order = orderOf(row->lowFirst == OrderFact::Yes, row->swapped == OrderFact::Yes);
        return result;
    }
    // Both cells: an endianness word in the Byte Order cell speaks of the bytes in a register, in
    // the Word Order cell of the words; a letter order speaks of both, and must agree.
    const OrderFact byteLow = bytes->endian ? OrderFact::Unsaid : bytes->lowFirst;
    const OrderFact wordSwap = words->endian ? OrderFact::Unsaid : words->swapped;
    OrderFact low = OrderFact::Unsaid;
    OrderFact swapped = OrderFact::Unsaid;
    if (!mergeFact(byteLow, words->lowFirst, low) || !mergeFact(bytes->swapped, wordSwap, swapped)) {
        result.problem = "the Byte Order " + quotedText(trimBlanks(*byteOrderCell)) + " and the Word Order " +
                         quotedText(trimBlanks(*wordOrderCell)) +
                         " disagree: give one order (ABCD, BADC, CDAB or DCBA)";
        return result;
    }
    result.order = orderOf(low == OrderFact::Yes, swapped == OrderFact::Yes);
    return result;
}

} // namespace rtuaddr::plan
