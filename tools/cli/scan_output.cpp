#include "cli/scan_output.h"

#include "messages/device_messages.h"
#include "messages/messages.h"
#include "plan/bus_search.h"
#include "protocol/transport.h"

#include <algorithm>
#include <cmath>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

std::string deviceAnswer(const FoundDevice &device, const ModbusArea &area, std::uint32_t address) {
    const std::string item = std::string(area.itemName) + " " + std::to_string(area.referenceBase + address);
    if (device.result == ProbeResult::Exception) {
        const std::string_view name = exceptionName(device.exception);
        std::array<char, 8> code{};
        std::snprintf(code.data(), code.size(), "%02X", device.exception);
        return "answers " + item + " with exception " + code.data() +
               (name.empty() ? "" : " (" + std::string(name) + ")");
    }
    if (device.late) {
        return "answers " + item + " late, after its try's wait: raise --turnaround";
    }
    return "answers " + item;
}

std::string tallyText(const SettingTally &tally, bool tcp) {
    std::string text = std::to_string(tally.tries) + " tries, " + std::to_string(tally.found) +
                       (tally.found == 1 ? " device" : " devices");
    if (tally.late > 0) {
        text += " (" + std::to_string(tally.late) + " late)";
    }
    text += ", " + std::to_string(tally.silent) + " silent";
    if (!tcp) {
        text += ", " + std::to_string(tally.badCrc) + " wrong CRC, " + std::to_string(tally.garbage) + " garbage";
        if (tally.echoes > 0) {
            text += " (" + std::to_string(tally.echoes) + (tally.echoes == 1 ? " was" : " were") +
                    " the request's own echo: the line echoes what is sent, scan it with --echo auto)";
        }
        if (tally.strayBytes > 0) {
            text += ", " + std::to_string(tally.strayBytes) + " stray bytes";
        }
    } else if (tally.gateway > 0) {
        text += ", " + std::to_string(tally.gateway) + " gateway exceptions (no device behind the unit id)";
    }
    return text;
}

JsonObject serialJson(const SerialSettings &serial) {
    JsonObject object;
    object.number("baud", serial.baud)
        .number("dataBits", serial.dataBits)
        .text("parity", parityName(serial.parity))
        .number("stopBits", serial.stopBits);
    return object;
}

std::string identityJson(const Identity &identity) {
    JsonObject object;
    object.text("via", identity.via)
        .text("vendor", identity.vendor)
        .text("product", identity.product)
        .text("revision", identity.revision);
    if (!identity.serverId.empty()) {
        object.text("serverId", identity.serverId);
    }
    if (!identity.problem.empty()) {
        object.text("problem", identity.problem);
    }
    return object.finish();
}

void writeIdentity(const Io &io, const Identity &identity) {
    if (identity.via.empty()) {
        writeField(io, "  identity", "none: " + terminalText(identity.problem));
        return;
    }
    if (!identity.vendor.empty() || !identity.product.empty() || !identity.revision.empty()) {
        writeField(io, "  vendor", terminalText(identity.vendor));
        writeField(io, "  product", terminalText(identity.product));
        writeField(io, "  revision", terminalText(identity.revision));
    }
    if (!identity.serverId.empty()) {
        writeField(io, "  " + identity.via, terminalText(identity.serverId));
    }
}

void writeFound(const Io &io, bool json, const BusScanPlan &plan, const ScanWords &words, const ModbusArea &area,
                const FoundDevice &device) {
    if (json) {
        JsonObject object;
        object.text("command", "scan").text("found", "device").number("station", device.station);
        if (words.overTcp) {
            object.text("host", plan.target.host).number("port", plan.target.tcpPort);
        } else {
            object.raw("serial", serialJson(device.serial).finish());
        }
        object.text("answer", device.result == ProbeResult::Exception ? "exception" : "value")
            .boolean("late", device.late);
        if (device.result == ProbeResult::Exception) {
            object.number("exception", device.exception);
        }
        if (plan.identify) {
            object.raw("identity", identityJson(device.identity));
        }
        writeLine(io.out, object.finish());
    } else {
        writeField(io, "found",
                   std::string(words.tcp ? "unit id " : "station ") + std::to_string(device.station) +
                       (words.overTcp ? "" : " at " + describeSerial(device.serial)) + ": " +
                       deviceAnswer(device, area, plan.address));
        if (plan.identify) {
            writeIdentity(io, device.identity);
        }
    }
    std::fflush(io.out);
}

