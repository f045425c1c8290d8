// The options of the commands that talk to a device, read into their settings one group at a
// time, in the order a command line is judged: the first bad option is the one reported.
#include "cli/device_options.h"

#include "protocol/transport.h"

#include <algorithm>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;

namespace {

// Whether the command leaves the option to these settings (it is not one of its own).
bool sharedOption(std::span<const std::string_view> ownOptions, std::string_view name) {
    // The names are compared without their leading dashes. With the default empty span every
    // option is shared.
    return std::ranges::find(ownOptions, name) == ownOptions.end();
}

// Needs link.transport to be set already, because "on" is judged against it; readTargetOptions
// therefore calls this after it has handled --tcp and --rtu-over-tcp.
std::optional<std::string> readEcho(const Arguments &arguments, LinkTarget &link) {
    constexpr std::array<std::pair<std::string_view, EchoMode>, 3> echoWords{
        {{"auto", EchoMode::Auto}, {"on", EchoMode::On}, {"off", EchoMode::Off}}
    };
    // Without --echo the mode already in link stays.
    if (!arguments.value("echo")) {
        return std::nullopt;
    }
    if (auto refusal = wordOption(arguments, "echo", echoWords, link.echo)) {
        return refusal;
    }
    // Only "on" is refused for Modbus TCP; "auto" and "off" are accepted there.
    if (transportOf(link.transport).mbap && link.echo == EchoMode::On) {
        return std::string("--echo on: Modbus TCP carries no echo (an echo is a serial line's; --rtu-over-tcp "
                           "reaches a serial device server)");
    }
    return std::nullopt;
}

// The options that are whole numbers: the default station and count, the request limits, the
// serial line's baud rate and stop bits, the time-out and retries; and --device-map.
std::optional<std::string> readNumberOptions(const Arguments &arguments, DeviceSettings &settings,
                                             std::span<const std::string_view> ownOptions) {
    // An option the command keeps for itself is not even parsed here: its value could be outside
    // the ranges below and still be right for the command.
    const auto shared = [&](std::string_view name) { return sharedOption(ownOptions, name); };
    std::string error;
    // From here each option is read only if the one before it was good; a bad one leaves itself
    // and all later ones empty. With --max-bits 0, maxBits is empty, so maxGap, baud and the rest
    // are skipped and error still holds the message about --max-bits. An option added to the chain
    // must test its predecessor and be tested by its successor.
    const auto station = shared("station") ? integerOption(arguments, "station", 0, 255, 1, error) : 1;
    const auto count = !station          ? std::nullopt
                       : shared("count") ? integerOption(arguments, "count", 0, 1'000'000, 1, error)
                                         : 1;
    const auto maxRegisters =
        count ? integerOption(arguments, "max-registers", 1, maxReadRegisters, maxReadRegisters, error) : std::nullopt;
    const auto maxBits =
        maxRegisters ? integerOption(arguments, "max-bits", 1, maxReadBits, maxReadBits, error) : std::nullopt;
    const auto maxGap = maxBits ? integerOption(arguments, "max-gap", 0, maxReadBits, 0, error) : std::nullopt;
    // The default is the baud rate already in settings, which is why readDeviceSettings stores the
    // driver's serial settings first. The range is only a rough bound; the list of line rates is
    // checked further down.
    const auto baud =
        maxGap ? integerOption(arguments, "baud", 1, 4'000'000, settings.link.serial.baud, error) : std::nullopt;
    const auto stopBits = baud ? integerOption(arguments, "stop-bits", 1, 2, 1, error) : std::nullopt;
    const auto timeout = stopBits ? integerOption(arguments, "timeout", 1, 600'000, 1000, error) : std::nullopt;
    const auto retries = timeout ? integerOption(arguments, "retries", 0, 100, 0, error) : std::nullopt;
    // The last link of the chain is empty if any option failed, so this one test covers them all,
    // and the values can be dereferenced below.
    if (!retries) {
        return error;
    }
    if (const auto map = arguments.value("device-map")) {
        // Tests whether --max-gap was given, not its value: even --max-gap 0, the same as the
        // default, conflicts with a map.
        if (arguments.value("max-gap")) {
            return "give --device-map or --max-gap, not both: the map decides which gaps to read";
        }
        settings.deviceMap = std::string(*map);
    }
    // The ranges given above make these casts lossless: a station is at most 255 and fits 8 bits.
    // Widening a range means checking the type of its field too.
    settings.station = static_cast<std::uint8_t>(*station);
    settings.count = static_cast<std::uint32_t>(*count);
    settings.limits = {.maxRegisters = static_cast<std::uint32_t>(*maxRegisters),
                       .maxBits = static_cast<std::uint32_t>(*maxBits),
                       .maxGap = static_cast<std::uint32_t>(*maxGap)};
    // A rate such as 1000 passes the range check above but is no line rate, so it is refused here.
    // The message is built from lineBaudRates itself and stays in step with the table.
    if (!isLineBaudRate(static_cast<std::uint32_t>(*baud))) {
        std::string rates;
        for (const std::uint32_t rate : lineBaudRates) {
            rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        }
        return "--baud must be one of " + rates + ", not \"" + std::to_string(*baud) + "\"";
    }
    settings.link.serial.baud = static_cast<std::uint32_t>(*baud);
    settings.link.serial.stopBits = static_cast<std::uint8_t>(*stopBits);
    settings.link.timeoutMs = static_cast<std::uint32_t>(*timeout);
    settings.link.retries = static_cast<std::uint32_t>(*retries);
    return std::nullopt;
}

// Expects the driver's serial settings to be in serial already; assigning them later would
// overwrite the parity chosen here.
std::optional<std::string> readParity(const Arguments &arguments, SerialSettings &serial) {
    constexpr std::array<std::pair<std::string_view, Parity>, 3> parityWords{
        {{"none", Parity::None}, {"even", Parity::Even}, {"odd", Parity::Odd}}
    };
    return wordOption(arguments, "parity", parityWords, serial.parity);
}

// --word-order or --byte-order: two ways to say one order, so only one of them.
std::optional<std::string> readOrderOptions(const Arguments &arguments, ByteOrder &order) {
    const auto wordOrder = arguments.value("word-order");
    const auto byteOrder = arguments.value("byte-order");
    // Refused even when the two agree, as with low-first and CDAB. With neither option, order
    // keeps its default of ABCD.
    if (wordOrder && byteOrder) {
        return std::string("give --byte-order or --word-order, not both (high-first is ABCD, low-first CDAB)");
    }
    if (wordOrder) {
        const auto parsed = parseWordOrder(*wordOrder);
        if (!parsed) {
            return "--word-order must be high-first or low-first, not " + quotedText(*wordOrder);
        }
        // A word order is stored as a ByteOrder too, so later code has one setting to look at,
        // whichever option was used.
        order = *parsed;
    }
    if (byteOrder) {
        const auto parsed = parseByteOrder(*byteOrder);
        if (!parsed) {
            return "--byte-order must be ABCD, BADC, CDAB or DCBA, not " + quotedText(*byteOrder);
        }
        order = *parsed;
    }
    return std::nullopt;
}

// --type, whose array form (real[10]) is a count that must agree with --count.
std::optional<std::string> readTypeOption(const Arguments &arguments, DeviceSettings &settings) {
    // Has to run after readNumberOptions, which puts the count or its default of 1 into
    // settings.count, since an array type replaces that number: --type real[10] alone makes it 10.
    const auto type = arguments.value("type");
    if (!type) {
        return std::nullopt;
    }
    const ParsedType parsed = parseTypeShape(*type);
    if (!parsed.shape) {
        // The parser's own problem is the more exact message; the general one about an unknown
        // type is used when it gave none.
        return "--type: " + (parsed.problem.empty() ? unknownDataTypeMessage(*type) : parsed.problem);
    }
    settings.type = parsed.shape->type;
    settings.length = parsed.shape->length;
    // A plain "string" parses with length 0, which says nothing about how many characters to read.
    // Type and length are already stored at this point, but the caller stops at the message.
    if (parsed.shape->type == ValueType::String && parsed.shape->length == 0) {
        return "--type: a string needs its length: string[N]";
    }
    if (parsed.shape->count) {
        if (arguments.value("count") && settings.count != *parsed.shape->count) {
            return "--type " + std::string(*type) + " and --count " + std::to_string(settings.count) +
                   " give two counts: give one";
        }
        settings.count = *parsed.shape->count;
    }
    return std::nullopt;
}

// --scale and --offset of the addresses given, judged against --type as a list's cells are.
std::optional<std::string> readScalingOptions(const Arguments &arguments, DeviceSettings &settings) {
    // Has to run after readTypeOption, because the scaling is judged against settings.type.
    const auto scale = arguments.value("scale");
    const auto offset = arguments.value("offset");
    // Each text is checked on its own first, so that the message can name the option at fault;
    // readScaling then judges the two together.
    for (const auto &[name, text] : {
             std::pair{"scale",  scale },
             std::pair{"offset", offset}
    }) {
        if (text && !readDecimal(*text, false)) {
            return "--" + std::string(name) + " must be a number, not " + quotedText(*text);
        }
    }
    // Either option is enough. With neither, settings.scaling stays empty, and that is what
    // collectTags tests to tell whether addresses are scaled.
    if (scale || offset) {
        const RowScaling scaling = readScaling({.scale = scale,
                                                .offset = offset,
                                                .rawLow = std::nullopt,
                                                .rawHigh = std::nullopt,
                                                .euLow = std::nullopt,
                                                .euHigh = std::nullopt},
                                               settings.type.value_or(ValueType::Int16), false);
        if (!scaling.problem.empty()) {
            return "--scale/--offset: " + scaling.problem;
        }
        settings.scaling = scaling.scaling;
    }
    return std::nullopt;
}

// Where the device is: one of --port, --tcp and --rtu-over-tcp with its --echo, or a --line for
// each link.
std::optional<std::string> readTargetOptions(const Arguments &arguments, DeviceSettings &settings,
                                             std::span<const std::string_view> ownOptions) {
    const auto shared = [&](std::string_view name) { return sharedOption(ownOptions, name); };
    const auto port = arguments.value("port");
    // An option of the command's own counts as not given: serve's --tcp neither sets a target here
    // nor clashes with --port.
    const auto tcp = shared("tcp") ? arguments.value("tcp") : std::nullopt;
    const auto rtuOverTcp = shared("rtu-over-tcp") ? arguments.value("rtu-over-tcp") : std::nullopt;
    // Counts the options given; more than one is refused. If --rtu-over-tcp is not among them, the
    // two can only be --port and --tcp, hence the shorter message.
    if ((port ? 1 : 0) + (tcp ? 1 : 0) + (rtuOverTcp ? 1 : 0) > 1) {
        return std::string(rtuOverTcp ? "give one of --port, --tcp and --rtu-over-tcp"
                                      : "give --port or --tcp, not both");
    }
    if (port) {
        if (port->empty()) {
            return std::string("--port needs a serial port");
        }
        settings.link.port = std::string(*port);
        settings.hasTarget = true;
    }
    if (tcp || rtuOverTcp) {
        // The count above leaves at most one of the two, so "not tcp" means RTU over TCP here. The
        // transport is set before --echo is read, as readEcho looks at it.
        settings.link.transport = tcp ? Transport::Tcp : Transport::RtuOverTcp;
        if (auto problem = readTcpEndpoint(tcp ? *tcp : *rtuOverTcp, tcp ? "--tcp" : "--rtu-over-tcp", settings.link)) {
            return problem;
        }
        settings.hasTarget = true;
    }
    if (auto problem = shared("echo") ? readEcho(arguments, settings.link) : std::nullopt) {
        return problem;
    }
    // settings.link is handed over with its serial settings, timeout, retries and echo mode
    // already read, so this call has to stay after them.
    if (auto problem = readLineOptions(arguments, settings.link, settings.lines)) {
        return problem;
    }
    // At this point hasTarget stands for --port, --tcp or --rtu-over-tcp alone; the lines are
    // added to it only at the end. Setting it earlier would make every --line conflict with
    // itself.
    if (!settings.lines.empty() && settings.hasTarget) {
        return std::string("give --line N=CONNECTION for each link, or --port, --tcp or --rtu-over-tcp for one line, "
                           "not both");
    }
    // readEcho compared the echo mode with the transport of settings.link only. Each line has a
    // transport of its own, so the same rule is applied to every one of them.
    for (const LineOption &line : settings.lines) {
        if (transportOf(line.target.transport).mbap && line.target.echo == EchoMode::On) {
            return "--line " + std::to_string(line.link) + ": --echo on: Modbus TCP carries no echo";
        }
    }
    // Giving no target at all is no error here: hasTarget stays false, and the caller can test it.
    settings.hasTarget = settings.hasTarget || !settings.lines.empty();
    return std::nullopt;
}

} // namespace

// The order of the groups matters beyond which error is reported first: the type needs the count,
// the scaling needs the type, and the target needs the finished serial settings, timeout and
// retries. After a problem the settings are partly filled and should not be used.
std::optional<std::string> readDeviceSettings(const Arguments &arguments, DeviceSettings &settings,
                                              std::span<const std::string_view> ownOptions) {
    // Comes first because it replaces the whole serial block: done later, it would discard --baud,
    // --stop-bits and --parity.
    settings.link.serial = driverSerialSettings();
    if (auto problem = readNumberOptions(arguments, settings, ownOptions)) {
        return problem;
    }
    if (auto problem = readParity(arguments, settings.link.serial)) {
        return problem;
    }
    if (auto problem = readOrderOptions(arguments, settings.order)) {
        return problem;
    }
    if (auto problem = readTypeOption(arguments, settings)) {
        return problem;
    }
    if (auto problem = readScalingOptions(arguments, settings)) {
        return problem;
    }
    if (auto problem = readListOptions(arguments, settings.list)) {
        return problem;
    }
    // Read only when given, to keep "no --link" apart from "--link 0": the first leaves
    // selectedLink empty and filters nothing, the second keeps the tags of link 0 only.
    if (sharedOption(ownOptions, "link") && arguments.value("link")) {
        std::string error;
        const auto link = integerOption(arguments, "link", 0, 255, 0, error);
        if (!link) {
            return error;
        }
        settings.selectedLink = static_cast<std::uint8_t>(*link);
    }
    settings.strict = arguments.has("strict");
    return readTargetOptions(arguments, settings, ownOptions);
}

} // namespace rtuaddr::cli
