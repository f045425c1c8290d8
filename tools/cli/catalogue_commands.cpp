// info and check-prop: the driver description as the host reads it, and the check of a value
// given for an advanced property, as CheckPLCAdvProp makes it.
#include "cli/commands.h"
#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"
#include "catalogue/driver_description.h"
#include "text/text_helpers.h"

#include "rtuaddr_version.h"

#include <limits>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

void infoField(const Io &io, std::string_view key, std::string_view value) {
    writeField(io, key, value, 18);
}

std::string deviceListText(bool isWord) {
    std::vector<char> buffer(deviceListCapacity(isWord));
    const std::int32_t count = writeDeviceList(isWord, buffer);
    return count == 0 ? std::string() : std::string(bufferText(buffer));
}

std::string areaOf(std::uint8_t code) {
    const ModbusArea *area = modbusAreaOf(code);
    return area != nullptr ? std::string(area->areaName) : std::string();
}

std::string padLeft(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string joined(std::span<const std::int32_t> values) {
    std::string text;
    for (const std::int32_t value : values) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(value);
    }
    return text;
}

std::string deviceTableJson(bool isWord) {
    JsonArray rows;
    for (const DeviceTableEntry &entry : deviceTable(isWord)) {
        JsonObject row;
        row.number("code", entry.code)
            .number("second", entry.second)
            .number("third", entry.third)
            .text("area", areaOf(static_cast<std::uint8_t>(entry.code)));
        rows.raw(row.finish());
    }
    return rows.finish();
}

void writeDeviceTable(const Io &io, bool isWord) {
    const auto table = deviceTable(isWord);
    writeLine(io.out, std::string(isWord ? "word" : "bit") + " device table (" + std::to_string(table.size()) +
                          " rows: code, two values the host interprets, data area)");
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DeviceTableEntry &entry = table[i];
        writeLine(io.out, padLeft(std::to_string(i), 6) + "  " +
                              functionCodeText(static_cast<std::uint8_t>(entry.code)) + "  " +
                              padLeft(std::to_string(entry.second), 3) + "  " +
                              padLeft(std::to_string(entry.third), 3) + "  " + describeRow(isWord, i));
    }
}

int runInfo(const Arguments &arguments, const Io &io) {
    const ComProperties &com = comProperties;
    const std::array<std::int32_t, 7> comValues{com.p1, com.p2, com.baudRate, com.p4, com.p5, com.p6, com.p7};
    if (arguments.has("json")) {
        JsonArray wordNames;
        for (const auto name : wordDeviceNames) {
            wordNames.text(name);
        }
        JsonArray bitNames;
        for (const auto name : bitDeviceNames) {
            bitNames.text(name);
        }
        JsonObject defaults;
        defaults.text("first", defaultParameters.firstAddress)
            .text("second", defaultParameters.secondAddress)
            .number("value", defaultParameters.value);
        JsonArray comArray;
        for (const std::int32_t value : comValues) {
            comArray.number(value);
        }
        JsonArray optimize;
        for (const std::int32_t value : optimizeTable) {
            optimize.number(value);
        }
        JsonArray props;
        for (const AdvPropEntry &entry : advPropTable) {
            JsonObject prop;
            prop.text("text", entry.text).number("length", entry.length);
            props.raw(prop.finish());
        }
        JsonObject object;
        object.text("command", "info")
            .text("version", RTUADDR_VERSION_TEXT)
            .raw("wordDevices", wordNames.finish())
            .raw("bitDevices", bitNames.finish())
            .text("wordDeviceList", deviceListText(true))
            .text("bitDeviceList", deviceListText(false))
            .raw("wordDeviceTable", deviceTableJson(true))
            .raw("bitDeviceTable", deviceTableJson(false))
            .raw("defaultParameters", defaults.finish())
            .number("defaultStation", defaultStationNumber)
            .raw("comProperties", comArray.finish())
            .number("baudRate", com.baudRate)
            .number("flowControl", flowControl)
            .raw("optimizeTable", optimize.finish())
            .raw("advancedProperties", props.finish())
            .number("quadWord", quadWordSupport)
            .number("nextAddr", nextAddrAnswer);
        writeLine(io.out, object.finish());
        return exitAccepted;
    }
    writeLine(io.out, "rtuaddr " RTUADDR_VERSION_TEXT ": Modbus RTU driver description");
    infoField(io, "word devices", deviceListText(true) + "  (" + deviceList(true) + ")");
    infoField(io, "bit devices", deviceListText(false) + "  (" + deviceList(false) + ")");
    writeDeviceTable(io, true);
    writeDeviceTable(io, false);
    infoField(io, "default addresses",
              std::string(defaultParameters.firstAddress) + ", " + std::string(defaultParameters.secondAddress) +
                  " (value " + std::to_string(defaultParameters.value) + ")");
    infoField(io, "default station", std::to_string(defaultStationNumber));
    infoField(io, "serial settings",
              joined(comValues) + " (" + std::to_string(com.baudRate) + " baud; the host interprets the others)");
    infoField(io, "flow control", flowControl == 0 ? "none (0)" : std::to_string(flowControl));
    infoField(io, "optimisation", joined(optimizeTable));
    for (const AdvPropEntry &entry : advPropTable) {
        infoField(io, "advanced property", quotedText(entry.text) + " (" + std::to_string(entry.length) + ")");
    }
    infoField(io, "quad words", quadWordSupport != 0 ? "supported (4 registers per item of type 6)" : "no");
    infoField(io, "next address", std::to_string(nextAddrAnswer));
    return exitAccepted;
}

