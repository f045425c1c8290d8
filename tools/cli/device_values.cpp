#include "cli/device_values.h"

#include "messages/device_messages.h"

#include <algorithm>

namespace rtuaddr::cli {

PlannedLink planAndOpen(std::string_view command, const Arguments &arguments, const DeviceSettings &settings,
                        const Io &io) {
    PlannedLink planned;
    std::vector<PlanTag> tags;
    std::vector<std::string> warnings;
    if (auto problem = collectTags(arguments, settings, tags, warnings)) {
        planned.status = deviceCommandFailure(command, arguments, io, problem->message, problem->status);
        return planned;
    }
    for (const std::string &warning : warnings) {
        writeLine(io.err, "rtuaddr: " + warning);
    }
    // The device's own turnaround is not known here: the map's joins count the frames and silences.
    MapPlan joined;
    if (auto problem = planTags(std::move(tags), settings, 0, joined)) {
        planned.status = deviceCommandFailure(command, arguments, io, problem->message, problem->status);
        return planned;
    }
    planned.plan = std::move(joined.plan);
    planned.opened = openLink(settings.link);
    if (planned.opened.error.failed()) {
        planned.status = deviceCommandFailure(command, arguments, io,
                                              describeOpenError(planned.opened.error, settings.link), exitRejected);
    }
    return planned;
}

std::vector<RequestResult> scanOnce(LinkContext &link, const RequestPlan &plan) {
    std::vector<RequestResult> results(plan.requests.size());
    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        const Request &request = plan.requests[i];
        RequestResult &result = results[i];
        result.error = readsRegisters(request) ? readRegisters(link, request.station, request.function, request.start,
                                                               request.quantity, result.registers)
                                               : readBits(link, request.station, request.function, request.start,
                                                          request.quantity, result.bits);
        result.at = std::chrono::system_clock::now();
    }
    return results;
}

std::string shownValues(const PlanTag &tag, const std::vector<std::string> &values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += tag.type == ValueType::String ? quotedText(values[i]) : values[i];
    }
    if (!tag.units.empty() && !values.empty()) {
        text += ' ';
        text += terminalText(tag.units); // UTF-8 as it is ("°C"), control bytes escaped
    }
    return text;
}

std::string jsonValues(const PlanTag &tag, const std::vector<std::string> &values) {
    JsonArray array;
    for (const std::string &value : values) {
        if (tag.type == ValueType::String) {
            array.text(value);
        } else {
            array.raw(value == "nan" || value == "inf" || value == "-inf" ? std::string("null") : value);
        }
    }
    return array.finish();
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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

JsonObject readingJson(const PlanTag &tag, const TagReading &reading, const std::vector<std::string> *raw) {
    JsonObject object;
    object.text("address", tag.address)
        .text("name", tag.name)
        .text("type", typeName(tag.type, tag.length))
        .boolean("ok", reading.ok);
    if (tag.line != 0) {
        object.number("line", static_cast<std::int64_t>(tag.line));
    }
    if (reading.ok) {
        object.raw("values", jsonValues(tag, valueTexts(reading)));
        if (!tag.units.empty()) {
            object.text("units", tag.units);
        }
    } else {
        object.text("error", reading.error);
    }
    if (raw != nullptr) {
        JsonArray words;
        for (const std::string &word : *raw) {
            words.text(word);
        }
        object.raw("raw", words.finish());
    }
    if (reading.at != SampleTime{}) {
        object.text("time", isoTimeText(reading.at));
    }
    return object;
}

} // namespace rtuaddr::cli
