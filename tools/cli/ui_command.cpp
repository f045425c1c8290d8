// ui: the tag list, its register map and the live device in a web page served on this machine,
// on the same commands as the command line: the page's requests run lint, translate, plan and
// write, and its device is polled as poll polls it.
#include "cli/broker_login.h"
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/list_file.h"
#include "cli/list_options.h"
#include "cli/page_commands.h"
#include "cli/serve_options.h"
#include "cli/ui_device.h"
#include "platform/platform.h"

#ifdef RTUADDR_HAS_UI
#include "ui/ui_server.h"
#endif
#ifdef RTUADDR_HAS_MQTT
#include "publish/mqtt_subscriber.h"
#endif

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::platform;

#ifdef RTUADDR_HAS_MQTT
using namespace rtuaddr::publish;

#endif

namespace {

constexpr std::array<OptionDef, 25> uiOwnOptions{
    OptionDef{.name = "listen",
              .valueName = "ADDRESS:PORT",
              .help = "address and port to listen on, written plainly: loopback unless --listen-anywhere (default "
                      "127.0.0.1 and a free port)"                                                                         },
    OptionDef{.name = "listen-anywhere",
              .valueName = "",
              .help = "let --listen take an address other than loopback: the page is then reachable from the network"      },
    OptionDef{.name = "writable",        .valueName = "",        .help = "let the page write values to the device"         },
    OptionDef{.name = "no-browser",      .valueName = "",        .help = "print the address only; do not open a browser"   },
    OptionDef{.name = "interval",        .valueName = "SECONDS", .help = "time between two scans of the device (default 1)"},
    portOptionDef,
    tcpOptionDef,
    lineOptionDef,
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
    maxGapOptionDef,
    deviceMapOptionDef,
    OptionDef{.name = "subscribe",
              .valueName = "mqtt://HOST[:PORT]/PREFIX",
              .help = "show the live values that pollers publish below PREFIX on the MQTT broker (read only)"              },
    caOptionDef,
    mqttUserOptionDef,
};
constexpr auto uiOptions = withListOptions(uiOwnOptions);

#ifdef RTUADDR_HAS_UI
// Options that the list's commands (lint, translate, plan) take, and those of the device.
constexpr std::array<std::string_view, 7> listOptionNames{"column",    "station-column", "type-column", "name-column",
                                                          "delimiter", "from",           "station"};
constexpr std::array<std::string_view, 18> deviceOptionNames{
    "port",    "tcp",     "rtu-over-tcp", "line",       "echo", "interval", "station",   "link",    "type",
    "timeout", "retries", "word-order",   "byte-order", "baud", "parity",   "stop-bits", "max-gap", "device-map"};

bool isLoopback(std::string_view host) {
    return host.starts_with("127.") || host == "::1";
}

// --listen ADDRESS:PORT: an IPv4 address, or an IPv6 one in brackets, written plainly (as serve
// --tcp takes them: 0, 0.0 or [::0] would bind every interface under another name), and a port.
// An address other than loopback only with --listen-anywhere.
bool listenOption(std::string_view text, bool anywhere, ui::UiSettings &settings, std::string &error) {
    const std::size_t colon = text.rfind(':');
    std::string_view host = colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon);
    // 0 where there is no port: refused below as a port outside 1 to 65535.
    const auto port = colon == std::string_view::npos ? 0 : parseInteger(text.substr(colon + 1)).value_or(0);
    bool plain = isPlainIpv4(host);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        plain = isPlainIpv6(host);
    }
    if (!plain || port < 1 || port > 65535) {
        error = "--listen must be ADDRESS:PORT with the address written plainly (127.0.0.1:8080, [::1]:8080), not " +
                quotedText(text);
        return false;
    }
    if (!isLoopback(host) && !anywhere) {
        error = "--listen " + quotedText(text) +
                " is not a loopback address: the page would be reachable from the network; add --listen-anywhere "
                "to mean it";
        return false;
    }
    settings.host = std::string(host);
    settings.port = static_cast<std::uint16_t>(port);
    settings.reachable = !isLoopback(host);
    return true;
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

// The page's calls: each runs a command through the one runner, its fields checked against the
// command's own options.
#ifdef RTUADDR_HAS_MQTT
// --subscribe's broker, read as poll --publish reads its own: the URL, the CA of an mqtts://
// broker, the user and the password from the environment, never from the command line.
std::optional<std::string> subscribeSettings(const Arguments &arguments, SubscribeSettings &settings) {
    if (auto problem = readBrokerAddress(*arguments.value("subscribe"), settings.broker)) {
        return problem;
    }
    return readBrokerLogin(arguments, settings.broker.tls, settings.caFile, settings.user, settings.password);
}

