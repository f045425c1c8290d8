// ui: the tag list, its register map and the live device in a web page served on this machine,
// on the same commands as the command line: the page's requests run lint, translate, plan and
// write, and its device is polled as poll polls it.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/list_file.h"
#include "cli/list_options.h"
#include "cli/output_capture.h"
#include "cli/ui_device.h"
#include "platform/platform.h"

#ifdef RTUADDR_HAS_UI
#include "ui/ui_server.h"

#include <thread>
#endif

#include <array>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 18> uiOwnOptions{
    OptionDef{.name = "listen",
              .valueName = "ADDRESS:PORT",
              .help = "address and port to listen on (default 127.0.0.1 and a free port)"                             },
    OptionDef{.name = "writable",   .valueName = "",        .help = "let the page write values to the device"         },
    OptionDef{.name = "no-browser", .valueName = "",        .help = "print the address only; do not open a browser"   },
    OptionDef{.name = "interval",   .valueName = "SECONDS", .help = "time between two scans of the device (default 1)"},
    portOptionDef,
    tcpOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    stationOptionDef,
    linkOptionDef,
    typeOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
};
constexpr auto uiOptions = withListOptions(uiOwnOptions);

#ifdef RTUADDR_HAS_UI
// Options that the list's commands (lint, translate, plan) take, and those of the device.
constexpr std::array<std::string_view, 7> listOptionNames{"column",    "station-column", "type-column", "name-column",
                                                          "delimiter", "from",           "station"};
constexpr std::array<std::string_view, 13> deviceOptionNames{"port", "tcp",     "interval", "station",    "link",
                                                             "type", "timeout", "retries",  "word-order", "byte-order",
                                                             "baud", "parity",  "stop-bits"};

// --listen ADDRESS:PORT: an IPv4 address, or an IPv6 one in brackets, and a port.
bool listenOption(std::string_view text, ui::UiSettings &settings, std::string &error) {
    const std::size_t colon = text.rfind(':');
    std::string_view host = colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon);
    const auto port = colon == std::string_view::npos ? std::nullopt : parseInteger(text.substr(colon + 1));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const bool numeric = !host.empty() && host.find_first_not_of("0123456789.:abcdefABCDEF") == std::string_view::npos;
    if (!numeric || !port || *port < 1 || *port > 65535 || host == "0.0.0.0" || host == "::") {
        error = "--listen must be ADDRESS:PORT with the address in numbers (127.0.0.1:8080, [::1]:8080), not " +
                quotedText(text);
        return false;
    }
    settings.host = std::string(host);
    settings.port = static_cast<std::uint16_t>(*port);
    return true;
}

const Command *pageCommand(std::string_view name) {
    for (const Command *command : {&lintCommand, &translateCommand, &planCommand, &writeCommand, &scanCommand}) {
        if (command->name == name) {
            return command;
        }
    }
    return nullptr;
}
// The list named on the command line, opened as lint opens it: one that cannot be opened or read
// ends ui at once with lint's message and status, before the page is served.  The page reads the
// list again for every change, so standard input ("-") cannot be its list.
std::optional<int> unreadableList(const Arguments &arguments, const std::string &path, const Io &io) {
    if (path == "-") {
        return usageError(io, "ui", "ui: the page reads its list again on every change: give a file, not -");
    }
    ListOptions options;
    if (auto problem = readListOptions(arguments, options)) {
        return usageError(io, "ui", *problem);
    }
    TagListReader reader(std::move(options));
    if (!reader.open(path) && reader.fault()->system) {
        return listFault("ui", reader, io);
    }
    return std::nullopt;
}

