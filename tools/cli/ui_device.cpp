#include "cli/ui_device.h"

#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/list_options.h"
#include "cli/output_capture.h"
#include "cli/page_commands.h"
#include "cli/polled_device.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

// poll's options, with --interval defaulting to a second.
constexpr std::array<OptionDef, 19> deviceOwnOptions{
    OptionDef{
              .name = "interval", .valueName = "SECONDS", .help = "time from the start of one scan to the next (default 1)"},
    portOptionDef,
    tcpOptionDef,
    lineOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    stationOptionDef,
    linkOptionDef,
    strictOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    maxGapOptionDef,
    deviceMapOptionDef,
};
constexpr auto deviceOptions = withListOptions(deviceOwnOptions);

// The options that name the device and its line, handed on to write.
constexpr std::array<std::string_view, 12> lineOptions{"port",       "tcp",     "rtu-over-tcp", "line",
                                                       "echo",       "timeout", "retries",      "word-order",
                                                       "byte-order", "baud",    "parity",       "stop-bits"};

std::optional<std::uint32_t> intervalOption(const Arguments &arguments) {
    const auto text = arguments.value("interval");
    if (!text) {
        return 1000;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
        seconds < 0.1 || seconds > 3600) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::lround(seconds * 1000.0));
}

} // namespace

std::span<const OptionDef> uiDeviceOptions() {
    return deviceOptions;
}

std::unique_ptr<ui::DeviceSession> openUiDevice(const ui::CommandCall &call, ui::CommandOutput &failure) {
    if (failure.refused = pageRefusal(call); !failure.refused.empty()) {
        failure.status = exitUsage;
        return nullptr;
    }
    OutputCapture err;
    const Arguments parsed = callArguments(call);
    DeviceSettings settings;
    std::optional<std::uint32_t> interval;
    std::string problem;
    if (parsed.positional.size() != 1) {
        problem = "the device is read by the plan of one tag list";
    } else if (auto settingsError = readDeviceSettings(parsed, settings)) {
        problem = *settingsError;
    } else if (!settings.hasTarget) {
        problem = "give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT], or a --line "
                  "N=CONNECTION for each link";
    } else if (interval = intervalOption(parsed); !interval) {
        problem = "--interval SECONDS must be a number from 0.1 to 3600";
    }
    if (!problem.empty() || err.stream() == nullptr) {
        failure.status = exitUsage;
        failure.err = "rtuaddr: ui: " + problem + "\n";
        return nullptr;
    }
    const Io io{.out = err.stream(), .err = err.stream(), .json = false};
    PlannedLink planned = planAndOpen("ui", parsed, settings, io);
    if (planned.status) {
        failure.status = *planned.status;
        failure.err = err.finish();
        return nullptr;
    }
    ui::Fields lineArguments;
    for (const auto &option : parsed.options) {
        if (std::find(lineOptions.begin(), lineOptions.end(), option.first) != lineOptions.end()) {
            lineArguments.push_back(option);
        }
    }
    return polledDevice(std::move(settings), std::move(planned), *interval, std::move(lineArguments));
}

} // namespace rtuaddr::cli
