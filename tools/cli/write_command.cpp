// write: values written to tags as the write plan lays out their requests, one tag by its
// address or several by their names in a tag list, each request's answer checked, and with
// --verify every written value read back.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/list_options.h"
#include "cli/write_steps.h"
#include "plan/write_plan.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <algorithm>
#include <array>

namespace rtuaddr::cli {

namespace {

constexpr OptionDef listOptionDef{
    .name = "list",
    .valueName = "FILE",
    .help = "write tags of the tag list FILE by name: NAME=VALUE..., side by side in one request",
    .file = true};

constexpr std::array<OptionDef, 23> writeOwnOptions{
    scaleOptionDef,
    offsetOptionDef,
    OptionDef{.name = "force",         .valueName = "", .help = "write tags that the tag list marks Read Only"    },
    OptionDef{.name = "decimal-comma",
              .valueName = "",
              .help = "values are written with a decimal comma (12,5), an array's separated by ';' (1,5;2)"       },
    portOptionDef,
    tcpOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    stationOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    OptionDef{.name = "dry-run",       .valueName = "", .help = "print the request frames in hex and send nothing"},
    OptionDef{.name = "verify",        .valueName = "", .help = "read every written value back"                   },
    listOptionDef,
    OptionDef{.name = "function",
              .valueName = "FC",
              .help = "write registers with 6 or 16 only, coils with 5 or 15 only (default: by the count)"        },
    OptionDef{.name = "bit-write",
              .valueName = "HOW",
              .help = "a register bit: mask (0x16), read-modify-write (0x03, then 0x06), or auto (default: 0x16, "
                      "and read-modify-write where the device lacks it)"                                          },
    countOptionDef,
};
constexpr auto writeOptions = withListOptions(writeOwnOptions);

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

struct WriteInput {
    std::vector<PlanTag> tags;
    std::vector<std::string> values;
    bool names = false;
    std::vector<std::string> warnings; // of the tag list
};

// The tags and values of the command line: ADDRESS VALUE, or with --list NAME=VALUE... found by
// name in the list.  The message and exit status when they cannot be had.
std::optional<TagsProblem> writeInput(const Arguments &arguments, const DeviceSettings &settings, WriteInput &input) {
    const auto list = arguments.value("list");
    if (!list) {
        if (arguments.positional.size() != 2) {
            return TagsProblem{.message = "write: give ADDRESS VALUE, or --list FILE NAME=VALUE...",
                               .status = exitUsage};
        }
        // The address in another notation is translated as a list's address is.
        RowAddress judged = rowAddress(arguments.positional[0], std::nullopt, settings.list.from);
        PlanTag &tag = input.tags.emplace_back(plainTag(
            std::string(judged.text()), settings.type.value_or(inferredValueType(judged.text())), settings.count));
        tag.problem = std::move(judged.problem);
        tag.length = settings.length;
        tag.scaling = settings.scaling;
        if (tag.scaling && (tag.type == ValueType::Bool || tag.type == ValueType::String) && tag.problem.empty()) {
            tag.problem = "a " + std::string(valueTypeInfo(tag.type).name) + " takes no scaling (--scale, --offset)";
        }
        input.values.push_back(arguments.positional[1]);
        return std::nullopt;
    }
    input.names = true;
    // The list is read as read and poll read theirs.
    Arguments listArguments = arguments;
    listArguments.positional = {std::string(*list)};
    std::vector<PlanTag> listed;
    if (auto problem = collectTags(listArguments, settings, listed, input.warnings, true)) {
        return problem;
    }
    for (const std::string &argument : arguments.positional) {
        const auto equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            return TagsProblem{.message = "write --list: " + quotedText(argument) + " is not NAME=VALUE",
                               .status = exitUsage};
        }
        const std::string name = argument.substr(0, equals);
        const auto found = std::ranges::find_if(listed, [&](const PlanTag &tag) { return tag.name == name; });
        if (found == listed.end()) {
            return TagsProblem{.message = "no tag named " + quotedText(name) + " in " + displayText(*list),
                               .status = exitRejected};
        }
        if (std::ranges::any_of(input.tags, [&](const PlanTag &tag) { return tag.name == name; })) {
            return TagsProblem{.message = "write --list: " + quotedText(name) + " is given twice", .status = exitUsage};
        }
        input.tags.push_back(*found);
        input.values.push_back(argument.substr(equals + 1));
    }
    // The tags named must lie on the one link the port or connection serves.
    return selectLinkTags(settings, input.tags);
}

// --function and --bit-write; the message of a bad one.
std::optional<std::string> writeChoices(const Arguments &arguments, const DeviceSettings &settings,
                                        WriteChoices &choices) {
    choices.order = settings.order;
    choices.station = settings.station;
    choices.decimalComma = arguments.has("decimal-comma");
    choices.force = arguments.has("force");
    if (const auto text = arguments.value("function")) {
        const auto code = parseInteger(*text);
        if (code == 6 || code == 16) {
            choices.registerFunction = static_cast<std::uint8_t>(*code);
        } else if (code == 5 || code == 15) {
            choices.coilFunction = static_cast<std::uint8_t>(*code);
        } else {
            return "--function must be 6 or 16 (registers) or 5 or 15 (coils), not " + quotedText(*text);
        }
    }
    if (const auto text = arguments.value("bit-write")) {
        if (*text == "auto") {
            choices.bitWrite = BitWrite::Auto;
        } else if (*text == "mask") {
            choices.bitWrite = BitWrite::Mask;
        } else if (*text == "read-modify-write") {
            choices.bitWrite = BitWrite::ReadModifyWrite;
        } else {
            return "--bit-write must be mask, read-modify-write or auto, not " + quotedText(*text);
        }
    }
    return std::nullopt;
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

// Each tag's outcome as one JSON object.
void writeJson(const Io &io, const WritePlan &plan, const std::vector<TagOutcome> &outcomes, bool names, bool tcp) {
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

// Reads every tag that was written back and compares its registers with the value written, so
// that 1.10 and 1.1 are the same float.
void verifyWrites(const Io &io, LinkContext &link, const WritePlan &plan, std::vector<TagOutcome> &outcomes,
                  const DeviceSettings &settings, const Arguments &arguments, bool names) {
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
    const std::vector<TagReading> readings = tagReadings(reads, scanOnce(link, reads), settings.link, settings.order);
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

// The lines of a step that is not sent: the request and its frame.
void dryRunStep(const Io &io, const WritePlan &plan, const WriteStep &step, bool tcp, bool names,
                std::vector<TagOutcome> &outcomes) {
    const std::vector<std::uint8_t> pdu = stepPdu(step);
    const std::string frame = hexBytes(tcp ? tcpAdu(1, step.station, pdu) : rtuAdu(step.station, pdu));
    const bool readFirst = step.registerBit && step.function != 0x16;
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

int runWrite(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "write", *error);
    }
    WriteChoices choices;
    if (auto error = writeChoices(arguments, settings, choices)) {
        return usageError(io, "write", *error);
    }
    const bool dryRun = arguments.has("dry-run");
    const bool json = arguments.has("json");
    const bool tcp = transportOf(settings.link.transport).mbap;
    if (!settings.hasTarget && !dryRun) {
        return usageError(
            io, "write",
            "write: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT], or --dry-run");
    }
    WriteInput input;
    if (auto problem = writeInput(arguments, settings, input)) {
        return problem->status == exitUsage
                   ? usageError(io, "write", problem->message)
                   : deviceCommandFailure("write", arguments, io, problem->message, problem->status);
    }
    for (const std::string &warning : input.warnings) {
        writeLine(io.err, "rtuaddr: " + warning);
    }
    // A scaled value that falls between two raw values is written as the nearer, and said so.
    for (std::size_t t = 0; t < input.tags.size(); ++t) {
        const PlanTag &tag = input.tags[t];
        if (tag.scaling && tag.count == 1) {
            if (const auto note = roundingNote(input.values[t], *tag.scaling, tag.type, choices.decimalComma)) {
                writeLine(io.err, "rtuaddr: " + tagLabel(tag) + ": warning: " + *note);
            }
        }
    }
    const WritePlan plan = planWrites(input.tags, input.values, choices, tcp);
    if (!plan.problem.empty()) {
        return deviceCommandFailure("write", arguments, io, plan.problem, exitRejected);
    }
    std::vector<TagOutcome> outcomes(plan.tags.size());
    bool refused = false;
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const TagPlace &place = plan.places[t];
        std::string refusal = plan.refusal[t];
        // One address alone: a function forced for the other kind of item is a mistake.
        if (refusal.empty() && !input.names && !place.area->registerBit &&
            ((place.area->readFunction == function::readCoils && choices.registerFunction) ||
             (place.area->readFunction == function::readHoldingRegisters && choices.coilFunction))) {
            return usageError(io, "write",
                              "--function " + std::string(*arguments.value("function")) + " does not write " +
                                  std::string(place.area->areaName) + ": " +
                                  (place.area->readFunction == function::readCoils ? "5 or 15" : "6 or 16") + " does");
        }
        outcomes[t].error = refusal;
        refused = refused || !refusal.empty();
    }
    const auto finish = [&](int status) {
        if (json) {
            writeJson(io, plan, outcomes, input.names, tcp);
        } else {
            for (std::size_t t = 0; t < plan.tags.size(); ++t) {
                if (!outcomes[t].error.empty()) {
                    writeLine(io.err, "rtuaddr: " + tagLabel(plan.tags[t]) + ": " + outcomes[t].error);
                }
            }
        }
        const bool allGood = std::ranges::all_of(outcomes, [](const TagOutcome &o) { return o.error.empty(); });
        return allGood ? status : exitRejected;
    };
    if (refused) {
        return finish(exitRejected); // nothing is sent while any value is refused
    }
    const Io lines{.out = io.out, .err = io.err, .json = json};
    if (dryRun) {
        for (const WriteStep &step : plan.steps) {
            dryRunStep(lines, plan, step, tcp, input.names, outcomes);
        }
        return finish(exitAccepted);
    }
    OpenedLink opened = openLink(settings.link);
    if (opened.error.failed()) {
        return deviceCommandFailure("write", arguments, io, describeOpenError(opened.error, settings.link),
                                    exitRejected);
    }
    LinkContext &link = *opened.link;
    for (const WriteStep &step : plan.steps) {
        TagOutcome outcome;
        const LinkError error = sendStep(link, step, choices, settings.link, outcome);
        outcome.sent = true;
        if (error.failed()) {
            outcome.error = describeLinkError(error, subjectOf(step, outcome.function), settings.link);
        }
        for (const std::size_t t : step.tags) {
            outcomes[t] = outcome;
        }
        if (json) {
            continue;
        }
        if (!outcome.warning.empty()) {
            writeLine(io.out, "warning: " + outcome.warning);
        }
        if (!error.failed()) {
            writeLine(io.out, "wrote " + stepValues(plan, step, input.names) + " to " + stepWhat(plan, step) +
                                  " on station " + std::to_string(step.station) + " (" + functionsText(outcome) + ")");
        }
    }
    if (arguments.has("verify")) {
        verifyWrites(io, link, plan, outcomes, settings, arguments, input.names);
    }
    return finish(exitAccepted);
}

} // namespace

const Command writeCommand{
    .name = "write",
    .synopsis = "ADDRESS VALUE | --list FILE NAME=VALUE... --port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp "
                "HOST[:PORT] [--echo MODE] [--type T] "
                "[--function FC] [--bit-write HOW] [--scale F] [--offset O] [--decimal-comma] [--force] [--dry-run] "
                "[--verify]",
    .summary = "write values to coils, holding registers or holding-register bits, by address or by tag name",
    .details = "Writes VALUE as its type: a coil with 0x05, a holding register with 0x06, a value of several\n"
               "registers with 0x10, and a bit of a holding register with 0x16 (mask write), so that the\n"
               "other bits of the register are left as the device holds them; where the device lacks 0x16\n"
               "(exception 01) the register is read (0x03) and written back with the bit changed, with a\n"
               "warning (--bit-write mask or read-modify-write chooses one way only).  --function 6|16 or\n"
               "5|15 writes registers or coils with that function only.  --list FILE writes the tags named\n"
               "NAME=VALUE with the list's types; tags side by side go in one request (0x10 up to 123\n"
               "registers, 0x0F up to 1968 coils).  Refuses before anything is sent: discrete inputs and\n"
               "input registers (read-only), stations a write is not sent to (0 and 248 to 255 on a serial\n"
               "line, 248 to 254 over Modbus TCP), a value outside its type's range, and tags that share a\n"
               "register.  A string (--type string[N]) or an array (--type real[3], values separated by\n"
               "commas) is written with 0x10.  Whole numbers may be written 0x047F, 16#047F, 0b0101 or\n"
               "2#0101 (the bits of the value); bools 0, 1, true, false, on or off in any case.  A tag that\n"
               "the list scales (Scale/Offset, Raw and EU ranges) takes its engineering value, turned back\n"
               "into the nearest raw value its type holds; --scale/--offset scale an ADDRESS.  A tag the\n"
               "list marks Read Only is refused unless --force.  --decimal-comma reads 12,5 as 12.5 (an\n"
               "array's values then separated by ';').  --dry-run\n"
               "prints the request frames in hex and sends nothing; --verify reads every value back.",
    .json = "one object per tag: address, type, value, station, function, area, reference, sent, ok, and the frame, "
            "read-back or error",
    .options = writeOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runWrite,
};

} // namespace rtuaddr::cli
