// serve: a device simulator that answers as the given stations for every address of the
// driver's data areas, from a CSV of start values, keeping what is written.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "link/device_server.h"
#include "taglist/columns.h"
#include "taglist/csv.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 17> serveOptions{
    portOptionDef,
    OptionDef{.name = "tcp",
              .valueName = "[ADDRESS:]PORT",
              .help = "serve Modbus TCP on PORT (on 127.0.0.1 unless ADDRESS is given)"                                   },
    OptionDef{.name = "station",
              .valueName = "N",
              .help = "a station to answer as, 1 to 247 (over TCP a unit id, 0 to 255); may be repeated (default 1)"},
    OptionDef{.name = "any-unit", .valueName = "", .help = "over TCP, answer every unit id"},
    OptionDef{.name = "values",
              .valueName = "FILE",
              .help = "CSV of start values: address, value, optional type (default: every value 0)"                       },
    OptionDef{.name = "log",     .valueName = "",  .help = "print each request and its answer"                            },
    OptionDef{.name = "max-connections",
              .valueName = "N",
              .help = "TCP clients served at once (default 64); past it the oldest idle one is closed"},
    OptionDef{.name = "no-function",
              .valueName = "FC",
              .help = "answer the function code with exception 01 (illegal function); may be repeated"},
    OptionDef{.name = "delay", .valueName = "MS", .help = "wait MS milliseconds before every answer"},
    OptionDef{.name = "busy-every", .valueName = "N", .help = "answer every Nth request with exception 06 (busy)"},
    OptionDef{.name = "drop-every", .valueName = "N", .help = "leave every Nth request without an answer"},
    OptionDef{.name = "exception",
              .valueName = "ADDRESS=CODE",
              .help = "answer every request that touches ADDRESS with exception CODE; may be repeated"},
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

// A literal IPv4 address in its plain form: four decimal parts of 0 to 255 without leading
// zeros, as 127.0.0.1.
bool isPlainIpv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        const std::size_t begin = i;
        unsigned value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < 3; ++i) {
            value = value * 10U + static_cast<unsigned>(text[i] - '0');
        }
        const std::size_t digits = i - begin;
        if (digits == 0 || value > 255 || (digits > 1 && text[begin] == '0')) {
            return false;
        }
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    return i == text.size();
}

// A text the system's resolver would read as an IPv4 address in one of its old forms (010.0.0.1
// as octal, 0x7f.1, 2130706433): it starts with a digit and holds only digits, dots, x and hex
// letters.  Such a text is refused unless it is plain, so that no address other than the one
// typed is bound.
bool looksLikeIpv4(std::string_view text) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9' &&
           text.find_first_not_of("0123456789.xXabcdefABCDEF") == std::string_view::npos;
}

std::optional<std::string> readTcpTarget(std::string_view tcp, ServerTarget &target) {
    target.tcp = true;
    const auto colon = tcp.rfind(':');
    if (colon != std::string_view::npos) {
        target.address = std::string(tcp.substr(0, colon));
        // An IPv6 address is written in brackets before its port: [::1]:1502.
        if (target.address.size() > 2 && target.address.front() == '[' && target.address.back() == ']') {
            target.address = target.address.substr(1, target.address.size() - 2);
        }
    }
    const auto number = parseInteger(colon == std::string_view::npos ? tcp : tcp.substr(colon + 1));
    if (!number || *number < 1 || *number > 65535 || target.address.empty()) {
        return "--tcp must be [ADDRESS:]PORT with a port from 1 to 65535, not " + quotedText(tcp);
    }
    if (looksLikeIpv4(target.address) && !isPlainIpv4(target.address)) {
        return "--tcp takes an IPv4 address as four decimal numbers from 0 to 255 without leading zeros, not " +
               quotedText(target.address);
    }
    target.tcpPort = static_cast<std::uint32_t>(*number);
    return std::nullopt;
}

