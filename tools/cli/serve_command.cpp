// serve: a device simulator that answers as the given stations for every address of the
// driver's data areas, from a CSV of start values, keeping what is written.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "link/device_server.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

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

// The start values of a values file, read as a tag list is (taglist/tag_list.cpp): UTF-8 or
// UTF-16, the delimiter found in the first line, a header found by the names of its columns.
// The problem is the first line that cannot be used (exitUsage), or the system's reason when the
// file cannot be opened or read (exitFile).
std::optional<TagsProblem> readValues(const std::string &path, const std::vector<std::uint8_t> &stations,
                                      ByteOrder order, std::vector<ServedValue> &values) {
    const std::string shown = terminalText(path);
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return TagsProblem{.message = shown + ": cannot open: " + std::strerror(errno), .status = exitFile};
    }
    TextInput input(file.get());
    if (const InputVerdict verdict = input.open(); verdict != InputVerdict::Text) {
        return TagsProblem{.message = shown + (verdict == InputVerdict::Binary
                                                   ? ": not a text file (it holds NUL bytes)"
                                                   : ": looks like UTF-16 without a byte-order mark"),
                           .status = exitUsage};
    }
    RecordReader reader(input);
    Record record;
    std::vector<FieldSpan> spans;
    std::size_t addressColumn = 0;
    std::size_t valueColumn = 1;
    std::optional<std::size_t> typeColumn = 2;
    bool first = true;
    const auto field = [&](std::size_t index) { return std::string(trimBlanks(fieldValue(record.raw, spans[index]))); };
    while (reader.next(record)) {
        if (record.kind != RecordKind::Data) {
            continue;
        }
        const std::string where = shown + ":" + std::to_string(record.line) + ": ";
        if (record.tooLong) {
            return TagsProblem{.message =
                                   where + "the line is longer than " + std::to_string(maxRecordBytes) + " bytes",
                               .status = exitUsage};
        }
        if (record.openQuote) {
            return TagsProblem{.message = where + "a quoted field is not closed by the end of the input",
                               .status = exitUsage};
        }
        if (first) {
            first = false;
            const char found = detectDelimiter(record.raw);
            reader.setQuoting(Quoting::Csv, found == '\0' ? ',' : found);
            splitFields(record.raw, reader.delimiter(), spans);
            std::vector<std::string> names;
            names.reserve(spans.size());
            for (std::size_t i = 0; i < spans.size(); ++i) {
                names.push_back(field(i));
            }
            if (const auto address = findColumnByRole(names, ColumnRole::Address)) {
                addressColumn = *address;
                valueColumn = findNamedColumn(names, "value").value_or(1);
                typeColumn = findColumnByRole(names, ColumnRole::Type);
                continue;
            }
        }
        splitFields(record.raw, reader.delimiter(), spans);
        if (spans.size() <= std::max(addressColumn, valueColumn)) {
            return TagsProblem{.message = where + "a line needs an address and a value", .status = exitUsage};
        }
        const std::string address = field(addressColumn);
        const std::string text = field(valueColumn);
        PlanTag tag{.address = address,
                    .type = inferredValueType(address),
                    .count = 1,
                    .name = {},
                    .line = record.line,
                    .problem = {},
                    .length = 0,
                    .order = std::nullopt};
        if (const std::string typeText = typeColumn && *typeColumn < spans.size() ? field(*typeColumn) : std::string();
            !typeText.empty()) {
            const ParsedType type = parseTypeSpec(typeText);
            if (!type.spec) {
                return TagsProblem{.message =
                                       where + (type.problem.empty() ? unknownDataTypeMessage(typeText) : type.problem),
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
        const EncodedValue value = encodeValues(tag.type, tag.length, tag.count, text, order);
        if (!value.problem.empty()) {
            return TagsProblem{.message = where + displayText(address) + ": " + value.problem, .status = exitUsage};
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
    if (input.failed()) {
        return TagsProblem{.message = shown + ": cannot read: " + std::strerror(input.errorNumber()),
                           .status = exitFile};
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
