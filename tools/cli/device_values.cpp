/*
 * Turns the tags a command names into values read from devices, and those values into table text,
 * CSV fields and JSON. planAndOpen comes first: it deals the tags out to lines, plans each line's
 * requests and opens the links. readLines then scans the lines in parallel and puts each line's
 * readings back in the run's order, using the indexes that planAndOpen stored in DeviceLine::tags.
 * It dereferences every line's opened link, so it may run only after planAndOpen returned with
 * status empty. The formatting functions keep no state and work on one tag, address or field at a
 * time.
 */
#include "cli/device_values.h"

#include "messages/device_messages.h"

#include "plan/request_split.h"
#include "taglist/tag_rows.h"

#include <algorithm>
#include <thread>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;
using namespace rtuaddr::link;

// Success is told by status staying empty. On failure the result may hold a part of the lines,
// some already opened, so a caller must look at status before it uses anything else.
PlannedLink planAndOpen(std::string_view command, const Arguments &arguments, const DeviceSettings &settings,
                        const Io &io) {
    PlannedLink planned;
    std::vector<PlanTag> tags;
    std::vector<std::string> warnings;
    if (auto problem = collectTags(arguments, settings, tags, warnings)) {
        planned.status = deviceCommandFailure(command, arguments, io, problem->message, problem->status);
        return planned;
    }
    // Warnings are printed only once the tags were accepted; a failed collectTags reports its
    // problem alone.
    for (const std::string &warning : warnings) {
        writeLine(io.err, "rtuaddr: " + warning);
    }
    planned.links = !settings.lines.empty() || std::ranges::any_of(tags, [](const PlanTag &t) { return tagLink(t); });
    std::vector<LineOption> lines = settings.lines;
    // Without --line there is one line, to the shared target. It takes the first tag's link
    // number, and the test in the loop below gives it every tag, whatever link the tag names.
    if (lines.empty()) {
        lines.push_back({.link = tags.empty() ? std::uint8_t{0} : tagLink(tags.front()), .target = settings.link});
    }
    for (const LineOption &line : lines) {
        DeviceLine &device = planned.lines.emplace_back();
        device.link = line.link;
        device.target = line.target;
        std::vector<PlanTag> own;
        // own and device.tags grow in step, so entry i of both is the same tag. With tags on links
        // 1, 2, 1, the line of link 1 stores indexes 0 and 2 and the line of link 2 stores index
        // 1; readLines needs this pairing to put readings back.
        for (std::size_t t = 0; t < tags.size(); ++t) {
            if (settings.lines.empty() || tagLink(tags[t]) == line.link) {
                own.push_back(tags[t]);
                device.tags.push_back(t);
            }
        }
        if (own.empty() && !settings.lines.empty()) {
            writeLine(io.err, "rtuaddr: --line " + std::to_string(line.link) + ": no tag lies on link " +
                                  std::to_string(line.link) + ": the line is not opened");
            // Takes back the entry added at the top of the loop. device refers to that entry and
            // must not be used after this.
            planned.lines.pop_back();
            continue;
        }
        // The device's own turnaround is not known here: the map's joins count the frames and silences.
        MapPlan joined;
        if (auto problem = planTags(std::move(own), settings, 0, joined)) {
            planned.status = deviceCommandFailure(command, arguments, io, problem->message, problem->status);
            return planned;
        }
        device.plan = std::move(joined.plan);
    }
    // A second plan over the whole run gives each tag its place in the order given. Its requests
    // are dropped, because the lines' own plans are what is sent. The tags are moved from here, so
    // this must stay after the loop that copies them to the lines.
    MapPlan whole;
    if (auto problem = planTags(std::move(tags), settings, 0, whole)) {
        planned.status = deviceCommandFailure(command, arguments, io, problem->message, problem->status);
        return planned;
    }
    planned.whole = std::move(whole.plan);
    planned.whole.requests.clear();
    // Every line is opened before any is sent to, so that a run stops at a line that is not there
    // before it has talked on the others.
    for (DeviceLine &line : planned.lines) {
        OpenedLink opened = openLink(line.target);
        if (opened.error.failed()) {
            const std::string which = settings.lines.empty() ? "" : "--line " + std::to_string(line.link) + ": ";
            planned.status = deviceCommandFailure(command, arguments, io,
                                                  which + describeOpenError(opened.error, line.target), exitRejected);
            return planned;
        }
        line.opened = std::move(opened.link);
    }
    return planned;
}

