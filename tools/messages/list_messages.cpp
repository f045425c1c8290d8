// The warnings about an accepted address and the messages about a tag list's rows.
#include "messages/message_words.h"
#include "messages/messages.h"

#include "ground/limits.h"
#include "ground/value_type.h"

namespace rtuaddr::cli {

namespace {

using namespace words;

} // namespace

std::optional<std::string> lowerCaseWarning(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    const std::string_view t = text.substr(start);
    for (const char c : t) {
        if (c >= 'a' && c <= 'z') {
            return "lower-case device " + quotedText(std::string_view(&c, 1)) +
                   ": encoding upper-cases it, but the parse and the range check refuse it as written; write " +
                   quotedText(upperCased(t));
        }
    }
    return std::nullopt;
}

std::optional<std::string> leadingBlankWarning(std::string_view text) {
    if (text.empty() || text.front() != ' ') {
        return std::nullopt;
    }
    return std::string("leading blank: encoding skips it, but the parse refuses the text as written");
}

std::optional<std::string> reservedStationWarning(std::uint32_t station) {
    if (station == 0) {
        return std::string("station 0 is the broadcast address: no device answers a read");
    }
    if (station > lastPolledStation) {
        return "station " + number(station) + " is outside 1 to 247, the stations a Modbus RTU master polls";
    }
    return std::nullopt;
}

std::string unknownDataTypeMessage(std::string_view typeText) {
    return "unknown data type " + quotedText(typeText) + " (" + dataTypeNameList() + ", or a number 0 to 255)";
}

std::string missingColumnMessage(std::string_view columnName, std::size_t fieldCount) {
    return "the row has no " + quotedText(columnName) + " field (" + plural(fieldCount, "field", "fields") + ")";
}

std::string unclosedQuoteMessage() {
    return "a quoted field is not closed by the end of the input";
}

} // namespace rtuaddr::cli
