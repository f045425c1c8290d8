/*
 * Turns one page request into a polled device and reports it as JSON. openUiDevice checks the
 * request's fields, plans the tag list's reads, opens the lines and hands both to a PolledDevice.
 * planJson describes the tags and requests, and each scanJson reads every line once and reports
 * values, errors, counters and frames by the same indexes. The plan is shared state: a scan may
 * split a refused request, after which counters and plan must move together. Nothing here locks
 * the lines, so scanJson, release and retake must be called one at a time.
 */
#include "cli/ui_device.h"

#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/list_options.h"
#include "cli/output_capture.h"
#include "cli/page_commands.h"
#include "cli/ui_tag_json.h"
#include "messages/device_messages.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include "plan/byte_order.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

// poll's options, with --interval defaulting to a second.
constexpr std::array<OptionDef, 19> deviceOwnOptions{
    OptionDef{
              .name = "interval", .valueName = "SECONDS", .help = "time from the start of one scan to the next (default 1)"},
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
    maxGapOptionDef,
    deviceMapOptionDef,
};
// Constant data of static storage, so the span that uiDeviceOptions returns stays valid for the
// life of the program.
constexpr auto deviceOptions = withListOptions(deviceOwnOptions);

// The options that name the device and its line, handed on to write.
constexpr std::array<std::string_view, 12> lineOptions{"port",       "tcp",     "rtu-over-tcp", "line",
                                                       "echo",       "timeout", "retries",      "word-order",
                                                       "byte-order", "baud",    "parity",       "stop-bits"};

