/*
 * Runs a loop per line through sideBySide: each loop scans its device without the lock, turns the
 * results into tag readings and hands them to report(), which holds mutex_ while it counts, logs,
 * feeds and prints. Per-request state sits in counts_ by line and follows the line's plan, so a
 * split must realign it before results are counted. Per-tag state is indexed by the tag's place in
 * the whole run, reached through line.tags. A failed log sets logFailed_, and each loop ends at
 * its next report().
 */
#include "cli/poll_lines.h"

#include "messages/device_messages.h"
#include "platform/monitor_platform.h"
#include "platform/platform.h"
#include "protocol/function_codes.h"

#include <algorithm>
#include <chrono>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

namespace {

// A failed reading becomes a text like any value, so the callers can compare and show an error the
// same way as a changed value.
std::string valueText(const PlanTag &tag, const TagReading &reading) {
    return reading.ok ? shownValues(tag, valueTexts(reading)) : "error: " + reading.error;
}

// The last reference is inclusive, so quantity must be at least 1: start 10 with quantity 3 ends
// at the reference of 12, and quantity 1 gives a single number without "to".
std::string referencesOf(const Request &request) {
    const std::uint32_t first = referenceOf(request, request.start);
    const std::uint32_t last = referenceOf(request, request.start + request.quantity - 1);
    return std::to_string(first) + (first == last ? std::string() : " to " + std::to_string(last));
}

// The changes a terminal keeps on screen, the newest first: a change of one poll stays in sight
// after the table has moved it back among the others.
constexpr std::size_t keptChanges = 5;

// "14:05:12.345 poll 3: ": the start of a text line about a sample taken at time.
std::string stamped(SampleTime time, std::uint64_t poll) {
    // A zero time means that no sample belongs to the line, as for a reopened link or a split; the
    // present time is written instead.
    return localTimeText(time == SampleTime{} ? std::chrono::system_clock::now() : time) + " poll " +
           std::to_string(poll) + ": ";
}

} // namespace

// io, planned, log and feeds are kept as references and must outlive the run. The tag vectors are
// sized once for the whole run, since a split changes a plan's requests and leaves these indexes
// alone.
PollRun::PollRun(const Io &io, PlannedLink &planned, PollView view, PollLog &log, ByteOrder order, PollFeeds &feeds)
    : io_(io), planned_(planned), view_(std::move(view)), log_(log), feeds_(feeds), order_(order),
      counts_(planned.lines.size()), readings_(planned.whole.tags.size()), lastValue_(planned.whole.tags.size()),
      lastReading_(planned.whole.tags.size()) {
    for (std::size_t l = 0; l < planned.lines.size(); ++l) {
        const std::size_t requests = planned.lines[l].plan.requests.size();
        counts_[l].good.resize(requests);
        counts_[l].failed.resize(requests);
        counts_[l].failing.resize(requests);
    }
}

// logFailed_ is read here without mutex_, which relies on every pollLine having ended when
// sideBySide returns.
bool PollRun::run() {
    sideBySide(planned_.lines.size(), [this](std::size_t l) { pollLine(l); });
    return !logFailed_;
}

// The request is passed beside its index because after a split the plan no longer holds the
// refused one: reportSplit gives the request as it was before. Numbers shown start at 1.
std::string PollRun::describeRequest(const DeviceLine &line, std::size_t index, const Request &request) const {
    const std::string prefix = planned_.lines.size() > 1 ? "line " + std::to_string(line.link) + " " : std::string();
    return prefix + "request " + std::to_string(index + 1) + " (station " + std::to_string(request.station) + ", " +
           functionCodeText(request.function) + " " + std::string(request.area->modbusArea) + " " +
           referencesOf(request) + ")";
}

std::string PollRun::requestName(std::size_t line, std::size_t index) const {
    return describeRequest(planned_.lines[line], index, planned_.lines[line].plan.requests[index]);
}

