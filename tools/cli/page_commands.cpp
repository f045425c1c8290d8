#include "cli/page_commands.h"

#include "cli/command_runner.h"
#include "cli/ui_device.h"
#include "link/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <thread>

namespace rtuaddr::cli {

namespace {

// The commands a page runs.
constexpr std::array<std::string_view, 5> pageCommandNames{"lint", "translate", "plan", "write", "scan"};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

std::string readAll(std::FILE *stream) {
    std::string text;
    std::rewind(stream);
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
        text.append(buffer.data(), got);
    }
    return text;
}

bool hasOption(const ui::Fields &fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [name](const auto &field) { return field.first == name; });
}

} // namespace

std::vector<OptionDef> pageOptions(std::string_view command) {
    std::span<const OptionDef> table;
    if (command == "connect") {
        table = uiDeviceOptions();
    } else if (std::find(pageCommandNames.begin(), pageCommandNames.end(), command) != pageCommandNames.end()) {
        table = findCommand(command)->options;
    }
    std::vector<OptionDef> options;
    std::copy_if(table.begin(), table.end(), std::back_inserter(options),
                 [](const OptionDef &option) { return !option.file; });
    return options;
}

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
    arguments.options.insert(arguments.options.end(), call.fixed.begin(), call.fixed.end());
    return arguments;
}

ui::CommandOutput runCaught(const ui::CommandCall &call) {
    ui::CommandOutput output;
    if (output.refused = pageRefusal(call); !output.refused.empty()) {
        output.status = exitUsage;
        return output;
    }
    const File out(std::tmpfile(), std::fclose);
    const File err(std::tmpfile(), std::fclose);
    if (!out || !err) {
        output.status = exitFile;
        output.err = "rtuaddr: no temporary file for the command's output";
        return output;
    }
    const Io io{.out = out.get(), .err = err.get(), .json = hasOption(call.fixed, "json")};
    output.status = runArguments(*findCommand(call.command), callArguments(call), io);
    std::fflush(out.get());
    std::fflush(err.get());
    output.out = readAll(out.get());
    output.err = readAll(err.get());
    return output;
}

int runStreamed(const ui::CommandCall &call, const std::function<void(std::string_view line)> &onLine,
                std::string &errors) {
    if (errors = pageRefusal(call); !errors.empty()) {
        return exitUsage;
    }
    const File err(std::tmpfile(), std::fclose);
    std::FILE *in = nullptr;
    std::FILE *out = nullptr;
    if (!err || !openPipe(in, out)) {
        errors = "rtuaddr: no pipe for the command's output";
        return exitFile;
    }
    std::setvbuf(out, nullptr, _IOLBF, 0);
    std::thread reader([in, &onLine] {
        std::array<char, 4096> chunk{};
        std::string line;
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), in) != nullptr) {
            line.append(chunk.data());
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                onLine(line);
                line.clear();
            }
        }
        if (!line.empty()) {
            onLine(line);
        }
        std::fclose(in);
    });
    const Io io{.out = out, .err = err.get(), .json = hasOption(call.fixed, "json")};
    const int status = runArguments(*findCommand(call.command), callArguments(call), io);
    std::fclose(out);
    reader.join();
    std::fflush(err.get());
    errors = readAll(err.get());
    return status;
}

} // namespace rtuaddr::cli
