#include "cli/device_options.h"

#include "plan/row_tag.h"
#include "protocol/transport.h"
#include "taglist/tag_list.h"

#include <algorithm>
#include <limits>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;

namespace {

std::optional<std::string> readEcho(const Arguments &arguments, LinkTarget &link) {
    const auto echo = arguments.value("echo");
    if (!echo) {
        return std::nullopt;
    }
    if (*echo == "auto") {
        link.echo = EchoMode::Auto;
    } else if (*echo == "on") {
        link.echo = EchoMode::On;
    } else if (*echo == "off") {
        link.echo = EchoMode::Off;
    } else {
        return "--echo must be auto, on or off, not " + quotedText(*echo);
    }
    if (transportOf(link.transport).mbap && link.echo == EchoMode::On) {
        return std::string("--echo on: Modbus TCP carries no echo (an echo is a serial line's; --rtu-over-tcp "
                           "reaches a serial device server)");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> readDeviceSettings(const Arguments &arguments, DeviceSettings &settings,
                                              std::span<const std::string_view> ownOptions) {
    const auto shared = [&](std::string_view name) { return std::ranges::find(ownOptions, name) == ownOptions.end(); };
    std::string error;
    settings.link.serial = driverSerialSettings();
    const auto station = shared("station") ? integerOption(arguments, "station", 0, 255, 1, error) : 1;
    const auto count = !station          ? std::nullopt
                       : shared("count") ? integerOption(arguments, "count", 0, 1'000'000, 1, error)
                                         : 1;
    const auto maxRegisters =
        count ? integerOption(arguments, "max-registers", 1, maxReadRegisters, maxReadRegisters, error) : std::nullopt;
    const auto maxBits =
        maxRegisters ? integerOption(arguments, "max-bits", 1, maxReadBits, maxReadBits, error) : std::nullopt;
    const auto maxGap = maxBits ? integerOption(arguments, "max-gap", 0, maxReadBits, 0, error) : std::nullopt;
    const auto baud =
        maxGap ? integerOption(arguments, "baud", 1, 4'000'000, settings.link.serial.baud, error) : std::nullopt;
    const auto stopBits = baud ? integerOption(arguments, "stop-bits", 1, 2, 1, error) : std::nullopt;
    const auto timeout = stopBits ? integerOption(arguments, "timeout", 1, 600'000, 1000, error) : std::nullopt;
    const auto retries = timeout ? integerOption(arguments, "retries", 0, 100, 0, error) : std::nullopt;
    if (!retries) {
        return error;
    }
    if (const auto map = arguments.value("device-map")) {
        if (arguments.value("max-gap")) {
            return "give --device-map or --max-gap, not both: the map decides which gaps to read";
        }
        settings.deviceMap = std::string(*map);
    }
    settings.station = static_cast<std::uint8_t>(*station);
    settings.count = static_cast<std::uint32_t>(*count);
    settings.limits = {.maxRegisters = static_cast<std::uint32_t>(*maxRegisters),
                       .maxBits = static_cast<std::uint32_t>(*maxBits),
                       .maxGap = static_cast<std::uint32_t>(*maxGap)};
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
    if (const auto parity = arguments.value("parity")) {
        if (*parity == "none") {
            settings.link.serial.parity = Parity::None;
        } else if (*parity == "even") {
            settings.link.serial.parity = Parity::Even;
        } else if (*parity == "odd") {
            settings.link.serial.parity = Parity::Odd;
        } else {
            return "--parity must be none, even or odd, not " + quotedText(*parity);
        }
    }
    const auto wordOrder = arguments.value("word-order");
    const auto byteOrder = arguments.value("byte-order");
    if (wordOrder && byteOrder) {
        return std::string("give --byte-order or --word-order, not both (high-first is ABCD, low-first CDAB)");
    }
    if (wordOrder) {
        const auto parsed = parseWordOrder(*wordOrder);
        if (!parsed) {
            return "--word-order must be high-first or low-first, not " + quotedText(*wordOrder);
        }
        settings.order = *parsed;
    }
    if (byteOrder) {
        const auto parsed = parseByteOrder(*byteOrder);
        if (!parsed) {
            return "--byte-order must be ABCD, BADC, CDAB or DCBA, not " + quotedText(*byteOrder);
        }
        settings.order = *parsed;
    }
    if (const auto type = arguments.value("type")) {
        const ParsedType parsed = parseTypeShape(*type);
        if (!parsed.shape) {
            return "--type: " + (parsed.problem.empty() ? unknownDataTypeMessage(*type) : parsed.problem);
        }
        settings.type = parsed.shape->type;
        settings.length = parsed.shape->length;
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
    }
    const auto scale = arguments.value("scale");
    const auto offset = arguments.value("offset");
    for (const auto &[name, text] : {
             std::pair{"scale",  scale },
             std::pair{"offset", offset}
    }) {
        if (text && !readDecimal(*text, false)) {
            return "--" + std::string(name) + " must be a number, not " + quotedText(*text);
        }
    }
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
    if (auto problem = readListOptions(arguments, settings.list)) {
        return problem;
    }
    if (shared("link") && arguments.value("link")) {
        const auto link = integerOption(arguments, "link", 0, 255, 0, error);
        if (!link) {
            return error;
        }
        settings.selectedLink = static_cast<std::uint8_t>(*link);
    }
    settings.strict = arguments.has("strict");
    const auto port = arguments.value("port");
    const auto tcp = shared("tcp") ? arguments.value("tcp") : std::nullopt;
    const auto rtuOverTcp = shared("rtu-over-tcp") ? arguments.value("rtu-over-tcp") : std::nullopt;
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
        settings.link.transport = tcp ? Transport::Tcp : Transport::RtuOverTcp;
        if (auto problem = readTcpEndpoint(tcp ? *tcp : *rtuOverTcp, tcp ? "--tcp" : "--rtu-over-tcp", settings.link)) {
            return problem;
        }
        settings.hasTarget = true;
    }
    if (auto problem = shared("echo") ? readEcho(arguments, settings.link) : std::nullopt) {
        return problem;
    }
    if (auto problem = readLineOptions(arguments, settings.link, settings.lines)) {
        return problem;
    }
    if (!settings.lines.empty() && settings.hasTarget) {
        return std::string("give --line N=CONNECTION for each link, or --port, --tcp or --rtu-over-tcp for one line, "
                           "not both");
    }
    for (const LineOption &line : settings.lines) {
        if (transportOf(line.target.transport).mbap && line.target.echo == EchoMode::On) {
            return "--line " + std::to_string(line.link) + ": --echo on: Modbus TCP carries no echo";
        }
    }
    settings.hasTarget = settings.hasTarget || !settings.lines.empty();
    return std::nullopt;
}

namespace {

std::string linkList(const std::vector<std::uint32_t> &links) {
    std::string text = links.size() == 1 ? "link " : "links ";
    for (std::size_t i = 0; i < links.size(); ++i) {
        text += i == 0 ? "" : (i + 1 == links.size() ? " and " : ", ");
        text += std::to_string(links[i]);
    }
    return text;
}

} // namespace

std::optional<TagsProblem> planTags(std::vector<PlanTag> tags, const DeviceSettings &settings, double turnaroundMicros,
                                    MapPlan &planned) {
    if (!settings.deviceMap) {
        planned.plan = makePlan(std::move(tags), settings.limits, settings.station);
        return std::nullopt;
    }
    const DeviceMapFile map = readDeviceMap(*settings.deviceMap);
    if (!map.error.empty()) {
        return TagsProblem{.message = map.error, .status = map.fileError ? exitFile : exitUsage};
    }
    planned = planWithMap(std::move(tags), settings.limits, settings.station, map.map, settings.link.serial,
                          turnaroundMicros);
    return std::nullopt;
}

std::optional<TagsProblem> collectTags(const Arguments &arguments, const DeviceSettings &settings,
                                       std::vector<PlanTag> &tags, std::vector<std::string> &warnings, bool allLinks) {
    for (const std::string &argument : arguments.positional) {
        if (!looksLikeTagList(argument)) {
            RowAddress judged = rowAddress(argument, std::nullopt, settings.list.from);
            const ValueType type = settings.type.value_or(inferredValueType(judged.text()));
            if (settings.scaling && (type == ValueType::Bool || type == ValueType::String) && judged.problem.empty()) {
                judged.problem = "a " + std::string(valueTypeInfo(type).name) + " takes no scaling (--scale, --offset)";
            }
            tags.push_back({.address = std::string(judged.text()),
                            .type = settings.type.value_or(inferredValueType(judged.text())),
                            .count = settings.count,
                            .name = {},
                            .line = 0,
                            .problem = std::move(judged.problem),
                            .length = settings.length,
                            .order = std::nullopt,
                            .station = std::nullopt,
                            .link = settings.selectedLink.value_or(0),
                            .scaling = settings.scaling,
                            .units = {},
                            .access = TagAccess::Unstated});
            continue;
        }
        // Each row becomes its tag as it is read: a long list is never held whole beside its tags.
        const RowDefaults defaults{.type = settings.type,
                                   .length = settings.length,
                                   .link = settings.selectedLink.value_or(0),
                                   .from = settings.list.from};
        const std::size_t before = tags.size();
        const std::size_t warned = warnings.size();
        bool typeWarned = false;
        const auto typeWarning = [&](const TagList &list) {
            if (!typeWarned && list.csv && !list.hasColumn[roleIndex(ColumnRole::Type)] && !settings.type) {
                warnings.push_back(list.shownName + ": " + noTypeColumnMessage());
            }
            typeWarned = true;
        };
        const TagList list =
            readTagListRows(argument, settings.list, [&](const TagList &shape, const TagListEntry &entry) {
                typeWarning(shape);
                const std::string where = shape.shownName + ":" + std::to_string(entry.line) + ": ";
                tags.push_back(listRowTag(entry, defaults, shape.decimalComma(), where, warnings));
            });
        if (!list.error.empty()) {
            tags.resize(before);
            warnings.resize(warned);
            return TagsProblem{.message = list.error, .status = list.fileError ? exitFile : exitUsage};
        }
        typeWarning(list);
    }
    if (auto problem = allLinks ? std::nullopt : selectLinkTags(settings, tags)) {
        return problem;
    }
    if (settings.strict && !warnings.empty()) {
        return TagsProblem{.message = warnings.front() + " (--strict)", .status = exitUsage};
    }
    return std::nullopt;
}

std::uint8_t tagLink(const PlanTag &tag) {
    return static_cast<std::uint8_t>(addressLink(tag.address).value_or(tag.link));
}

std::optional<TagsProblem> selectLinkTags(const DeviceSettings &settings, std::vector<PlanTag> &tags) {
    if (settings.selectedLink) {
        std::erase_if(tags, [&](const PlanTag &tag) { return tagLink(tag) != *settings.selectedLink; });
    }
    std::vector<std::uint32_t> links;
    std::vector<std::uint32_t> lineless; // links of tags that no --line serves
    for (const PlanTag &tag : tags) {
        const std::uint32_t link = tagLink(tag);
        if (std::ranges::find(links, link) == links.end()) {
            links.push_back(link);
        }
        const bool served = std::ranges::any_of(settings.lines, [&](const LineOption &l) { return l.link == link; });
        if (!settings.lines.empty() && !served && std::ranges::find(lineless, link) == lineless.end()) {
            lineless.push_back(link);
        }
    }
    std::ranges::sort(links);
    std::ranges::sort(lineless);
    if (!lineless.empty()) {
        // Refused before anything is sent: a tag with nowhere to go is not read as failed.
        std::string lines;
        for (const std::uint32_t link : lineless) {
            lines.append(lines.empty() ? "" : " ").append("--line ").append(std::to_string(link)).append("=CONNECTION");
        }
        return TagsProblem{.message = "the tags of " + linkList(lineless) + " have no line: give " + lines,
                           .status = exitUsage};
    }
    if (settings.lines.empty() && !settings.selectedLink && links.size() > 1) {
        // One port or connection serves one link: the tags of the others are not its tags.
        return TagsProblem{.message = severalLinksMessage(linkList(links)), .status = exitUsage};
    }
    return std::nullopt;
}

int deviceCommandFailure(std::string_view command, const Arguments &arguments, const Io &io, const std::string &message,
                         int status) {
    if (arguments.has("json")) {
        JsonObject object;
        writeLine(io.out, object.text("command", command).boolean("ok", false).text("error", message).finish());
    } else {
        writeLine(io.err, "rtuaddr: " + message);
    }
    return status;
}

std::string tagLabel(const PlanTag &tag) {
    return tag.name.empty() ? displayText(tag.address) : displayText(tag.name) + " (" + displayText(tag.address) + ")";
}

MbpollTarget mbpollTarget(const DeviceSettings &settings) {
    // mbpoll speaks no RTU over TCP: its serial form, for a port the server is bridged to.
    return {.tcp = transportOf(settings.link.transport).mbap,
            .port = settings.link.port,
            .host = settings.link.host,
            .tcpPort = settings.link.tcpPort};
}

} // namespace rtuaddr::cli

namespace rtuaddr::cli {

RequestPlan encodingPlan(const EncodedAddress &encoded, std::uint8_t dataType, std::uint32_t count) {
    // The data type tells only the size of an item, not whether two registers are an integer or
    // a float, so the mbpoll command reads plain registers: uint32 is never shown as mbpoll's int.
    ValueType type = valueTypeOfDataType(dataType);
    if (type == ValueType::Int32) {
        type = ValueType::Uint32;
    }
    PlanTag tag = plainTag({}, type, count);
    std::vector<TagPlace> places{placeEncoded(tag, encoded)};
    return planPlaced({std::move(tag)}, std::move(places), PlanLimits{});
}

namespace {

std::vector<std::string> driverMbpollCommands(const RequestPlan &plan, const Request &request) {
    return mbpollCommands(plan, request, driverSerialSettings(), MbpollTarget{}, ByteOrder::Abcd);
}

} // namespace

void writeEncodingPlan(const Io &io, const RequestPlan &plan) {
    for (const Request &request : plan.requests) {
        writeField(io, "  request",
                   functionCodeText(request.function) + " address " + std::to_string(request.start) + ", quantity " +
                       std::to_string(request.quantity));
        for (const std::string &command : driverMbpollCommands(plan, request)) {
            writeField(io, "  mbpoll", command);
        }
    }
    if (!plan.places[0].problem.empty()) {
        writeField(io, "  not read", plan.places[0].problem);
    }
    if (!plan.places[0].warning.empty()) {
        writeField(io, "  warning", plan.places[0].warning);
    }
}

void addEncodingPlanJson(JsonObject &modbus, const RequestPlan &plan) {
    const std::vector<std::string> commandsOfFirst =
        plan.requests.empty() ? std::vector<std::string>() : driverMbpollCommands(plan, plan.requests[0]);
    JsonArray requests;
    std::uint32_t quantity = 0;
    for (const Request &request : plan.requests) {
        quantity += request.quantity;
        JsonArray commands;
        for (const std::string &command : driverMbpollCommands(plan, request)) {
            commands.text(command);
        }
        JsonObject object;
        object.number("station", request.station)
            .number("function", request.function)
            .number("start", request.start)
            .number("quantity", request.quantity)
            .raw("mbpoll", commands.finish());
        requests.raw(object.finish());
    }
    modbus.number("quantity", quantity)
        .text("mbpoll", commandsOfFirst.empty() ? std::string() : commandsOfFirst.front())
        .raw("requests", requests.finish());
    if (!plan.places[0].problem.empty()) {
        modbus.text("notRead", plan.places[0].problem);
    }
    if (!plan.places[0].warning.empty()) {
        modbus.text("warning", plan.places[0].warning);
    }
}

} // namespace rtuaddr::cli
