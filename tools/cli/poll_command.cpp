// poll: the plan read again and again, printing what changed (or the whole table, refreshed, on
// a terminal), with a count of good and failed polls per request at the end.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/poll_feeds.h"
#include "cli/poll_lines.h"
#include "platform/monitor_platform.h"
#include "platform/platform.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

namespace {

constexpr OptionDef logOptionDef{.name = "log",
                                 .valueName = "FILE.csv",
                                 .help = "append every sample to FILE.csv: time, tag, address, value, state",
                                 .file = true};

// The size is written out: 27 entries named here and the eight of pollFeedOptions make 35. A new
// option needs the number raised with it, and one more entry than the number does not compile. An
// option added to pollFeedOptions does not reach this command until it is listed here too.
constexpr std::array<OptionDef, 35> pollOwnOptions{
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
    lineOptionDef,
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

// Reads the whole text as one number of seconds, whatever the locale: "0.5" gives 0.5, while
// "0.5s" and "0,5" stop before the end of the text and are refused. The bounds also keep the
// milliseconds runPoll derives between 10 and 86,400,000, which fit its 32-bit field.
std::optional<double> secondsOption(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan". A NaN compares false with both bounds, so without
    // isfinite it would pass as an interval.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0.01 || value > 86400) {
        return std::nullopt;
    }
    return value;
}

// --log-time and --log-delimiter, which shape the --log FILE; the usage error's message when
// one cannot be used.
std::optional<std::string> readLogStyle(const Arguments &arguments, LogStyle &style) {
    constexpr std::array<std::pair<std::string_view, LogTime>, 3> timeWords{
        {{"local", LogTime::Local}, {"utc", LogTime::Utc}, {"offset", LogTime::Offset}}
    };
    if (auto refusal = wordOption(arguments, "log-time", timeWords, style.time)) {
        return refusal;
    }
    if (const auto delimiter = arguments.value("log-delimiter")) {
        // The whole text is compared, so an empty value or ";;" is refused here and front() below
        // has exactly one character to take.
        if (*delimiter != "," && *delimiter != ";") {
            return "--log-delimiter must be , or ;, not " + quotedText(*delimiter);
        }
        style.delimiter = delimiter->front();
    }
    // Without a log file these two would silently do nothing, so they are refused. The check comes
    // last: a bad word or delimiter is named first, even when --log is missing as well.
    if ((arguments.value("log-time") || arguments.value("log-delimiter")) && !arguments.value("log")) {
        return "--log-time and --log-delimiter shape the --log FILE: give it too";
    }
    return std::nullopt;
}

} // namespace

// Runs in two halves. First the options are checked, each mistake ending in a usage error before
// planAndOpen is called; then the lines, the log and the feeds are opened in that order and handed
// to PollRun. A new option check belongs in the first half, so that a typing mistake never touches
// a device or a file.
int runPoll(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    constexpr std::array<std::string_view, 1> ownOptions{"count"}; // --count counts the polls here
    if (auto error = readDeviceSettings(arguments, settings, ownOptions)) {
        return usageError(io, "poll", *error);
    }
    // The text is kept beside the number: the view gets the interval as it was typed, the feeds
    // get the seconds.
    const std::string_view intervalText = arguments.value("interval").value_or("1");
    const auto interval = secondsOption(intervalText);
    if (!interval) {
        return usageError(io, "poll", "poll: --interval SECONDS must be a number from 0.01 to 86400");
    }
    std::string error;
    // The default 0 lies outside the accepted range from 1 up, so it can stand for no --count, a
    // poll that goes on until Ctrl-C. The test below asks whether there is a number at all, and 0
    // passes it.
    const auto polls = integerOption(arguments, "count", 1, std::numeric_limits<std::int32_t>::max(), 0, error);
    if (!polls) {
        return usageError(io, "poll", error);
    }
    if (!settings.hasTarget) {
        return usageError(io, "poll",
                          "poll: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT], "
                          "or a --line N=CONNECTION for each link");
    }
    // read() checks and stores the feed options but binds no port and calls no broker; that waits
    // for start(). The feeds, the planned lines and the log are declared before the PollRun that
    // is given them, so they outlive it.
    PollFeeds feeds;
    if (auto problem = feeds.read(arguments)) {
        return usageError(io, "poll", "poll: " + *problem);
    }
    LogStyle style;
    if (auto problem = readLogStyle(arguments, style)) {
        return usageError(io, "poll", *problem);
    }
    PlannedLink planned = planAndOpen("poll", arguments, settings, io);
    // A status set here is the command's exit code, and the command ends before the log or a feed
    // is started.
    if (planned.status) {
        return *planned.status;
    }
    // --json turns the terminal table off even when the output is a terminal. The milliseconds are
    // cut, not rounded: 0.5 gives 500 and 0.0125 gives 12.
    PollView view{.json = arguments.has("json"),
                  .terminal = isTerminal(io.out) && !arguments.has("json"),
                  .stations = severalStations(planned.whole),
                  .links = planned.links,
                  .intervalText = std::string(intervalText),
                  .intervalMillis = static_cast<std::uint32_t>(*interval * 1000.0),
                  .polls = static_cast<std::uint64_t>(*polls)};
    // These two depend on the plan, so readLogStyle could not set them, and log.open() below needs
    // them. One tag with units is enough to set the flag for the whole log. The links have to be
    // read before the view is moved into the PollRun.
    style.links = view.links;
    style.units = std::ranges::any_of(planned.whole.tags, [](const PlanTag &tag) { return !tag.units.empty(); });
    PollLog log;
    if (const auto path = arguments.value("log")) {
        if (auto problem = log.open(std::string(*path), style)) {
            return deviceCommandFailure("poll", arguments, io, "cannot open " + displayText(*path) + ": " + *problem,
                                        exitFile);
        }
    }
    // Comes after the log, so a log that cannot be opened ends the command before a port is bound
    // or a spool taken. start() hands on the addresses of the plans inside planned.lines, so that
    // vector must not be resized or moved from here on.
    if (auto problem = feeds.start(planned.lines, *interval, io)) {
        return deviceCommandFailure("poll", arguments, io, *problem, exitFile);
    }
    // Ctrl-C is the normal end of a poll without --count and the summary still has to follow it,
    // so it is caught before the first poll starts.
    catchInterrupt();
    PollRun run(io, planned, std::move(view), log, settings.order, feeds);
    // False has to mean that the log could not be written, and nothing else: the message
    // dereferences the value of --log, which is there only when the option was given. This way out
    // prints no summary.
    if (!run.run()) {
        writeLine(io.err, "rtuaddr: cannot write " + displayText(*arguments.value("log")));
        return exitFile;
    }
    return run.summary();
}