namespace {

// The time is taken after the call returns, whether it read or failed. One of registers and bits
// is filled, by the kind of request.
RequestResult readOnce(LinkContext &link, const Request &request) {
    RequestResult result;
    result.error =
        readsRegisters(request)
            ? readRegisters(link, request.station, request.function, request.start, request.quantity, result.registers)
            : readBits(link, request.station, request.function, request.start, request.quantity, result.bits);
    result.at = std::chrono::system_clock::now();
    return result;
}

std::string referencesText(const Request &request) {
    // Needs a quantity of at least 1, as the last reference is start + quantity - 1. A quantity of
    // 1 makes both references equal, and one number is written.
    const std::uint32_t first = referenceOf(request, request.start);
    const std::uint32_t last = referenceOf(request, request.start + request.quantity - 1);
    return std::to_string(first) + (first == last ? std::string() : " to " + std::to_string(last));
}

} // namespace

// Result i belongs to request i of the plan. A failed request is stored like the others and does
// not stop those after it.
std::vector<RequestResult> scanOnce(LinkContext &link, const RequestPlan &plan) {
    std::vector<RequestResult> results;
    results.reserve(plan.requests.size());
    for (const Request &request : plan.requests) {
        results.push_back(readOnce(link, request));
    }
    return results;
}

// The plan is passed on as a mutable reference because splitting changes its requests. The results
// and parents must be matched with the plan as it is afterwards, not with an earlier copy.
SplitScan scanSplitting(LinkContext &link, RequestPlan &plan) {
    return readSplitting(plan, [&](const Request &request) { return readOnce(link, request); });
}

// Goes through scan.parents in step with plan.requests, so it needs the plan that scanSplitting
// left behind. The text is empty when no request has this parent.
std::string splitText(const RequestPlan &plan, const SplitScan &scan, std::size_t parent) {
    std::string text;
    for (std::size_t r = 0; r < plan.requests.size(); ++r) {
        if (scan.parents[r] == parent) {
            text += (text.empty() ? "" : ", ") + referencesText(plan.requests[r]);
        }
    }
    return text;
}

// A count of 0 does nothing and a count of 1 starts no thread. The calls overlap, so work must
// keep what it writes apart by index, and it must not throw: an exception that leaves a thread's
// function ends the program.
void sideBySide(std::size_t count, const std::function<void(std::size_t)> &work) {
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < count; ++i) {
        others.emplace_back(work, i);
    }
    if (count > 0) {
        work(0);
    }
    for (std::thread &other : others) {
        other.join();
    }
}

std::vector<TagReading> readLines(PlannedLink &planned, ByteOrder order, std::vector<std::string> &late) {
    // Both vectors get their full size before a thread starts. Each call of scanLine then writes
    // only to the elements and the line of its own index, which is why no lock is needed.
    std::vector<std::vector<TagReading>> perLine(planned.lines.size());
    std::vector<std::vector<std::string>> lateOf(planned.lines.size());
    const auto scanLine = [&](std::size_t l) {
        DeviceLine &line = planned.lines[l];
        const SplitScan scan = scanSplitting(*line.opened, line.plan);
        for (const RequestResult &result : scan.results) {
            if (!result.error.failed() && result.error.lateMs != 0) {
                lateOf[l].push_back(describeLateAnswer(result.error, line.target));
            }
        }
        perLine[l] = tagReadings(line.plan, scan.results, line.target, order);
    };
    sideBySide(planned.lines.size(), scanLine);
    std::vector<TagReading> readings(planned.whole.tags.size());
    for (std::size_t l = 0; l < planned.lines.size(); ++l) {
        // Merged after the threads are joined, in the order of the lines, so the messages do not
        // depend on which line finished first.
        late.insert(late.end(), lateOf[l].begin(), lateOf[l].end());
        for (std::size_t t = 0; t < planned.lines[l].tags.size(); ++t) {
            // Back from the line's numbering to the run's: for a line with tags {0, 2}, its second
            // reading goes to readings[2].
            readings[planned.lines[l].tags[t]] = std::move(perLine[l][t]);
        }
    }
    return readings;
}

bool severalStations(const RequestPlan &plan) {
    std::optional<std::uint8_t> first;
    for (const TagPlace &place : plan.places) {
        if (!place.problem.empty()) {
            continue; // not read from any station
        }
        // Comparing with the first station found is enough: 1, 1, 2 returns true at the third tag.
        // No readable tag, or one, gives false.
        if (first && *first != place.station) {
            return true;
        }
        first = place.station;
    }
    return false;
}