// ---- check-prop -----------------------------------------------------------------------------

int runCheckProp(const Arguments &arguments, const Io &io) {
    const std::string &kindText = arguments.positional[0];
    const std::string &value = arguments.positional[1];
    const auto kind = parseInteger(kindText);
    if (!kind || *kind < std::numeric_limits<std::int32_t>::min() || *kind > std::numeric_limits<std::int32_t>::max()) {
        return usageError(io, "check-prop", "check-prop: KIND must be a whole number, not " + quotedText(kindText));
    }
    // The check splits the value in place, as the host's text is split: show what it leaves.
    std::string copy = value;
    const AdvPropCheck check = checkAdvPropValue(static_cast<std::int32_t>(*kind), copy);
    const bool accepted = check.reason == AdvPropReason::None;
    if (arguments.has("json")) {
        JsonObject object;
        object.text("command", "check-prop")
            .number("kind", *kind)
            .text("value", value)
            .boolean("valid", accepted)
            .boolean("examined", check.examined)
            .text("hostText", copy);
        if (!accepted) {
            const Rejection rejection = explainAdvProp(value, check);
            object.text("reason", advPropReasonName(check.reason)).text("message", rejection.message);
            if (rejection.index) {
                object.number("index", static_cast<std::int64_t>(*rejection.index));
            }
        }
        writeLine(io.out, object.finish());
        return accepted ? exitAccepted : exitRejected;
    }
    if (!accepted) {
        return rejected(io, formatRejection(value, explainAdvProp(value, check)));
    }
    writeField(io, "accepted", displayText(value));
    writeField(io, "kind",
               std::to_string(*kind) +
                   (check.examined ? ": comma-separated numbers 0 to 256" : ": any value, not examined"));
    if (check.examined) {
        writeField(io, "host text", quotedText(copy) + " (each first comma behind a number becomes a NUL)");
    }
    return exitAccepted;
}

} // namespace

const Command infoCommand{
    .name = "info",
    .synopsis = "",
    .summary = "show the whole driver description the host reads",
    .details = "Prints the device lists, the word and bit device tables, the default addresses and station,\n"
               "the serial settings, flow control, the optimisation table, the advanced property, quad-word\n"
               "support and the next-address answer, as the driver-description exports give them.",
    .json = "one object: the device lists and tables, the serial and default parameters, and the advanced properties",
    .options = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = runInfo,
};

const Command checkPropCommand{
    .name = "check-prop",
    .synopsis = "KIND VALUE",
    .summary = "check a value given for an advanced property, as CheckPLCAdvProp does",
    .details = "A value of kind 2 must be decimal numbers 0 to 256 separated by commas, with no comma first\n"
               "or last (a run of commas counts as one); a value of any other kind is accepted unexamined.\n"
               "For kind 2 the tool also shows the text the host is left with: the check splits it in place.",
    .json = "one object: valid, and the value text the host is given back, or the reason",
    .options = {},
    .minPositional = 2,
    .maxPositional = 2,
    .run = runCheckProp,
};

} // namespace rtuaddr::cli