std::string scanSummaryJson(const BusScanPlan &plan, const ScanWords &words, const BusScanResult &result) {
    JsonArray tallies;
    for (const SettingTally &tally : result.tallies) {
        JsonObject object;
        if (!words.overTcp) {
            object.raw("serial", serialJson(tally.serial).finish());
        }
        object.number("tries", static_cast<std::int64_t>(tally.tries))
            .number("found", static_cast<std::int64_t>(tally.found))
            .number("silent", static_cast<std::int64_t>(tally.silent))
            .number("wrongCrc", static_cast<std::int64_t>(tally.badCrc))
            .number("garbage", static_cast<std::int64_t>(tally.garbage))
            .number("echoes", static_cast<std::int64_t>(tally.echoes))
            .number("strayBytes", static_cast<std::int64_t>(tally.strayBytes))
            .number("gatewayExceptions", static_cast<std::int64_t>(tally.gateway))
            .number("late", static_cast<std::int64_t>(tally.late));
        tallies.raw(object.finish());
    }
    JsonObject summary;
    summary.text("command", "scan")
        .text("summary", words.tcp ? "unit ids" : "stations")
        .number("devices", static_cast<std::int64_t>(result.devices.size()))
        .number("tries", static_cast<std::int64_t>(result.tries))
        .number("plannedTries", static_cast<std::int64_t>(planTries(plan)))
        .number("maxMicroseconds", std::llround(planMaxMicros(plan)))
        .raw("settings", tallies.finish())
        .boolean("stoppedAfterFirstSettingWithDevices", result.stoppedEarly)
        .boolean("interrupted", result.interrupted);
    return summary.finish();
}

std::string scanResultText(const BusScanResult &result) {
    const std::size_t noisy = static_cast<std::size_t>(
        std::count_if(result.tallies.begin(), result.tallies.end(), [](const SettingTally &t) { return t.noisy(); }));
    std::string text = std::to_string(result.devices.size()) + (result.devices.size() == 1 ? " device" : " devices");
    if (result.interrupted) {
        text += "; interrupted after " + std::to_string(result.tries) + " tries";
    } else if (result.stoppedEarly) {
        text += "; stopped after the first setting with devices (--all-settings tries the rest)";
    }
    if (result.devices.empty() && noisy > 0) {
        text += "; noise at " + std::to_string(noisy) + (noisy == 1 ? " setting" : " settings") +
                " hints at a device that talks at a setting not tried";
    }
    if (result.devices.empty() &&
        std::any_of(result.tallies.begin(), result.tallies.end(), [](const SettingTally &t) { return t.echoes > 0; })) {
        text += "; the line echoes what is sent: scan it with --echo auto";
    }
    return text;
}

// "scan 1 setting x 247 stations: 247 tries, at most 18.8 s": what the search will do, first.
void writeScanPlan(const Io &io, const BusScanPlan &plan, const ScanWords &words) {
    const std::size_t tries = planTries(plan);
    const std::size_t settingCount = words.overTcp ? 1 : plan.settings.size();
    const std::string what = words.overTcp
                                 ? std::to_string(plan.stations.size()) +
                                       (words.tcp ? " unit ids on " : " stations on ") + describeTarget(plan.target)
                                 : std::to_string(settingCount) + (settingCount == 1 ? " setting x " : " settings x ") +
                                       std::to_string(plan.stations.size()) + " stations";
    writeField(io, "scan",
               what + ": " + std::to_string(tries) + (tries == 1 ? " try" : " tries") + ", at most " +
                   durationText(planMaxMicros(plan)) + (plan.identify ? " and the identifications" : ""));
    std::fflush(io.out);
}

} // namespace rtuaddr::cli
