// What the page asks of the tool, as calls that the commands' layer hands to the web server: a
// command run as from the command line (lint, translate, plan, write), the device polled over the
// link, and the machine's serial ports.  The server turns requests into these calls and their
// answers into JSON; it holds no rule of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtuaddr::ui {

// A request's fields, name and value, in the order given.
using Fields = std::vector<std::pair<std::string, std::string>>;

// A command as the page asks for it.  The fields are the request's and only data: each must be
// one of the options the command takes from a page (its own table, less those that name a file),
// and never becomes an argument to parse.  The fixed options and the positional arguments are the
// server's own (--json, the list's path, the device of the session).
struct CommandCall {
    std::string command; // lint, translate, plan, write, scan; "connect" for the page's device
    Fields fields;
    Fields fixed;
    std::vector<std::string> positional;
};

// What a command printed, and its exit status; refused says why the call was not run (a field the
// command does not take from a page), which the server answers with 400.
struct CommandOutput {
    int status = 0;
    std::string out;
    std::string err;
    std::string refused;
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
    [[nodiscard]] virtual Fields deviceOptions() const = 0;
    // Adds (or takes away) the tag's value in each of the four byte orders, with its registers, to
    // every scan that follows; false for a tag that has no registers to order.  Called beside the
    // scans, from another thread.
    virtual bool showOrders(std::size_t tag, bool shown) = 0;
    // The time between the starts of two scans.
    [[nodiscard]] virtual std::uint32_t intervalMillis() const = 0;
};

struct UiCalls {
    // Why the call cannot run (a field that is not one of the command's page options, a value
    // given to a flag, an unknown command); empty when it can.
    std::function<std::string(const CommandCall &call)> refusal;
    // Runs the command (lint, translate, plan, write) as `rtuaddr COMMAND ...` would, after refusal.
    std::function<CommandOutput(const CommandCall &call)> runCommand;
    // Plans the list's tags and opens the device that the call names (poll's options); on
    // failure the empty pointer, and what the command would have printed in failure.
    std::function<std::unique_ptr<DeviceSession>(const CommandCall &call, CommandOutput &failure)> openDevice;
    // Runs a command as runCommand does, handing each line of its standard output to onLine as it
    // is printed (a scan's devices, lint's lines); its exit status, and its standard error in errors.
    std::function<int(const CommandCall &call, const std::function<void(std::string_view line)> &onLine,
                      std::string &errors)>
        runStreamed;
    // The machine's serial ports, as `rtuaddr ports` prints them.
    std::function<std::vector<std::string>()> serialPorts;
};

} // namespace rtuaddr::ui