// The command with its standard output a pipe that a thread reads line by line as it is written.
int runStreamed(const Command &command, const std::vector<std::string> &arguments,
                const std::function<void(std::string_view line)> &onLine, std::string &errors) {
    OutputCapture err;
    std::FILE *in = nullptr;
    std::FILE *out = nullptr;
    if (err.stream() == nullptr || !openPipe(in, out)) {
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
    const int status = runParsed(command, arguments, Io{.out = out, .err = err.stream(), .json = true});
    std::fclose(out);
    reader.join();
    errors = err.finish();
    return status;
}
#endif

int runUi(const Arguments &arguments, const Io &io) {
#ifndef RTUADDR_HAS_UI
    (void)arguments;
    writeLine(io.err, "rtuaddr: ui: this build of rtuaddr has no web server (the page is served by the Linux "
                      "build); the other commands work as documented");
    return exitUsage;
#else
    ui::UiSettings settings;
    settings.writable = arguments.has("writable");
    settings.openBrowser = !arguments.has("no-browser");
    std::string error;
    if (const auto listen = arguments.value("listen"); listen && !listenOption(*listen, settings, error)) {
        return usageError(io, "ui", error);
    }
    if (arguments.has("port") && arguments.has("tcp")) {
        return usageError(io, "ui", "ui: give the device with --port or --tcp, not both");
    }
    if (!arguments.positional.empty()) {
        settings.listPath = arguments.positional[0];
        if (const auto status = unreadableList(arguments, settings.listPath, io)) {
            return *status;
        }
    }
    for (const auto &[name, value] : arguments.options) {
        std::string option = "--";
        option.append(name).append("=").append(value);
        if (std::find(listOptionNames.begin(), listOptionNames.end(), name) != listOptionNames.end()) {
            settings.listArguments.push_back(option);
        }
        if (std::find(deviceOptionNames.begin(), deviceOptionNames.end(), name) != deviceOptionNames.end() ||
            std::find(listOptionNames.begin(), listOptionNames.end(), name) != listOptionNames.end()) {
            settings.deviceArguments.push_back(option);
        }
    }
    if (!arguments.has("port") && !arguments.has("tcp")) {
        settings.deviceArguments.clear();
    }
    const ui::UiCalls calls{
        .runCommand = [](std::string_view name, const std::vector<std::string> &args) -> ui::CommandOutput {
            const Command *command = pageCommand(name);
            if (command == nullptr) {
                return {.status = exitUsage,
                        .out = {},
                        .err = "rtuaddr: the page runs no command named " + std::string(name)};
            }
            return runCaught(*command, args);
        },
        .openDevice = openUiDevice,
        .runStreamed =
            [](std::string_view name, const std::vector<std::string> &args,
               const std::function<void(std::string_view)> &onLine, std::string &errors) {
                const Command *command = pageCommand(name);
                if (command == nullptr) {
                    errors = "rtuaddr: the page runs no command named " + std::string(name);
                    return exitUsage;
                }
                return runStreamed(*command, args, onLine, errors);
            },
        .serialPorts = serialPortNames,
    };
    return ui::serveUi(settings, calls, io.out, io.err);
#endif
}

int runPorts(const Arguments &arguments, const Io &io) {
    const std::vector<std::string> names = serialPortNames();
    if (arguments.has("json")) {
        JsonArray ports;
        for (const std::string &name : names) {
            ports.text(name);
        }
        JsonObject object;
        object.text("command", "ports").raw("ports", ports.finish());
        writeLine(io.out, object.finish());
        return exitAccepted;
    }
    for (const std::string &name : names) {
        writeLine(io.out, terminalText(name));
    }
    if (names.empty()) {
        writeLine(io.err, "rtuaddr: ports: no serial port found");
    }
    return exitAccepted;
}

} // namespace

const Command uiCommand{
    .name = "ui",
    .synopsis = "[FILE] [--port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp HOST[:PORT]] [--listen ADDRESS:PORT] "
                "[--writable] [--no-browser]",
    .summary = "show a tag list, its register map and the live device in a web page on this machine",
    .details = "Serves a web page on 127.0.0.1 (a free port unless --listen is given) and prints its address\n"
               "with a fresh token: http://127.0.0.1:PORT/?token=....  Opens the default browser unless\n"
               "--no-browser, and runs until Ctrl-C.  The page shows lint's verdict on every line of FILE (or of\n"
               "a list opened or dropped on it), the register map of each station and data area with the\n"
               "read requests of the plan, and, connected to the device (--port or --tcp here, or on the page),\n"
               "the live values, a trend chart, the requests' counters and their frames.  Every request must\n"
               "carry the token, name the listening address in Host and, when it changes anything, come\n"
               "from the page's own Origin: else the answer is 403.  Writes to the device only with --writable.",
    .json = "only a usage error, as one object: the page's address and the log stay text",
    .options = uiOptions,
    .minPositional = 0,
    .maxPositional = 1,
    .run = runUi,
};

const Command portsCommand{
    .name = "ports",
    .synopsis = "",
    .summary = "list the machine's serial ports, as the web page offers them",
    .details = "Prints the serial ports that --port can open, one a line: on Linux the /dev/tty devices with a\n"
               "driver behind them (a UART that is there, USB and ACM adapters), on Windows the COM ports.",
    .json = "one object: the serial ports, as a list of names",
    .options = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = runPorts,
};

} // namespace rtuaddr::cli
