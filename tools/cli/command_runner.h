// The one way a command of the tool is run, from the command line and from the page alike: the
// table of commands, their help, the parse of their options and the checks every command shares
// (--help, the count of arguments, --kind), then the command itself.
#pragma once

#include "cli/commands.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtuaddr::cli {

// Every command, in the order the help lists them.
[[nodiscard]] std::span<const Command *const> toolCommands();

// The command of that name, or null.
[[nodiscard]] const Command *findCommand(std::string_view name);

// The options the command takes: its own, then the ones every command takes (--json, --help).
[[nodiscard]] std::vector<OptionDef> commandOptions(const Command &command);

// `rtuaddr help COMMAND`'s text.
[[nodiscard]] std::string commandHelp(const Command &command);

// Runs the command as `rtuaddr COMMAND ARGS...` would: the options parsed by the command's table.
int runCommand(const Command &command, std::span<const std::string_view> args, const Io &io);

// Runs the command on arguments already split into options and positional arguments (a page's
// fields, which never pass through the parser), with the same checks as runCommand after its parse.
int runArguments(const Command &command, const Arguments &arguments, const Io &io);

// The whole command line after the program's name: a command and its arguments, help or the version.
int runTool(std::span<const std::string_view> args, const Io &io);

} // namespace rtuaddr::cli
