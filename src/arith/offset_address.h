// Moving an address forward or back by a number of items or bits: W40001 + 1 item of two
// registers is W40003, W40001.15 + 1 bit is W40002.0, B1 + 9999 coils is B10000.
//
// The move stays inside the data area (device-range row) that accepted the address.  Register
// bits carry into and borrow from the register number, 16 bits to a register.  Coils and
// inputs never carry.  While a conversion runs, the first area of each adjacent pair (input and
// holding registers, coils and discrete inputs) is judged by the bounds of the whole pair and the
// count is taken in registers or bits, without an item size.
#pragma once

#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "address/reason.h"
#include "text/separator_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtuaddr {

// Longest address text that can be moved; the station, prefix and number pieces of such a text
// each fit the 20-character work areas of the move.
inline constexpr std::size_t maxOffsetTextLength = 20;

// Capacity of a result text with its NUL.  The longest result with the device-range tables is
// 24 characters: a station part of 17 digits, "@", "B" and a five-digit coil or input number.
inline constexpr std::size_t addressTextCapacity = 32;

// A NUL-terminated address text held in a fixed work area.
struct AddressText {
    std::array<char, addressTextCapacity> chars; // the text, NUL-terminated
    std::size_t length;                          // characters before the NUL
};

[[nodiscard]] constexpr std::string_view textView(const AddressText &text) noexcept {
    return {text.chars.data(), text.length};
}

// The step of a move that refused the address, or Written when the result text is valid.
enum class OffsetStage : std::uint8_t {
    Input,   // count 0, empty text, text longer than maxOffsetTextLength
    Parse,   // station part, device prefix or word number length refused (parsed.reason)
    Range,   // no data area of the device accepts the number (range.reason)
    Move,    // the move leaves the accepting area (MovePastEnd, MovePastStart)
    Written, // the move fits; text holds the moved address
};

// What every caller of a move reads: the verdict and the moved parts.  The result text is
// written from them by writeMovedText, straight into the caller's buffer.
template <Diagnostics diagnostics> struct Move {
    Reason reason;                   // None when the move fits
    OffsetStage stage;               // the step that refused the address, or Written
    bool isWord;                     // word devices (dataType nonzero) or bit devices
    ParseRecord<diagnostics> parsed; // the parse; views into text, valid from stage Parse on
    RangeRecord<diagnostics> range;  // the walk, with the parts BEFORE the move; valid from stage Range on
    std::uint8_t bitSpan;            // bits per register of the accepting row (its own bounds); from stage Move on
    std::uint64_t scaledCount;       // N: the count in registers (word devices) or bits; from stage Move on
    std::uint32_t wordPart;          // register number after the move; valid at stage Written
    std::uint32_t bitPart;           // bit, coil or input number after the move; valid at stage Written
};

// Everything a move found out, so that a caller can explain a refusal in words, e.g.
// "W65535 + 1 register passes the end of the holding registers (65535)": stage and reason say
// what refused the address, range.rowIndex names the data area, range.bounds the bounds the move
// was judged by (joined when the areas were joined), scaledCount is N, range.wordPart and
// range.bitPart the address before the move.
struct OffsetAddress : Move<Diagnostics::Full> {
    AddressText text; // the result text; valid at stage Written
};

// Moves the scanned text by count items forward (isForward) or back.
//   dataType           0: bit devices, counted in bits.  Any other value: word devices, counted
//                      in items of 4 registers (dataType 6), 2 (dataType 2) or 1 (every other).
//   joinAdjacentAreas  false for the host's own moves.  true for conversions: row 0 of each
//                      table and row 2 of the bit table take the bounds of their pair, and the
//                      count is used unscaled whatever the dataType.
// The count and every sum or difference formed from it are exact 64-bit values, so a count that
// no area can hold fails and never wraps into range.
// Reasons: ZeroCount, EmptyText, TextTooLong; the reasons of the parser (with default station
// 1) and of the range walk; MovePastEnd, MovePastStart.
template <Diagnostics diagnostics>
void moveScanned(std::string_view text, const SeparatorScan &scan, std::uint8_t dataType, std::uint32_t count,
                 bool isForward, bool joinAdjacentAreas, Move<diagnostics> &move) noexcept;