// tag is an index into this line's plan; whole is the same tag's index in the run's full list,
// which stationAddress needs. The address is changed in a copy, so the plan keeps its own.
std::string PollRun::label(std::size_t line, std::size_t tag) const {
    const DeviceLine &device = planned_.lines[line];
    const std::size_t whole = device.tags[tag];
    // The address with its station, where the list reads several, and its link, where the run
    // names links: 1#2@W40001 as the tool writes a full address.
    PlanTag shown = device.plan.tags[tag];
    const TagPlace &place = device.plan.places[tag];
    // A tag with a problem has no station to rely on, so its address is shown as it stands.
    if (place.problem.empty()) {
        shown.address =
            view_.stations ? withStation(shown.address, place.station) : stationAddress(planned_.whole, whole, false);
        // An address that already names its link is left alone, otherwise link 1 turns 2@W40001
        // into 1#2@W40001.
        if (view_.links && !addressLink(shown.address)) {
            shown.address = std::to_string(device.link) + "#" + shown.address;
        }
    }
    return tagLabel(shown);
}

// The lock is held for the count, the reopening message and report(), never during reopening,
// scanning or sleeping, so a slow device does not block the other lines.
void PollRun::pollLine(std::size_t index) {
    DeviceLine &line = planned_.lines[index];
    LineCounts &counts = counts_[index];
    bool lineLost = false;
    // The pace is kept on the steady clock, so a change of the system's time neither delays nor
    // hurries a poll; the wall clock is used for the times shown.
    auto nextStart = std::chrono::steady_clock::now();
    while (!interrupted() && (view_.polls == 0 || counts.done < view_.polls)) {
        {
            const std::lock_guard lock(mutex_); // another line's table reads the count
            ++counts.done;
        }
        // --interval runs from the start of one poll to the next, so that a slow scan (a station
        // that times out) does not stretch the poll rate; a scan longer than the interval is
        // followed by the next at once.
        nextStart += std::chrono::milliseconds(view_.intervalMillis);
        // Reopening is tried once a poll, before its scan. When it fails lineLost stays set and
        // the scan still runs, so its failures are counted and the next poll tries again.
        if (lineLost && !reopenLink(*line.opened).failed()) {
            lineLost = false;
            const std::lock_guard lock(mutex_);
            if (view_.json) {
                JsonObject object;
                object.number("poll", static_cast<std::int64_t>(counts.done))
                    .text("time", isoTimeText(std::chrono::system_clock::now()))
                    .text("line", targetName(line.target))
                    .text("event", "open again");
                writeLine(io_.out, object.finish());
            } else {
                writeLine(io_.out, stamped(SampleTime{}, counts.done) + "the line to " + describeTarget(line.target) +
                                       " is open again");
            }
        }
        const auto scanStart = std::chrono::system_clock::now();
        SplitScan scan;
        // Metrics count requests by position, so the plan must stay whole here. Each result is
        // then its own parent (0, 1, 2...) and scan.split stays empty, which makes reportRequests
        // skip the realigning.
        if (feeds_.countsRequests()) {
            scan.results = scanOnce(*line.opened, line.plan);
            for (std::size_t r = 0; r < scan.results.size(); ++r) {
                scan.parents.push_back(r);
            }
        } else {
            scan = scanSplitting(*line.opened, line.plan);
        }
        // One lost result is enough to have the line reopened, and a later good result in the same
        // scan does not clear it.
        for (const RequestResult &result : scan.results) {
            lineLost = lineLost || result.error.fault == LinkFault::LineLost;
        }
        // Readings are made after the scan because it may have split requests in line.plan, and
        // the results match the plan as it is now.
        const std::vector<TagReading> readings = tagReadings(line.plan, scan.results, line.target, order_);
        if (!report(index, scan, readings, scanStart)) {
            return;
        }
        // No wait follows the last poll, so a run with a set number of polls ends as soon as that
        // one is reported.
        if (view_.polls == 0 || counts.done < view_.polls) {
            const auto now = std::chrono::steady_clock::now();
            if (now < nextStart) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextStart - now).count();
                sleepMillis(static_cast<std::uint32_t>(left));
            } else {
                // A late line starts afresh from now instead of catching up: with an interval of
                // 1000 ms and a first scan of 2500 ms, the second poll starts at 2500 and the
                // third is due at 3500. Keeping the old 1000 would make several polls follow each
                // other without a pause.
                nextStart = now;
            }
        }
    }
}

