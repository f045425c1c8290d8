// The page's device, on the same pieces as poll: the plan of the list's tags, the link, each
// request's answer and each tag's values, counted per request as poll counts them.
#pragma once

#include "cli/commands.h"
#include "ui/ui_calls.h"

#include <memory>
#include <string>
#include <vector>

namespace rtuaddr::cli {

// The options the page's device takes: poll's, with --interval in seconds (default 1).
[[nodiscard]] std::span<const OptionDef> uiDeviceOptions();

// Plans the tags of the list named in arguments (poll's options) and opens the device; on
// failure the empty pointer and, in failure, what poll would print.
[[nodiscard]] std::unique_ptr<ui::DeviceSession> openUiDevice(const std::vector<std::string> &arguments,
                                                              ui::CommandOutput &failure);

// Runs a command of the tool with the arguments as the command line would, on the streams of io.
int runParsed(const Command &command, const std::vector<std::string> &arguments, const Io &io);

// Runs a command of the tool with the arguments as the command line would, its output caught.
[[nodiscard]] ui::CommandOutput runCaught(const Command &command, const std::vector<std::string> &arguments);

} // namespace rtuaddr::cli
