// poll: the plan read again and again, printing what changed (or the whole table, refreshed, on
// a terminal), with a count of good and failed polls per request at the end.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/poll_feeds.h"
#include "cli/poll_output.h"
#include "platform/monitor_platform.h"
#include "platform/platform.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>

namespace rtuaddr::cli {

namespace {

constexpr OptionDef logOptionDef{.name = "log",
                                 .valueName = "FILE.csv",
                                 .help = "append every sample to FILE.csv: time, tag, address, value, state",
                                 .file = true};

constexpr std::array<OptionDef, 34> pollOwnOptions{
    OptionDef{.name = "log-time",
              .valueName = "FORM",
              .help = "the log's time: offset (default, 2027-01-04T10:03:04.746+01:00), local or utc "
                      "(2027-01-04 10:03:04.746, which spreadsheets read as a date)"                         },
    OptionDef{.name = "log-delimiter",
              .valueName = "D",
              .help = "the log's delimiter: , (default) or ; (numbers then with a decimal comma)"            },
    scaleOptionDef,
    offsetOptionDef,
    OptionDef{.name = "interval",
              .valueName = "SECONDS",
              .help = "time from the start of one poll to the next (e.g. 0.5; default 1)"                    },
    logOptionDef,
    OptionDef{.name = "count",         .valueName = "N", .help = "stop after N polls (default: until Ctrl-C)"},
    portOptionDef,
    tcpOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    stationOptionDef,
    linkOptionDef,
    strictOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    maxRegistersOptionDef,
    maxBitsOptionDef,
    maxGapOptionDef,
    deviceMapOptionDef,
    pollFeedOptions[0],
    pollFeedOptions[1],
    pollFeedOptions[2],
    pollFeedOptions[3],
    pollFeedOptions[4],
    pollFeedOptions[5],
    pollFeedOptions[6],
    pollFeedOptions[7],
};
constexpr auto pollOptions = withListOptions(pollOwnOptions);

std::optional<double> secondsOption(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0.01 || value > 86400) {
        return std::nullopt;
    }
    return value;
}

std::string requestName(std::size_t index, const Request &request) {
    const std::uint32_t first = referenceOf(request, request.start);
    const std::uint32_t last = referenceOf(request, request.start + request.quantity - 1);
    return "request " + std::to_string(index + 1) + " (station " + std::to_string(request.station) + ", " +
           functionCodeText(request.function) + " " + std::string(request.area->modbusArea) + " " +
           std::to_string(first) + (first == last ? std::string() : " to " + std::to_string(last)) + ")";
}

std::string valueText(const PlanTag &tag, const TagReading &reading) {
    return reading.ok ? shownValues(tag, valueTexts(reading)) : "error: " + reading.error;
}

// What a failure is, for telling a failure that goes on from a new one: the fault and the
// exception code, not libmodbus's words, which change while a lost line stays lost ("Input/output
// error", then "the line is not open").
struct FailureKind {
    LinkFault fault;
    std::uint8_t exception;
    bool operator==(const FailureKind &) const = default;
};

// A request as a JSON object's members: its number from 1, station, function and references.
JsonObject &requestJson(JsonObject &object, std::size_t index, const Request &request) {
    return object.number("request", static_cast<std::int64_t>(index + 1))
        .number("station", request.station)
        .number("function", request.function)
        .number("firstReference", referenceOf(request, request.start))
        .number("lastReference", referenceOf(request, request.start + request.quantity - 1));
}

// One tag's new value (or why it is not read) as a JSON line of a poll.
std::string tagJson(std::uint64_t poll, const PlanTag &tag, const TagReading &reading) {
    JsonObject object;
    object.number("poll", static_cast<std::int64_t>(poll)).text("address", tag.address).text("name", tag.name);
    if (reading.at != SampleTime{}) {
        object.text("time", isoTimeText(reading.at));
    }
    if (reading.ok) {
        object.raw("values", jsonValues(tag, valueTexts(reading)));
        if (!tag.units.empty()) {
            object.text("units", tag.units);
        }
    } else {
        object.text("error", reading.error);
    }
    return object.finish();
}

// "14:05:12.345 poll 3: ": the start of a text line about a sample taken at time.
std::string stamped(SampleTime time, std::uint64_t poll) {
    return localTimeText(time == SampleTime{} ? std::chrono::system_clock::now() : time) + " poll " +
           std::to_string(poll) + ": ";
}

// The whole table on a terminal, each tag with the time of its value, fitted to the rows: the
// failed and changed tags first when not all fit.
void drawTable(const Io &io, const RequestPlan &plan, const std::vector<TagReading> &readings,
               const std::vector<std::string> &lastValue, const std::string &title,
               const std::deque<std::string> &recent) {
    std::vector<ScreenRow> rows;
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const TagReading &reading = readings[t];
        const std::string text = valueText(plan.tags[t], reading);
        const std::string time = reading.at == SampleTime{} ? std::string(12, ' ') : localTimeText(reading.at);
        std::string line = "  ";
        line.append(time).append("  ").append(tagLabel(plan.tags[t])).append(" = ").append(text);
        rows.push_back({.text = std::move(line), .failed = !reading.ok, .changed = text != lastValue[t]});
    }
    std::fputs("\x1b[H\x1b[2J", io.out);
    writeLine(io.out, title);
    // The title, the last changes under their heading, and a row for the cursor at the end,
    // besides the tags.
    const int changeRows = recent.empty() ? 0 : static_cast<int>(recent.size()) + 1;
    const int rowsNow = terminalRows(io.out);
    for (const std::string &line : fittedRows(rows, rowsNow <= 0 ? 0 : std::max(2, rowsNow - 2 - changeRows))) {
        writeLine(io.out, line);
    }
    if (!recent.empty()) {
        writeLine(io.out, "last changes:");
        for (const std::string &line : recent) {
            writeLine(io.out, line);
        }
    }
}

