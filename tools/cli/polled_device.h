// The device the page watches: the plan of the list's tags on their lines, read every interval as
// poll reads them, each request's answer and each tag's values as the page's JSON, counted per
// request as poll counts them.
#pragma once

#include "cli/device_options.h"
#include "cli/device_values.h"
#include "ui/ui_calls.h"

#include <cstdint>
#include <memory>

namespace rtuaddr::cli {

// The session of the lines planned and opened (planAndOpen), read every interval milliseconds;
// lineArguments are the options that name the device and its line, handed on to a write.
[[nodiscard]] std::unique_ptr<ui::DeviceSession> polledDevice(DeviceSettings settings, PlannedLink planned,
                                                              std::uint32_t interval, ui::Fields lineArguments);

} // namespace rtuaddr::cli
