// What the commands share: writing lines and fields, usage errors and rejections, the data type
// and device kind options, the warnings of an address and the hint of another notation.
#include "cli/commands.h"
#include "ground/value_type.h"
#include "notation/notation.h"
#include "plan/type_shape.h"
#include "protocol/modbus_map.h"
#include "taglist/csv.h"

#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::notation;
using namespace rtuaddr::plan;

// The length is passed because a string_view need not end in a null character, and nothing is
// taken as a format, so a percent sign in the line is written as it is.
void writeLine(std::FILE *stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

// With io.json set the one answer is an object on io.out and nothing goes to io.err, so a program
// reading the output finds the error where it expects the result. The exit status is the same in
// both forms.
int usageError(const Io &io, std::string_view command, std::string_view message) {
    if (io.json) {
        JsonObject object;
        object.text("command", command).boolean("valid", false).text("reason", "usage").text("message", message);
        writeLine(io.out, object.finish());
        return exitUsage;
    }
    // Values are quoted where the message is built; escaping the whole line as well keeps any byte
    // of an argument that a message takes without quotes from reaching the terminal raw.
    writeLine(io.err, "rtuaddr: " + terminalText(message));
    writeLine(io.err, command.empty() ? std::string("Try 'rtuaddr --help'.")
                                      : "Try 'rtuaddr help " + std::string(command) + "'.");
    return exitUsage;
}

int rejected(const Io &io, std::string_view text) {
    writeLine(io.err, "rtuaddr: " + std::string(text));
    return exitRejected;
}

std::string pad(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

void writeField(const Io &io, std::string_view key, std::string_view value, std::size_t keyWidth) {
    std::string line(key);
    line += ' ';
    // One blank is already there, so a key longer than the column still stands apart from its
    // value. With the default width of 12 a short key puts the value at column 14, while a key of
    // 20 characters puts it at 21.
    while (line.size() < keyWidth + 2) {
        line += ' ';
    }
    line += value;
    writeLine(io.out, line);
}

std::uint8_t inferredDataType(std::string_view text) {
    return isBitAddress(text) ? 0 : 1;
}

void addRejectionJson(JsonObject &object, const Rejection &rejection) {
    object.text("reason", reasonName(rejection.reason)).text("message", rejection.message);
    if (rejection.index) {
        object.number("index", static_cast<std::int64_t>(*rejection.index));
    }
}

// An absent --kind compares unequal to "bit", so with neither option the answer is word. --bit
// wins even beside --kind word.
bool bitKind(const Arguments &arguments) {
    return arguments.has("bit") || arguments.value("kind") == std::optional<std::string_view>("bit");
}

// dataType is written only on success, and error only on failure. Type 0 stands for a bit here and
// 1 for one register.
bool dataTypeOption(const Arguments &arguments, std::string_view text, std::uint8_t &dataType, std::string &error) {
    std::optional<std::uint8_t> type;
    if (!typeOption(arguments, type, error)) {
        return false;
    }
    // Checked after typeOption, so the text is already known to be a valid type. One that itself
    // covers several items, such as an array, is refused because the number of items is given by
    // --count.
    if (const auto given = arguments.value("type"); given && driverType(*given, {}, 1).items != 1) {
        error = "--type " + std::string(*given) + " is more than one item: give the data type of one (" +
                std::to_string(driverType(*given, {}, 1).dataType) + ") and --count";
        return false;
    }
    const bool kindGiven = arguments.has("bit") || arguments.has("kind");
    // Refuses type 0 with --kind word, and any other type with --kind bit. kindGiven is needed
    // because bitKind is false when no kind was given, which would otherwise refuse each bit type
    // on its own.
    if (type && kindGiven && (*type == 0) != bitKind(arguments)) {
        error = "--type " + std::string(*arguments.value("type")) + " is a " + (*type == 0 ? "bit" : "word") +
                " type, but the kind is " + (bitKind(arguments) ? "bit" : "word");
        return false;
    }
    if (type) {
        dataType = *type;
    } else if (kindGiven) {
        dataType = bitKind(arguments) ? 0 : 1;
    } else {
        dataType = inferredDataType(text);
    }
    return true;
}

std::vector<AddressWarning> addressWarnings(std::string_view text) {
    std::vector<AddressWarning> warnings;
    if (const auto w = leadingBlankWarning(text)) {
        warnings.push_back({.code = "leading-blank", .message = *w});
    }
    if (const auto w = lowerCaseWarning(text)) {
        warnings.push_back({.code = "lower-case", .message = *w});
    }
    return warnings;
}

std::string warningsJson(const std::vector<AddressWarning> &warnings) {
    JsonArray list;
    for (const auto &warning : warnings) {
        JsonObject object;
        object.text("code", warning.code).text("message", warning.message);
        list.raw(object.finish());
    }
    return list.finish();
}

Rejection withNotationHint(std::string_view text, Rejection rejection) {
    // A message that already advises upper case gets no second piece of advice. The test looks for
    // these very words, so rewording that message would change what is appended here.
    if (const auto hint = notationHint(text); hint && rejection.message.find("upper case") == std::string::npos) {
        rejection.message += "; " + *hint;
    }
    return rejection;
}

// Returns true for an absent option as well; a caller tells that case by type still being empty,
// as dataTypeOption does before it falls back to the kind or the address text.
bool typeOption(const Arguments &arguments, std::optional<std::uint8_t> &type, std::string &error) {
    const auto text = arguments.value("type");
    if (!text) {
        return true;
    }
    const DriverType parsed = driverType(*text, {}, 1);
    if (parsed.unknown || !parsed.problem.empty()) {
        error = "--type: " + (parsed.unknown ? unknownDataTypeMessage(*text) : parsed.problem);
        return false;
    }
    type = parsed.dataType;
    return true;
}

} // namespace rtuaddr::cli
