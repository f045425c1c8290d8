/*
 * Checks a page's request against a command's option table and runs the command in this process,
 * its output going through pipes. The table lookup, the refusal and the building of arguments are
 * shared by both ways of running: one returns the whole output at the end, the other hands on each
 * line of standard output as it arrives. Both refuse before any pipe is opened or command started.
 */
#include "cli/page_commands.h"

#include "cli/command_runner.h"
#include "cli/output_capture.h"
#include "cli/ui_device.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::platform;

namespace {

// The commands a page runs.
constexpr std::array<std::string_view, 5> pageCommandNames{"lint", "translate", "plan", "write", "scan"};

bool hasOption(const ui::Fields &fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [name](const auto &field) { return field.first == name; });
}

} // namespace

std::vector<OptionDef> pageOptions(std::string_view command) {
    std::span<const OptionDef> table;
    if (command == "connect") {
        table = uiDeviceOptions();
    } else if (std::find(pageCommandNames.begin(), pageCommandNames.end(), command) != pageCommandNames.end()) {
        // The result is used without a check, so each name in pageCommandNames must be one that
        // findCommand knows.
        table = findCommand(command)->options;
    }
    std::vector<OptionDef> options;
    std::copy_if(table.begin(), table.end(), std::back_inserter(options),
                 [](const OptionDef &option) { return !option.file; });
    return options;
}

// Stops at the first reason found, going through the fields in order. An option missing from
// pageOptions is refused like an unknown one, which is how file options are kept out.
std::string pageRefusal(const ui::CommandCall &call) {
    const std::vector<OptionDef> options = pageOptions(call.command);
    if (options.empty()) {
        return "the page runs no command named " + quotedText(call.command);
    }
    for (std::size_t i = 0; i < call.fields.size(); ++i) {
        const std::string &name = call.fields[i].first;
        const std::string &value = call.fields[i].second;
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&name](const OptionDef &candidate) { return candidate.name == name; });
        if (option == options.end()) {
            return call.command + " takes no field " + quotedText(name) + " from the page";
        }
        if (option->valueName.empty() && !value.empty()) {
            return "the field " + quotedText(name) + " of " + call.command + " takes no value";
        }
        // Each field is compared with those before it, so a repeat is reported at its second
        // place. The command line allows repeats and takes the last.
        for (std::size_t j = 0; j < i; ++j) {
            if (call.fields[j].first == name) {
                return "the field " + quotedText(name) + " is given twice";
            }
        }
    }
    return {};
}

Arguments callArguments(const ui::CommandCall &call) {
    Arguments arguments;
    arguments.positional = call.positional;
    arguments.options = call.fields;
    // The fixed options go last because Arguments::value returns the last occurrence: if a field
    // has the same name, the fixed value wins.
    arguments.options.insert(arguments.options.end(), call.fixed.begin(), call.fixed.end());
    return arguments;
}

ui::CommandOutput runCaught(const ui::CommandCall &call) {
    ui::CommandOutput output;
    if (output.refused = pageRefusal(call); !output.refused.empty()) {
        output.status = exitUsage;
        return output;
    }
    OutputCapture out;
    OutputCapture err;
    if (out.stream() == nullptr || err.stream() == nullptr) {
        output.status = exitFile;
        output.err = "rtuaddr: no pipe for the command's output";
        return output;
    }
    const Io io{.out = out.stream(), .err = err.stream(), .json = hasOption(call.fixed, "json")};
    output.status = runArguments(*findCommand(call.command), callArguments(call), io);
    // finish closes the stream and joins the thread that drains it. cut() must be asked after
    // that, since the thread sets the flag while it still reads.
    output.out = out.finish();
    output.err = err.finish();
    if (out.cut() || err.cut()) {
        output.status = exitFile;
        output.err +=
            "rtuaddr: the command's output passed " + std::to_string(maxCapturedBytes >> 20U) + " MiB and was cut\n";
    }
    return output;
}

int runStreamed(const ui::CommandCall &call, const std::function<void(std::string_view line)> &onLine,
                std::string &errors) {
    if (errors = pageRefusal(call); !errors.empty()) {
        return exitUsage;
    }
    OutputCapture err;
    std::FILE *in = nullptr;
    std::FILE *out = nullptr;
    if (err.stream() == nullptr || !openPipe(in, out)) {
        errors = "rtuaddr: no pipe for the command's output";
        return exitFile;
    }
    std::setvbuf(out, nullptr, _IOLBF, 0);
    // Runs beside the command so that a full pipe cannot block it. onLine is therefore called on
    // this thread, not the caller's; the reference stays good because the thread is joined before
    // the return.
    std::thread reader([in, &onLine] {
        std::array<char, 4096> chunk{};
        std::string line;
        // One call reads at most 4095 characters, so a line of 10,000 and its newline comes in
        // three pieces and is joined in line before it is handed on.
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), in) != nullptr) {
            line.append(chunk.data());
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                onLine(line);
                line.clear();
            }
        }
        // The last line may have ended without a newline.
        if (!line.empty()) {
            onLine(line);
        }
        std::fclose(in);
    });
    const Io io{.out = out, .err = err.stream(), .json = hasOption(call.fixed, "json")};
    const int status = runArguments(*findCommand(call.command), callArguments(call), io);
    // Closing the write end is what lets the reader see the end of the stream. Joining first would
    // wait for ever.
    std::fclose(out);
    reader.join();
    errors = err.finish();
    return status;
}

} // namespace rtuaddr::cli