extern template void moveScanned<Diagnostics::Verdict>(std::string_view, const SeparatorScan &, std::uint8_t,
                                                       std::uint32_t, bool, bool,
                                                       Move<Diagnostics::Verdict> &) noexcept;
extern template void moveScanned<Diagnostics::Full>(std::string_view, const SeparatorScan &, std::uint8_t,
                                                    std::uint32_t, bool, bool, Move<Diagnostics::Full> &) noexcept;

// The move of an address that a row has accepted (move.isWord, move.parsed and move.range as
// the parse and the walk leave them): the count scaled as moveScanned scales it, then the move
// within the row's bounds.  moveScanned ends with it.
template <Diagnostics diagnostics>
void moveAccepted(std::uint8_t dataType, std::uint32_t count, bool isForward, bool joinAdjacentAreas,
                  Move<diagnostics> &move) noexcept;

extern template void moveAccepted<Diagnostics::Verdict>(std::uint8_t, std::uint32_t, bool, bool,
                                                        Move<Diagnostics::Verdict> &) noexcept;
extern template void moveAccepted<Diagnostics::Full>(std::uint8_t, std::uint32_t, bool, bool,
                                                     Move<Diagnostics::Full> &) noexcept;

// True when the result text of a move of the scanned text has a station part: when the text
// holds its first "@" at index 1 or more, also when it stands in the link part (1@2#W40001 gives
// 1@W40002 with the parser's default station text).
[[nodiscard]] constexpr bool writesStationPart(const SeparatorScan &scan) noexcept {
    return scan.at[0] != noPosition && scan.at[0] >= 1;
}

// Writes the result text of an accepted move into out, NUL-terminated, and returns its length:
// the station part and its "@" only when writesStation (see writesStationPart; the station text
// exactly as the parser gave it, possibly the default "1"), then the device prefix and the moved
// number in the row's radix without leading zeros; the link part is never written.  out must
// hold the result with its NUL: at most 24 characters with the device-range tables (a station
// part of 17 digits, "@", "B" and a five-digit coil or input number), since the moved text is at
// most maxOffsetTextLength characters long.
template <Diagnostics diagnostics>
std::size_t writeMovedText(char *out, bool writesStation, const Move<diagnostics> &move) noexcept;

extern template std::size_t writeMovedText<Diagnostics::Verdict>(char *, bool,
                                                                 const Move<Diagnostics::Verdict> &) noexcept;
extern template std::size_t writeMovedText<Diagnostics::Full>(char *, bool, const Move<Diagnostics::Full> &) noexcept;

// A host's move of a text of the common form (address/common_form.h, link part allowed): the
// pieces taken from its one pass, the walk and the move as moveScanned does them.
struct CommonMove {
    Move<Diagnostics::Verdict> move; // as moveScanned leaves it for the same text
    std::size_t length;              // characters of the text
    bool writesStation;              // writesStationPart of the text
};

// True when the text is of the common form and its move fits; common then holds what
// moveScanned gives for it.  False for every other text, every refusal, and a count of 0: all
// left to moveScanned.
[[nodiscard]] bool moveCommonForm(const char *text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                                  CommonMove &common) noexcept;

struct CommonForm;
struct CommonRow;

// The parse and walk records of a move, filled from a text of the common form and its accepting
// row as parsePieces (default station 1) and walkRanges fill them.
void fillCommonMove(const char *text, const CommonForm &form, const CommonRow &row,
                    Move<Diagnostics::Verdict> &move) noexcept;

// The whole move of a text, with its result text, for the tool and the tests.
[[nodiscard]] OffsetAddress offsetAddress(std::string_view text, std::uint8_t dataType, std::uint32_t count,
                                          bool isForward, bool joinAdjacentAreas) noexcept;

} // namespace rtuaddr
