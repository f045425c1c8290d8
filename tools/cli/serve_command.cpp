// serve: a device simulator that answers as the given stations for every address of the
// driver's data areas, from a CSV of start values, keeping what is written.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "link/device_server.h"
#include "taglist/csv.h"

#include <array>
#include <fstream>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 9> serveOptions{
    portOptionDef,
    OptionDef{.name = "tcp",
              .valueName = "[ADDRESS:]PORT",
              .help = "serve Modbus TCP on PORT (on 127.0.0.1 unless ADDRESS is given)"                                   },
    OptionDef{
              .name = "station", .valueName = "N", .help = "a station to answer as, 1 to 247; may be repeated (default 1)"},
    OptionDef{.name = "values",
              .valueName = "FILE",
              .help = "CSV of start values: address, value, optional type (default: every value 0)"                       },
    OptionDef{.name = "log",     .valueName = "",  .help = "print each request and its answer"                            },
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    wordOrderOptionDef,
};

// The start values of a values file; the message of the first line that cannot be used.
std::optional<std::string> readValues(const std::string &path, const std::vector<std::uint8_t> &stations,
                                      WordOrder order, std::vector<ServedValue> &values) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "cannot open " + quotedText(path);
    }
    std::vector<std::string> fields;
    std::size_t addressColumn = 0;
    std::size_t valueColumn = 1;
    std::optional<std::size_t> typeColumn = 2;
    std::string line;
    std::size_t lineNumber = 0;
    bool first = true;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        const CsvSplit split = splitCsvRecord(line, fields);
        if (first) {
            first = false;
            const auto address = findColumn(fields, split.fieldCount, "address");
            if (address) {
                addressColumn = *address;
                valueColumn = findColumn(fields, split.fieldCount, "value").value_or(1);
                typeColumn = findColumn(fields, split.fieldCount, "type");
                continue;
            }
        }
        const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        if (split.fieldCount <= std::max(addressColumn, valueColumn)) {
            return where + "a line needs an address and a value";
        }
        const std::string address(trimBlanks(fields[addressColumn]));
        const std::string text(trimBlanks(fields[valueColumn]));
        PlanTag tag{.address = address,
                    .type = inferredValueType(address),
                    .count = 1,
                    .name = {},
                    .line = lineNumber,
                    .problem = {}};
        if (typeColumn && *typeColumn < split.fieldCount && !trimBlanks(fields[*typeColumn]).empty()) {
            const auto type = parseValueType(fields[*typeColumn]);
            if (!type) {
                return where + unknownDataTypeMessage(trimBlanks(fields[*typeColumn]));
            }
            tag.type = *type;
        }
        const TagPlace place = placeTag(tag, 1);
        if (!place.problem.empty()) {
            return where + displayText(address) + ": " + place.problem;
        }
        const EncodedValue value = encodeValue(tag.type, text, order);
        if (!value.problem.empty()) {
            return where + displayText(address) + ": " + value.problem;
        }
        // An address without a station holds its value on every station served.
        std::vector<std::uint8_t> targets{place.station};
        if (address.find('@') == std::string::npos) {
            targets = stations;
        }
        for (const std::uint8_t station : targets) {
            if (place.area->registerBit) {
                const auto mask = static_cast<std::uint16_t>(1U << place.bit);
                values.push_back({.station = station,
                                  .function = place.area->readFunction,
                                  .address = place.start,
                                  .value = static_cast<std::uint16_t>(value.registers[0] != 0 ? mask : 0),
                                  .mask = mask});
                continue;
            }
            for (std::size_t i = 0; i < value.registers.size(); ++i) {
                values.push_back({.station = station,
                                  .function = place.area->readFunction,
                                  .address = place.start + static_cast<std::uint32_t>(i),
                                  .value = value.registers[i],
                                  .mask = 0xFFFF});
            }
        }
    }
    return std::nullopt;
}

int runServe(const Arguments &arguments, const Io &io) {
    // The serial settings and word order as every device command reads them; the stations and
    // the TCP listening address are the simulator's own.
    constexpr std::array<std::string_view, 2> ownOptions{"station", "tcp"};
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings, ownOptions)) {
        return usageError(io, "serve", *error);
    }
    ServerTarget target;
    target.serial = settings.link.serial;
    const auto port = arguments.value("port");
    const auto tcp = arguments.value("tcp");
    if (port.has_value() == tcp.has_value()) {
        return usageError(io, "serve", "serve: give --port DEVICE or --tcp [ADDRESS:]PORT");
    }
    if (port) {
        target.port = std::string(*port);
    } else {
        target.tcp = true;
        const auto colon = tcp->rfind(':');
        if (colon != std::string_view::npos) {
            target.address = std::string(tcp->substr(0, colon));
            // An IPv6 address is written in brackets before its port: [::1]:1502.
            if (target.address.size() > 2 && target.address.front() == '[' && target.address.back() == ']') {
                target.address = target.address.substr(1, target.address.size() - 2);
            }
        }
        const auto number = parseInteger(colon == std::string_view::npos ? *tcp : tcp->substr(colon + 1));
        if (!number || *number < 1 || *number > 65535 || target.address.empty()) {
            return usageError(io, "serve",
                              "--tcp must be [ADDRESS:]PORT with a port from 1 to 65535, not " + quotedText(*tcp));
        }
        target.tcpPort = static_cast<std::uint32_t>(*number);
    }
    std::vector<std::uint8_t> stations;
    for (const auto &[name, value] : arguments.options) {
        if (name != "station") {
            continue;
        }
        const auto station = parseInteger(value);
        if (!station || *station < firstPolledStation || *station > lastPolledStation) {
            return usageError(io, "serve", "--station must be a number from 1 to 247, not " + quotedText(value));
        }
        stations.push_back(static_cast<std::uint8_t>(*station));
    }
    if (stations.empty()) {
        stations.push_back(1);
    }
    std::vector<ServedValue> values;
    if (const auto file = arguments.value("values")) {
        if (auto problem = readValues(std::string(*file), stations, settings.order, values)) {
            writeLine(io.err, "rtuaddr: " + *problem);
            return exitUsage;
        }
    }
    return runServer(target, stations, values, arguments.has("log"), arguments.has("json"), io.out, io.err);
}

} // namespace

const Command serveCommand{
    .name = "serve",
    .synopsis = "--port DEVICE | --tcp [ADDRESS:]PORT [--station N...] [--values FILE] [--log]",
    .summary = "simulate a device: answer Modbus requests for every address of the driver's data areas",
    .details = "Answers Modbus RTU requests on the serial port DEVICE, or Modbus TCP on PORT (listening on\n"
               "127.0.0.1 unless ADDRESS is given), as each station given (default 1), for coils 1 to\n"
               "10000, discrete inputs 10001 to 20000, input registers 30001 to 40000 and holding registers\n"
               "40001 to 65535; any other address gets exception 02 (illegal data address).  Start values\n"
               "come from --values, a CSV of address, value and an optional type (an address without a\n"
               "station sets every station's value), otherwise every value is 0.  Writes are kept.\n"
               "Requests to other stations get no answer.  Runs until ended (Ctrl-C).",
    .options = serveOptions,
    .minPositional = 0,
    .maxPositional = 0,
    .run = runServe,
};

} // namespace rtuaddr::cli
