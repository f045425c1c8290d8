// plan: the read requests that fetch a set of tags, each with the mbpoll command that sends it,
// its bytes on the wire, and the time one scan takes on the serial line (over Modbus TCP the
// bytes of the MBAP header and PDU, and no time: that depends on the network).
#include "cli/commands.h"
#include "cli/device_options.h"
#include "plan/map_plan.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace rtuaddr::cli {

namespace {

constexpr OptionDef deviceMapOptionDef{
    .name = "device-map",
    .valueName = "FILE",
    .help = "the device's present ranges (scan --map --out-map): join requests across gaps it holds when "
            "that takes less time",
    .file = true};

constexpr std::array<OptionDef, 17> planOwnOptions{
    typeOptionDef,
    countOptionDef,
    stationOptionDef,
    linkOptionDef,
    strictOptionDef,
    maxRegistersOptionDef,
    maxBitsOptionDef,
    maxGapOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    portOptionDef,
    tcpOptionDef,
    OptionDef{.name = "turnaround", .valueName = "MS", .help = "time the device takes to answer a request (default 0)"},
    deviceMapOptionDef,
};
constexpr auto planOptions = withListOptions(planOwnOptions);

// "W40011 to W40014 (4 registers)": a gap a request reads to join its neighbours.
std::string gapText(const Request &request, const JoinedGap &gap) {
    const bool registers = readsRegisters(request);
    const std::string letter = registers ? "W" : "B";
    const std::uint32_t count = gap.last - gap.first + 1;
    std::string text = letter + std::to_string(referenceOf(request, gap.first));
    if (gap.last != gap.first) {
        text += " to " + letter + std::to_string(referenceOf(request, gap.last));
    }
    return text + " (" + std::to_string(count) + (registers ? " register" : " bit") + (count == 1 ? ")" : "s)");
}

std::string millisText(double micros) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f ms", micros / 1000.0);
    return buffer.data();
}

std::string where(const PlanTag &tag) {
    return tag.line == 0 ? displayText(tag.address)
                         : "line " + std::to_string(tag.line) + ": " + displayText(tag.address);
}

std::string requestHeading(const Request &request) {
    const std::uint32_t first = referenceOf(request, request.start);
    const std::uint32_t last = referenceOf(request, request.start + request.quantity - 1);
    return "station " + std::to_string(request.station) + ", " + functionCodeText(request.function) + " read " +
           std::string(request.area->modbusArea) + ", address " + std::to_string(request.start) + ", quantity " +
           std::to_string(request.quantity) + ": " + std::to_string(first) +
           (first == last ? std::string() : " to " + std::to_string(last));
}

std::string tagsText(const RequestPlan &plan, const Request &request) {
    std::string text;
    for (const std::size_t tag : request.tags) {
        text += (text.empty() ? "" : ", ") + tagLabel(plan.tags[tag]);
    }
    return text;
}

} // namespace

