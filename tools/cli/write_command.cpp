// write: values written to tags as the write plan lays out their requests, one tag by its
// address or several by their names in a tag list, each request's answer checked, and with
// --verify every written value read back.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/list_options.h"
#include "cli/write_lines.h"
#include "cli/write_steps.h"
#include "plan/write_plan.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <algorithm>
#include <array>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

constexpr OptionDef listOptionDef{
    .name = "list",
    .valueName = "FILE",
    .help = "write tags of the tag list FILE by name: NAME=VALUE..., side by side in one request",
    .file = true};

constexpr std::array<OptionDef, 25> writeOwnOptions{
    scaleOptionDef,
    offsetOptionDef,
    OptionDef{.name = "force",         .valueName = "",  .help = "write tags that the tag list marks Read Only"           },
    OptionDef{.name = "decimal-comma",
              .valueName = "",
              .help = "values are written with a decimal comma (12,5), an array's separated by ';' (1,5;2)"               },
    portOptionDef,
    tcpOptionDef,
    lineOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    stationOptionDef,
    OptionDef{.name = "link",          .valueName = "L", .help = "link of the ADDRESS without one (default 0): its --line"},
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    OptionDef{.name = "dry-run",       .valueName = "",  .help = "print the request frames in hex and send nothing"       },
    OptionDef{.name = "verify",        .valueName = "",  .help = "read every written value back"                          },
    listOptionDef,
    OptionDef{.name = "function",
              .valueName = "FC",
              .help = "write registers with 6 or 16 only, coils with 5 or 15 only (default: by the count)"                },
    OptionDef{.name = "bit-write",
              .valueName = "HOW",
              .help = "a register bit: mask (0x16), read-modify-write (0x03, then 0x06), or auto (default: 0x16, "
                      "and read-modify-write where the device lacks it)"                                                  },
    countOptionDef,
};
constexpr auto writeOptions = withListOptions(writeOwnOptions);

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
        tag.link = settings.selectedLink.value_or(0);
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
    constexpr std::array<std::pair<std::string_view, BitWrite>, 3> bitWriteWords{
        {{"mask", BitWrite::Mask}, {"read-modify-write", BitWrite::ReadModifyWrite}, {"auto", BitWrite::Auto}}
    };
    return wordOption(arguments, "bit-write", bitWriteWords, choices.bitWrite);
}

// A scaled value that falls between two raw values is written as the nearer, and said so.
void writeRoundingNotes(const Io &io, const WriteInput &input, const WriteChoices &choices) {
    for (std::size_t t = 0; t < input.tags.size(); ++t) {
        const PlanTag &tag = input.tags[t];
        if (tag.scaling && tag.count == 1) {
            if (const auto note = roundingNote(input.values[t], *tag.scaling, tag.type, choices.decimalComma)) {
                writeLine(io.err, "rtuaddr: " + tagLabel(tag) + ": warning: " + *note);
            }
        }
    }
}

// The plan's refusals as the line's outcomes (refused tells whether any is refused); the misuse
// of --function for one address alone, whose function is for the other kind of item.
std::optional<std::string> takeRefusals(LineWrite &write, const WriteChoices &choices, bool names,
                                        const Arguments &arguments, bool &refused) {
    write.outcomes.resize(write.plan.tags.size());
    for (std::size_t t = 0; t < write.plan.tags.size(); ++t) {
        const TagPlace &place = write.plan.places[t];
        const std::string &refusal = write.plan.refusal[t];
        if (refusal.empty() && !names && !place.area->registerBit &&
            ((place.area->readFunction == function::readCoils && choices.registerFunction) ||
             (place.area->readFunction == function::readHoldingRegisters && choices.coilFunction))) {
            return "--function " + std::string(*arguments.value("function")) + " does not write " +
                   std::string(place.area->areaName) + ": " +
                   (place.area->readFunction == function::readCoils ? "5 or 15" : "6 or 16") + " does";
        }
        write.outcomes[t].error = refusal;
        refused = refused || !refusal.empty();
    }
    return std::nullopt;
}

