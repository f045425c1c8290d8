// Every message the tool shows about an address: why it was refused, in a user's words, built
// from the core's results (reasons, indexes, accepting rows and bounds) and the device-range
// tables; the lint warnings; and the descriptions of accepted addresses.  Messages name the
// address only through the caller (formatRejection puts "TEXT: " in front), so that lint can
// print them as "FILE:LINE: TEXT: reason".  Positions in the texts count characters from 1, as
// a person counts; the index members count from 0, as the library does.
#pragma once

#include "address/address_encoding.h"
#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "address/reason.h"
#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "catalogue/driver_description.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rtuaddr::messages {

struct Rejection {
    Reason reason;
    std::string message;              // the rule that failed, without the address in front
    std::optional<std::size_t> index; // 0-based index in the address text, where it helps
};

// A stable identifier of a reason for --json output ("out-of-bounds").
[[nodiscard]] std::string_view reasonName(Reason reason);

// Texts longer than this are shown cut, with their length.
inline constexpr std::size_t maxShownLength = 200;

// text in double quotes, escaped for a terminal: quotes, backslashes and controls (C1 included)
// as JSON escapes them, bytes that are not valid UTF-8 as \xHH; a text longer than
// maxShownLength is cut and followed by "... (N bytes)".
[[nodiscard]] std::string quotedText(std::string_view text);

// text as it stands, or quoted when it is empty, begins or ends with a blank, is long, or holds
// anything but printable ASCII, so that a reader sees exactly what was judged.
[[nodiscard]] std::string displayText(std::string_view text);

// text escaped as quotedText escapes it, but for quotes and backslashes (a Windows path), without
// quotes and without cutting: a file name.
[[nodiscard]] std::string terminalText(std::string_view text);

// Bytes in upper-case hex, a blank between them: "01 02 00 41 9C 00 00".
[[nodiscard]] std::string hexBytes(std::span<const std::uint8_t> bytes);

// "SUBJECT: message".
[[nodiscard]] std::string formatRejection(std::string_view subject, const Rejection &rejection);

// The refusal of parseAddress(text, isWord, defaultStation).
[[nodiscard]] Rejection explainParse(std::string_view text, bool isWord, std::int32_t defaultStation,
                                     const ParsedAddress &parsed);

// The refusal of the value-range check of device and number (the subject is device + number).
// range is the walk of resolveRange; an empty number is refused before the walk.
[[nodiscard]] Rejection explainCheck(std::string_view device, std::string_view number, bool isWord,
                                     const RangeResolution &range);

// The refusal of the encoding of text (as given, before upper-casing) with the data type and
// count it was encoded with.
[[nodiscard]] Rejection explainEncode(std::string_view text, std::uint8_t dataType, std::uint32_t count,
                                      const EncodedAddress &encoded);

// How a move is said: "+ 1 register", "- 20 bits", "+ 3 items of 2 registers", "+ 5 coils".
// joined: a conversion's move, counted in registers or bits without an item size.
[[nodiscard]] std::string describeMove(const OffsetAddress &move, std::uint8_t dataType, std::uint32_t count,
                                       bool isForward, bool joined);

// The refusal of offsetAddress(text, dataType, count, isForward, joined).
[[nodiscard]] Rejection explainOffset(std::string_view text, std::uint8_t dataType, std::uint32_t count, bool isForward,
                                      bool joined, const OffsetAddress &move);

// "TEXT + 1 register passes the end of ..." for a move that does not fit, "TEXT: ..." otherwise.
[[nodiscard]] std::string formatOffsetRejection(std::string_view text, const Rejection &rejection);

// Why the value reading found no device in text.
[[nodiscard]] Rejection explainValue(std::string_view text, bool isWord, const AddressValue &value);

// Why a conversion refused its addresses: the device texts differ.
[[nodiscard]] Rejection explainMismatch(const AddressConversion &conversion, std::string_view fromText,
                                        std::string_view toText, std::string_view baseText, bool isWord);

// The address browser's refusals: no record of the kind has the device name; the record is
// marked as not supported; the text after the station part does not begin with the name.
[[nodiscard]] std::string browserNoRecordMessage(std::string_view device, bool isWord);
[[nodiscard]] std::string browserUnsupportedMessage(std::string_view device);
[[nodiscard]] std::string browserTextMismatchMessage(std::string_view text, std::string_view device);

// An advanced-property value refused by checkAdvPropValue, for the text as given, and a stable
// identifier of the reason for --json output.
[[nodiscard]] Rejection explainAdvProp(std::string_view value, const AdvPropCheck &check);
[[nodiscard]] std::string_view advPropReasonName(AdvPropReason reason);

// Lint warnings for an address that encodes but that the parse and the range check refuse as
// written; empty when there is nothing to warn about.
[[nodiscard]] std::optional<std::string> lowerCaseWarning(std::string_view text);
[[nodiscard]] std::optional<std::string> leadingBlankWarning(std::string_view text);

// A warning for a station a Modbus RTU master does not poll: 0 (broadcast) and 248 to 255.
[[nodiscard]] std::optional<std::string> reservedStationWarning(std::uint32_t station);

// A tag-list line whose data type is not one the tool knows.
[[nodiscard]] std::string unknownDataTypeMessage(std::string_view typeText);
// A CSV row that has no field in the address column.
[[nodiscard]] std::string missingColumnMessage(std::string_view columnName, std::size_t fieldCount);
// A quoted CSV field that is not closed before the end of the input.
[[nodiscard]] std::string unclosedQuoteMessage();

// The messages of a tag list as a whole and of its rows, the same for every command that reads
// one.  columns is the header's names as columnList gives them, synonyms the names a column may
// have ("Address, Modbus Address, ...").
[[nodiscard]] std::string notTextFileMessage();
[[nodiscard]] std::string utf16WithoutBomMessage();
[[nodiscard]] std::string noColumnNamedMessage(std::string_view name, std::string_view columns);
[[nodiscard]] std::string noAddressColumnMessage(std::string_view columns, std::string_view synonyms);
[[nodiscard]] std::string noValueColumnMessage(std::string_view columns, std::string_view synonyms);
[[nodiscard]] std::string headerTooLongMessage(std::size_t limit);
// A record longer than limit: a line, or a quoted field that runs on over lines (quoted).
[[nodiscard]] std::string recordTooLongMessage(bool quoted, std::size_t limit);
// A CSV without a type column, read without --type: each type is inferred.
[[nodiscard]] std::string noTypeColumnMessage();
// A function-code cell that names no data area.
[[nodiscard]] std::string invalidFunctionCodeMessage(std::string_view cell);
// A station or link cell that is no number 0 to 255; role is "station" or "link".
[[nodiscard]] std::string invalidByteCellMessage(std::string_view role, std::string_view cell);
// The station (or link) written in the address differs from the one of its column; the address's wins.
[[nodiscard]] std::string addressWinsWarning(std::string_view role, std::uint32_t inAddress, std::uint32_t inColumn);
// Tag names that differ only in case, which HMI tools take for one name.
[[nodiscard]] std::string nameCaseWarning(std::string_view name, std::string_view earlier, std::size_t earlierLine);
// A list whose tags lie on more than one link, for one serial port or TCP connection; links in
// ascending order.
[[nodiscard]] std::string severalLinksMessage(std::string_view links);

// The data area of a row in words: "holding registers (40001 to 65535)".
[[nodiscard]] std::string describeRow(bool isWord, std::size_t rowIndex);

// The device names of a kind, comma-separated: "W, B".
[[nodiscard]] std::string deviceList(bool isWord);

} // namespace rtuaddr::messages
