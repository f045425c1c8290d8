// The subcommands of the rtuaddr tool and what they share: where they write, how a usage error
// and a rejection are reported, and the pieces of an encoded address that several commands show.
#pragma once

#include "cli/options.h"
#include "messages/json.h"
#include "messages/messages.h"

#include "address/address_encoding.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

struct Io {
    std::FILE *out;
    std::FILE *err;
    bool json = false; // --json was given: usage errors are answered as JSON too
};

// One line on the stream, with its newline.
void writeLine(std::FILE *stream, std::string_view line);

// "rtuaddr: message" and a pointer to the command's help on stderr; the result is exitUsage.
int usageError(const Io &io, std::string_view command, std::string_view message);

// "rtuaddr: text" on stderr; the result is exitRejected.
int rejected(const Io &io, std::string_view text);

// The text with blanks after it up to width characters; a longer text as it is.
[[nodiscard]] std::string pad(std::string text, std::size_t width);

// Key-value lines of a text answer, keys padded so that the values line up.
void writeField(const Io &io, std::string_view key, std::string_view value, std::size_t keyWidth = 12);

struct Command {
    std::string_view name;
    std::string_view synopsis; // arguments after the command name, for the usage line
    std::string_view summary;  // one line for the command list
    std::string_view details;  // what the command does and prints, for its help
    std::string_view json;     // what --json prints instead, for the help's --json line
    std::span<const OptionDef> options;
    std::size_t minPositional;
    std::size_t maxPositional;
    int (*run)(const Arguments &arguments, const Io &io);
};

// Options every subcommand takes; the help of --json is the command's own (Command::json).
inline constexpr std::array<OptionDef, 2> commonOptions{
    {
     {.name = "json", .valueName = "", .help = ""},
     {.name = "help", .valueName = "", .help = "show this help"},
     }
};

// The device kind: "--kind bit" or its older spelling "--bit" selects the bit devices, "--kind
// word" (the default) the word devices.
inline constexpr OptionDef kindOption{.name = "kind",
                                      .valueName = "bit|word",
                                      .help = "the device kind: word devices (W registers) or bit devices (W register "
                                              "bits, B coils and inputs); default word"};
inline constexpr OptionDef bitOption{.name = "bit", .valueName = "", .help = "the same as --kind bit"};
[[nodiscard]] bool bitKind(const Arguments &arguments);

// The data type of an address command: --type, else bool under --kind bit, else the one the text
// implies; false, with error set, for a type that is not known or not of the kind given.
[[nodiscard]] bool dataTypeOption(const Arguments &arguments, std::string_view text, std::uint8_t &dataType,
                                  std::string &error);

// The warnings of an address that encodes but that the parse and the range check refuse as
// written (a leading blank, a lower-case device letter), with their codes for --json.
struct AddressWarning {
    std::string_view code;
    std::string message;
};
[[nodiscard]] std::vector<AddressWarning> addressWarnings(std::string_view text);
[[nodiscard]] std::string warningsJson(const std::vector<AddressWarning> &warnings);

// A refusal with what to write when the text is in another tool's notation.
[[nodiscard]] messages::Rejection withNotationHint(std::string_view text, messages::Rejection rejection);

// The data type an address implies when none is given: a "B" address or one with "." is a bit
// address (0), any other a one-register address (1).
[[nodiscard]] std::uint8_t inferredDataType(std::string_view text);

// The members that describe a refusal: reason, message, index.
void addRejectionJson(messages::JsonObject &object, const messages::Rejection &rejection);

// The members that describe an accepted encoding: bytes, link, station, device code and area,
// register, bit part, and the Modbus mapping with mbpoll's arguments.
void addEncodingJson(messages::JsonObject &object, const EncodedAddress &encoded, std::uint8_t dataType,
                     std::uint32_t count);

// --type: a data-type name or number into type, which is left alone when the option is absent.
// False, with error set, for a value that is neither.
[[nodiscard]] bool typeOption(const Arguments &arguments, std::optional<std::uint8_t> &type, std::string &error);

extern const Command parseCommand;
extern const Command checkCommand;
extern const Command encodeCommand;
extern const Command lintCommand;
extern const Command offsetCommand;
extern const Command valueCommand;
extern const Command convertCommand;
extern const Command browseCommand;
extern const Command indexCommand;
extern const Command infoCommand;
extern const Command checkPropCommand;
extern const Command translateCommand;
extern const Command planCommand;
extern const Command readCommand;
extern const Command writeCommand;
extern const Command pollCommand;
extern const Command serveCommand;
extern const Command scanCommand;
extern const Command uiCommand;
extern const Command portsCommand;

} // namespace rtuaddr::cli