// The system clock is used because the page gets these as times since the epoch; a steady clock
// has no such origin.
std::int64_t epochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Two upper-case digits a byte with a blank between bytes: 0x01, 0x0A gives "01 0A". No bytes give
// an empty text, which is also how the loop knows that it is at the first byte and needs no blank.
std::string hexText(const std::vector<std::uint8_t> &bytes) {
    std::string text;
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (const std::uint8_t byte : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

// High byte first, the order in which Modbus sends a word: 0x1234 is appended as 12 34. Bits above
// the sixteenth are dropped by the casts.
void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

// A frame as it goes on the line: the station and PDU with the CRC on RTU, behind the MBAP header
// on TCP (the transaction number is libmodbus's own and not known here: shown as 0).
std::vector<std::uint8_t> framed(std::uint8_t station, const std::vector<std::uint8_t> &pdu, bool tcp) {
    // The flag comes from the transport's mbap member, so framing follows the protocol on the line
    // and not whether a socket carries it.
    return tcp ? tcpAdu(0, station, pdu) : rtuAdu(station, pdu);
}

// The answer's frame, from what libmodbus checked and handed back: its data, or the exception.
std::vector<std::uint8_t> answerPdu(const Request &request, const RequestResult &result) {
    std::vector<std::uint8_t> pdu{request.function};
    // An exception answer has two bytes, the marked function code and the exception code, and
    // carries no data, so it must be told apart before registers or bits are looked at.
    if (result.error.fault == LinkFault::Exception) {
        return {exceptionAnswerCode(request.function), result.error.exception};
    }
    if (readsRegisters(request)) {
        // The count is of bytes, two a register: 10 registers give 20. It has to fit in one byte.
        pdu.push_back(static_cast<std::uint8_t>(2 * result.registers.size()));
        for (const std::uint16_t word : result.registers) {
            putWord(pdu, word);
        }
        return pdu;
    }
    // Rounded up to whole bytes: 10 bits give (10 + 7) / 8 = 2, and 8 bits give 1.
    const std::size_t byteCount = (result.bits.size() + 7) / 8;
    pdu.push_back(static_cast<std::uint8_t>(byteCount));
    for (std::size_t i = 0; i < byteCount; ++i) {
        std::uint8_t byte = 0;
        // The first bit goes into the lowest place of the first byte: 1, 0, 1, 1 becomes 0x0D. The
        // second condition ends the last byte early, so its unused high bits stay 0.
        for (std::size_t bit = 0; bit < 8 && i * 8 + bit < result.bits.size(); ++bit) {
            byte = static_cast<std::uint8_t>(byte | ((result.bits[i * 8 + bit] != 0 ? 1U : 0U) << bit));
        }
        pdu.push_back(byte);
    }
    return pdu;
}

class PolledDevice final : public ui::DeviceSession {
public:
    // The sizes are taken from planned_, the member, because the parameter planned has been moved
    // from by then. make_unique starts every flag in ordersShown_ as false.
    PolledDevice(DeviceSettings settings, PlannedLink planned, std::uint32_t interval, ui::Fields lineArguments)
        : settings_(std::move(settings)), planned_(std::move(planned)), interval_(interval),
          lineArguments_(std::move(lineArguments)), lineLost_(planned_.lines.size(), false),
          openErrors_(planned_.lines.size()), lastValues_(planned_.whole.tags.size()),
          lastTimes_(planned_.whole.tags.size()),
          ordersShown_(std::make_unique<std::atomic<bool>[]>(planned_.whole.tags.size())) {
        std::size_t requests = 0;
        // One counter for each request of every line, all starting at 0.
        for (const DeviceLine &line : planned_.lines) {
            requests += line.plan.requests.size();
        }
        good_.resize(requests);
        failed_.resize(requests);
    }

    // Refuses a tag number outside the plan and a tag to which byte orders don't apply. It only
    // sets a flag; the orders appear with the next scan that reads the tag successfully.
    bool showOrders(std::size_t tag, bool shown) override {
        const RequestPlan &whole = planned_.whole;
        if (tag >= whole.tags.size() || !ordersApply(whole.tags[tag], whole.places[tag])) {
            return false;
        }
        ordersShown_[tag] = shown;
        return true;
    }

    // Built afresh from planned_ on each call, so after a split it shows the requests as they are
    // now. The position of a tag or request in its array is its identity: scanJson sends its
    // arrays in the same order.
    [[nodiscard]] std::string planJson() const override {
        const RequestPlan &whole = planned_.whole;
        JsonArray tags;
        for (std::size_t t = 0; t < whole.tags.size(); ++t) {
            const PlanTag &tag = whole.tags[t];
            const TagPlace &place = whole.places[t];
            JsonObject object;
            object.text("address", tag.address).text("name", tag.name);
            if (planned_.links) {
                object.number("link", tagLink(tag));
            }
            // A tag with a problem has no place in the plan to take a station from, so the field
            // is left out and the problem is given below.
            if (whole.places[t].problem.empty()) {
                object.number("station", whole.places[t].station);
            }
            object.number("line", static_cast<std::int64_t>(tag.line))
                .text("type", valueTypeInfo(tag.type).name)
                .text("typeName", typeName(tag.type, tag.length))
                .number("count", tag.count)
                .boolean("orders", ordersApply(tag, place));
            if (!tag.units.empty()) {
                object.text("units", tag.units);
            }
            // What a write of the tag from the page takes beside its address: the value is the
            // engineering value, converted back as write --scale --offset does, in the tag's order.
            if (tag.scaling) {
                // exactText rather than a rounded number, since the page hands the scale and
                // offset back for a write.
                object.text("scale", exactText(tag.scaling->scale)).text("offset", exactText(tag.scaling->offset));
            }
            if (tag.order) {
                object.text("byteOrder", byteOrderName(*tag.order));
            }
            if (const std::string reason = unwritableReason(tag, place); !reason.empty()) {
                object.text("unwritable", reason);
            }
            if (!place.problem.empty()) {
                object.text("problem", place.problem);
            }
            tags.raw(object.finish());
        }
        JsonArray requests;
        std::string target;
        for (const DeviceLine &line : planned_.lines) {
            target += (target.empty() ? "" : ", ") + describeTarget(line.target);
            for (const Request &request : line.plan.requests) {
                JsonArray served;
                for (const std::size_t tag : request.tags) {
                    // request.tags counts within the line's own plan; line.tags turns that into
                    // the index in the tags array above. With line.tags {4, 7}, a request serving
                    // tag 1 is listed as serving 7.
                    served.number(static_cast<std::int64_t>(line.tags[tag]));
                }
                JsonObject object;
                if (planned_.links) {
                    object.number("link", line.link);
                }
                // The last reference is that of the last item read, hence the minus 1: start 100
                // and quantity 10 end at 109.
                object.number("station", request.station)
                    .number("function", request.function)
                    .text("area", request.area->modbusArea)
                    .number("start", request.start)
                    .number("quantity", request.quantity)
                    .number("firstReference", referenceOf(request, request.start))
                    .number("lastReference", referenceOf(request, request.start + request.quantity - 1))
                    .raw("tags", served.finish());
                requests.raw(object.finish());
            }
        }
        // The connection in use as the connect form's fields, so that the form shows it.
        // Several lines (--line, given more than once) are not the form's: only the first is named.
        JsonObject connection;
        // The names already written, so that a repeated option doesn't put the same key into the
        // object twice. The views point into lineArguments_, which outlives this call.
        std::vector<std::string_view> named;
        for (const auto &[name, value] : lineArguments_) {
            if (std::ranges::find(named, name) == named.end()) {
                connection.text(name, value);
                named.push_back(name);
            }
        }
        JsonObject object;
        object.text("target", target)
            .raw("connection", connection.finish())
            .boolean("tcp", !planned_.lines.empty() && transportOf(planned_.lines[0].target.transport).mbap)
            .number("intervalMillis", interval_)
            .raw("tags", tags.finish())
            .raw("requests", requests.finish());
        return object.finish();
    }

    // Runs in a fixed order: reopen what is lost, read all lines, carry the counters over a split,
    // then build the JSON. A line that can't be read doesn't stop the scan; its requests and tags
    // report the error instead.
    [[nodiscard]] std::string scanJson() override {
        const std::int64_t started = epochMillis();
        std::string lineEvent;
        if (std::ranges::any_of(planned_.lines, [](const DeviceLine &line) { return !line.opened; }) ||
            std::ranges::find(lineLost_, true) != lineLost_.end()) {
            // retake goes through every line, not just the lost one. This also makes a scan after
            // release open the lines again by itself.
            retake();
            const bool open =
                std::ranges::all_of(planned_.lines, [](const DeviceLine &line) { return line.opened != nullptr; });
            // The event is given only in the scan that found a line closed or lost and got all of
            // them back; while one is still down it stays empty.
            lineEvent = open && std::ranges::find(lineLost_, true) == lineLost_.end() ? "open again" : "";
        }
        // The lines side by side, each on a thread of its own beyond the first; a read refused for
        // an absent address is split as poll splits it, and the plan keeps the split.
        std::vector<SplitScan> scans(planned_.lines.size());
        // May run on several threads at once, so it touches only element l of scans and of the
        // lines. lineLost_ is left to requestJson, after the threads are done: a vector of bool
        // packs its flags together, and threads writing neighbouring ones would collide.
        const auto scanLine = [&](std::size_t l) {
            DeviceLine &line = planned_.lines[l];
            if (line.opened) {
                scans[l] = scanSplitting(*line.opened, line.plan);
                return;
            }
            // A line that isn't open gets one failed result for each request, so the arrays keep
            // their length and every tag on it shows why the line could not be opened.
            scans[l].results.resize(line.plan.requests.size());
            for (std::size_t r = 0; r < line.plan.requests.size(); ++r) {
                scans[l].results[r].error = openErrors_[l];
                // Each request is its own parent here. keepCounts walks the parents of all lines
                // when any line was split, and without these it would lose this line's counters
                // and shift those of the lines after it.
                scans[l].parents.push_back(r);
            }
        };
        sideBySide(planned_.lines.size(), scanLine);
        const std::int64_t finished = epochMillis();
        ++scans_;
        // Must come before requestJson: the results already count the halves of a split request,
        // and the old counters would be too few for them.
        const bool split = keepCounts(scans);
        std::vector<TagReading> readings(planned_.whole.tags.size());
        JsonArray requests;
        std::size_t counter = 0;
        for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
            const DeviceLine &line = planned_.lines[l];
            const std::vector<RequestResult> &results = scans[l].results;
            std::vector<TagReading> own = tagReadings(line.plan, results, line.target, settings_.order);
            for (std::size_t t = 0; t < own.size(); ++t) {
                // Puts each line's readings at the tags' places in the whole plan, so that the
                // page sees one list however many lines there are.
                readings[line.tags[t]] = std::move(own[t]);
            }
            for (std::size_t r = 0; r < results.size(); ++r, ++counter) {
                requests.raw(requestJson(l, r, results[r], counter));
            }
        }
        JsonArray tags;
        for (std::size_t t = 0; t < readings.size(); ++t) {
            const TagReading &reading = readings[t];
            JsonObject object;
            if (reading.ok) {
                // Kept for later scans: if the tag then fails, these values are sent as "last"
                // beside the error.
                lastValues_[t] = valueTexts(reading);
                lastTimes_[t] = finished;
                JsonArray values;
                for (const std::string &value : lastValues_[t]) {
                    values.text(value);
                }
                object.raw("values", values.finish());
                if (ordersShown_[t]) {
                    addAllOrders(object, reading);
                }
            } else {
                object.text("error", reading.error);
                // 0 means that the tag has never been read, so there are no earlier values to
                // show.
                if (lastTimes_[t] != 0) {
                    JsonArray values;
                    for (const std::string &value : lastValues_[t]) {
                        values.text(value);
                    }
                    object.raw("last", values.finish());
                }
            }
            if (!planned_.whole.tags[t].units.empty()) {
                object.text("units", planned_.whole.tags[t].units); // the engineering value's, for the page to show
            }
            // The time of the last good reading, not of this scan: it stands still while the tag
            // fails, and is 0 before the first success.
            object.number("time", lastTimes_[t]);
            tags.raw(object.finish());
        }
        JsonObject object;
        object.boolean("connected", true)
            .number("scan", static_cast<std::int64_t>(scans_))
            .number("time", started)
            .number("millis", finished - started)
            .text("line", lineEvent)
            .raw("requests", requests.finish())
            .raw("tags", tags.finish());
        if (split) {
            object.raw("plan", planJson()); // the page's requests as they are read from now on
        }
        return object.finish();
    }

    // Closes every line but keeps plan, counters and last values. The lines stay closed until
    // retake or the next scanJson, so no scan may come in between if another command needs the
    // device.
    void release() override {
        for (DeviceLine &line : planned_.lines) {
            line.opened.reset();
        }
    }

    // Tries every line once and reports nothing to the caller: a failure is remembered in
    // lineLost_ or openErrors_ and shows up in the next scan.
    void retake() override {
        for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
            DeviceLine &line = planned_.lines[l];
            if (line.opened) {
                // The link object is kept even when reopening fails; the flag makes the next scan
                // try again.
                lineLost_[l] = reopenLink(*line.opened).failed();
                continue;
            }
            OpenedLink opened = openLink(line.target);
            if (opened.error.failed()) {
                openErrors_[l] = opened.error;
                // Marked as a lost line whatever the cause, so that requestJson treats its
                // requests like those of a line that broke; the detail keeps the actual cause in
                // words.
                openErrors_[l].fault = LinkFault::LineLost;
                openErrors_[l].detail = describeOpenError(opened.error, line.target);
                continue;
            }
            line.opened = std::move(opened.link);
            lineLost_[l] = false;
        }
    }

    [[nodiscard]] ui::Fields deviceOptions() const override { return lineArguments_; }
    [[nodiscard]] std::uint32_t intervalMillis() const override { return interval_; }

private:
    // The counts of the requests a scan split, kept for the halves they were split into; whether
    // any was split.
    bool keepCounts(const std::vector<SplitScan> &scans) {
        // Without a split no request has moved, and the counters stay as they are.
        if (std::ranges::all_of(scans, [](const SplitScan &scan) { return scan.split.empty(); })) {
            return false;
        }
        std::vector<std::uint64_t> good;
        std::vector<std::uint64_t> failed;
        std::size_t first = 0; // the line's first request among every line's, before the scan
        for (const SplitScan &scan : scans) {
            std::size_t before = 0;
            // parents names, for each request after the scan, the one it came from. If request 1
            // of three was split in two, parents is 0, 1, 1, 2 and the counts 5, 3, 7 become 5, 3,
            // 3, 7: both halves go on from the whole count.
            for (const std::size_t parent : scan.parents) {
                good.push_back(good_[first + parent]);
                failed.push_back(failed_[first + parent]);
                // The highest parent plus 1 is the number of requests the line had before the
                // scan, 3 in that example, and is what the next line's counters are offset by.
                before = std::max(before, parent + 1);
            }
            first += before;
        }
        good_ = std::move(good);
        failed_ = std::move(failed);
        return true;
    }

    // One request's state in a scan, with its counts (counter: its index among every line's).
    std::string requestJson(std::size_t l, std::size_t r, const RequestResult &result, std::size_t counter) {
        const DeviceLine &line = planned_.lines[l];
        const Request &request = line.plan.requests[r];
        const LinkError &error = result.error;
        // Only ever sets the flag, so a later good request in the same scan doesn't hide a loss;
        // retake is what clears it. An exception is an answer and leaves the line as it is.
        lineLost_[l] = lineLost_[l] || error.fault == LinkFault::LineLost;
        // Counts the request, so this must run exactly once for each request in a scan. The JSON
        // below then includes the current one.
        ++(error.failed() ? failed_[counter] : good_[counter]);
        // A read request is the function, the first address and the quantity: function 3, start 0
        // and quantity 10 give 03 00 00 00 0A before framing.
        std::vector<std::uint8_t> asked{request.function};
        putWord(asked, request.start);
        putWord(asked, request.quantity);
        JsonObject object;
        object.boolean("ok", !error.failed())
            .number("good", static_cast<std::int64_t>(good_[counter]))
            .number("failed", static_cast<std::int64_t>(failed_[counter]))
            .text("sent", hexText(framed(request.station, asked, transportOf(line.target.transport).mbap)));
        if (error.failed()) {
            object.text("error", describeLinkError(error, subjectOf(request), line.target));
        }
        // A device that refuses with an exception has still sent a frame, which is shown; after
        // any other failure there is none to show.
        const bool answered = !error.failed() || error.fault == LinkFault::Exception;
        if (answered) {
            object.text("received", hexText(framed(request.station, answerPdu(request, result),
                                                   transportOf(line.target.transport).mbap)));
        }
        return object.finish();
    }

    DeviceSettings settings_;
    // Must stay declared before the vectors and ordersShown_, whose initial sizes are read from
    // it: members are initialized in the order of declaration.
    PlannedLink planned_;
    // Only reported, by planJson and intervalMillis; no method here waits for it.
    std::uint32_t interval_;
    ui::Fields lineArguments_;
    std::vector<bool> lineLost_;
    std::vector<LinkError> openErrors_;
    std::vector<std::uint64_t> good_;
    std::vector<std::uint64_t> failed_;
    std::vector<std::vector<std::string>> lastValues_;
    std::vector<std::int64_t> lastTimes_;
    // Atomic, so that showOrders may set a flag while a scan on another thread reads it. An array
    // rather than a vector, as atomics can't be copied or moved.
    std::unique_ptr<std::atomic<bool>[]> ordersShown_; // the tags whose four orders the page asked for
    std::uint64_t scans_ = 0;
};

