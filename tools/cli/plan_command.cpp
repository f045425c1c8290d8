// plan: the read requests that fetch a set of tags, each with the mbpoll command that sends it,
// its bytes on the wire, and the time one scan takes on the serial line (over Modbus TCP the
// bytes of the MBAP header and PDU, and no time: that depends on the network).
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/request_json.h"
#include "plan/map_plan.h"
#include "protocol/transport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

namespace {

// The size must match the entries: one too many does not compile, but one too few leaves a blank
// option at the end. pageOptions offers this command's table to a page as well, so a new option
// whose value names a file needs file set to true.
constexpr std::array<OptionDef, 18> planOwnOptions{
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
    rtuOverTcpOptionDef,
    OptionDef{.name = "turnaround", .valueName = "MS", .help = "time the device takes to answer a request (default 0)"},
    deviceMapOptionDef,
};
constexpr auto planOptions = withListOptions(planOwnOptions);

// "W40011 to W40014 (4 registers)": a gap a request reads to join its neighbours.
std::string gapText(const Request &request, const JoinedGap &gap) {
    const bool registers = readsRegisters(request);
    const std::string letter = registers ? "W" : "B";
    // Both ends belong to the gap: first 10 and last 13 give 4.
    const std::uint32_t count = gap.last - gap.first + 1;
    std::string text = letter + std::to_string(referenceOf(request, gap.first));
    if (gap.last != gap.first) {
        text += " to " + letter + std::to_string(referenceOf(request, gap.last));
    }
    // The closing bracket comes with the plural ending, so a gap of one reads "(1 register)" and
    // names a single reference.
    return text + " (" + std::to_string(count) + (registers ? " register" : " bit") + (count == 1 ? ")" : "s)");
}

// Takes microseconds and keeps one decimal: 12345 gives "12.3 ms".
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
    // The quantity must be at least 1, or the subtraction runs below the start. Start 10 with
    // quantity 4 ends at 13, and both ends are shown as references; a single item shows one.
    const std::uint32_t last = referenceOf(request, request.start + request.quantity - 1);
    return "station " + std::to_string(request.station) + ", " + functionCodeText(request.function) + " read " +
           std::string(request.area->modbusArea) + ", address " + std::to_string(request.start) + ", quantity " +
           std::to_string(request.quantity) + ": " + std::to_string(first) +
           (first == last ? std::string() : " to " + std::to_string(last));
}

std::string tagsText(const RequestPlan &plan, const Request &request) {
    std::string text;
    // A request holds indexes into plan.tags, not the tags, so it must be shown with the plan it
    // came from.
    for (const std::size_t tag : request.tags) {
        text += (text.empty() ? "" : ", ") + tagLabel(plan.tags[tag]);
    }
    return text;
}

// What one request of the plan shows: its heading, tags, gaps joined, mbpoll commands and wire.
struct RequestView {
    // The view refers to the plan and the request and points at the gaps, owning none of them. It
    // is built for one turn of runPlan's loop and must not outlive the plan.
    const RequestPlan &plan;
    const Request &request;
    std::vector<const JoinedGap *> gaps;
    std::vector<std::string> commands;
    FrameBytes bytes;
    RequestTime time;
    bool sent;
    bool tcp;
};

// Each inner object and array is finished first and put in as raw text, so its strings are escaped
// once, by the object that took them. A request that is not sent appears here in full, with its
// bytes, and only the member sent tells it apart.
std::string requestJson(const RequestView &view) {
    const Request &request = view.request;
    JsonArray gapArray;
    for (const JoinedGap *gap : view.gaps) {
        JsonObject entry;
        entry.number("firstReference", referenceOf(request, gap->first))
            .number("lastReference", referenceOf(request, gap->last))
            .number("quantity", std::int64_t{gap->last} - gap->first + 1);
        gapArray.raw(entry.finish());
    }
    JsonArray tagArray;
    for (const std::size_t tag : request.tags) {
        JsonObject entry;
        entry.text("address", view.plan.tags[tag].address).text("name", view.plan.tags[tag].name);
        entry.number("line", static_cast<std::int64_t>(view.plan.tags[tag].line));
        tagArray.raw(entry.finish());
    }
    JsonArray lines;
    for (const std::string &command : view.commands) {
        lines.text(command);
    }
    JsonObject object;
    addRequestMembers(object, request);
    object.raw("tags", tagArray.finish())
        .raw("joinedGaps", gapArray.finish())
        .boolean("sent", view.sent)
        .raw("mbpoll", lines.finish())
        .number("requestBytes", view.bytes.request)
        .number("responseBytes", view.bytes.response);
    // Over Modbus TCP the member is left out, since a zero could be taken for a time. On a serial
    // line it is there for a request that is not sent too, so these members can add up to more
    // than scanMicroseconds.
    if (!view.tcp) {
        object.number("microseconds", std::llround(view.time.total()));
    }
    return object.finish();
}

