// serve: a device simulator that answers as the given stations for every address of the
// driver's data areas, from a CSV of start values, keeping what is written.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/serve_options.h"
#include "plan/type_shape.h"
#include "plan/write_plan.h"
#include "simulator/device_server.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/tag_list.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::simulator;

namespace {

constexpr OptionDef valuesOptionDef{.name = "values",
                                    .valueName = "FILE",
                                    .help =
                                        "CSV of start values: address, value, optional type (default: every value 0)",
                                    .file = true};
constexpr OptionDef mapOptionDef{.name = "map",
                                 .valueName = "FILE",
                                 .help =
                                     "answer only the addresses of FILE, a device map (area,first,last) or a tag list; "
                                     "exception 02 elsewhere",
                                 .file = true};

constexpr std::array<OptionDef, 21> serveOptions{
    portOptionDef,
    OptionDef{.name = "tcp",
              .valueName = "[ADDRESS:]PORT",
              .help = "serve Modbus TCP on PORT (on 127.0.0.1 unless ADDRESS is given)"                                },
    OptionDef{.name = "rtu-over-tcp",
              .valueName = "[ADDRESS:]PORT",
              .help = "serve RTU frames over TCP on PORT, as a serial device server with the stations on its line"     },
    OptionDef{.name = "echo",
              .valueName = "",
              .help = "send back every byte received before answering, as an echoing RS-485 adapter does"              },
    OptionDef{.name = "station",
              .valueName = "N",
              .help = "a station to answer as, 1 to 247 (over TCP a unit id, 0 to 255); may be repeated (default 1)"   },
    OptionDef{.name = "any-unit",        .valueName = "",   .help = "over TCP, answer every unit id"                   },
    valuesOptionDef,
    OptionDef{.name = "log",             .valueName = "",   .help = "print each request and its answer"                },
    OptionDef{.name = "max-connections",
              .valueName = "N",
              .help = "TCP clients served at once (default 64); past it the oldest idle one is closed"                 },
    OptionDef{.name = "no-function",
              .valueName = "FC",
              .help = "answer the function code with exception 01 (illegal function); may be repeated"                 },
    OptionDef{.name = "delay",           .valueName = "MS", .help = "wait MS milliseconds before every answer"         },
    OptionDef{.name = "busy-every",      .valueName = "N",  .help = "answer every Nth request with exception 06 (busy)"},
    OptionDef{.name = "drop-every",      .valueName = "N",  .help = "leave every Nth request without an answer"        },
    mapOptionDef,
    OptionDef{.name = "identity",
              .valueName = "\"VENDOR;PRODUCT;REVISION\"",
              .help = "answer Read Device Identification (0x2B/0x0E) and Report Server ID (0x11) with these"           },
    OptionDef{.name = "exception",
              .valueName = "ADDRESS=CODE",
              .help = "answer every request that touches ADDRESS with exception CODE; may be repeated"                 },
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
};

// A behaviour's range that its tag's type cannot hold (ramp -1e9..1e9 on an int16 would never
// move): each end, as the behaviour writes it (a whole type rounds it down), must be a value of
// the type.
std::optional<std::string> rangeProblem(const MotionSettings &motion, const PlanTag &tag, ByteOrder order) {
    const bool whole = tag.type != ValueType::Float && tag.type != ValueType::Double;
    for (const double end : {motion.low, motion.high}) {
        std::array<char, 40> text{};
        const int length = whole ? std::snprintf(text.data(), text.size(), "%.0f", std::floor(end))
                                 : std::snprintf(text.data(), text.size(), "%.9g", end);
        const std::string shown(text.data(), static_cast<std::size_t>(std::max(length, 0)));
        if (!encodeValues(tag.type, tag.length, tag.count, shown, tag.order.value_or(order)).problem.empty()) {
            return "the behaviour's range reaches " + shown + ", which " + std::string(valueTypeInfo(tag.type).name) +
                   " cannot hold";
        }
    }
    return std::nullopt;
}

// The start values of a values file, read as a tag list is (taglist/tag_list.h): a header with
// an address column and a value column (Value, Initial Value, Default), and the type, station and
// function-code columns where it has them.  The problem is the first line that cannot be used
// (exitUsage), or the system's reason when the file cannot be opened or read (exitFile).
std::optional<TagsProblem> readValues(const std::string &path, const std::vector<std::uint8_t> &stations,
                                      ByteOrder order, std::vector<ServedValue> &values,
                                      std::vector<ServedBehaviour> &behaviours) {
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
        const std::string address(judged.text());
        if (!judged.problem.empty()) {
            return TagsProblem{.message = where + judged.problem, .status = exitUsage};
        }
        // A value that moves (a behaviour) starts from its value, or from the low end of its range.
        const auto &behaviourText = entry.cell(ColumnRole::Behaviour);
        std::optional<MotionSettings> motion;
        if (behaviourText) {
            const ParsedMotion parsed = parseMotion(*behaviourText, inferredValueType(address) == ValueType::Bool);
            if (!parsed.settings) {
                return TagsProblem{.message = where + displayText(address) + ": " + parsed.problem,
                                   .status = exitUsage};
            }
            motion = parsed.settings;
        }
        std::optional<std::string> text = entry.cell(ColumnRole::Value);
        if (!text && motion) {
            std::array<char, 32> low{};
            std::snprintf(low.data(), low.size(), "%.0f", motion->low);
            text = std::string(low.data());
        }
        if (!text) {
            return TagsProblem{.message = where + "a line needs an address and a value", .status = exitUsage};
        }
        PlanTag tag = plainTag(address, inferredValueType(address), 1, entry.line);
        if (const auto &station = entry.cell(ColumnRole::Station)) {
            tag.station = byteCell(*station);
            if (!tag.station) {
                return TagsProblem{.message = where + invalidByteCellMessage("station", *station), .status = exitUsage};
            }
        }
        if (std::string problem = applyListRow(entry, tag, list.decimalComma()); !problem.empty()) {
            return TagsProblem{.message = where + problem, .status = exitUsage};
        }
        const TagPlace place = placeTag(tag, 1);
        if (!place.problem.empty()) {
            return TagsProblem{.message = where + displayText(address) + ": " + place.problem, .status = exitUsage};
        }
        // A ';' file writes "12,5" for 12.5; a scaled row holds its engineering value.
        const EncodedValue value = encodeTagValues(tag, *text, tag.order.value_or(order), list.decimalComma());
        if (!value.problem.empty()) {
            return TagsProblem{.message = where + displayText(address) + ": " + value.problem, .status = exitUsage};
        }
        if (motion) {
            if (auto problem = rangeProblem(*motion, tag, order)) {
                return TagsProblem{.message = where + displayText(address) + ": " + *problem, .status = exitUsage};
            }
        }
        // An address without a station holds its value on every station served.
        std::vector<std::uint8_t> targets{place.station};
        if (!addressStation(address) && !tag.station) {
            targets = stations;
        }
        for (const std::uint8_t station : targets) {
            if (motion) {
                behaviours.push_back(ServedBehaviour{
                    .station = station,
                    .function = place.area->readFunction,
                    .address = place.start,
                    .mask = static_cast<std::uint16_t>(place.area->registerBit ? 1U << place.bit : 0U),
                    .type = tag.type,
                    .order = order,
                    .settings = *motion,
                    .start = tag.type == ValueType::Bool || value.registers.size() > 4
                                 ? value.registers[0]
                                 : std::strtod(decodeValue(tag.type, value.registers, order).text.c_str(), nullptr)});
            }
            if (place.area->registerBit) {
                // A run of register bits carries into the next register, as it is read.
                for (std::size_t i = 0; i < value.registers.size(); ++i) {
                    const std::uint32_t bit = place.bit + static_cast<std::uint32_t>(i);
                    const auto mask = static_cast<std::uint16_t>(1U << (bit % 16));
                    values.push_back({.station = station,
                                      .function = place.area->readFunction,
                                      .address = place.start + bit / 16,
                                      .value = static_cast<std::uint16_t>(value.registers[i] != 0 ? mask : 0),
                                      .mask = mask});
                }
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
    constexpr std::array<std::string_view, 4> ownOptions{"station", "tcp", "rtu-over-tcp", "echo"};
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings, ownOptions)) {
        return usageError(io, "serve", *error);
    }
    ServerTarget target;
    target.serial = settings.link.serial;
    const auto port = arguments.value("port");
    const auto tcp = arguments.value("tcp");
    const auto rtuOverTcp = arguments.value("rtu-over-tcp");
    if ((port ? 1 : 0) + (tcp ? 1 : 0) + (rtuOverTcp ? 1 : 0) != 1) {
        return usageError(io, "serve",
                          "serve: give --port DEVICE, --tcp [ADDRESS:]PORT or --rtu-over-tcp [ADDRESS:]PORT");
    }
    if (port) {
        target.port = std::string(*port);
    } else if (auto error = readTcpTarget(tcp ? "tcp" : "rtu-over-tcp", tcp ? *tcp : *rtuOverTcp, target)) {
        return usageError(io, "serve", *error);
    }
    const bool unitIds = target.transport == Transport::Tcp;
    ServeSetup setup;
    // Over TCP the unit id is a byte, 0 and 255 included; on a line 0 is the broadcast.
    const std::int64_t lowest = unitIds ? 0 : firstPolledStation;
    const std::int64_t highest = unitIds ? 255 : lastPolledStation;
    if (auto error = numbersOf(arguments, "station", lowest, highest, setup.stations)) {
        return usageError(io, "serve", *error);
    }
    if (setup.stations.empty()) {
        setup.stations.push_back(1);
    }
    std::sort(setup.stations.begin(), setup.stations.end());
    setup.stations.erase(std::unique(setup.stations.begin(), setup.stations.end()), setup.stations.end());
    setup.anyUnit = arguments.has("any-unit");
    setup.echo = arguments.has("echo");
    if (setup.echo && unitIds) {
        return usageError(io, "serve", "--echo plays an echoing serial line: --port or --rtu-over-tcp, not --tcp");
    }
    if (setup.anyUnit && !unitIds) {
        return usageError(io, "serve", "--any-unit is for Modbus TCP (--tcp): on a line every station has its own id");
    }
    std::string error;
    const auto connections = integerOption(arguments, "max-connections", 1, 100000, 64, error);
    if (!connections) {
        return usageError(io, "serve", error);
    }
    setup.maxConnections = static_cast<std::uint32_t>(*connections);
    if (auto faultError = readFaults(arguments, setup.faults)) {
        return usageError(io, "serve", *faultError);
    }
    if (const auto file = arguments.value("values")) {
        if (auto problem =
                readValues(std::string(*file), setup.stations, settings.order, setup.values, setup.behaviours)) {
            writeLine(io.err, "rtuaddr: " + problem->message);
            return problem->status;
        }
    }
    if (const auto file = arguments.value("map")) {
        if (auto problem = readPresent(std::string(*file), setup.present)) {
            writeLine(io.err, "rtuaddr: " + problem->message);
            return problem->status;
        }
    }
    if (const auto text = arguments.value("identity")) {
        if (auto identityError = readIdentity(*text, setup.identity)) {
            return usageError(io, "serve", *identityError);
        }
        setup.identified = true;
    }
    setup.log = arguments.has("log");
    setup.json = arguments.has("json");
    return runServer(target, setup, io.out, io.err);
}

} // namespace