bool PollRun::report(std::size_t index, const SplitScan &scan, const std::vector<TagReading> &readings,
                     SampleTime scanStart) {
    const std::lock_guard lock(mutex_);
    // Another line may have failed to log since this one's last report; returning false ends this
    // loop too, before it counts or prints more.
    if (logFailed_) {
        return false;
    }
    // Requests come first, so counts match the plan again after a split and failures are told even
    // when the log then fails. A poll that could not be logged goes neither to the feeds nor to
    // the tags' output.
    reportRequests(index, scan);
    const DeviceLine &line = planned_.lines[index];
    if (log_.isOpen() && !log_.append(line.plan, readings, line.link)) {
        logFailed_ = true;
        return false;
    }
    feeds_.take(index, line.plan, scan.results, scanStart, readings);
    // On a terminal a separate line would be wiped by the next redraw, so the broker's state goes
    // into the title through note().
    if (!view_.terminal) {
        feeds_.report(io_, view_.json, counts_[index].done);
    }
    reportTags(index, readings);
    std::fflush(io_.out);
    return true;
}

// The requests split at this poll: the plan keeps their halves, and their counts so far; each
// split is said once.
void PollRun::reportSplit(std::size_t index, const SplitScan &scan) {
    const DeviceLine &line = planned_.lines[index];
    LineCounts &counts = counts_[index];
    const std::uint64_t done = counts.done;
    // The copy is needed because parents index the old counts. If the second of three requests is
    // split, parents are 0, 1, 1, 2 and good counts 5, 4, 7 become 5, 4, 4, 7; done in place, the
    // last would read the 4 just written over the 7. Both halves inherit the full count.
    const LineCounts before = counts;
    counts.good.resize(scan.parents.size());
    counts.failed.resize(scan.parents.size());
    counts.failing.resize(scan.parents.size());
    for (std::size_t r = 0; r < scan.parents.size(); ++r) {
        counts.good[r] = before.good[scan.parents[r]];
        counts.failed[r] = before.failed[scan.parents[r]];
        counts.failing[r] = before.failing[scan.parents[r]];
    }
    for (const SplitNote &note : scan.split) {
        const std::string parts = splitText(line.plan, scan, note.request);
        if (view_.json) {
            JsonObject object;
            object.number("poll", static_cast<std::int64_t>(done))
                .text("time", isoTimeText(std::chrono::system_clock::now()));
            if (view_.links) {
                object.number("link", line.link);
            }
            writeLine(io_.out, object.number("request", static_cast<std::int64_t>(note.request + 1))
                                   .number("station", note.before.station)
                                   .number("function", note.before.function)
                                   .number("firstReference", referenceOf(note.before, note.before.start))
                                   .number("lastReference",
                                           referenceOf(note.before, note.before.start + note.before.quantity - 1))
                                   .text("event", "split")
                                   .number("exception", note.refusal.exception)
                                   .text("split", parts)
                                   .finish());
            continue;
        }
        const std::string text = describeRequest(line, note.request, note.before) + " was refused with exception " +
                                 (note.refusal.exception < 16 ? "0" : "") + std::to_string(note.refusal.exception) +
                                 ": the plan reads it from now on as " + parts;
        // The redraw clears the screen, so a terminal's splits are kept in notes_ and written
        // again under each title; every note takes a row from the tags.
        if (view_.terminal) {
            notes_.push_back(text);
        } else {
            writeLine(io_.out, stamped(SampleTime{}, done) + text);
        }
    }
}

