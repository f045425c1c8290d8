#include "cli/write_lines.h"

#include "messages/device_messages.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

// "1.5", or with names "Speed=1500 Ramp=2.5": the values a step writes.
std::string stepValues(const WritePlan &plan, const WriteStep &step, bool names) {
    std::string text;
    for (const std::size_t t : step.tags) {
        text += text.empty() ? "" : " ";
        text +=
            names ? displayText(plan.tags[t].name) + "=" + displayText(plan.values[t]) : displayText(plan.values[t]);
        if (!plan.tags[t].units.empty()) {
            text += ' ';
            text += terminalText(plan.tags[t].units);
        }
    }
    return text;
}

std::string functionsText(const TagOutcome &outcome) {
    return outcome.bitWrite.empty() ? functionCodeText(outcome.function)
                                    : "0x03 and " + functionCodeText(outcome.function);
}

std::string placeReference(const TagPlace &place) {
    std::string text = std::to_string(place.area->referenceBase + place.start);
    return place.area->registerBit ? text + "." + std::to_string(place.bit) : text;
}

// "holding register 40010", "coil 5": where a tag is, for the lines of one tag alone.
std::string placeItem(const TagPlace &place) {
    return std::string(place.area->itemName) + " " + placeReference(place);
}

// What a step writes: the tag's own place when it writes one tag whole ("holding register
// 40010", "holding register 40002.3"), else its items ("holding registers 40010 to 40013").
std::string stepWhat(const WritePlan &plan, const WriteStep &step) {
    const TagPlace &place = plan.places[step.tags[0]];
    const bool whole =
        step.tags.size() == 1 && step.start == place.start && (step.registerBit || step.quantity() == place.span);
    return whole ? placeItem(place) : stepItems(step);
}

} // namespace

void writeJson(const Io &io, const WritePlan &plan, const std::vector<TagOutcome> &outcomes, bool names, bool tcp,
               std::optional<std::uint8_t> link) {
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const PlanTag &tag = plan.tags[t];
        const TagOutcome &outcome = outcomes[t];
        JsonObject object;
        object.text("command", "write");
        if (names) {
            object.text("name", tag.name);
        }
        object.text("address", tag.address).text("type", typeName(tag.type, tag.length)).text("value", plan.values[t]);
        if (plan.refusal[t].empty() && plan.problem.empty()) {
            const TagPlace &place = plan.places[t];
            if (link) {
                object.number("link", *link);
            }
            object.number("station", place.station)
                .number("function", outcome.function)
                .text("area", place.area->modbusArea)
                .text("reference", placeReference(place))
                .boolean("sent", outcome.sent);
            if (!outcome.frame.empty()) {
                object.text(tcp ? "tcpFrame" : "rtuFrame", outcome.frame);
            }
            if (!outcome.bitWrite.empty()) {
                object.text("bitWrite", outcome.bitWrite);
            }
            if (!outcome.warning.empty()) {
                object.text("warning", outcome.warning);
            }
            if (!outcome.readBack.empty()) {
                object.text("readBack", outcome.readBack);
            }
            if (outcome.verified) {
                object.boolean("verified", true);
            }
        }
        object.boolean("ok", outcome.error.empty());
        if (!outcome.error.empty()) {
            object.text("error", outcome.error);
        }
        writeLine(io.out, object.finish());
    }
}

void verifyWrites(const Io &io, LinkContext &link, const WritePlan &plan, std::vector<TagOutcome> &outcomes,
                  const DeviceSettings &settings, const LinkTarget &target, const Arguments &arguments, bool names) {
    const bool json = arguments.has("json");
    std::vector<PlanTag> written;
    std::vector<std::size_t> index;
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        if (outcomes[t].sent && outcomes[t].error.empty()) {
            written.push_back(plan.tags[t]);
            index.push_back(t);
        }
    }
    const RequestPlan reads = makePlan(written, settings.limits, settings.station);
    const std::vector<TagReading> readings = tagReadings(reads, scanOnce(link, reads), target, settings.order);
    for (std::size_t i = 0; i < index.size(); ++i) {
        const std::size_t t = index[i];
        const PlanTag &tag = plan.tags[t];
        TagOutcome &outcome = outcomes[t];
        if (!readings[i].ok) {
            outcome.error = "written, but not read back: " + readings[i].error;
            continue;
        }
        std::string held;
        for (const std::string &one : valueTexts(readings[i])) {
            held += (held.empty() ? "" : ",") + one;
        }
        outcome.readBack = held;
        const ByteOrder order = tag.order.value_or(settings.order);
        const EncodedValue back = encodeTagValues(tag, held, order, false);
        const EncodedValue value = encodeTagValues(tag, plan.values[t], order, arguments.has("decimal-comma"));
        if (back.registers != value.registers) {
            outcome.error = "written, but the device holds " + held;
            continue;
        }
        outcome.verified = true;
        if (!json) {
            std::string line = "verified: " + (names ? tagLabel(tag) : placeItem(plan.places[t])) + " holds ";
            line += displayText(held);
            if (!tag.units.empty()) {
                line += ' '; // appended apart: GCC 12 misjudges " " + text here (-Wrestrict)
                line += terminalText(tag.units);
            }
            writeLine(io.out, line);
        }
    }
}

