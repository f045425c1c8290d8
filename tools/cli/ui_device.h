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

// Plans the tags of the list the call names (poll's options, the list its one positional
// argument) and opens the device; on failure the empty pointer and, in failure, what poll would
// print, or why the call was refused.
[[nodiscard]] std::unique_ptr<ui::DeviceSession> openUiDevice(const ui::CommandCall &call, ui::CommandOutput &failure);

} // namespace rtuaddr::cli