void writeRequest(const Io &io, std::size_t index, const RequestView &view) {
    const Request &request = view.request;
    // Requests are counted from 1 in the text, while index counts from 0.
    writeField(io, "request " + std::to_string(index + 1), requestHeading(request));
    writeField(io, "  tags", tagsText(view.plan, request));
    for (const JoinedGap *gap : view.gaps) {
        writeField(io, "  joins gap",
                   gapText(request, *gap) + ": the device holds it, and reading it costs less than a request");
    }
    // Escaped here, not in mbpollCommands: the JSON member is escaped by the JSON writer.
    for (const std::string &command : view.commands) {
        writeField(io, "  mbpoll", terminalText(command));
    }
    // The heading, tags, gaps and commands above are shown even so; only the wire line is replaced
    // by the reason.
    if (!view.sent) {
        writeField(io, "  not sent",
                   "no device answers station " + std::to_string(request.station) +
                       (view.tcp ? " over Modbus TCP" : " on a serial line") +
                       ": read sends nothing, and the scan leaves it out");
        return;
    }
    // Request bytes first, then response bytes: reading 4 registers in Modbus RTU frames is 8 + 13
    // bytes.
    const std::string wire =
        std::to_string(view.bytes.request) + " + " + std::to_string(view.bytes.response) + " bytes";
    writeField(io, "  wire", view.tcp ? wire + " (MBAP header and PDU)" : wire + ", " + millisText(view.time.total()));
}

// The tags that are not read and the warnings about the others: lines of text, or the JSON
// arrays notRead and warnings.  True when a tag is not read.
bool writeTagNotes(const Io &io, const RequestPlan &plan, bool tcp, bool json, JsonArray &problems,
                   JsonArray &warnings) {
    bool anyProblem = false;
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        // places runs parallel to tags: entry i of one belongs to entry i of the other.
        const TagPlace &place = plan.places[i];
        const PlanTag &tag = plan.tags[i];
        // Over Modbus TCP the station is the unit id, and 0 and 255 are sent.
        const std::string warning = tcp ? tcpStationWarning(place.station) : place.warning;
        // A problem outranks a warning: a tag that has both is listed once, as not read, and its
        // warning is dropped.
        const bool problem = !place.problem.empty();
        if (!problem && warning.empty()) {
            continue;
        }
        anyProblem = anyProblem || problem;
        const std::string &message = problem ? place.problem : warning;
        // Text is written at once, while JSON entries wait in the two arrays until planJson puts
        // them into the object.
        if (json) {
            JsonObject entry;
            entry.text("address", tag.address)
                .text("name", tag.name)
                .number("line", static_cast<std::int64_t>(tag.line));
            (problem ? problems : warnings).raw(entry.text("message", message).finish());
        } else {
            writeField(io, problem ? "not read" : "warning", where(tag) + ": " + message);
        }
    }
    return anyProblem;
}

// The plan's sums: its requests sent, the gaps they join, and the scan's time on the line.
struct ScanTotals {
    // These sums cover sent requests only, the gaps included. The time is kept in its three parts
    // because the text shows each of them.
    std::size_t sentRequests = 0;
    std::size_t gapCount = 0;
    RequestTime scan{.frames = 0, .silence = 0, .turnaround = 0};
};

// Finishing the three arrays uses them up, so this is called once, after every request and note
// has been added.
std::string planJson(const DeviceSettings &settings, const MbpollTarget &target, const ScanTotals &totals,
                     JsonArray &requests, JsonArray &problems, JsonArray &warnings) {
    // Over Modbus TCP the plan names the host instead of the serial line, and has no times.
    const SerialSettings &serial = settings.link.serial;
    JsonObject lineObject;
    // The same test picks the member's name below, so a reader finds either tcp with host and port
    // or serial with the line settings, never both.
    if (target.tcp) {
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
        .raw(target.tcp ? "tcp" : "serial", lineObject.finish())
        .text("wordOrder", highWordFirst(settings.order) ? "high-first" : "low-first")
        .text("byteOrder", byteOrderName(settings.order))
        .raw("requests", std::move(requests).finish())
        .number("joinedGaps", static_cast<std::int64_t>(totals.gapCount))
        .raw("notRead", std::move(problems).finish())
        .raw("warnings", std::move(warnings).finish());
    if (!target.tcp) {
        object.number("scanMicroseconds", std::llround(totals.scan.total()));
    }
    return std::move(object).finish();
}

void writeScanLine(const Io &io, const DeviceSettings &settings, bool tcp, const ScanTotals &totals) {
    const SerialSettings &serial = settings.link.serial;
    std::string count = std::to_string(totals.sentRequests) + (totals.sentRequests == 1 ? " request" : " requests");
    // The gaps are mentioned whenever a device map was given, even when none was joined, so that
    // "0 gaps" shows the map was used.
    if (settings.deviceMap) {
        count += " (" + std::to_string(totals.gapCount) + (totals.gapCount == 1 ? " gap" : " gaps") +
                 " joined by the device map)";
    }
    if (tcp) {
        writeField(io, "scan",
                   count + " to " + describeTarget(settings.link) +
                       " over Modbus TCP: the time depends on the network and the device");
        return;
    }
    const RequestTime &scan = totals.scan;
    writeField(io, "scan",
               count + ", " + millisText(scan.total()) + " at " + describeSerial(serial) + " (" +
                   std::to_string(bitsPerCharacter(serial)) + " bits a character)");
    // The empty label sets this under the scan line as its continuation. Each part is rounded on
    // its own: 10.04, 5.04 and 0.04 ms print as 10.0, 5.0 and 0.0, while their sum, 15.12, prints
    // as 15.1.
    writeField(io, "",
               "frames " + millisText(scan.frames) + " + silence " + millisText(scan.silence) + " + turnaround " +
                   millisText(scan.turnaround));
}

} // namespace