int runPlan(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "plan", *error);
    }
    if (arguments.value("device-map") && arguments.value("max-gap")) {
        return usageError(io, "plan", "give --device-map or --max-gap, not both: the map decides which gaps to read");
    }
    if (settings.link.tcp && arguments.value("turnaround")) {
        return usageError(io, "plan",
                          "--turnaround counts in the scan time of a serial line; plan --tcp shows no scan time");
    }
    std::string error;
    const auto turnaround = integerOption(arguments, "turnaround", 0, 60'000, 0, error);
    if (!turnaround) {
        return usageError(io, "plan", error);
    }
    std::vector<PlanTag> tags;
    std::vector<std::string> listWarnings;
    if (auto problem = collectTags(arguments, settings, tags, listWarnings)) {
        return deviceCommandFailure("plan", arguments, io, problem->message, problem->status);
    }
    for (const std::string &warning : listWarnings) {
        writeLine(io.err, "rtuaddr: " + warning);
    }
    const SerialSettings &serial = settings.link.serial;
    const double turnaroundMicros = static_cast<double>(*turnaround) * 1000.0;
    MapPlan joined;
    const auto mapFile = arguments.value("device-map");
    if (mapFile) {
        const DeviceMapFile map = readDeviceMap(std::string(*mapFile));
        if (!map.error.empty()) {
            return deviceCommandFailure("plan", arguments, io, map.error, map.fileError ? exitFile : exitUsage);
        }
        joined = planWithMap(std::move(tags), settings.limits, settings.station, map.map, serial, turnaroundMicros);
    } else {
        joined.plan = makePlan(std::move(tags), settings.limits, settings.station);
    }
    const RequestPlan &plan = joined.plan;
    const MbpollTarget target = mbpollTarget(settings);
    const bool tcp = target.tcp;
    std::size_t gapCount = 0;
    RequestTime scan{.frames = 0, .silence = 0, .turnaround = 0};
    std::size_t sentRequests = 0;
    bool anyProblem = false;
    const bool json = arguments.has("json");
    JsonArray requests;
    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        const Request &request = plan.requests[i];
        const bool sent = isSentToStation(request.station, tcp);
        const RequestTime time = requestTime(request, serial, turnaroundMicros);
        if (sent) {
            ++sentRequests;
            scan.frames += time.frames;
            scan.silence += time.silence;
            scan.turnaround += time.turnaround;
        }
        const FrameBytes bytes = tcp ? tcpFrameBytes(request) : rtuFrameBytes(request);
        const std::vector<std::string> commands = mbpollCommands(plan, request, serial, target, settings.order);
        std::vector<const JoinedGap *> gaps;
        for (const JoinedGap &gap : joined.gaps) {
            if (gap.request == i) {
                gaps.push_back(&gap);
            }
        }
        gapCount += sent ? gaps.size() : 0;
        if (json) {
            JsonArray gapArray;
            for (const JoinedGap *gap : gaps) {
                JsonObject entry;
                entry.number("firstReference", referenceOf(request, gap->first))
                    .number("lastReference", referenceOf(request, gap->last))
                    .number("quantity", std::int64_t{gap->last} - gap->first + 1);
                gapArray.raw(entry.finish());
            }
            JsonArray tagArray;
            for (const std::size_t tag : request.tags) {
                JsonObject entry;
                entry.text("address", plan.tags[tag].address).text("name", plan.tags[tag].name);
                entry.number("line", static_cast<std::int64_t>(plan.tags[tag].line));
                tagArray.raw(entry.finish());
            }
            JsonArray lines;
            for (const std::string &command : commands) {
                lines.text(command);
            }
            JsonObject object;
            object.number("station", request.station)
                .number("function", request.function)
                .text("area", request.area->modbusArea)
                .number("start", request.start)
                .number("quantity", request.quantity)
                .number("firstReference", referenceOf(request, request.start))
                .number("lastReference", referenceOf(request, request.start + request.quantity - 1))
                .raw("tags", tagArray.finish())
                .raw("joinedGaps", gapArray.finish())
                .boolean("sent", sent)
                .raw("mbpoll", lines.finish())
                .number("requestBytes", bytes.request)
                .number("responseBytes", bytes.response);
            if (!tcp) {
                object.number("microseconds", std::llround(time.total()));
            }
            requests.raw(object.finish());
            continue;
        }
        writeField(io, "request " + std::to_string(i + 1), requestHeading(request));
        writeField(io, "  tags", tagsText(plan, request));
        for (const JoinedGap *gap : gaps) {
            writeField(io, "  joins gap",
                       gapText(request, *gap) + ": the device holds it, and reading it costs less than a request");
        }
        // Escaped here, not in mbpollCommands: the JSON member above is escaped by the JSON writer.
        for (const std::string &command : commands) {
            writeField(io, "  mbpoll", terminalText(command));
        }
        if (!sent) {
            writeField(io, "  not sent",
                       "no device answers station " + std::to_string(request.station) +
                           (tcp ? " over Modbus TCP" : " on a serial line") +
                           ": read sends nothing, and the scan leaves it out");
            continue;
        }
        const std::string wire = std::to_string(bytes.request) + " + " + std::to_string(bytes.response) + " bytes";
        writeField(io, "  wire", tcp ? wire + " (MBAP header and PDU)" : wire + ", " + millisText(time.total()));
    }
    JsonArray problems;
    JsonArray warnings;
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        const TagPlace &place = plan.places[i];
        const PlanTag &tag = plan.tags[i];
        // Over Modbus TCP the station is the unit id, and 0 and 255 are sent.
        const std::string warning = tcp ? tcpStationWarning(place.station) : place.warning;
        if (!place.problem.empty()) {
            anyProblem = true;
            if (json) {
                JsonObject entry;
                entry.text("address", tag.address)
                    .text("name", tag.name)
                    .number("line", static_cast<std::int64_t>(tag.line));
                problems.raw(entry.text("message", place.problem).finish());
            } else {
                writeField(io, "not read", where(tag) + ": " + place.problem);
            }
        } else if (!warning.empty()) {
            if (json) {
                JsonObject entry;
                entry.text("address", tag.address)
                    .text("name", tag.name)
                    .number("line", static_cast<std::int64_t>(tag.line));
                warnings.raw(entry.text("message", warning).finish());
            } else {
                writeField(io, "warning", where(tag) + ": " + warning);
            }
        }
    }
    std::string count = std::to_string(sentRequests) + (sentRequests == 1 ? " request" : " requests");
    if (mapFile) {
        count += " (" + std::to_string(gapCount) + (gapCount == 1 ? " gap" : " gaps") + " joined by the device map)";
    }
    if (json) {
        // Over Modbus TCP the plan names the host instead of the serial line, and has no times.
        JsonObject lineObject;
        if (tcp) {
            lineObject.text("host", target.host).number("port", target.tcpPort);
        } else {
            lineObject.number("baud", serial.baud)
                .number("dataBits", serial.dataBits)
                .text("parity", parityName(serial.parity))
                .number("stopBits", serial.stopBits)
                .number("bitsPerCharacter", bitsPerCharacter(serial));
        }
        JsonObject object;
        object.text("command", "plan")
            .raw(tcp ? "tcp" : "serial", lineObject.finish())
            .text("wordOrder", highWordFirst(settings.order) ? "high-first" : "low-first")
            .text("byteOrder", byteOrderName(settings.order))
            .raw("requests", requests.finish())
            .number("joinedGaps", static_cast<std::int64_t>(gapCount))
            .raw("notRead", problems.finish())
            .raw("warnings", warnings.finish());
        if (!tcp) {
            object.number("scanMicroseconds", std::llround(scan.total()));
        }
        writeLine(io.out, object.finish());
    } else if (tcp) {
        writeField(io, "scan",
                   count + " to " + describeTarget(settings.link) +
                       " over Modbus TCP: the time depends on the network and the device");
    } else {
        writeField(io, "scan",
                   count + ", " + millisText(scan.total()) + " at " + describeSerial(serial) + " (" +
                       std::to_string(bitsPerCharacter(serial)) + " bits a character)");
        writeField(io, "",
                   "frames " + millisText(scan.frames) + " + silence " + millisText(scan.silence) + " + turnaround " +
                       millisText(scan.turnaround));
    }
    return anyProblem ? exitRejected : exitAccepted;
}

