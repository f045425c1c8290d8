/*
 * Keeps running figures for each line's polls and writes them out as a page in Prometheus's text
 * format. The constructor makes one set of figures for each plan, with an entry for each of its
 * requests; record adds a poll's results to that set, and text walks all the sets to build the
 * page. Request counts and times only grow, while a line's readings are replaced by each poll, so
 * a page mixes totals since the start with the latest values. There is no lock here: record,
 * recordPublish and text touch the same members and must not overlap.
 */
#include "metrics/poll_metrics.h"

#include "messages/json.h"
#include "messages/messages.h"

#include <charconv>
#include <cstdio>

namespace rtuaddr::metrics {

using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

namespace {

// Without a format argument, to_chars gives the shortest text that reads back as the same double,
// whatever the locale: 0.0025 stays 0.0025 and 10 has no decimal point. The bucket labels depend
// on this, since a changed le text would start a new series.
std::string secondsText(double seconds) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("NaN");
}

// The labels that name a request: its link, station, function and first and last references.
std::string requestLabels(const RequestPlan &plan, const Request &request) {
    // A request's tags are indexes into the plan's places, and the first one's link stands for the
    // whole request. A request without tags is labelled link 0.
    const std::uint8_t link = request.tags.empty() ? 0 : plan.places[request.tags.front()].link;
    std::array<char, 8> function{};
    std::snprintf(function.data(), function.size(), "0x%02X", request.function);
    // The last reference is inclusive, hence the minus 1: a start of 0 and a quantity of 10 cover
    // the offsets 0 to 9.
    return "link=\"" + std::to_string(link) + "\",station=\"" + std::to_string(request.station) + "\",function=\"" +
           function.data() + "\",first=\"" + std::to_string(referenceOf(request, request.start)) + "\",last=\"" +
           std::to_string(referenceOf(request, request.start + request.quantity - 1)) + "\"";
}

// Must be written once for a metric, before its first sample. The help text goes out unescaped, so
// it must hold no line feed or backslash.
void family(std::string &out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

} // namespace

std::string labelValue(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // A length of 0 marks a byte that begins no valid sequence. Only that one byte is
            // replaced, and reading resumes at the next, so a valid character right after a bad
            // byte is kept.
            const std::size_t length = utf8SequenceLength(text, i);
            value.append(length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(i, length));
            i += length == 0 ? 1 : length;
            continue;
        }
        if (byte == '\\' || byte == '"') {
            value += '\\';
            value += static_cast<char>(byte);
        } else if (byte == '\n') {
            value += "\\n";
        } else {
            value += static_cast<char>(byte);
        }
        ++i;
    }
    return value;
}

// The special values are matched first because from_chars accepts nan and inf as well, and they
// would then leave in the driver's lower-case spelling.
std::string sampleValue(std::string_view text) {
    if (text == "nan") {
        return "NaN";
    }
    if (text == "inf" || text == "+inf") {
        return "+Inf";
    }
    if (text == "-inf") {
        return "-Inf";
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must use up the whole text: "12 kPa" stops after the 2 and gives an empty result.
    // The parsed double serves only as this check; the text itself is returned, so no digit
    // changes through rounding.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return {};
    }
    return std::string(text);
}

// The request figures are sized from the plan, so one index names the same request in both.
// Readings start empty: until a line's first poll its requests show zeros and its tags show
// nothing.
PollMetrics::PollMetrics(const std::vector<const RequestPlan *> &plans, double intervalSeconds)
    : interval_(intervalSeconds) {
    for (const RequestPlan *plan : plans) {
        lines_.push_back(
            {.plan = plan, .requests = std::vector<RequestFigures>(plan->requests.size()), .readings = {}});
    }
}

void PollMetrics::record(std::size_t line, const std::vector<RequestResult> &results,
                         std::chrono::system_clock::time_point scanStart, const std::vector<TagReading> &readings) {
    if (line >= lines_.size()) {
        return;
    }
    LineFigures &figuresOfLine = lines_[line];
    // The requests go one after the other: each took from the answer before it to its own.
    auto from = scanStart;
    for (std::size_t r = 0; r < results.size() && r < figuresOfLine.requests.size(); ++r) {
        RequestFigures &figures = figuresOfLine.requests[r];
        (results[r].error.failed() ? figures.failed : figures.good) += 1;
        // With a scan start of 0 and answers at 20 ms and 50 ms, the times are 0.02 and 0.03 s.
        // The system clock can be set back between two answers, so a negative difference counts as
        // 0; otherwise the sum could fall.
        const double seconds = std::max(0.0, std::chrono::duration<double>(results[r].at - from).count());
        from = results[r].at;
        figures.seconds += seconds;
        // The time goes into the first bucket whose bound it does not exceed: 0.003 s goes into
        // the one for 0.005. A time over the last bound, 10 s, goes into none and shows only in
        // the +Inf count.
        for (std::size_t b = 0; b < requestSecondsBuckets.size(); ++b) {
            if (seconds <= requestSecondsBuckets[b]) {
                ++figures.buckets[b];
                break;
            }
        }
    }
    figuresOfLine.readings = readings;
}