void PollRun::reportRequests(std::size_t index, const SplitScan &scan) {
    const DeviceLine &line = planned_.lines[index];
    LineCounts &counts = counts_[index];
    const std::uint64_t done = counts.done;
    const auto requestJson = [&](JsonObject &object, std::size_t r) -> JsonObject & {
        const Request &request = line.plan.requests[r];
        if (view_.links) {
            object.number("link", line.link);
        }
        return object.number("request", static_cast<std::int64_t>(r + 1))
            .number("station", request.station)
            .number("function", request.function)
            .number("firstReference", referenceOf(request, request.start))
            .number("lastReference", referenceOf(request, request.start + request.quantity - 1));
    };
    // This must precede the loop below: results are numbered by the split plan, while the count
    // vectors still have the size of the old one.
    if (!scan.split.empty()) {
        reportSplit(index, scan);
    }
    for (std::size_t r = 0; r < scan.results.size(); ++r) {
        const RequestResult &result = scan.results[r];
        const LinkError &error = result.error;
        if (!error.failed()) {
            ++counts.good[r];
            // Only a request that was failing is announced as answering again; on a terminal
            // nothing is written, but the state is still cleared.
            if (counts.failing[r] && view_.json) {
                JsonObject object;
                object.number("poll", static_cast<std::int64_t>(done)).text("time", isoTimeText(result.at));
                writeLine(io_.out, requestJson(object, r).boolean("ok", true).finish());
            } else if (counts.failing[r] && !view_.terminal) {
                writeLine(io_.out, stamped(result.at, done) + requestName(index, r) + " answers again");
            }
            counts.failing[r].reset();
            continue;
        }
        ++counts.failed[r];
        // A failure is reported when it starts and when it becomes another kind of failure (a
        // timeout after a lost line, another exception code); each failed poll is counted.
        const FailureKind kind{.fault = error.fault, .exception = error.exception};
        // Compared before the new kind is stored. An empty entry equals no kind, so a first
        // failure is reported; timeouts at polls 3 and 4 and a lost line at 5 count three failures
        // and give two messages, at 3 and 5.
        const bool reported = counts.failing[r] == kind;
        counts.failing[r] = kind;
        if (reported) {
            continue;
        }
        const std::string message = describeLinkError(error, subjectOf(line.plan.requests[r]), line.target);
        if (view_.json) {
            JsonObject object;
            object.number("poll", static_cast<std::int64_t>(done)).text("time", isoTimeText(result.at));
            writeLine(io_.out, requestJson(object, r).boolean("ok", false).text("error", message).finish());
        } else if (!view_.terminal) {
            std::string text = stamped(result.at, done);
            text.append(requestName(index, r)).append(" failed: ").append(message);
            writeLine(io_.out, text);
        }
    }
}

void PollRun::reportTags(std::size_t index, const std::vector<TagReading> &readings) {
    const DeviceLine &line = planned_.lines[index];
    const std::uint64_t done = counts_[index].done;
    std::vector<std::string> previous;
    // The loop overwrites lastValue_, and drawTable needs the texts from before this poll to mark
    // what changed.
    if (view_.terminal) {
        previous = lastValue_;
    }
    for (std::size_t t = 0; t < line.plan.tags.size(); ++t) {
        const std::size_t w = line.tags[t];
        // Stored even when it failed, so the table shows the error while lastValue_ keeps the last
        // good text. If the same value then returns, it is not reported as a change.
        readings_[w] = readings[t];
        if (!readings[t].ok && line.plan.places[t].problem.empty()) {
            continue; // the failed request was reported; the tag keeps its last value
        }
        // An empty text means the tag has had no value yet, so its first one is not listed as a
        // change.
        if (view_.terminal && !lastValue_[w].empty()) {
            // A change of this poll, kept with its old value and time under the table.
            const std::string text = valueText(line.plan.tags[t], readings[t]);
            if (text != lastValue_[w]) {
                recent_.push_front("  " + localTimeText(readings[t].at) + "  " + label(index, t) + " = " + text +
                                   " (was " + lastValue_[w] + ")");
                if (recent_.size() > keptChanges) {
                    recent_.pop_back();
                }
            }
        }
        // A tag whose device holds what it held at the last poll keeps its text: only a change
        // is turned into text again.
        const bool same = lastReading_[w] && sameValues(*lastReading_[w], readings[t]);
        const std::string text = same ? lastValue_[w] : valueText(line.plan.tags[t], readings[t]);
        if (!same) {
            lastReading_[w] = readings[t];
        }
        if (view_.terminal) {
            // The table is drawn below.
        } else if (text != lastValue_[w] && view_.json) {
            const PlanTag &tag = line.plan.tags[t];
            JsonObject object;
            object.number("poll", static_cast<std::int64_t>(done)).text("address", tag.address).text("name", tag.name);
            if (view_.links) {
                object.number("link", line.link);
            }
            if (line.plan.places[t].problem.empty()) {
                object.number("station", line.plan.places[t].station);
            }
            if (readings[t].at != SampleTime{}) {
                object.text("time", isoTimeText(readings[t].at));
            }
            if (readings[t].ok) {
                object.raw("values", jsonValues(tag, valueTexts(readings[t])));
                if (!tag.units.empty()) {
                    object.text("units", tag.units);
                }
            } else {
                object.text("error", readings[t].error);
            }
            writeLine(io_.out, object.finish());
        } else if (text != lastValue_[w]) {
            std::string out = stamped(readings[t].at, done);
            out.append(label(index, t)).append(" = ").append(text);
            if (!lastValue_[w].empty()) {
                out.append(" (was ").append(lastValue_[w]).append(")");
            }
            writeLine(io_.out, out);
        }
        lastValue_[w] = text;
    }
    if (view_.terminal) {
        // drawTable compares against lastValue_, so the old texts are swapped in while it draws
        // and the new ones put back after. mutex_ is held throughout, so no other line sees the
        // old texts.
        std::swap(previous, lastValue_);
        drawTable();
        std::swap(previous, lastValue_);
    }
}

