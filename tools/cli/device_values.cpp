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
    planned.plan = makePlan(std::move(tags), settings.limits, settings.station);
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

std::vector<TagReading> tagReadings(const RequestPlan &plan, const std::vector<RequestResult> &results,
                                    const LinkTarget &target, ByteOrder order) {
    std::vector<TagReading> readings(plan.tags.size());
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const TagPlace &place = plan.places[t];
        TagReading &reading = readings[t];
        if (!place.problem.empty()) {
            reading.error = place.problem;
            continue;
        }
        // The tag's registers or bits, gathered from every request that holds a part of them.
        std::vector<std::uint16_t> words(place.span);
        for (std::size_t r = 0; r < plan.requests.size() && reading.error.empty(); ++r) {
            const Request &request = plan.requests[r];
            if (std::find(request.tags.begin(), request.tags.end(), t) == request.tags.end()) {
                continue;
            }
            reading.at = std::max(reading.at, results[r].at);
            if (results[r].error.failed()) {
                reading.error = describeLinkError(results[r].error, subjectOf(request), target);
                continue;
            }
            const std::uint32_t from = std::max(place.start, request.start);
            const std::uint32_t to = std::min(place.start + place.span, request.start + request.quantity);
            for (std::uint32_t address = from; address < to; ++address) {
                words[address - place.start] = readsRegisters(request) ? results[r].registers[address - request.start]
                                                                       : results[r].bits[address - request.start];
            }
        }
        if (!reading.error.empty()) {
            continue;
        }
        reading.raw = words;
        const PlanTag &tag = plan.tags[t];
        const std::uint32_t registers = valueRegisters(tag.type, tag.length);
        for (std::uint32_t i = 0; i < tag.count && reading.error.empty(); ++i) {
            if (place.area->registerBit) {
                const std::uint32_t bit = place.bit + i;
                const std::uint32_t word = words[bit / 16];
                reading.values.push_back(boolText(((word >> (bit % 16)) & 1U) != 0));
            } else if (registers == 0) {
                reading.values.push_back(boolText(words[i] != 0));
            } else {
                const std::span<const std::uint16_t> value(words.data() + std::size_t{i} * registers, registers);
                DecodedValue decoded = decodeValue(tag.type, value, tag.order.value_or(order));
                if (!decoded.problem.empty()) {
                    // Registers that hold no value of the type (a BCD digit above 9) fail the tag.
                    reading.error =
                        (tag.count > 1 ? "value " + std::to_string(i + 1) + ": " : std::string()) + decoded.problem;
                    reading.values.clear();
                    break;
                }
                reading.values.push_back(std::move(decoded.text));
            }
        }
        reading.ok = reading.error.empty();
    }
    return readings;
}

} // namespace rtuaddr::cli
