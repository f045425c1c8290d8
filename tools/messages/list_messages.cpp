// The warnings about an accepted address and the messages about a tag list's rows.
#include "messages/message_words.h"
#include "messages/messages.h"

#include "ground/value_type.h"
#include "protocol/limits.h"

namespace rtuaddr::messages {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

using namespace words;

} // namespace

// Words what the user is told about an address or a tag list row that was accepted with a doubt or
// could not be used. The three functions that take an address text or a station test it themselves
// and return nullopt when there is nothing to warn of. The others trust that the caller has found
// the condition and only build the sentence. Single cells and names are quoted through quotedText,
// while lists of columns, synonyms and links are inserted as given.
std::optional<std::string> lowerCaseWarning(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    // The suggestion starts after the leading blanks, so the text it offers has neither problem;
    // the blanks have their own warning in leadingBlankWarning.
    const std::string_view t = text.substr(start);
    for (const char c : t) {
        if (c >= 'a' && c <= 'z') {
            // The first lower-case letter is named but the whole remainder is upper-cased: " d100"
            // names "d" and suggests "D100". The view on c is read before this pass of the loop
            // ends, while c still exists.
            return "lower-case device " + quotedText(std::string_view(&c, 1)) +
                   ": encoding upper-cases it, but the parse and the range check refuse it as written; write " +
                   quotedText(upperCased(t));
        }
    }
    return std::nullopt;
}

std::optional<std::string> leadingBlankWarning(std::string_view text) {
    // The empty test must come first, as front() on an empty view is undefined.
    if (text.empty() || text.front() != ' ') {
        return std::nullopt;
    }
    return std::string("leading blank: encoding skips it, but the parse refuses the text as written");
}

std::optional<std::string> reservedStationWarning(std::uint32_t station) {
    // Station 0 lies below lastPolledStation, so the range test that follows would let it through.
    if (station == 0) {
        return std::string("station 0 is the broadcast address: no device answers a read");
    }
    if (station > lastPolledStation) {
        // The range is spelled out in the text, so a change of lastPolledStation must be made here
        // too.
        return "station " + number(station) + " is outside 1 to 247, the stations a Modbus RTU master polls";
    }
    return std::nullopt;
}

std::string unknownDataTypeMessage(std::string_view typeText) {
    return "unknown data type " + quotedText(typeText) + " (" + dataTypeNameList() + ", or a number 0 to 255)";
}

std::string missingColumnMessage(std::string_view columnName, std::size_t fieldCount) {
    // The count is that of the fields the row does have, which shows how far a short row got.
    return "the row has no " + quotedText(columnName) + " field (" + plural(fieldCount, "field", "fields") + ")";
}

std::string unclosedQuoteMessage() {
    return "a quoted field is not closed by the end of the input";
}

std::string notTextFileMessage() {
    return "not a text file (it holds NUL bytes): a tag list is text, one address a line or a CSV with a header";
}

std::string utf16WithoutBomMessage() {
    return "looks like UTF-16 without a byte-order mark: save it as UTF-8, or as UTF-16 with its byte-order mark";
}

std::string noColumnNamedMessage(std::string_view name, std::string_view columns) {
    return "no column named " + quotedText(name) + " (columns: " + std::string(columns) + ")";
}

std::string noAddressColumnMessage(std::string_view columns, std::string_view synonyms) {
    // Both lists must arrive joined and ready to read, and synonyms has to fit after "head it", as
    // it closes the sentence.
    return "no address column (columns: " + std::string(columns) + "); name it with --column NAME, or head it " +
           std::string(synonyms);
}

std::string noValueColumnMessage(std::string_view columns, std::string_view synonyms) {
    return "no value column (columns: " + std::string(columns) + "); head it " + std::string(synonyms);
}

std::string headerTooLongMessage(std::size_t limit) {
    return "the header is longer than " + std::to_string(limit) + " bytes";
}

std::string recordTooLongMessage(bool quoted, std::size_t limit) {
    // An open quote makes the following lines part of the same field until the limit is hit, hence
    // the question about the quote, which would make no sense for an unquoted line.
    return quoted ? "a quoted field runs on past " + std::to_string(limit) +
                        " bytes, the longest record of a tag list: is a quote not closed?"
                  : "the line is longer than " + std::to_string(limit) + " bytes, the longest record of a tag list";
}

std::string noTypeColumnMessage() {
    return "no type column: each data type is inferred from its address (bool for B or \".\", else int16); name "
           "the column with --type-column or give --type";
}

std::string invalidFunctionCodeMessage(std::string_view cell) {
    // Read and write codes of an area are grouped, so 5 and 15 select coils just as 1 does. The
    // list is fixed text and has to be kept in step with the codes accepted.
    return "the function code " + quotedText(cell) +
           " names no data area (1, 5, 15 coils; 2 discrete inputs; 3, 6, 16 holding registers; 4 input registers)";
}

std::string invalidByteCellMessage(std::string_view role, std::string_view cell) {
    // role is a bare noun that goes in unquoted, while the cell is quoted because it is the user's
    // own text.
    return "the " + std::string(role) + " " + quotedText(cell) + " is no number from 0 to 255";
}

std::string addressWinsWarning(std::string_view role, std::uint32_t inAddress, std::uint32_t inColumn) {
    // The value from the address comes first and wins: "station" with 3 and 5 ends in "station 3
    // is used". Both numbers have the same type, so the compiler will not notice swapped
    // arguments.
    return "the address names " + std::string(role) + " " + number(inAddress) + ", its " + std::string(role) +
           " column " + number(inColumn) + ": " + std::string(role) + " " + number(inAddress) + " is used";
}

std::string nameCaseWarning(std::string_view name, std::string_view earlier, std::size_t earlierLine) {
    // The caller has made the comparison; earlierLine belongs to earlier, not to name.
    return "the tag name " + quotedText(name) + " differs only in case from " + quotedText(earlier) + " on line " +
           std::to_string(earlierLine) + ", and HMI tools take them for one name";
}

std::string severalLinksMessage(std::string_view links) {
    // links must read on from "the tags lie on", as it is inserted without quotes or a noun of its
    // own.
    return "the tags lie on " + std::string(links) +
           ", but one port or connection serves one link: choose its tags with --link N, or give each link its "
           "line with --line N=CONNECTION";
}

} // namespace rtuaddr::messages