// The whole table on a terminal, each tag with the time of its value (and its link and station
// where the run has several), fitted to the rows: the failed and changed tags first when not all
// fit.  lastValue_ holds the texts of the poll before, for what changed.
void PollRun::drawTable() {
    // Rows are built for every line, not just the one polled. Another line's good tags still equal
    // their stored texts, so only the polled line's rows can be marked changed by a new value.
    std::vector<ScreenRow> rows;
    for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
        const DeviceLine &line = planned_.lines[l];
        for (std::size_t t = 0; t < line.tags.size(); ++t) {
            const std::size_t w = line.tags[t];
            const TagReading &reading = readings_[w];
            const std::string text = valueText(line.plan.tags[t], reading);
            // Twelve blanks are as wide as a time such as 14:05:12.345, which keeps the columns
            // aligned for a tag without a sample.
            const std::string time = reading.at == SampleTime{} ? std::string(12, ' ') : localTimeText(reading.at);
            const TagPlace &place = line.plan.places[t];
            std::string row = "  ";
            row.append(time).append("  ");
            if (view_.links) {
                row.append(pad("link " + std::to_string(line.link), 10));
            }
            if (view_.stations) {
                row.append(pad(place.problem.empty() ? "station " + std::to_string(place.station) : "", 13));
            }
            PlanTag shown = line.plan.tags[t];
            shown.address = stationAddress(planned_.whole, w, view_.stations);
            row.append(tagLabel(shown)).append(" = ").append(text);
            rows.push_back({.text = std::move(row), .failed = !reading.ok, .changed = text != lastValue_[w]});
        }
    }
    std::string title;
    for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
        const DeviceLine &line = planned_.lines[l];
        title += (title.empty() ? "" : ", ") +
                 (planned_.lines.size() > 1 ? "line " + std::to_string(line.link) + " " : std::string()) + "poll " +
                 std::to_string(counts_[l].done) + " of " + describeTarget(line.target);
    }
    // Moves the cursor to the top left and clears the screen, so the table is drawn over the
    // previous one.
    std::fputs("\x1b[H\x1b[2J", io_.out);
    writeLine(io_.out, title + " every " + view_.intervalText + " s (Ctrl-C ends)" + feeds_.note());
    for (const std::string &note : notes_) {
        writeLine(io_.out, note);
    }
    // The title and the notes, the last changes under their heading, and a row for the cursor at
    // the end, besides the tags.
    const int changeRows = recent_.empty() ? 0 : static_cast<int>(recent_.size()) + 1;
    const int rowsNow = terminalRows(io_.out);
    // With 24 rows, two recent changes and one note, 24 - 2 - 3 - 1 leaves 18 for tags. At least 2
    // are given however small the terminal is, and 0 is passed when its height is not known.
    const int room = rowsNow <= 0 ? 0 : std::max(2, rowsNow - 2 - changeRows - static_cast<int>(notes_.size()));
    for (const std::string &row : fittedRows(rows, room)) {
        writeLine(io_.out, row);
    }
    if (!recent_.empty()) {
        writeLine(io_.out, "last changes:");
        for (const std::string &change : recent_) {
            writeLine(io_.out, change);
        }
    }
}

} // namespace rtuaddr::cli