const Command serveCommand{
    .name = "serve",
    .synopsis = "--port DEVICE | --tcp [ADDRESS:]PORT | --rtu-over-tcp [ADDRESS:]PORT [--echo] [--station N...] "
                "[--values FILE] [--map FILE] [--log]",
    .summary = "simulate a device: answer Modbus requests for every address of the driver's data areas",
    .details = "Answers Modbus RTU requests on the serial port DEVICE, or Modbus TCP on PORT (listening on\n"
               "127.0.0.1 unless ADDRESS is given), as each station given (default 1), for coils 1 to\n"
               "10000, discrete inputs 10001 to 20000, input registers 30001 to 40000 and holding registers\n"
               "40001 to 65535; any other address gets exception 02 (illegal data address).  Start values\n"
               "come from --values, a CSV of address, value and an optional type (an address without a\n"
               "station sets every station's value), otherwise every value is 0; a Behaviour column\n"
               "(\"ramp 0..100 10s\", sine, counter, random, toggle) makes a value move.  Writes are kept.\n"
               "Requests to other stations get no answer.  A request shorter or longer than its function\n"
               "needs gets exception 03, a function without a handler exception 01.  --map answers only\n"
               "the addresses of a device map or a tag list; --no-function, --delay, --busy-every,\n"
               "--drop-every and --exception misbehave on purpose.  Runs until ended (Ctrl-C), and puts\n"
               "a serial port's settings back.",
    .json = "a first object with the stations served and where, then one object per logged request with its answer",
    .options = serveOptions,
    .minPositional = 0,
    .maxPositional = 0,
    .run = runServe,
};

} // namespace rtuaddr::cli
