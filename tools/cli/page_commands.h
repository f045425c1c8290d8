// The commands the page runs, on the one command runner: a request's fields checked against the
// command's own option table (the options that name a file left out, which a page never gives),
// then run as the command line runs them, with the output caught or handed on line by line.
#pragma once

#include "cli/commands.h"
#include "ui/ui_calls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

// The options a page may give the command: its table less --help, --json and the file options.
// "connect" is the page's device (poll's options, --interval in seconds).  Empty for a command the
// page does not run.
[[nodiscard]] std::vector<OptionDef> pageOptions(std::string_view command);

// Why the call cannot run, empty when it can: a command the page does not run, a field that is not
// one of its page options, a value given to a flag, a field given twice.
[[nodiscard]] std::string pageRefusal(const ui::CommandCall &call);

// The call's arguments as the command's parse would give them: the fields, then the fixed options.
[[nodiscard]] Arguments callArguments(const ui::CommandCall &call);

// Runs the call's command, its output caught (refused, and not run, after pageRefusal).
[[nodiscard]] ui::CommandOutput runCaught(const ui::CommandCall &call);

// Runs the call's command with its standard output a pipe read line by line as it is written.
int runStreamed(const ui::CommandCall &call, const std::function<void(std::string_view line)> &onLine,
                std::string &errors);

} // namespace rtuaddr::cli