// Every value of a repeatable option, each a number from low to high.
std::optional<std::string> numbersOf(const Arguments &arguments, std::string_view name, std::int64_t low,
                                     std::int64_t high, std::vector<std::uint8_t> &numbers) {
    for (const auto &[option, value] : arguments.options) {
        if (option != name) {
            continue;
        }
        const auto number = parseInteger(value);
        if (!number || *number < low || *number > high) {
            return "--" + std::string(name) + " must be a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not " + quotedText(value);
        }
        numbers.push_back(static_cast<std::uint8_t>(*number));
    }
    return std::nullopt;
}

// --exception ADDRESS=CODE: an address of the driver's data areas, and an exception code 1 to 255.
std::optional<std::string> readExceptions(const Arguments &arguments, std::vector<AddressException> &exceptions) {
    for (const auto &[option, value] : arguments.options) {
        if (option != "exception") {
            continue;
        }
        const auto equals = value.find('=');
        const std::int64_t code =
            equals == std::string::npos ? 0 : parseInteger(value.substr(equals + 1)).value_or(0);
        if (code < 1 || code > 255) {
            return "--exception must be ADDRESS=CODE with a code from 1 to 255, not " + quotedText(value);
        }
        const std::string address(trimBlanks(value.substr(0, equals)));
        const PlanTag tag{.address = address,
                          .type = inferredValueType(address),
                          .count = 1,
                          .name = {},
                          .line = 0,
                          .problem = {},
                          .length = 0,
                          .order = std::nullopt};
        const TagPlace place = placeTag(tag, 1);
        if (!place.problem.empty()) {
            return "--exception " + quotedText(value) + ": " + displayText(address) + ": " + place.problem;
        }
        exceptions.push_back(AddressException{
            .readFunction = place.area->readFunction, .address = place.start, .code = static_cast<std::uint8_t>(code)});
    }
    return std::nullopt;
}

// The fault options: --no-function, --delay, --busy-every, --drop-every, --exception.
std::optional<std::string> readFaults(const Arguments &arguments, ServedFaults &faults) {
    if (auto error = numbersOf(arguments, "no-function", 1, 127, faults.missingFunctions)) {
        return error;
    }
    std::string error;
    const auto delay = integerOption(arguments, "delay", 0, 60000, 0, error);
    const auto busy = integerOption(arguments, "busy-every", 1, 1000000, 0, error);
    const auto drop = integerOption(arguments, "drop-every", 1, 1000000, 0, error);
    if (!delay || !busy || !drop) {
        return error;
    }
    faults.delayMs = static_cast<std::uint32_t>(*delay);
    faults.busyEvery = static_cast<std::uint32_t>(*busy);
    faults.dropEvery = static_cast<std::uint32_t>(*drop);
    return readExceptions(arguments, faults.exceptions);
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
    } else if (auto error = readTcpTarget(*tcp, target)) {
        return usageError(io, "serve", *error);
    }
    ServeSetup setup;
    // Over TCP the unit id is a byte, 0 and 255 included; on a line 0 is the broadcast.
    const std::int64_t lowest = target.tcp ? 0 : firstPolledStation;
    const std::int64_t highest = target.tcp ? 255 : lastPolledStation;
    if (auto error = numbersOf(arguments, "station", lowest, highest, setup.stations)) {
        return usageError(io, "serve", *error);
    }
    if (setup.stations.empty()) {
        setup.stations.push_back(1);
    }
    std::sort(setup.stations.begin(), setup.stations.end());
    setup.stations.erase(std::unique(setup.stations.begin(), setup.stations.end()), setup.stations.end());
    setup.anyUnit = arguments.has("any-unit");
    if (setup.anyUnit && !target.tcp) {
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
        if (auto problem = readValues(std::string(*file), setup.stations, settings.order, setup.values)) {
            writeLine(io.err, "rtuaddr: " + problem->message);
            return problem->status;
        }
    }
    setup.log = arguments.has("log");
    setup.json = arguments.has("json");
    return runServer(target, setup, io.out, io.err);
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
