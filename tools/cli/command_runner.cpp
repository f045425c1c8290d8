/*
 * Turns the words after the program's name into an exit status. runTool answers help and version
 * requests itself and looks any other first word up in a constant table of command pointers;
 * runCommand then parses the rest by the command's own options and the common ones. runArguments
 * applies the shared checks before it calls the command's function, so a caller with ready-made
 * Arguments joins the same path there. The help texts come from the same table and option
 * definitions as the lookup and the parse, which keeps them in step.
 */
#include "cli/command_runner.h"

#include "rtuaddr_version.h"

#include <array>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;

namespace {

// The order is the one mainHelp prints. The size has to match the list: with a larger number the
// tail would be null pointers, which the loops over the table dereference. Addresses are stored,
// not copies, so it does not matter whether a command's own file is initialised before this one.
const std::array<const Command *, 20> commandTable{
    &infoCommand,   &parseCommand, &checkCommand,     &encodeCommand, &offsetCommand,    &valueCommand, &convertCommand,
    &browseCommand, &indexCommand, &checkPropCommand, &lintCommand,   &translateCommand, &planCommand,  &readCommand,
    &writeCommand,  &pollCommand,  &serveCommand,     &scanCommand,   &portsCommand,     &uiCommand,
};

// The prefix tells which form the name came in: "help: " for a name after help, nothing for a
// command itself. A suggestion is added just when closestName finds a name near enough.
std::string unknownCommand(std::string_view prefix, std::string_view name) {
    std::vector<std::string_view> names;
    names.reserve(commandTable.size());
    for (const Command *command : commandTable) {
        names.push_back(command->name);
    }
    std::string message = std::string(prefix) + "unknown command " + quotedText(name);
    if (const auto close = closestName(name, names)) {
        message += "; did you mean " + std::string(*close) + "?";
    }
    return message;
}

// Appends one option to text: the name and its value's name on the left, the help from column 18
// on, wrapped at 100 characters. For example "  --kind bit|word" is 17 characters long, so its
// help begins on the same line after one blank.
void writeOptionHelp(std::string &text, const OptionDef &option) {
    constexpr std::size_t column = 18;
    constexpr std::size_t width = 100;
    std::string line = "  --";
    line += option.name;
    if (!option.valueName.empty()) {
        line += ' ';
        line += option.valueName;
    }
    // A left part of 18 characters or more leaves no blank before the help, so it gets a line of
    // its own and the help starts on the next. Without the clear, the resize below would cut its
    // end off.
    if (line.size() >= column) {
        text += line + "\n";
        line.clear();
    }
    line.resize(column, ' ');
    // The help wrapped at blanks, continued lines under its first.
    bool first = true;
    std::string_view help = option.help;
    while (!help.empty()) {
        const std::size_t space = help.find(' ');
        const std::string_view word = help.substr(0, space);
        // At the last word find gives npos: substr has then taken all that was left, and the empty
        // view ends the loop.
        help = space == std::string_view::npos ? std::string_view{} : help.substr(space + 1);
        // The 1 is the blank before the word: a line of 90 characters still takes a word of 9 but
        // not one of 10. The test of first keeps a word too long for any line from leaving an
        // empty line before it; it is written whole, past the width.
        if (!first && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = std::string(column, ' ');
            first = true;
        }
        if (!first) {
            line += ' ';
        }
        line += word;
        first = false;
    }
    text += line + "\n";
}

std::string mainHelp() {
    std::string text = "usage: rtuaddr COMMAND [ARGUMENTS] [--json]\n"
                       "       rtuaddr help COMMAND | rtuaddr COMMAND --help | rtuaddr --version (-V)\n\n"
                       "The address handling of the Modbus RTU driver: parse, check and encode addresses such as\n"
                       "1#2@W40001 (link 1, station 2, holding register 40001), W30001.3 (bit 3 of an input\n"
                       "register) or B10001 (a discrete input), move and convert them, list them as the address\n"
                       "browser does, lint whole tag lists, plan the requests that read them, and read, write,\n"
                       "poll or simulate a device over Modbus RTU or Modbus TCP.\n\ncommands:\n";
    for (const Command *command : commandTable) {
        std::string line = "  ";
        line += command->name;
        // Leaves room for a name of 11 characters and one blank. resize cuts as well as pads, so a
        // name of 13 characters or more would lose its end here.
        line.resize(14, ' ');
        text += line + std::string(command->summary) + "\n";
    }
    text += "\nOptions are written --name=value or --name value.  Every command takes --json.\n"
            "Exit status: 0 success, 1 an address or value was rejected, 2 a usage error (or a file that\n"
            "is no tag list), 3 a file that cannot be opened or read, or output that cannot be written.\n";
    return text;
}

// What every command checks once its options are split: help, the count of its arguments, --kind.
std::optional<int> sharedChecks(const Command &command, const Arguments &arguments, const Io &io) {
    // Help is answered before the arguments are counted, so that "rtuaddr read --help" works
    // without the FILE or ADDRESS that read otherwise requires.
    if (arguments.has("help")) {
        std::fputs(commandHelp(command).c_str(), io.out);
        return exitAccepted;
    }
    if (arguments.positional.size() < command.minPositional) {
        return usageError(io, command.name,
                          std::string(command.name) + ": missing arguments (usage: rtuaddr " +
                              std::string(command.name) + " " + std::string(command.synopsis) + ")");
    }
    // The index maxPositional is that of the first argument too many: with a maximum of 1 and
    // three arguments, the second is quoted. The comparison also guarantees that this element
    // exists.
    if (arguments.positional.size() > command.maxPositional) {
        return usageError(io, command.name,
                          std::string(command.name) + ": unexpected argument " +
                              quotedText(arguments.positional[command.maxPositional]));
    }
    // bitKind takes anything but "bit" as word, so a misspelt kind has to be stopped here or it
    // would silently select the word devices. An absent --kind passes.
    if (const auto kind = arguments.value("kind"); kind && *kind != "bit" && *kind != "word") {
        return usageError(io, command.name, "--kind must be \"bit\" or \"word\", not " + quotedText(*kind));
    }
    // Empty means that the command may run. Help that was shown also has a status, that of
    // success, so a plain number could not tell the two apart.
    return std::nullopt;
}

} // namespace

