// The words the address messages are built from, shared by the files of this folder: numbers,
// counts, positions and characters as a person reads them, and the refusals of the parse and of
// the range walk that several commands explain.  Not for use outside tools/messages.
#pragma once

#include "messages/messages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::messages::words {

// The forms of an address number: a register number has at most 5 digits, the bit number of a
// register bit at most 2, a coil or input number at most 5; the encoder's work areas hold 19
// characters of each piece.
constexpr std::size_t maxRegisterDigits = 5;
constexpr std::size_t maxBitDigits = 2;
constexpr std::size_t maxWholeDigits = 5;
constexpr std::size_t maxPieceLength = 19;

[[nodiscard]] std::string number(std::uint64_t value);
// "3 registers", "1 register".
[[nodiscard]] std::string plural(std::uint64_t count, std::string_view one, std::string_view many);
// "character 7": positions count from 1 in messages.
[[nodiscard]] std::string at(std::size_t index);
[[nodiscard]] std::string hexByte(unsigned char byte);
// One character of an address in words: "A", a blank, a tab, byte 0x80.
[[nodiscard]] std::string characterWord(char c);
// The length of the run of digits of the radix that text begins with.
[[nodiscard]] std::size_t firstNonDigit(std::string_view text, std::int32_t radix);
// "decimal digits", "octal digits", "hexadecimal digits".
[[nodiscard]] std::string_view digitsWord(std::int32_t radix);
[[nodiscard]] std::string withoutLeadingZeros(std::string_view digits);
[[nodiscard]] std::string upperCased(std::string_view text);
// text begins with a device name of the kind.
[[nodiscard]] bool beginsWithName(std::string_view text, bool isWord);
// A name of the other kind that this kind lacks and that text begins with ("B" for words).
[[nodiscard]] std::optional<std::string_view> otherKindName(std::string_view text, bool isWord);

// No device name of the kind begins text at position; offset is where text stands in the
// address as the user wrote it.
[[nodiscard]] Rejection unknownDevice(Reason reason, std::string_view text, std::size_t position, std::size_t offset,
                                      bool isWord, bool linkSkipped = true);
// The refusal of parseAddress on text, which stands at offset in the address as written.
[[nodiscard]] Rejection parseRejection(std::string_view text, std::size_t offset, bool isWord,
                                       const ParsedAddress &parsed);
// The refusal of the range walk.  subject is the address as written (for suggestions), number
// the number text as written and numberIndex where it begins in the subject.
[[nodiscard]] Rejection rangeRejection(std::string_view subject, std::string_view device, std::string_view numberText,
                                       std::size_t numberIndex, bool isWord, const RangeResolution &range,
                                       std::uint8_t dataType, std::uint32_t count);

} // namespace rtuaddr::messages::words
