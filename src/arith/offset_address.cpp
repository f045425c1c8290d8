#include "arith/offset_address.h"

#include "address/common_form.h"
#include "catalogue/device_ranges.h"
#include "text/separator_scan.h"
#include "text/text_helpers.h"

#include <span>

namespace rtuaddr {

namespace {

// The host's own moves take their station from station 1 when the text has no station part.
constexpr std::int32_t moveDefaultStation = 1;

// The station text of a move without a station part: the default station written with "%d".
constexpr std::string_view moveDefaultStationText = "1";
static_assert(moveDefaultStation == 1);

// Characters a moved number may take: a 16-bit value in octal, the longest of the radixes.
constexpr std::size_t maxNumberChars = 6;

char *appendText(char *out, std::string_view piece) noexcept {
    for (const char c : piece) {
        *out++ = c;
    }
    return out;
}

char *appendNumber(char *out, std::uint32_t value, std::uint32_t radix) noexcept {
    return out + formatUnsigned(value, radix, std::span<char>(out, maxNumberChars));
}

struct MovedParts {
    Reason reason;
    std::uint64_t wordPart;
    std::uint64_t bitPart;
};

// Forward move.  A register bit that passes the last bit of its register carries whole
// registers into the register number; a coil or input never carries.
MovedParts moveForward(const RangeBounds &b, std::uint64_t wordPart, std::uint64_t bitPart, std::uint64_t n,
                       std::uint8_t span, bool isWord, bool registerBit) noexcept {
    if (isWord) {
        if (n > b.wordMax - wordPart) {
            return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
        }
        return {.reason = Reason::None, .wordPart = wordPart + n, .bitPart = bitPart};
    }
    if (n <= b.bitMax - bitPart) {
        return {.reason = Reason::None, .wordPart = wordPart, .bitPart = bitPart + n};
    }
    if (!registerBit) {
        return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
    }
    const std::uint64_t total = bitPart + n;
    const std::uint64_t carry = total / span;
    if (carry > b.wordMax - wordPart) {
        return {.reason = Reason::MovePastEnd, .wordPart = wordPart, .bitPart = bitPart};
    }
    return {.reason = Reason::None, .wordPart = wordPart + carry, .bitPart = total % span};
}

// Backward move.  A register bit that passes bit 0 borrows whole registers from the register
// number, counting the bits of a register from 0 to span - 1.
MovedParts moveBackward(const RangeBounds &b, std::uint64_t wordPart, std::uint64_t bitPart, std::uint64_t n,
                        std::uint8_t span, bool isWord, bool registerBit) noexcept {
    if (isWord) {
        if (n > wordPart - b.wordMin) {
            return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
        }
        return {.reason = Reason::None, .wordPart = wordPart - n, .bitPart = bitPart};
    }
    if (n <= bitPart - b.bitMin) {
        return {.reason = Reason::None, .wordPart = wordPart, .bitPart = bitPart - n};
    }
    if (!registerBit) {
        return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
    }
    // n > bitPart here, so the subtraction stays positive.
    const std::uint64_t borrow = (n - bitPart + span - 1) / span;
    if (borrow > wordPart - b.wordMin) {
        return {.reason = Reason::MovePastStart, .wordPart = wordPart, .bitPart = bitPart};
    }
    return {.reason = Reason::None, .wordPart = wordPart - borrow, .bitPart = (bitPart + span - (n % span)) % span};
}

template <Diagnostics diagnostics> void refuse(Move<diagnostics> &move, OffsetStage stage, Reason reason) noexcept {
    move.stage = stage;
    move.reason = reason;
}

} // namespace

template <Diagnostics diagnostics>
void moveScanned(std::string_view text, const SeparatorScan &scan, std::uint8_t dataType, std::uint32_t count,
                 bool isForward, bool joinAdjacentAreas, Move<diagnostics> &move) noexcept {
    move.isWord = dataType != 0;

    if (count == 0) {
        refuse(move, OffsetStage::Input, Reason::ZeroCount);
        return;
    }
    if (text.empty()) {
        refuse(move, OffsetStage::Input, Reason::EmptyText);
        return;
    }
    if (text.size() > maxOffsetTextLength) {
        refuse(move, OffsetStage::Input, Reason::TextTooLong);
        return;
    }

    parsePieces<diagnostics>(text, scan, 0, 0, move.isWord, moveDefaultStation, move.parsed);
    if (move.parsed.reason != Reason::None) {
        refuse(move, OffsetStage::Parse, move.parsed.reason);
        return;
    }

    walkRanges<diagnostics>(move.parsed.prefix, readNumberText(move.parsed.number), move.isWord,
                            RangeOptions{.joinAdjacentAreas = joinAdjacentAreas, .wordCount = 0}, move.range);
    if (move.range.reason != Reason::None) {
        refuse(move, OffsetStage::Range, move.range.reason);
        return;
    }

    moveAccepted(dataType, count, isForward, joinAdjacentAreas, move);
}

template <Diagnostics diagnostics>
void moveAccepted(std::uint8_t dataType, std::uint32_t count, bool isForward, bool joinAdjacentAreas,
                  Move<diagnostics> &move) noexcept {
    const DeviceRange &row = rangeTable(move.isWord)[move.range.rowIndex];
    const bool registerBit = isRegisterBitRow(move.isWord, move.range.rowIndex);
    // The span comes from the accepting row's own bit bounds, never from joined ones.
    move.bitSpan = bitSpan(row);
    // A conversion measures its distance in registers or bits, so it moves by the bare count.
    move.scaledCount = move.isWord && !joinAdjacentAreas ? static_cast<std::uint64_t>(count) * wordsPerItem(dataType)
                                                         : static_cast<std::uint64_t>(count);

    const MovedParts moved = isForward ? moveForward(move.range.bounds, move.range.wordPart, move.range.bitPart,
                                                     move.scaledCount, move.bitSpan, move.isWord, registerBit)
                                       : moveBackward(move.range.bounds, move.range.wordPart, move.range.bitPart,
                                                      move.scaledCount, move.bitSpan, move.isWord, registerBit);
    if (moved.reason != Reason::None) {
        refuse(move, OffsetStage::Move, moved.reason);
        return;
    }
    // Within the row's bounds, so both parts fit 16 bits.
    move.wordPart = static_cast<std::uint32_t>(moved.wordPart);
    move.bitPart = static_cast<std::uint32_t>(moved.bitPart);
    move.stage = OffsetStage::Written;
    move.reason = Reason::None;
}

template void moveAccepted<Diagnostics::Verdict>(std::uint8_t, std::uint32_t, bool, bool,
                                                 Move<Diagnostics::Verdict> &) noexcept;
template void moveAccepted<Diagnostics::Full>(std::uint8_t, std::uint32_t, bool, bool,
                                              Move<Diagnostics::Full> &) noexcept;

template void moveScanned<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::uint8_t, std::uint32_t,
                                                bool, bool, Move<Diagnostics::Verdict> &) noexcept;
