// What the page asks of the tool, as calls that the commands' layer hands to the web server: a
// command run as from the command line (lint, translate, plan, write), the device polled over the
// link, and the machine's serial ports.  The server turns requests into these calls and their
// answers into JSON; it holds no rule of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::ui {

// What a command printed, and its exit status.
struct CommandOutput {
    int status = 0;
    std::string out;
    std::string err;
};

// The device of the page: the plan of the list's tags, read again and again over one link.
class DeviceSession {
public:
    DeviceSession() = default;
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;
    virtual ~DeviceSession() = default;

    // The target, the tags and the requests of the plan, as one JSON object.
    [[nodiscard]] virtual std::string planJson() const = 0;
    // Sends every request once: the time, each request's state with its counters and frames, each
    // tag's values, as one JSON object.
    [[nodiscard]] virtual std::string scanJson() = 0;
    // Lets go of the line (a write runs as the write command does, on a line of its own) and takes
    // it again.
    virtual void release() = 0;
    virtual void retake() = 0;
    // The options that name the device, for the write command: --tcp or --port and the line's settings.
    [[nodiscard]] virtual std::vector<std::string> deviceArguments() const = 0;
    // The time between the starts of two scans.
    [[nodiscard]] virtual std::uint32_t intervalMillis() const = 0;
};

struct UiCalls {
    // Runs the command (lint, translate, plan, write) with the arguments, as `rtuaddr COMMAND ARGS...`.
    std::function<CommandOutput(std::string_view command, const std::vector<std::string> &arguments)> runCommand;
    // Plans the list's tags and opens the device that the arguments name (poll's options); on
    // failure the empty pointer, and what the command would have printed in failure.
    std::function<std::unique_ptr<DeviceSession>(const std::vector<std::string> &arguments, CommandOutput &failure)>
        openDevice;
    // Runs a long command (scan) as runCommand does, handing each line of its output to onLine as
    // it is printed; its exit status, and what it printed on standard error in errors.
    std::function<int(std::string_view command, const std::vector<std::string> &arguments,
                      const std::function<void(std::string_view line)> &onLine, std::string &errors)>
        runStreamed;
    // The machine's serial ports, as `rtuaddr ports` prints them.
    std::function<std::vector<std::string>()> serialPorts;
};

} // namespace rtuaddr::ui