// The changes a terminal keeps on screen, the newest first: a change of one poll stays in sight
// after the table has moved it back among the others.
constexpr std::size_t keptChanges = 5;

} // namespace

int runPoll(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    constexpr std::array<std::string_view, 1> ownOptions{"count"}; // --count counts the polls here
    if (auto error = readDeviceSettings(arguments, settings, ownOptions)) {
        return usageError(io, "poll", *error);
    }
    const std::string_view intervalText = arguments.value("interval").value_or("1");
    const auto interval = secondsOption(intervalText);
    if (!interval) {
        return usageError(io, "poll", "poll: --interval SECONDS must be a number from 0.01 to 86400");
    }
    std::string error;
    const auto polls = integerOption(arguments, "count", 1, std::numeric_limits<std::int32_t>::max(), 0, error);
    if (!polls) {
        return usageError(io, "poll", error);
    }
    if (!settings.hasTarget) {
        return usageError(io, "poll",
                          "poll: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT]");
    }
    PollFeeds feeds;
    if (auto problem = feeds.read(arguments)) {
        return usageError(io, "poll", "poll: " + *problem);
    }
    LogStyle style;
    if (const auto form = arguments.value("log-time")) {
        if (*form == "local") {
            style.time = LogTime::Local;
        } else if (*form == "utc") {
            style.time = LogTime::Utc;
        } else if (*form != "offset") {
            return usageError(io, "poll", "--log-time must be local, utc or offset, not " + quotedText(*form));
        }
    }
    if (const auto delimiter = arguments.value("log-delimiter")) {
        if (*delimiter != "," && *delimiter != ";") {
            return usageError(io, "poll", "--log-delimiter must be , or ;, not " + quotedText(*delimiter));
        }
        style.delimiter = delimiter->front();
    }
    if ((arguments.value("log-time") || arguments.value("log-delimiter")) && !arguments.value("log")) {
        return usageError(io, "poll", "--log-time and --log-delimiter shape the --log FILE: give it too");
    }
    PollLog log;
    PlannedLink planned = planAndOpen("poll", arguments, settings, io);
    if (planned.status) {
        return *planned.status;
    }
    style.units = std::ranges::any_of(planned.plan.tags, [](const PlanTag &tag) { return !tag.units.empty(); });
    if (const auto path = arguments.value("log")) {
        if (auto problem = log.open(std::string(*path), style)) {
            return deviceCommandFailure("poll", arguments, io, "cannot open " + displayText(*path) + ": " + *problem,
                                        exitFile);
        }
    }
    const RequestPlan &plan = planned.plan;
    OpenedLink &opened = planned.opened;
    if (auto problem = feeds.start(plan, *interval, io)) {
        return deviceCommandFailure("poll", arguments, io, *problem, exitFile);
    }
    catchInterrupt();
    const bool json = arguments.has("json");
    const bool terminal = isTerminal(io.out) && !json;
    const auto intervalMillis = static_cast<std::uint32_t>(*interval * 1000.0);
    std::vector<std::uint64_t> good(plan.requests.size());
    std::vector<std::uint64_t> failed(plan.requests.size());
    std::vector<std::optional<FailureKind>> failing(plan.requests.size());
    std::vector<std::string> lastValue(plan.tags.size());
    std::vector<std::optional<TagReading>> lastReading(plan.tags.size()); // what lastValue was made from
    std::deque<std::string> recent;                                       // the last changes, for a terminal
    bool lineLost = false;
    std::uint64_t done = 0;
    auto nextStart = std::chrono::steady_clock::now();
    while (!interrupted() && (*polls == 0 || done < static_cast<std::uint64_t>(*polls))) {
        ++done;
        // --interval runs from the start of one poll to the next, so that a slow scan (a station
        // that times out) does not stretch the poll rate; a scan longer than the interval is
        // followed by the next at once.
        nextStart += std::chrono::milliseconds(intervalMillis);
        if (lineLost) {
            const LinkError reopened = reopenLink(*opened.link);
            if (!reopened.failed()) {
                if (json) {
                    JsonObject object;
                    object.number("poll", static_cast<std::int64_t>(done))
                        .text("time", isoTimeText(std::chrono::system_clock::now()))
                        .text("line", targetName(settings.link))
                        .text("event", "open again");
                    writeLine(io.out, object.finish());
                } else {
                    writeLine(io.out, stamped(SampleTime{}, done) + "the line to " + describeTarget(settings.link) +
                                          " is open again");
                }
                lineLost = false;
            }
        }
        const auto scanStart = std::chrono::system_clock::now();
        const std::vector<RequestResult> results = scanOnce(*opened.link, plan);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const LinkError &result = results[r].error;
            if (!result.failed()) {
                ++good[r];
                if (failing[r] && json) {
                    JsonObject object;
                    object.number("poll", static_cast<std::int64_t>(done)).text("time", isoTimeText(results[r].at));
                    writeLine(io.out, requestJson(object, r, plan.requests[r]).boolean("ok", true).finish());
                } else if (failing[r] && !terminal) {
                    writeLine(io.out,
                              stamped(results[r].at, done) + requestName(r, plan.requests[r]) + " answers again");
                }
                failing[r].reset();
                continue;
            }
            ++failed[r];
            lineLost = lineLost || result.fault == LinkFault::LineLost;
            // A failure is reported when it starts and when it becomes another kind of failure (a
            // timeout after a lost line, another exception code); each failed poll is counted.
            const FailureKind kind{.fault = result.fault, .exception = result.exception};
            const bool reported = failing[r] == kind;
            failing[r] = kind;
            if (reported) {
                continue;
            }
            const std::string message = describeLinkError(result, subjectOf(plan.requests[r]), settings.link);
            if (json) {
                JsonObject object;
                object.number("poll", static_cast<std::int64_t>(done)).text("time", isoTimeText(results[r].at));
                writeLine(
                    io.out,
                    requestJson(object, r, plan.requests[r]).boolean("ok", false).text("error", message).finish());
            } else if (!terminal) {
                std::string line = stamped(results[r].at, done);
                line.append(requestName(r, plan.requests[r])).append(" failed: ").append(message);
                writeLine(io.out, line);
            }
        }
        const std::vector<TagReading> readings = tagReadings(plan, results, settings.link, settings.order);
        feeds.take(plan, results, scanStart, readings);
        if (!terminal) {
            feeds.report(io, json, done);
        }
        if (log.isOpen() && !log.append(plan, readings)) {
            writeLine(io.err, "rtuaddr: cannot write " + displayText(*arguments.value("log")));
            return exitFile;
        }
        if (terminal) {
            // The changes of this poll, kept with their old values and times for the screen.
            for (std::size_t t = 0; t < plan.tags.size(); ++t) {
                if ((!readings[t].ok && plan.places[t].problem.empty()) || lastValue[t].empty()) {
                    continue;
                }
                const std::string text = valueText(plan.tags[t], readings[t]);
                if (text != lastValue[t]) {
                    recent.push_front("  " + localTimeText(readings[t].at) + "  " + tagLabel(plan.tags[t]) + " = " +
                                      text + " (was " + lastValue[t] + ")");
                    if (recent.size() > keptChanges) {
                        recent.pop_back();
                    }
                }
            }
            drawTable(io, plan, readings, lastValue,
                      "poll " + std::to_string(done) + " of " + describeTarget(settings.link) + " every " +
                          std::string(intervalText) + " s (Ctrl-C ends)" + feeds.note(),
                      recent);
        }
        for (std::size_t t = 0; t < plan.tags.size(); ++t) {
            if (!readings[t].ok && plan.places[t].problem.empty()) {
                continue; // the failed request was reported; the tag keeps its last value
            }
            // A tag whose device holds what it held at the last poll keeps its text: only a change
            // is turned into text again.
            const bool same = lastReading[t] && sameValues(*lastReading[t], readings[t]);
            const std::string text = same ? lastValue[t] : valueText(plan.tags[t], readings[t]);
            if (!same) {
                lastReading[t] = readings[t];
            }
            if (terminal) {
                // The table was drawn above.
            } else if (text != lastValue[t] && json) {
                writeLine(io.out, tagJson(done, plan.tags[t], readings[t]));
            } else if (text != lastValue[t]) {
                std::string line = stamped(readings[t].at, done);
                line.append(tagLabel(plan.tags[t])).append(" = ").append(text);
                if (!lastValue[t].empty()) {
                    line.append(" (was ").append(lastValue[t]).append(")");
                }
                writeLine(io.out, line);
            }
            lastValue[t] = text;
        }
        std::fflush(io.out);
        if (*polls == 0 || done < static_cast<std::uint64_t>(*polls)) {
            const auto now = std::chrono::steady_clock::now();
            if (now < nextStart) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextStart - now).count();
                sleepMillis(static_cast<std::uint32_t>(left));
            } else {
                nextStart = now;
            }
        }
    }
    if (!json) {
        writeLine(io.out, "summary: " + std::to_string(done) + (done == 1 ? " poll" : " polls") +
                              (interrupted() ? " (interrupted)" : ""));
    }
    bool allGood = true;
    JsonArray counts;
    for (std::size_t r = 0; r < plan.requests.size(); ++r) {
        if (json) {
            JsonObject object;
            requestJson(object, r, plan.requests[r])
                .number("good", static_cast<std::int64_t>(good[r]))
                .number("failed", static_cast<std::int64_t>(failed[r]));
            counts.raw(object.finish());
        } else {
            writeLine(io.out, "  " + requestName(r, plan.requests[r]) + ": " + std::to_string(good[r]) + " good, " +
                                  std::to_string(failed[r]) + " failed");
        }
        allGood = allGood && failed[r] == 0;
    }
    for (const TagPlace &place : plan.places) {
        allGood = allGood && place.problem.empty();
    }
    JsonObject summary;
    summary.boolean("summary", true)
        .number("polls", static_cast<std::int64_t>(done))
        .boolean("interrupted", interrupted())
        .raw("requests", counts.finish());
    // Every sample sent, or a failed exit: a sample lost is never a good poll.
    allGood = feeds.finish(io, json, summary) && allGood;
    if (json) {
        writeLine(io.out, summary.finish());
    }
    std::fflush(io.out);
    return allGood ? exitAccepted : exitRejected;
}