// Starts the subscriber the page's value table reads; the usage error when it cannot be.
std::optional<std::string> startSubscriber(const Arguments &arguments, ui::UiSettings &settings,
                                           std::unique_ptr<MqttSubscriber> &subscriber) {
    // The page then shows the broker's values only: no device of its own, nothing to write.
    for (const std::string_view name : {"writable", "port", "tcp", "rtu-over-tcp", "line"}) {
        if (arguments.has(name)) {
            return "--subscribe shows the broker's values, read only: not with --" + std::string(name);
        }
    }
    SubscribeSettings subscribing;
    if (auto problem = subscribeSettings(arguments, subscribing)) {
        return problem;
    }
    settings.broker = brokerName(subscribing.broker);
    subscriber = std::make_unique<MqttSubscriber>(std::move(subscribing));
    if (auto problem = subscriber->start()) {
        return "--subscribe: " + *problem;
    }
    MqttSubscriber &shown = *subscriber;
    settings.subscribed = [&shown](std::size_t offset, std::size_t limit) { return shown.pageJson(offset, limit); };
    return std::nullopt;
}
#endif

ui::UiCalls pageCalls() {
    return ui::UiCalls{
        .refusal = pageRefusal,
        .runCommand = runCaught,
        .openDevice = openUiDevice,
        .runStreamed = runStreamed,
        .serialPorts = serialPortNames,
    };
}
#endif

int runUi(const Arguments &arguments, const Io &io) {
    for (const std::string_view name : {"ca", "mqtt-user"}) {
        if (arguments.has(name) && !arguments.has("subscribe")) {
            return usageError(io, "ui", "--" + std::string(name) + " needs --subscribe mqtt://HOST[:PORT]/PREFIX");
        }
    }
#ifndef RTUADDR_HAS_MQTT
    if (arguments.has("subscribe")) {
        return usageError(io, "ui",
                          "--subscribe: this build of rtuaddr has no MQTT client (libmosquitto was not found when it "
                          "was built)");
    }
#endif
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
    if (const auto listen = arguments.value("listen");
        listen && !listenOption(*listen, arguments.has("listen-anywhere"), settings, error)) {
        return usageError(io, "ui", error);
    }
    if (arguments.has("listen-anywhere") && !arguments.has("listen")) {
        return usageError(io, "ui", "--listen-anywhere goes with --listen ADDRESS:PORT");
    }
    if (arguments.has("port") && arguments.has("tcp")) {
        return usageError(io, "ui", "ui: give the device with --port or --tcp, not both");
    }
    if (!arguments.positional.empty()) {
        settings.listPath = arguments.positional[0];
        if (const auto status = unreadableList(arguments, settings.listPath, io)) {
            return *status;
        }
        // The page's commands read the list again and again: a FIFO or a device would hold them.
        std::error_code failed;
        if (!std::filesystem::is_regular_file(settings.listPath, failed)) {
            return usageError(io, "ui", "ui: " + displayText(settings.listPath) + " is not a regular file");
        }
    }
    for (const auto &option : arguments.options) {
        const auto &name = option.first;
        const bool listOption =
            std::find(listOptionNames.begin(), listOptionNames.end(), name) != listOptionNames.end();
        if (listOption) {
            settings.listOptions.push_back(option);
        }
        if (listOption ||
            std::find(deviceOptionNames.begin(), deviceOptionNames.end(), name) != deviceOptionNames.end()) {
            settings.deviceOptions.push_back(option);
        }
    }
    if (!arguments.has("port") && !arguments.has("tcp") && !arguments.has("rtu-over-tcp") && !arguments.has("line")) {
        settings.deviceOptions.clear();
    }
#ifdef RTUADDR_HAS_MQTT
    std::unique_ptr<MqttSubscriber> subscriber;
    if (arguments.has("subscribe")) {
        if (auto problem = startSubscriber(arguments, settings, subscriber)) {
            return usageError(io, "ui", *problem);
        }
    }
#endif
    const ui::UiCalls calls = pageCalls();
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
    .synopsis = "[FILE] [--port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp HOST[:PORT] | --line N=CONNECTION...] "
                "[--listen ADDRESS:PORT] "
                "[--writable] [--no-browser] [--subscribe mqtt://HOST[:PORT]/PREFIX [--ca FILE] [--mqtt-user NAME]]",
    .summary = "show a tag list, its register map and the live device in a web page on this machine",
    .details = "Serves a web page on 127.0.0.1 (a free port unless --listen is given) and prints its address\n"
               "with a fresh token: http://127.0.0.1:PORT/?token=....  Opens the default browser unless\n"
               "--no-browser, and runs until Ctrl-C.  The page shows lint's verdict on every line of FILE (or of\n"
               "a list opened or dropped on it), the register map of each station and data area with the\n"
               "read requests of the plan, and, connected to the device (--port, --tcp or a --line for each\n"
               "link here, or on the page), the live values, a trend chart, the requests' counters and their\n"
               "frames.  The page's script keeps the token and sends it in the X-Rtuaddr-Token header of every\n"
               "request it makes; a request without it, one that names another Host, or one that comes from\n"
               "another site or origin is answered 403.  A request's fields are only ever the command's own\n"
               "options (none that names a file).  --listen takes a loopback address; another one only with\n"
               "--listen-anywhere.  Writes to the device only with --writable.  With --subscribe the page shows,\n"
               "read only, the last sample of every tag that pollers publish below PREFIX on the MQTT broker\n"
               "(poll --publish) and each poller's state, instead of a device of its own.",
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
