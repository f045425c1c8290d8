// serve: a device simulator that answers as the given stations for every address of the
// driver's data areas, from a CSV of start values, keeping what is written.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "link/device_server.h"
#include "taglist/columns.h"
#include "taglist/tag_list.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 10> serveOptions{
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
    byteOrderOptionDef,
};

// The start values of a values file, read as a tag list is (taglist/tag_list.h): a header with
// an address column and a value column (Value, Initial Value, Default), and the type, station and
// function-code columns where it has them.  The problem is the first line that cannot be used
// (exitUsage), or the system's reason when the file cannot be opened or read (exitFile).
std::optional<TagsProblem> readValues(const std::string &path, const std::vector<std::uint8_t> &stations,
                                      ByteOrder order, std::vector<ServedValue> &values) {
    const TagList list = readTagList(path, {});
    if (!list.error.empty()) {
        return TagsProblem{.message = list.error, .status = list.fileError ? exitFile : exitUsage};
    }
    if (!list.hasColumn[roleIndex(ColumnRole::Value)]) {
        return TagsProblem{.message =
                               list.shownName + ": " +
                               noValueColumnMessage(columnList(list.columnNames), columnSynonymList(ColumnRole::Value)),
                           .status = exitUsage};
    }
    for (const TagListEntry &entry : list.tags) {
        const std::string where = list.shownName + ":" + std::to_string(entry.line) + ": ";
        const auto &fc = entry.cell(ColumnRole::FunctionCode);
        const RowAddress judged =
            rowAddress(entry.address(), fc ? std::optional<std::string_view>(*fc) : std::nullopt, std::nullopt);
        const std::string &address = judged.text;
        if (!judged.problem.empty()) {
            return TagsProblem{.message = where + judged.problem, .status = exitUsage};
        }
        const auto &text = entry.cell(ColumnRole::Value);
        if (!text) {
            return TagsProblem{.message = where + "a line needs an address and a value", .status = exitUsage};
        }
        PlanTag tag{.address = address,
                    .type = inferredValueType(address),
                    .count = 1,
                    .name = {},
                    .line = entry.line,
                    .problem = {},
                    .length = 0,
                    .order = std::nullopt,
                    .station = std::nullopt,
                    .link = 0};
        if (const auto &station = entry.cell(ColumnRole::Station)) {
            tag.station = byteCell(*station);
            if (!tag.station) {
                return TagsProblem{.message = where + invalidByteCellMessage("station", *station), .status = exitUsage};
            }
        }
        if (const auto &typeText = entry.cell(ColumnRole::Type)) {
            const ParsedType type = parseTypeSpec(*typeText);
            if (!type.spec) {
                return TagsProblem{.message =
                                       where + (type.problem.empty() ? unknownDataTypeMessage(*typeText) : type.problem),
                                   .status = exitUsage};
            }
            tag.type = type.spec->type;
            tag.length = type.spec->length;
            tag.count = type.spec->count.value_or(1);
        }
        const TagPlace place = placeTag(tag, 1);
        if (!place.problem.empty()) {
            return TagsProblem{.message = where + displayText(address) + ": " + place.problem, .status = exitUsage};
        }
        const EncodedValue value = encodeValues(tag.type, tag.length, tag.count, *text, order);
        if (!value.problem.empty()) {
            return TagsProblem{.message = where + displayText(address) + ": " + value.problem, .status = exitUsage};
        }
        // An address without a station holds its value on every station served.
        std::vector<std::uint8_t> targets{place.station};
        if (!addressStation(address) && !tag.station) {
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
            writeLine(io.err, "rtuaddr: " + problem->message);
            return problem->status;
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