std::span<const Command *const> toolCommands() {
    return commandTable;
}

const Command *findCommand(std::string_view name) {
    for (const Command *command : commandTable) {
        if (command->name == name) {
            return command;
        }
    }
    return nullptr;
}

std::vector<OptionDef> commandOptions(const Command &command) {
    std::vector<OptionDef> definitions(command.options.begin(), command.options.end());
    definitions.insert(definitions.end(), commonOptions.begin(), commonOptions.end());
    return definitions;
}

std::string commandHelp(const Command &command) {
    std::string text = "usage: rtuaddr " + std::string(command.name) + " " + std::string(command.synopsis) +
                       " [--json]\n\n" + std::string(command.summary) + ".\n\n" + std::string(command.details) +
                       "\n\noptions:\n";
    for (const auto &option : command.options) {
        writeOptionHelp(text, option);
    }
    for (const auto &option : commonOptions) {
        // commonOptions is shared and constant, and its json entry has no help of its own, so the
        // command's text is put into a copy.
        OptionDef shown = option;
        if (shown.name == "json") {
            shown.help = command.json;
        }
        writeOptionHelp(text, shown);
    }
    return text;
}

int runArguments(const Command &command, const Arguments &arguments, const Io &io) {
    if (const auto status = sharedChecks(command, arguments, io)) {
        return *status;
    }
    return command.run(arguments, io);
}

int runCommand(const Command &command, std::span<const std::string_view> args, const Io &io) {
    const std::vector<OptionDef> definitions = commandOptions(command);
    Arguments arguments;
    // An error here ends the run before the shared checks, so a --help beside a faulty option is
    // not answered.
    if (const auto error = parseArguments(args, definitions, arguments)) {
        return usageError(io, command.name, *error);
    }
    return runArguments(command, arguments, io);
}

int runTool(std::span<const std::string_view> args, const Io &io) {
    if (args.empty()) {
        return usageError(io, "", "no command given");
    }
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h") {
        std::fputs(mainHelp().c_str(), io.out);
        return exitAccepted;
    }
    if (first == "--version" || first == "-V") {
        writeLine(io.out, "rtuaddr " RTUADDR_VERSION_TEXT);
        return exitAccepted;
    }
    if (first == "help") {
        if (args.size() == 1) {
            std::fputs(mainHelp().c_str(), io.out);
            return exitAccepted;
        }
        if (args[1] == "help" && args.size() == 2) {
            std::fputs(mainHelp().c_str(), io.out);
            return exitAccepted;
        }
        const Command *command = findCommand(args[1]);
        if (command == nullptr || args.size() > 2) {
            return usageError(io, "", unknownCommand("help: ", args[1]));
        }
        std::fputs(commandHelp(*command).c_str(), io.out);
        return exitAccepted;
    }
    // Has to come after the tests for --help, -h, --version and -V, which begin with a dash too.
    // Without it an option placed first would be reported as an unknown command.
    if (first.starts_with("-")) {
        return usageError(io, "", "options go after a command: rtuaddr COMMAND " + terminalText(first));
    }
    const Command *command = findCommand(first);
    if (command == nullptr) {
        return usageError(io, "", unknownCommand("", first));
    }
    // Drops the command's name; what is left may be empty, which the command's minPositional then
    // judges.
    return runCommand(*command, args.subspan(1), io);
}

} // namespace rtuaddr::cli