const Command pollCommand{
    .name = "poll",
    .synopsis = "FILE|ADDRESS... [--interval SECONDS] [--count N] [--log FILE.csv] [--log-time local|utc|offset] "
                "[--log-delimiter D] --port DEVICE | --tcp HOST[:PORT] | "
                "--rtu-over-tcp HOST[:PORT] [--echo MODE]",
    .summary = "read the plan again and again and print what changes, with a count of good and failed polls",
    .details = "Sends the requests of the plan (see 'plan') every --interval seconds (default 1), --count times\n"
               "or until Ctrl-C.  Prints, each with its local time, a tag's value when it changes and a\n"
               "request's failure when it starts\n"
               "or becomes another kind of failure (a timeout, a wrong CRC, an invalid answer, a lost line,\n"
               "another exception code; on a terminal: the whole table, refreshed), and at the end the good\n"
               "and failed polls of every request.  On a terminal with more tags than rows the failed and\n"
               "changed tags come first, with a count of the others.  --log FILE.csv appends every sample:\n"
               "time (ISO 8601; --log-time local or utc: 2027-01-04 10:03:04.746, a date to spreadsheets),\n"
               "tag, address, value and state (and units); --log-delimiter ';' writes a decimal comma.  On a\n"
               "terminal the last changes stay under the table with their old values.  A lost line is\n"
               "opened again at the next poll.  --publish mqtt://HOST[:PORT]/PREFIX sends each sample (on a\n"
               "change, or --publish-on every) to PREFIX/LINK/STATION/TAG as read --json's object, QoS 1 and\n"
               "retained, with \"online\" on PREFIX/state and \"offline\" as the connection's will; while the\n"
               "broker is away samples wait in --publish-buffer N (the oldest go when it is full, counted on\n"
               "PREFIX/lost), and at the end what waits is sent within --publish-timeout or kept in\n"
               "--publish-spool DIR.  --metrics PORT serves Prometheus's text at\n"
               "http://127.0.0.1:PORT/metrics.  Exit status 0 when every poll of every request was good and\n"
               "every sample was sent.",
    .json =
        "one object per change: a tag's new values or error, a request's failure or recovery; then a summary object",
    .options = pollOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runPoll,
};

} // namespace rtuaddr::cli