// Every line's tags under the one family: Prometheus's text keeps a family's series together.
void PollMetrics::valueSeries(std::string &out) const {
    family(out, "rtuaddr_value", "gauge", "The tag's last value read (a bit as 1 or 0), with its units when known.");
    for (const LineFigures &line : lines_) {
        const RequestPlan &plan = *line.plan;
        for (std::size_t t = 0; t < plan.tags.size() && t < line.readings.size(); ++t) {
            const TagReading &reading = line.readings[t];
            // A failed tag gets no sample at all, so its series breaks off instead of repeating an
            // old value.
            if (!reading.ok) {
                continue;
            }
            const PlanTag &tag = plan.tags[t];
            const TagPlace &place = plan.places[t];
            const std::string labels = "link=\"" + std::to_string(place.link) + "\",station=\"" +
                                       std::to_string(place.station) + "\",name=\"" + labelValue(tag.name) +
                                       "\",address=\"" + labelValue(tag.address) + "\",units=\"" +
                                       labelValue(tag.units) + "\"";
            const std::vector<std::string> values = valueTexts(reading);
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string value = sampleValue(values[i]);
                if (value.empty()) {
                    continue;
                }
                // An array's values apart by their place in it, from 0.
                const std::string index = values.size() > 1 ? ",index=\"" + std::to_string(i) + "\"" : std::string();
                out.append("rtuaddr_value{").append(labels).append(index).append("} ").append(value).append("\n");
            }
        }
    }
}

// The lines are walked twice, once for each family, because the samples of the counter and the
// histogram must not be interleaved.
void PollMetrics::requestSeries(std::string &out) const {
    family(out, "rtuaddr_request_total", "counter", "Polls of the request, by result: good or failed.");
    for (const LineFigures &line : lines_) {
        for (std::size_t r = 0; r < line.requests.size(); ++r) {
            const std::string labels = requestLabels(*line.plan, line.plan->requests[r]);
            out.append("rtuaddr_request_total{").append(labels).append(",result=\"good\"} ");
            out.append(std::to_string(line.requests[r].good)).append("\n");
            out.append("rtuaddr_request_total{").append(labels).append(",result=\"failed\"} ");
            out.append(std::to_string(line.requests[r].failed)).append("\n");
        }
    }
    family(out, "rtuaddr_request_seconds", "histogram", "The request's time on the link, answered or failed.");
    for (const LineFigures &line : lines_) {
        for (std::size_t r = 0; r < line.requests.size(); ++r) {
            const RequestFigures &figures = line.requests[r];
            const std::string labels = requestLabels(*line.plan, line.plan->requests[r]);
            std::uint64_t cumulative = 0;
            for (std::size_t b = 0; b < requestSecondsBuckets.size(); ++b) {
                // Prometheus expects each bucket to include the smaller ones, so the separate
                // counts are summed here: 2, 0 and 3 are written as 2, 2 and 5.
                cumulative += figures.buckets[b];
                out.append("rtuaddr_request_seconds_bucket{").append(labels).append(",le=\"");
                out.append(secondsText(requestSecondsBuckets[b])).append("\"} ").append(std::to_string(cumulative));
                out.append("\n");
            }
            // Each recorded request is either good or failed, so their sum is the number of times
            // measured. It serves both +Inf and _count, which the format requires to be equal.
            const std::string count = std::to_string(figures.good + figures.failed);
            out.append("rtuaddr_request_seconds_bucket{").append(labels).append(",le=\"+Inf\"} ").append(count);
            out.append("\nrtuaddr_request_seconds_sum{").append(labels).append("} ");
            out.append(secondsText(figures.seconds));
            out.append("\nrtuaddr_request_seconds_count{").append(labels).append("} ").append(count).append("\n");
        }
    }
}

std::string PollMetrics::text() const {
    std::string out;
    valueSeries(out);
    requestSeries(out);
    family(out, "rtuaddr_poll_interval_seconds", "gauge", "The time from the start of one poll to the next.");
    out.append("rtuaddr_poll_interval_seconds ").append(secondsText(interval_)).append("\n");
    // These families appear only once recordPublish has been called, so a run without a publisher
    // does not look like one whose broker is down.
    if (publishing_) {
        family(out, "rtuaddr_publish_connected", "gauge", "1 while the MQTT broker is connected, else 0.");
        out.append("rtuaddr_publish_connected ").append(publish_.connected ? "1" : "0").append("\n");
        family(out, "rtuaddr_publish_waiting", "gauge", "Samples that wait for the broker.");
        out.append("rtuaddr_publish_waiting ").append(std::to_string(publish_.waiting)).append("\n");
        family(out, "rtuaddr_publish_sent_total", "counter", "Samples the broker has acknowledged.");
        out.append("rtuaddr_publish_sent_total ").append(std::to_string(publish_.sent)).append("\n");
        family(out, "rtuaddr_publish_lost_total", "counter", "Samples dropped, the oldest first, from a full buffer.");
        out.append("rtuaddr_publish_lost_total ").append(std::to_string(publish_.lost)).append("\n");
    }
    return out;
}

} // namespace rtuaddr::metrics