// Settings, turnaround and tags are read before the plan is made, and a failure in any of them
// returns before a request is printed. After that, text is written request by request and the
// notes and scan line follow, while JSON is gathered and written as one line at the end, so its
// reader never gets half an object.
int runPlan(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "plan", *error);
    }
    // Refused only when the option was given, and before its value is read: with --tcp even a bad
    // number gets this message. When it is absent, the fallback of 0 below applies.
    if (transportOf(settings.link.transport).mbap && arguments.value("turnaround")) {
        return usageError(io, "plan",
                          "--turnaround counts in the scan time of a serial line; plan --tcp shows no scan time");
    }
    std::string error;
    // At most 60,000 ms, one minute for each request.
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
        // Warnings about the list go to the error stream, so standard output holds nothing but the
        // plan and its JSON can be parsed.
        writeLine(io.err, "rtuaddr: " + warning);
    }
    // The option is in milliseconds and the times of the plan in microseconds: 5 becomes 5000.
    const double turnaroundMicros = static_cast<double>(*turnaround) * 1000.0;
    MapPlan joined;
    // The tags are moved into the plan and the local list must not be used afterwards. Later steps
    // read them from plan.tags.
    if (auto problem = planTags(std::move(tags), settings, turnaroundMicros, joined)) {
        return deviceCommandFailure("plan", arguments, io, problem->message, problem->status);
    }
    // A reference into joined, which has to stay in place until the output is done, as each view
    // refers to it and to its gaps.
    const RequestPlan &plan = joined.plan;
    const MbpollTarget target = mbpollTarget(settings);
    const bool json = arguments.has("json");
    ScanTotals totals;
    JsonArray requests;
    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        const Request &request = plan.requests[i];
        RequestView view{.plan = plan,
                         .request = request,
                         .gaps = {},
                         .commands = mbpollCommands(plan, request, settings.link.serial, target, settings.order),
                         .bytes = target.tcp ? tcpFrameBytes(request) : rtuFrameBytes(request),
                         .time = requestTime(request, settings.link.serial, turnaroundMicros),
                         .sent = isSentToStation(request.station, target.tcp),
                         .tcp = target.tcp};
        for (const JoinedGap &gap : joined.gaps) {
            // A gap names its request by its index in plan.requests, so the requests must keep the
            // order the plan gave them. The pointers stay good because joined.gaps is not changed
            // after this.
            if (gap.request == i) {
                view.gaps.push_back(&gap);
            }
        }
        // A request that no device would answer is shown but adds nothing: of three requests with
        // one not sent, the scan line says 2 requests and gives the time of those two.
        if (view.sent) {
            ++totals.sentRequests;
            totals.gapCount += view.gaps.size();
            totals.scan.frames += view.time.frames;
            totals.scan.silence += view.time.silence;
            totals.scan.turnaround += view.time.turnaround;
        }
        if (json) {
            requests.raw(requestJson(view));
        } else {
            writeRequest(io, i, view);
        }
    }
    JsonArray problems;
    JsonArray warnings;
    // Must run before planJson, which uses the arrays filled here. In text mode it also puts the
    // notes between the requests and the scan line.
    const bool anyProblem = writeTagNotes(io, plan, target.tcp, json, problems, warnings);
    if (json) {
        writeLine(io.out, planJson(settings, target, totals, requests, problems, warnings));
    } else {
        writeScanLine(io, settings, target.tcp, totals);
    }
    // One tag that is not read gives status 1 although the plan of the others was printed.
    // Warnings and requests not sent leave the status at 0.
    return anyProblem ? exitRejected : exitAccepted;
}

// The synopsis and details are written by hand, apart from the code: a change to the options, to
// the joining of gaps or to the exit status has to be made in these words as well. At least one
// file or address must be given.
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