template void moveScanned<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::uint8_t, std::uint32_t, bool,
                                             bool, Move<Diagnostics::Full> &) noexcept;

template <Diagnostics diagnostics>
std::size_t writeMovedText(char *out, bool writesStation, const Move<diagnostics> &move) noexcept {
    char *end = out;
    if (writesStation) {
        end = appendText(end, move.parsed.hasStationPart ? move.parsed.stationPart : moveDefaultStationText);
        *end++ = '@';
    }
    end = appendText(end, move.parsed.prefix);
    const std::uint32_t radix = rangeTable(move.isWord)[move.range.rowIndex].radix;
    if (move.isWord) {
        end = appendNumber(end, move.wordPart, radix);
    } else if (isRegisterBitRow(false, move.range.rowIndex)) {
        end = appendNumber(end, move.wordPart, radix);
        *end++ = '.';
        end = appendNumber(end, move.bitPart, radix);
    } else {
        end = appendNumber(end, move.bitPart, radix);
    }
    *end = '\0';
    return static_cast<std::size_t>(end - out);
}

template std::size_t writeMovedText<Diagnostics::Verdict>(char *, bool, const Move<Diagnostics::Verdict> &) noexcept;
template std::size_t writeMovedText<Diagnostics::Full>(char *, bool, const Move<Diagnostics::Full> &) noexcept;

namespace {

// The host's own moves start from a text of the common form with a link part allowed.
template <bool isWord>
bool moveCommonFormOf(const char *text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                      CommonMove &common) noexcept {
    CommonForm form; // NOLINT(cppcoreguidelines-pro-type-member-init): set by the pass as far as the form goes
    // The station part is read only where hasStation says it stands; set even so, because GCC
    // cannot follow that into fillCommonMove and warns of it as uninitialised.
    form.station = 0;
    form.stationStart = 0;
    form.stationEnd = 0;
    if (!readCommonForm<isWord, LinkPart::Allowed, PrefixCase::AsWritten>(text, form) ||
        (form.hasStation && form.station > 255) || count == 0) {
        return false;
    }
    const CommonRow row = commonRow<isWord, false>(form.name, form.reading, 0);
    if (row.rowIndex == noRow) {
        return false;
    }
    Move<Diagnostics::Verdict> &move = common.move;
    fillCommonMove(text, form, row, move);
    moveAccepted(dataType, count, isForward, false, move);
    common.length = form.numberStart + form.reading.length;
    // The station part of the common form holds the first "@" of the text, never at index 0.
    common.writesStation = form.hasStation;
    return move.reason == Reason::None;
}

} // namespace

void fillCommonMove(const char *text, const CommonForm &form, const CommonRow &row,
                    Move<Diagnostics::Verdict> &move) noexcept {
    AddressPieces &parsed = move.parsed;
    parsed.reason = Reason::None;
    parsed.hasStationPart = form.hasStation;
    if (form.hasStation) {
        parsed.stationPart = {text + form.stationStart, form.stationEnd - form.stationStart};
        parsed.stationValue = static_cast<std::int32_t>(form.station);
    } else {
        parsed.stationValue = moveDefaultStation;
    }
    parsed.prefix = deviceNames(move.isWord)[form.name];
    parsed.number = {text + form.numberStart, form.reading.length};
    parsed.numberDot = form.reading.dot;
    move.range.reason = Reason::None;
    move.range.rowIndex = row.rowIndex;
    move.range.wordPart = row.wordPart;
    move.range.bitPart = row.bitPart;
    move.range.bounds = row.bounds;
}

bool moveCommonForm(const char *text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                    CommonMove &common) noexcept {
    common.move.isWord = dataType != 0;
    return dataType != 0 ? moveCommonFormOf<true>(text, dataType, count, isForward, common)
                         : moveCommonFormOf<false>(text, dataType, count, isForward, common);
}

OffsetAddress offsetAddress(std::string_view text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                            bool joinAdjacentAreas) noexcept {
    OffsetAddress result{};
    const SeparatorScan scan = scanSeparators(text);
    moveScanned<Diagnostics::Full>(text, scan, dataType, count, isForward, joinAdjacentAreas, result);
    if (result.reason == Reason::None) {
        result.text.length = writeMovedText(result.text.chars.data(), writesStationPart(scan), result);
    }
    return result;
}

} // namespace rtuaddr
