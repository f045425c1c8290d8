#include "cli/polled_device.h"

#include "cli/request_json.h"
#include "cli/ui_frames.h"
#include "cli/ui_tag_json.h"
#include "messages/device_messages.h"
#include "protocol/transport.h"

#include "plan/byte_order.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

std::int64_t epochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class PolledDevice final : public ui::DeviceSession {
public:
    PolledDevice(DeviceSettings settings, PlannedLink planned, std::uint32_t interval, ui::Fields lineArguments)
        : settings_(std::move(settings)), planned_(std::move(planned)), interval_(interval),
          lineArguments_(std::move(lineArguments)), lineLost_(planned_.lines.size(), false),
          openErrors_(planned_.lines.size()), lastValues_(planned_.whole.tags.size()),
          lastTimes_(planned_.whole.tags.size()),
          ordersShown_(std::make_unique<std::atomic<bool>[]>(planned_.whole.tags.size())) {
        std::size_t requests = 0;
        for (const DeviceLine &line : planned_.lines) {
            requests += line.plan.requests.size();
        }
        good_.resize(requests);
        failed_.resize(requests);
    }

    bool showOrders(std::size_t tag, bool shown) override {
        const RequestPlan &whole = planned_.whole;
        if (tag >= whole.tags.size() || !ordersApply(whole.tags[tag], whole.places[tag])) {
            return false;
        }
        ordersShown_[tag] = shown;
        return true;
    }

    [[nodiscard]] std::string planJson() const override {
        JsonObject object;
        object.text("target", targetText())
            .raw("connection", connectionJson())
            .boolean("tcp", !planned_.lines.empty() && transportOf(planned_.lines[0].target.transport).mbap)
            .number("intervalMillis", interval_)
            .raw("tags", planTagsJson())
            .raw("requests", planRequestsJson());
        return std::move(object).finish();
    }

    [[nodiscard]] std::string scanJson() override {
        const std::int64_t started = epochMillis();
        const std::string lineEvent = retakeLostLines();
        std::vector<SplitScan> scans = scanLines();
        const std::int64_t finished = epochMillis();
        ++scans_;
        const bool split = keepCounts(scans);
        JsonArray requests;
        const std::vector<TagReading> readings = readingsOf(scans, requests);
        JsonObject object;
        object.boolean("connected", true)
            .number("scan", static_cast<std::int64_t>(scans_))
            .number("time", started)
            .number("millis", finished - started)
            .text("line", lineEvent)
            .raw("requests", std::move(requests).finish())
            .raw("tags", scanTagsJson(readings, finished));
        if (split) {
            object.raw("plan", planJson()); // the page's requests as they are read from now on
        }
        return std::move(object).finish();
    }

    void release() override {
        for (DeviceLine &line : planned_.lines) {
            line.opened.reset();
        }
    }

    void retake() override {
        for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
            DeviceLine &line = planned_.lines[l];
            if (line.opened) {
                lineLost_[l] = reopenLink(*line.opened).failed();
                continue;
            }
            OpenedLink opened = openLink(line.target);
            if (opened.error.failed()) {
                openErrors_[l] = opened.error;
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
    // Each tag of the plan as the page lists it, with what a write of it takes.
    [[nodiscard]] std::string planTagsJson() const {
        const RequestPlan &whole = planned_.whole;
        JsonArray tags;
        for (std::size_t t = 0; t < whole.tags.size(); ++t) {
            const PlanTag &tag = whole.tags[t];
            tags.raw(planTagJson(tag, whole.places[t], planned_.links ? std::optional(tagLink(tag)) : std::nullopt));
        }
        return std::move(tags).finish();
    }

    // The requests of every line, each with the tags it serves as their indexes in the plan.
    [[nodiscard]] std::string planRequestsJson() const {
        JsonArray requests;
        for (const DeviceLine &line : planned_.lines) {
            for (const Request &request : line.plan.requests) {
                JsonArray served;
                for (const std::size_t tag : request.tags) {
                    served.number(static_cast<std::int64_t>(line.tags[tag]));
                }
                JsonObject object;
                if (planned_.links) {
                    object.number("link", line.link);
                }
                addRequestMembers(object, request);
                object.raw("tags", served.finish());
                requests.raw(object.finish());
            }
        }
        return std::move(requests).finish();
    }

    [[nodiscard]] std::string targetText() const {
        std::string target;
        for (const DeviceLine &line : planned_.lines) {
            target += (target.empty() ? "" : ", ") + describeTarget(line.target);
        }
        return target;
    }

    // The connection in use as the connect form's fields, so that the form shows it.  Several
    // lines (--line, given more than once) are not the form's: only the first is named.
    [[nodiscard]] std::string connectionJson() const {
        JsonObject connection;
        std::vector<std::string_view> named;
        for (const auto &[name, value] : lineArguments_) {
            if (std::ranges::find(named, name) == named.end()) {
                connection.text(name, value);
                named.push_back(name);
            }
        }
        return connection.finish();
    }

    // A line that is not open, or was lost, is opened again before the scan: "open again" when
    // every line is open after it, else nothing to say.
    std::string retakeLostLines() {
        if (std::ranges::all_of(planned_.lines, [](const DeviceLine &line) { return line.opened != nullptr; }) &&
            std::ranges::find(lineLost_, true) == lineLost_.end()) {
            return {};
        }
        retake();
        const bool open =
            std::ranges::all_of(planned_.lines, [](const DeviceLine &line) { return line.opened != nullptr; });
        return open && std::ranges::find(lineLost_, true) == lineLost_.end() ? "open again" : "";
    }

    // The lines side by side, each on a thread of its own beyond the first; a read refused for an
    // absent address is split as poll splits it, and the plan keeps the split.  A line that could
    // not be opened answers each request with its error.
    std::vector<SplitScan> scanLines() {
        std::vector<SplitScan> scans(planned_.lines.size());
        const auto scanLine = [&](std::size_t l) {
            DeviceLine &line = planned_.lines[l];
            if (line.opened) {
                scans[l] = scanSplitting(*line.opened, line.plan);
                return;
            }
            scans[l].results.resize(line.plan.requests.size());
            for (std::size_t r = 0; r < line.plan.requests.size(); ++r) {
                scans[l].results[r].error = openErrors_[l];
                scans[l].parents.push_back(r);
            }
        };
        sideBySide(planned_.lines.size(), scanLine);
        return scans;
    }

    // Each tag's reading from the scan of its line, in the order of the whole plan; each request's
    // state into requests.
    std::vector<TagReading> readingsOf(const std::vector<SplitScan> &scans, JsonArray &requests) {
        std::vector<TagReading> readings(planned_.whole.tags.size());
        std::size_t counter = 0;
        for (std::size_t l = 0; l < planned_.lines.size(); ++l) {
            const DeviceLine &line = planned_.lines[l];
            const std::vector<RequestResult> &results = scans[l].results;
            std::vector<TagReading> own = tagReadings(line.plan, results, line.target, settings_.order);
            for (std::size_t t = 0; t < own.size(); ++t) {
                readings[line.tags[t]] = std::move(own[t]);
            }
            for (std::size_t r = 0; r < results.size(); ++r, ++counter) {
                requests.raw(requestJson(l, r, results[r], counter));
            }
        }
        return readings;
    }

    // The tags' values of the scan, or their errors with the values read last and when.
    std::string scanTagsJson(const std::vector<TagReading> &readings, std::int64_t finished) {
        JsonArray tags;
        for (std::size_t t = 0; t < readings.size(); ++t) {
            const TagReading &reading = readings[t];
            JsonObject object;
            const auto values = [&] {
                JsonArray array;
                for (const std::string &value : lastValues_[t]) {
                    array.text(value);
                }
                return array.finish();
            };
            if (reading.ok) {
                lastValues_[t] = valueTexts(reading);
                lastTimes_[t] = finished;
                object.raw("values", values());
                if (ordersShown_[t]) {
                    addAllOrders(object, reading);
                }
            } else {
                object.text("error", reading.error);
                if (lastTimes_[t] != 0) {
                    object.raw("last", values());
                }
            }
            if (!planned_.whole.tags[t].units.empty()) {
                object.text("units", planned_.whole.tags[t].units); // the engineering value's, for the page to show
            }
            object.number("time", lastTimes_[t]);
            tags.raw(object.finish());
        }
        return std::move(tags).finish();
    }

    // The counts of the requests a scan split, kept for the halves they were split into; whether
    // any was split.
    bool keepCounts(const std::vector<SplitScan> &scans) {
        if (std::ranges::all_of(scans, [](const SplitScan &scan) { return scan.split.empty(); })) {
            return false;
        }
        std::vector<std::uint64_t> good;
        std::vector<std::uint64_t> failed;
        std::size_t first = 0; // the line's first request among every line's, before the scan
        for (const SplitScan &scan : scans) {
            std::size_t before = 0;
            for (const std::size_t parent : scan.parents) {
                good.push_back(good_[first + parent]);
                failed.push_back(failed_[first + parent]);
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
        lineLost_[l] = lineLost_[l] || error.fault == LinkFault::LineLost;
        ++(error.failed() ? failed_[counter] : good_[counter]);
        const bool mbap = transportOf(line.target.transport).mbap;
        JsonObject object;
        object.boolean("ok", !error.failed())
            .number("good", static_cast<std::int64_t>(good_[counter]))
            .number("failed", static_cast<std::int64_t>(failed_[counter]))
            .text("sent", sentFrameText(request, mbap));
        if (error.failed()) {
            object.text("error", describeLinkError(error, subjectOf(request), line.target));
        }
        const bool answered = !error.failed() || error.fault == LinkFault::Exception;
        if (answered) {
            object.text("received", answerFrameText(request, result, mbap));
        }
        return object.finish();
    }

    DeviceSettings settings_;
    PlannedLink planned_;
    std::uint32_t interval_;
    ui::Fields lineArguments_;
    std::vector<bool> lineLost_;
    std::vector<LinkError> openErrors_;
    std::vector<std::uint64_t> good_;
    std::vector<std::uint64_t> failed_;
    std::vector<std::vector<std::string>> lastValues_;
    std::vector<std::int64_t> lastTimes_;
    std::unique_ptr<std::atomic<bool>[]> ordersShown_; // the tags whose four orders the page asked for
    std::uint64_t scans_ = 0;
};

} // namespace

std::unique_ptr<ui::DeviceSession> polledDevice(DeviceSettings settings, PlannedLink planned, std::uint32_t interval,
                                                ui::Fields lineArguments) {
    return std::make_unique<PolledDevice>(std::move(settings), std::move(planned), interval, std::move(lineArguments));
}

} // namespace rtuaddr::cli