std::string withStation(const std::string &address, std::uint8_t station) {
    if (addressStation(address)) {
        return address;
    }
    // A link comes first in a full address: 2#3@W40001.
    const auto hash = address.find('#');
    // For 2#W40001 and station 3 the split is after the hash, at 2, which gives 2#3@W40001.
    // Without a link the station goes to the front.
    const std::size_t at = hash == std::string::npos ? 0 : hash + 1;
    return address.substr(0, at) + std::to_string(station) + "@" + address.substr(at);
}

std::string stationAddress(const RequestPlan &plan, std::size_t tag, bool stationColumn) {
    const std::string &address = plan.tags[tag].address;
    const TagPlace &place = plan.places[tag];
    if (stationColumn || !place.problem.empty() || place.station == 1) {
        return address;
    }
    return withStation(address, place.station);
}

std::string shownValues(const PlanTag &tag, const std::vector<std::string> &values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += tag.type == ValueType::String ? quotedText(values[i]) : values[i];
    }
    // No values means no units either, so the text is empty instead of a unit on its own.
    if (!tag.units.empty() && !values.empty()) {
        text += ' ';
        text += terminalText(tag.units); // UTF-8 as it is ("°C"), control bytes escaped
    }
    return text;
}

namespace {

// One value as JSON: a number as written, NaN and infinities (which JSON has not) as null, a
// string tag's text as a JSON string.
std::string jsonValue(const PlanTag &tag, const std::string &value) {
    // Strings are handled before the null test, so a string tag whose text is nan stays the JSON
    // string "nan".
    if (tag.type == ValueType::String) {
        std::string text;
        static_cast<void>(appendJsonString(text, value));
        return text;
    }
    return value == "nan" || value == "inf" || value == "-inf" ? std::string("null") : value;
}

} // namespace

std::string jsonValues(const PlanTag &tag, const std::vector<std::string> &values) {
    JsonArray array;
    for (const std::string &value : values) {
        // Added raw because jsonValue has already encoded it. The float texts 1.5 and nan become
        // [1.5,null].
        array.raw(jsonValue(tag, value));
    }
    return array.finish();
}

std::string csvField(std::string_view text, char delimiter) {
    // The delimiter is part of the test, so with a semicolon as delimiter a comma alone does not
    // cause quoting. With the default comma, a"b,c is written as "a""b,c".
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Members that do not apply are left out rather than written empty: link, station, line, units,
// raw and time each depend on a test.
JsonObject readingJson(const PlanTag &tag, const TagReading &reading, const TagPlace &place, bool link,
                       const std::vector<std::string> *raw) {
    JsonObject object;
    object.text("address", tag.address).text("name", tag.name);
    if (link) {
        object.number("link", tagLink(tag));
    }
    if (place.problem.empty()) {
        object.number("station", place.station); // two devices' W40001 told apart
    }
    // quality beside ok, for the readers of a broker's samples who know it by that name.
    object.text("type", typeName(tag.type, tag.length)).boolean("ok", reading.ok);
    object.text("quality", reading.ok ? "good" : "bad");
    if (tag.line != 0) {
        object.number("line", static_cast<std::int64_t>(tag.line));
    }
    if (reading.ok) {
        // value: the tag's one value, or its array of them; values: always the array.
        const std::vector<std::string> values = valueTexts(reading);
        // Exactly one value is written bare, any other number as an array: one reading of 25 gives
        // value 25 and values [25].
        object.raw("value", values.size() == 1 ? jsonValue(tag, values.front()) : jsonValues(tag, values));
        object.raw("values", jsonValues(tag, values));
        if (!tag.units.empty()) {
            object.text("units", tag.units);
        }
    } else {
        // A failed reading has value null and the error, and gets neither values nor units.
        object.raw("value", "null").text("error", reading.error);
    }
    // A null pointer leaves the member out, while an empty list still writes it.
    if (raw != nullptr) {
        JsonArray words;
        for (const std::string &word : *raw) {
            words.text(word);
        }
        object.raw("raw", words.finish());
    }
    // A default SampleTime marks a reading without a time.
    if (reading.at != SampleTime{}) {
        object.text("time", isoTimeText(reading.at));
    }
    return object;
}

} // namespace rtuaddr::cli