// Every line's outcomes, as JSON or as the errors on standard error; true when every tag was
// written.
bool writeOutcomes(const Io &io, const std::vector<LineWrite> &writes, bool names, bool json) {
    bool allGood = true;
    for (const LineWrite &write : writes) {
        if (json) {
            writeJson(io, write.plan, write.outcomes, names, transportOf(write.target.transport).mbap, write.link);
        } else {
            for (std::size_t t = 0; t < write.plan.tags.size(); ++t) {
                if (!write.outcomes[t].error.empty()) {
                    writeLine(io.err, "rtuaddr: " + tagLabel(write.plan.tags[t]) + ": " + write.outcomes[t].error);
                }
            }
        }
        allGood = allGood && std::ranges::all_of(write.outcomes, [](const TagOutcome &o) { return o.error.empty(); });
    }
    return allGood;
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
    if (!settings.hasTarget && !dryRun) {
        return usageError(io, "write",
                          "write: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT] "
                          "or a --line N=CONNECTION for each link, or --dry-run");
    }
    WriteInput input;
    auto problem = writeInput(arguments, settings, input);
    if (!problem && !arguments.value("list") && !settings.lines.empty()) {
        problem = selectLinkTags(settings, input.tags); // the address's link needs its line too
    }
    if (problem) {
        return problem->status == exitUsage
                   ? usageError(io, "write", problem->message)
                   : deviceCommandFailure("write", arguments, io, problem->message, problem->status);
    }
    for (const std::string &warning : input.warnings) {
        writeLine(io.err, "rtuaddr: " + warning);
    }
    writeRoundingNotes(io, input, choices);
    std::vector<LineWrite> writes = writesByLine(settings, input);
    bool refused = false;
    for (LineWrite &write : writes) {
        write.plan =
            planWrites(write.input.tags, write.input.values, choices, transportOf(write.target.transport).mbap);
        if (!write.plan.problem.empty()) {
            return deviceCommandFailure("write", arguments, io, write.plan.problem, exitRejected);
        }
        if (auto misuse = takeRefusals(write, choices, input.names, arguments, refused)) {
            return usageError(io, "write", *misuse);
        }
    }
    const auto finish = [&](int status) {
        return writeOutcomes(io, writes, input.names, json) ? status : exitRejected;
    };
    if (refused) {
        return finish(exitRejected); // nothing is sent while any value is refused
    }
    const Io lines{.out = io.out, .err = io.err, .json = json};
    if (dryRun) {
        for (LineWrite &write : writes) {
            for (const WriteStep &step : write.plan.steps) {
                dryRunStep(lines, write.plan, step, transportOf(write.target.transport).mbap, input.names,
                           write.outcomes);
            }
        }
        return finish(exitAccepted);
    }
    // Every line is opened before a value is sent on any.
    for (LineWrite &write : writes) {
        OpenedLink opened = openLink(write.target);
        if (opened.error.failed()) {
            const std::string which = write.link ? "--line " + std::to_string(*write.link) + ": " : std::string();
            return deviceCommandFailure("write", arguments, io, which + describeOpenError(opened.error, write.target),
                                        exitRejected);
        }
        write.opened = std::move(opened.link);
    }
    for (LineWrite &write : writes) {
        sendWrites(io, write, choices, json);
        if (arguments.has("verify")) {
            verifyWrites(io, *write.opened, write.plan, write.outcomes, settings, write.target, arguments, input.names);
        }
    }
    return finish(exitAccepted);
}

} // namespace

const Command writeCommand{
    .name = "write",
    .synopsis = "ADDRESS VALUE | --list FILE NAME=VALUE... --port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp "
                "HOST[:PORT] | --line N=CONNECTION... [--echo MODE] [--type T] [--function FC] [--bit-write HOW] "
                "[--scale F] [--offset O] [--decimal-comma] [--force] [--dry-run] [--verify]",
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
               "prints the request frames in hex and sends nothing; --verify reads every value back.  With\n"
               "--line N=CONNECTION for each link the tags of each link are written over their own line,\n"
               "every line opened before anything is sent.",
    .json = "one object per tag: address, type, value, station, function, area, reference, sent, ok, and the frame, "
            "read-back or error",
    .options = writeOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runWrite,
};

} // namespace rtuaddr::cli