// The interval in milliseconds, 1000 when the option isn't given. Nullopt means a value that was
// given and refused, not a missing one.
std::optional<std::uint32_t> intervalOption(const Arguments &arguments) {
    const auto text = arguments.value("interval");
    if (!text) {
        return 1000;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // The whole text must be a number: "1s" stops before the end and is refused. from_chars also
    // reads "inf" and "nan", and a NaN would pass both range comparisons, hence isfinite.
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
        seconds < 0.1 || seconds > 3600) {
        return std::nullopt;
    }
    // Rounded, not cut: 0.25 gives 250. The upper limit gives 3600000, well within 32 bits.
    return static_cast<std::uint32_t>(std::lround(seconds * 1000.0));
}

} // namespace

std::span<const OptionDef> uiDeviceOptions() {
    return deviceOptions;
}

// Returns the open session, or null with failure filled in: refused for fields that the page may
// not send, otherwise status and err as the command line would give them. The checks go from cheap
// to costly, and no line is opened before all the fields are accepted.
std::unique_ptr<ui::DeviceSession> openUiDevice(const ui::CommandCall &call, ui::CommandOutput &failure) {
    if (failure.refused = pageRefusal(call); !failure.refused.empty()) {
        failure.status = exitUsage;
        return nullptr;
    }
    // Collects what planAndOpen writes, both output and errors, so that the text goes back to the
    // page in failure.err.
    OutputCapture err;
    const Arguments parsed = callArguments(call);
    DeviceSettings settings;
    std::optional<std::uint32_t> interval;
    std::string problem;
    if (parsed.positional.size() != 1) {
        problem = "the device is read by the plan of one tag list";
    } else if (auto settingsError = readDeviceSettings(parsed, settings)) {
        problem = *settingsError;
    } else if (!settings.hasTarget) {
        problem = "give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT], or a --line "
                  "N=CONNECTION for each link";
    } else if (interval = intervalOption(parsed); !interval) {
        problem = "--interval SECONDS must be a number from 0.1 to 3600";
    }
    // Past this point interval holds a value: an empty problem means that the chain reached its
    // last test and passed it.
    if (!problem.empty() || err.stream() == nullptr) {
        failure.status = exitUsage;
        failure.err = "rtuaddr: ui: " + problem + "\n";
        return nullptr;
    }
    const Io io{.out = err.stream(), .err = err.stream(), .json = false};
    PlannedLink planned = planAndOpen("ui", parsed, settings, io);
    if (planned.status) {
        failure.status = *planned.status;
        failure.err = err.finish();
        return nullptr;
    }
    ui::Fields lineArguments;
    for (const auto &option : parsed.options) {
        // Keeps only what names and sets up the connection; list columns, station, type and
        // interval are dropped. A repeated --line is kept each time, in the order given.
        if (std::find(lineOptions.begin(), lineOptions.end(), option.first) != lineOptions.end()) {
            lineArguments.push_back(option);
        }
    }
    return std::make_unique<PolledDevice>(std::move(settings), std::move(planned), *interval, std::move(lineArguments));
}

} // namespace rtuaddr::cli