const Command planCommand{
    .name = "plan",
    .synopsis = "FILE|ADDRESS... [--type T] [--count N] [--max-registers N] [--max-bits N] [--max-gap N] "
                "[--device-map FILE] [--baud B] [--parity P] [--stop-bits N] [--turnaround MS] [--port DEVICE | --tcp "
                "HOST[:PORT]]",
    .summary = "show the read requests that fetch a tag list or addresses, with mbpoll commands and the scan time",
    .details = "Computes the fewest read requests per station and function code for the tags of FILE (a tag\n"
               "list as lint reads it, with its address, type and name columns) or the ADDRESSes given: each\n"
               "within the protocol's limits (125 registers for 0x03/0x04, 2000 bits for 0x01/0x02, or\n"
               "--max-registers and --max-bits), never past the end of the data area the address names,\n"
               "register bits with every register their bits touch, and neighbouring requests joined across\n"
               "up to --max-gap unused registers or bits.  Prints each request (station, function, 0-based\n"
               "address, quantity, the references and the tags it serves), the mbpoll command that sends it,\n"
               "its frames on the wire, and the time one scan takes: the request and response characters at\n"
               "the serial settings, 3.5 characters of silence after each frame, and --turnaround.  With\n"
               "--tcp the bytes are those of the MBAP header and PDU, and no scan time is shown: it depends\n"
               "on the network and the device.  Tags that cannot be read are listed with the reason (exit\n"
               "status 1).  With --device-map (a map file, as scan --map --out-map writes it) neighbouring\n"
               "requests are joined wherever reading the gap takes less time on the line than a request of\n"
               "its own, never across an address the map does not hold, and each joined gap is shown.",
    .json = "one object: the serial settings, the byte order, each request with its tags and mbpoll commands, and the "
            "scan time",
    .options = planOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runPlan,
};

} // namespace rtuaddr::cli