void dryRunStep(const Io &io, const WritePlan &plan, const WriteStep &step, bool tcp, bool names,
                std::vector<TagOutcome> &outcomes) {
    const std::vector<std::uint8_t> pdu = stepPdu(step);
    const std::string frame = hexBytes(tcp ? tcpAdu(1, step.station, pdu) : rtuAdu(step.station, pdu));
    const bool readFirst = step.registerBit && step.function != function::maskWriteRegister;
    std::string tags;
    for (const std::size_t t : step.tags) {
        outcomes[t].function = step.function;
        outcomes[t].frame = frame;
        outcomes[t].bitWrite = readFirst ? "read-modify-write" : "";
        tags += (tags.empty() ? "" : ", ") + displayText(plan.tags[t].name);
    }
    if (!io.json) {
        writeLine(io.out, pad(std::string("request"), 14) + (readFirst ? "0x03 and " : "") +
                              functionCodeText(step.function) + " to station " + std::to_string(step.station) + ", " +
                              stepWhat(plan, step) + (readFirst ? " (read-modify-write)" : "") +
                              (names ? " (" + tags + ")" : "") + ", not sent");
        writeLine(io.out,
                  pad(std::string(tcp ? "tcp frame" : "rtu frame"), 14) + frame + (readFirst ? " (the read)" : ""));
    }
}

std::vector<LineWrite> writesByLine(const DeviceSettings &settings, const WriteInput &input) {
    std::vector<LineWrite> writes;
    if (settings.lines.empty()) {
        writes.push_back(
            {.link = std::nullopt, .target = settings.link, .input = input, .plan = {}, .outcomes = {}, .opened = {}});
        return writes;
    }
    for (const LineOption &line : settings.lines) {
        LineWrite write{
            .link = line.link, .target = line.target, .input = {}, .plan = {}, .outcomes = {}, .opened = {}};
        write.input.names = input.names;
        for (std::size_t t = 0; t < input.tags.size(); ++t) {
            if (tagLink(input.tags[t]) == line.link) {
                write.input.tags.push_back(input.tags[t]);
                write.input.values.push_back(input.values[t]);
            }
        }
        if (!write.input.tags.empty()) {
            writes.push_back(std::move(write));
        }
    }
    return writes;
}

void sendWrites(const Io &io, LineWrite &write, const WriteChoices &choices, bool json) {
    const WritePlan &plan = write.plan;
    for (const WriteStep &step : plan.steps) {
        TagOutcome outcome;
        const LinkError error = sendStep(*write.opened, step, choices, write.target, outcome);
        outcome.sent = true;
        if (error.failed()) {
            outcome.error = describeLinkError(error, subjectOf(step, outcome.function), write.target);
        }
        for (const std::size_t t : step.tags) {
            write.outcomes[t] = outcome;
        }
        if (json) {
            continue;
        }
        if (!outcome.warning.empty()) {
            writeLine(io.out, "warning: " + outcome.warning);
        }
        if (!error.failed()) {
            const std::string line = write.link ? " of line " + std::to_string(*write.link) : std::string();
            writeLine(io.out, "wrote " + stepValues(plan, step, write.input.names) + " to " + stepWhat(plan, step) +
                                  " on station " + std::to_string(step.station) + line + " (" + functionsText(outcome) +
                                  ")");
        }
    }
}

} // namespace rtuaddr::cli
