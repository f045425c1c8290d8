// scan: find the stations that answer on a serial line, and at which serial settings, or the
// unit ids that answer on a Modbus TCP host; with --map, the addresses a station answers.
#include "cli/scan_command.h"
#include "ground/address_parts.h"

#include "cli/device_options.h"
#include "cli/progress_bar.h"
#include "cli/scan_output.h"
#include "link/bus_scan.h"
#include "plan/bus_search.h"
#include "platform/platform.h"
#include "protocol/transport.h"

#include <array>
#include <cmath>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;
using namespace rtuaddr::link;

namespace {

constexpr OptionDef outOptionDef{.name = "out",
                                 .valueName = "FILE.csv",
                                 .help = "with --map: write a draft tag list of every present address",
                                 .file = true};
constexpr OptionDef outMapOptionDef{
    .name = "out-map", .valueName = "FILE", .help = "with --map: write the present ranges as a map file", .file = true};

constexpr std::array<OptionDef, 23> scanOptions{
    portOptionDef,
    tcpOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    OptionDef{.name = "baud",
              .valueName = "LIST",
              .help = "baud rates to try, in order (default 9600,19200,38400,57600,115200,4800,2400,1200)"                        },
    OptionDef{.name = "parity",       .valueName = "LIST",    .help = "parities to try, in order (default even,none,odd)"         },
    OptionDef{.name = "stop-bits",    .valueName = "LIST",    .help = "stop bits to try, in order (default 1)"                    },
    OptionDef{
              .name = "stations",     .valueName = "RANGE",   .help = "stations to probe: 1-247 (default), 3,17,200, 1-10,200"    },
    OptionDef{.name = "probe",        .valueName = "ADDRESS", .help = "the item each try reads (default W40001)"                  },
    OptionDef{
              .name = "identify",     .valueName = "",        .help = "ask each device found for its vendor, product and revision"},
    OptionDef{.name = "turnaround",
              .valueName = "MS",
              .help = "time a device takes to begin its answer, after which a try ends (default 50)"                              },
    OptionDef{
              .name = "all-settings", .valueName = "",        .help = "try every setting, not only up to the first with devices"  },
    OptionDef{.name = "map",          .valueName = "",        .help = "find which addresses --station answers, area by area"      },
    OptionDef{.name = "station",      .valueName = "N",       .help = "with --map: the station (over TCP the unit id) to map"     },
    OptionDef{.name = "areas",
              .valueName = "LIST",
              .help = "with --map: holding,input,coils,discrete or ranges such as W40001-W40200 (default every area)"             },
    OptionDef{
              .name = "max-requests", .valueName = "N",       .help = "with --map: the most requests to send (default 10000)"     },
    maxRegistersOptionDef,
    maxBitsOptionDef,
    OptionDef{.name = "timeout",      .valueName = "MS",      .help = "with --map: time to wait for each answer (default 1000)"   },
    OptionDef{.name = "retries",
              .valueName = "N",
              .help = "with --map: tries again after a timeout or a bad answer (default 0)"                                       },
    outOptionDef,
    outMapOptionDef,
    OptionDef{.name = "guess-types",
              .valueName = "",
              .help =
                  "with --out: draft two registers that read as a plausible float in one byte order only as a REAL in "
                  "that order, marked as a guess"                                                                                 },
};

constexpr std::uint32_t defaultTurnaroundMs = 50;

// The settings as the line options read them for TCP and the map scan; the lists are scan's own.
Arguments withoutLists(const Arguments &arguments) {
    Arguments copy;
    copy.positional = arguments.positional;
    for (const auto &[name, value] : arguments.options) {
        if (name != "baud" && name != "parity" && name != "stop-bits") {
            copy.options.emplace_back(name, value);
        }
    }
    return copy;
}

std::optional<std::string> readPlanOptions(const Arguments &arguments, const LinkTarget &target, BusScanPlan &plan) {
    plan.target = target;
    SearchSettings search;
    if (const auto bauds = arguments.value("baud")) {
        if (auto error = readBaudList(*bauds, search.bauds)) {
            return error;
        }
    }
    if (const auto parities = arguments.value("parity")) {
        if (auto error = readParityList(*parities, search.parities)) {
            return error;
        }
    }
    if (const auto stopBits = arguments.value("stop-bits")) {
        if (auto error = readStopBitsList(*stopBits, search.stopBits)) {
            return error;
        }
    }
    plan.settings = settingsOrder(search);
    // Over Modbus TCP the unit id 0 reaches a gateway's whole line, and 255 a device addressed by IP.
    const std::uint32_t high = transportOf(target.transport).mbap ? 255 : lastPolledStation;
    if (auto error =
            readStationList(arguments.value("stations").value_or("1-247"), firstPolledStation, high, plan.stations)) {
        return error;
    }
    std::string error;
    const auto turnaround = integerOption(arguments, "turnaround", 0, 60'000, defaultTurnaroundMs, error);
    if (!turnaround) {
        return error;
    }
    plan.turnaroundMs = static_cast<std::uint32_t>(*turnaround);
    const std::string probe(arguments.value("probe").value_or("W40001"));
    PlanTag tag;
    tag.address = probe;
    tag.type = inferredValueType(probe);
    const TagPlace place = placeTag(tag, 1);
    if (!place.problem.empty()) {
        return "--probe " + displayText(probe) + ": " + place.problem;
    }
    if (place.area->registerBit || addressParts(probe).hasStation) {
        return "--probe takes a register, coil or input without a station (W40001, W30001, B1, B10001), not " +
               quotedText(probe);
    }
    plan.function = place.area->readFunction;
    plan.address = place.start;
    plan.allSettings = arguments.has("all-settings");
    plan.identify = arguments.has("identify");
    return std::nullopt;
}

const ModbusArea &probedArea(const BusScanPlan &plan) {
    for (const ModbusArea &area : modbusAreaTable) {
        if (!area.registerBit && area.readFunction == plan.function) {
            return area;
        }
    }
    return modbusAreaTable[0];
}

// The options of the other kind of scan, refused with the reason: scan --map's for the search for
// stations and the search's for scan --map.  Empty when the arguments are of one kind.
std::optional<std::string> mixedScanOptions(const Arguments &arguments, bool map) {
    if (map) {
        for (const std::string_view option : {"baud", "parity", "stop-bits"}) {
            if (const auto value = arguments.value(option); value && value->find(',') != std::string_view::npos) {
                return "scan --map talks at one setting: give --" + std::string(option) + " one value, not " +
                       quotedText(*value);
            }
        }
        for (const std::string_view option : {"stations", "identify", "all-settings", "probe", "turnaround"}) {
            if (arguments.has(option)) {
                return "--" + std::string(option) + " belongs to the search for stations, not to scan --map";
            }
        }
        return std::nullopt;
    }
    for (const std::string_view option : {"station", "areas", "max-requests", "out", "out-map", "max-registers",
                                          "max-bits", "timeout", "retries", "guess-types"}) {
        if (arguments.has(option)) {
            const bool wait = option == "timeout" || option == "retries";
            return "--" + std::string(option) + " belongs to scan --map" +
                   (wait ? std::string("; the search for stations waits for each try's frames and --turnaround, once")
                         : std::string());
        }
    }
    return std::nullopt;
}

int runScan(const Arguments &arguments, const Io &io) {
    const bool map = arguments.has("map");
    if (map) {
        if (auto error = mixedScanOptions(arguments, true)) {
            return usageError(io, "scan", *error);
        }
    }
    // The map scan talks at the one setting given; the search for stations reads its lists itself.
    DeviceSettings settings;
    if (auto error = readDeviceSettings(map ? arguments : withoutLists(arguments), settings)) {
        return usageError(io, "scan", *error);
    }
    if (!settings.hasTarget) {
        return usageError(io, "scan", "scan needs --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT]");
    }
    if (map) {
        return runMapScan(arguments, io, settings);
    }
    if (auto error = mixedScanOptions(arguments, false)) {
        return usageError(io, "scan", *error);
    }
    BusScanPlan plan;
    if (auto error = readPlanOptions(arguments, settings.link, plan)) {
        return usageError(io, "scan", *error);
    }
    if (transportOf(plan.target.transport).connection &&
        (arguments.has("baud") || arguments.has("parity") || arguments.has("stop-bits"))) {
        return usageError(io, "scan",
                          transportOf(plan.target.transport).mbap
                              ? "--baud, --parity and --stop-bits are settings of a serial line, not of --tcp"
                              : "--baud, --parity and --stop-bits: the serial device server's line has its own "
                                "settings, set in the server");
    }
    const bool json = arguments.has("json");
    const ScanWords words{.tcp = transportOf(plan.target.transport).mbap,
                          .overTcp = transportOf(plan.target.transport).connection};
    const ModbusArea &area = probedArea(plan);
    if (!json) {
        writeScanPlan(io, plan, words);
    }
    catchInterrupt();
    ProgressBar bar(io.err, !json);
    BusScanEvents events;
    events.progress = [&](const BusScanProgress &progress) {
        const std::string where = words.overTcp ? (words.tcp ? "unit id " : "station ")
                                                : shortSerial(plan.settings[progress.setting]) + " station ";
        bar.show(progress.tries, progress.maxTries,
                 where + std::to_string(progress.station) + ", " + std::to_string(progress.foundSoFar) + " found, " +
                     durationText(progress.microsLeft) + " left at most");
    };
    events.found = [&](const FoundDevice &device) {
        bar.clear();
        writeFound(io, json, plan, words, area, device);
    };
    events.settingDone = [&](const SettingTally &tally) {
        bar.clear();
        if (!json) {
            writeField(io, "setting",
                       (words.overTcp ? describeTarget(plan.target) : describeSerial(tally.serial)) + ": " +
                           tallyText(tally, words.tcp));
            std::fflush(io.out);
        }
    };
    const BusScanResult result = runBusScan(plan, events);
    bar.clear();
    if (result.lineError.failed()) {
        const std::string message = result.lineError.fault == LinkFault::Open
                                        ? describeOpenError(result.lineError, plan.target)
                                        : "the line failed: " + terminalText(result.lineError.detail);
        return deviceCommandFailure("scan", arguments, io, message, exitRejected);
    }
    if (json) {
        writeLine(io.out, scanSummaryJson(plan, words, result));
    } else {
        writeField(io, "result", scanResultText(result));
    }
    return result.devices.empty() ? exitRejected : exitAccepted;
}

} // namespace

std::string lineText(const LinkTarget &target) {
    return transportOf(target.transport).connection ? describeTarget(target) : describeSerial(target.serial);
}

const Command scanCommand{
    .name = "scan",
    .synopsis = "--port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp HOST[:PORT] [--baud LIST] [--parity LIST] "
                "[--stop-bits LIST] [--stations RANGE] "
                "[--probe ADDRESS] [--identify] [--turnaround MS] [--all-settings] | --map --station N [--areas LIST] "
                "[--max-requests N] [--out FILE.csv [--guess-types]] [--out-map FILE]",
    .summary = "find the stations and serial settings of the devices on a line, or the addresses a device answers",
    .details = "Probes each station of --stations with a read of one item (--probe, default W40001) at each\n"
               "serial setting in turn: the baud rates of --baud (9600 first, the driver's rate), for each\n"
               "the parities of --parity, for each the stop bits of --stop-bits.  Any valid answer, an\n"
               "exception included, proves a device.  A try ends when its request is on the wire and\n"
               "--turnaround has passed with no byte; an answer that began is read to its end.  The scan says\n"
               "up front how many tries it makes and how long they take at most (every answer read whole),\n"
               "and stops after the first setting at which devices answer unless --all-settings.\n"
               "Wrong CRCs, garbage and stray bytes are counted per setting: they hint at a device that talks\n"
               "at another setting.  A valid answer after its try's wait proves its device too (shown late).\n"
               "--identify asks each device found for its identification (0x2B/0x0E, else 0x11).  --tcp\n"
               "probes the unit ids of one host.  On a terminal a progress bar shows the setting tried, the\n"
               "devices found and the time left.  Exit status 1 when no device answers.\n"
               "\n"
               "--map --station N reads each data area in the largest requests the limits allow and splits\n"
               "a request the device refuses (exception 02, or a timeout or exception 04 from devices that\n"
               "answer holes so) in halves down to the exact edges of every present range, for at most\n"
               "--max-requests requests.  It says first how long that takes at most when nothing answers (the\n"
               "requests times --timeout), and stops there; a station whose first requests, and the first item\n"
               "of each area, all time out does not answer: exit 1.  It prints the ranges per area; --out writes a "
               "draft tag list (a\n"
               "name, the address with its station, INT or BOOL, and the value read) that lint, plan and\n"
               "read take as it stands, and --out-map the present ranges as a map file for plan --device-map.",
    .json = "one object per device found (station, serial settings, answer, identity), then a summary object with "
            "each setting's tries, answers and faults; with --map an object with the bound (maxRequests, "
            "maxMicroseconds), then "
            "one with every range of each area and its state",
    .options = scanOptions,
    .minPositional = 0,
    .maxPositional = 0,
    .run = runScan,
};

} // namespace rtuaddr::cli