// The defaults and formats named in these texts are words only. The working default of --interval
// stands in runPoll and that of --publish-timeout in PollFeeds::read, so a change there has to be
// repeated here.
const Command pollCommand{
    .name = "poll",
    .synopsis = "FILE|ADDRESS... [--interval SECONDS] [--count N] [--log FILE.csv] [--log-time local|utc|offset] "
                "[--log-delimiter D] --port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp HOST[:PORT] | "
                "--line N=CONNECTION... [--echo MODE]",
    .summary = "read the plan again and again and print what changes, with a count of good and failed polls",
    .details = "Sends the requests of the plan (see 'plan') every --interval seconds (default 1), --count times\n"
               "or until Ctrl-C.  Prints, each with its local time, a tag's value when it changes and a\n"
               "request's failure when it starts\n"
               "or becomes another kind of failure (a timeout, a wrong CRC, an invalid answer, a lost line,\n"
               "another exception code; on a terminal: the whole table, refreshed), and at the end the good\n"
               "and failed polls of every request.  On a terminal with more tags than rows the failed and\n"
               "changed tags come first, with a count of the others.  --log FILE.csv appends every sample:\n"
               "time (ISO 8601; --log-time local or utc: 2027-01-04 10:03:04.746, a date to spreadsheets),\n"
               "tag, station, address, value and state (and units); --log-delimiter ';' writes a decimal\n"
               "comma.  On a terminal the last changes stay under the table with their old values.  A lost\n"
               "line is opened again at the next poll.  With several stations each tag shows its own (a\n"
               "station column on a terminal, 2@W40001 in the lines).  A request refused with exception 02\n"
               "(or 03) is split until the absent tags are alone, said once, and the plan keeps the split\n"
               "(not with --metrics, which counts the requests as planned).  --line N=CONNECTION, once for\n"
               "each link, polls each link's tags over their own line, each line in a loop of its own with\n"
               "its own counts, so that a slow line never delays another's cycle.  --publish\n"
               "mqtt://HOST[:PORT]/PREFIX sends each sample (on a\n"
               "change, or --publish-on every) to PREFIX/LINK/STATION/TAG as read --json's object, QoS 1 and\n"
               "retained, with \"online\" on PREFIX/state and \"offline\" as the connection's will; while the\n"
               "broker is away samples wait in --publish-buffer N (the oldest go when it is full, counted on\n"
               "PREFIX/lost), and at the end what waits is sent within --publish-timeout or kept in\n"
               "--publish-spool DIR.  --metrics PORT serves Prometheus's text at\n"
               "http://127.0.0.1:PORT/metrics.  With several --line, one connection to the broker and one\n"
               "endpoint serve every line, the LINK of a topic and the link label of a series telling the\n"
               "lines apart.  Exit status 0 when every poll of every request was good and every sample was\n"
               "sent.",
    .json =
        "one object per change: a tag's new values or error, a request's failure or recovery; then a summary object",
    .options = pollOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runPoll,
};

} // namespace rtuaddr::cli
