// scan --map: which addresses of each data area a station answers, its present ranges printed,
// and as files a draft tag list and a map.
#include "cli/scan_command.h"

#include "cli/map_scan_reader.h"
#include "ground/address_parts.h"
#include "ground/file_errors.h"
#include "protocol/function_codes.h"

#include "cli/progress_bar.h"
#include "ground/plain_text.h"
#include "plan/bus_search.h"
#include "plan/device_map.h"
#include "plan/float_guess.h"
#include "plan/map_search.h"
#include "platform/platform.h"
#include "protocol/transport.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;
using namespace rtuaddr::link;

namespace {

const ModbusArea &areaOf(std::uint8_t function) {
    for (const ModbusArea &area : modbusAreaTable) {
        if (!area.registerBit && area.readFunction == function) {
            return area;
        }
    }
    return modbusAreaTable[0];
}

bool registerArea(std::uint8_t function) {
    return function == function::readHoldingRegisters || function == function::readInputRegisters;
}

// The driver's text of an address: "W40001", "B10001".
std::string itemText(std::uint8_t function, std::uint32_t address) {
    std::string text(registerArea(function) ? "W" : "B");
    text.append(std::to_string(areaOf(function).referenceBase + address));
    return text;
}

// An address of a range of --areas: a register, coil or input without a station.
std::optional<TagPlace> placeOf(std::string_view text) {
    text = trimBlanks(text);
    if (const AddressParts parts = addressParts(text); parts.hasLink || parts.hasStation) {
        return std::nullopt;
    }
    PlanTag tag;
    tag.address = std::string(text);
    tag.type = isBitAddress(text) ? ValueType::Bool : ValueType::Int16;
    TagPlace place = placeTag(tag, 1);
    if (!place.problem.empty() || place.area->registerBit) {
        return std::nullopt;
    }
    return place;
}

// --areas: area names, or ranges in the driver's notation, each searched in the order given.
std::optional<std::string> readAreas(std::string_view text, std::vector<AreaSpan> &areas) {
    const std::vector<AreaSpan> all = driverAreaSpans();
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> names{
        {{"holding", function::readHoldingRegisters},
         {"input", function::readInputRegisters},
         {"coils", function::readCoils},
         {"discrete", function::readDiscreteInputs}}
    };
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        bool named = false;
        for (const auto &[name, function] : names) {
            if (item == name) {
                for (const AreaSpan &span : all) {
                    if (span.function == function) {
                        areas.push_back(span);
                    }
                }
                named = true;
            }
        }
        if (!named) {
            const std::size_t dash = item.find('-');
            const auto first = placeOf(item.substr(0, dash));
            const auto last = dash == std::string_view::npos ? first : placeOf(item.substr(dash + 1));
            if (!first || !last || first->area != last->area || first->start > last->start) {
                return "--areas takes holding, input, coils, discrete or a range such as W40001-W40200, not " +
                       quotedText(item);
            }
            areas.push_back({.function = first->area->readFunction, .first = first->start, .last = last->start});
        }
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        text = text.substr(comma + 1);
    }
}

std::string exceptionText(std::uint8_t code) {
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%02X", code);
    const std::string_view name = exceptionName(code);
    return "exception " + std::string(digits.data()) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

std::string_view stateKey(SpanState state) {
    switch (state) {
    case SpanState::Present:
        return "present";
    case SpanState::Absent:
        return "absent";
    case SpanState::Silent:
    case SpanState::Failed:
        return "hole";
    case SpanState::Refused:
        return "refused";
    case SpanState::BadAnswer:
        return "not known";
    case SpanState::NotSearched:
        return "not read";
    }
    return "";
}

std::string_view stateName(SpanState state) {
    switch (state) {
    case SpanState::Present:
        return "present";
    case SpanState::Absent:
        return "absent";
    case SpanState::Silent:
        return "silent";
    case SpanState::Failed:
        return "failed";
    case SpanState::Refused:
        return "refused";
    case SpanState::BadAnswer:
        return "badAnswer";
    case SpanState::NotSearched:
        return "notSearched";
    }
    return "";
}

std::string spanReason(const MapSpan &span, const LinkTarget &target, std::size_t maxRequests,
                       const std::string &lineLost) {
    switch (span.state) {
    case SpanState::Present:
        return {};
    case SpanState::Absent:
    case SpanState::Failed:
    case SpanState::Refused:
        return exceptionText(span.exception);
    case SpanState::Silent:
        return "no answer within " + std::to_string(target.timeoutMs) +
               " ms: the device answers these holes with silence";
    case SpanState::BadAnswer:
        return "the answers were no valid response (a wrong CRC or a bad frame)";
    case SpanState::NotSearched:
        if (lineLost.empty()) {
            return "the search stopped at --max-requests " + std::to_string(maxRequests) +
                   " (raise it, or narrow --areas)";
        }
        if (lineLost == interruptedWords) {
            return "the search was interrupted (Ctrl-C)";
        }
        if (lineLost.starts_with("the search")) {
            return lineLost;
        }
        return "the line went away: " + terminalText(lineLost);
    }
    return {};
}

std::string spanText(const MapSpan &span) {
    const std::uint32_t count = span.last - span.first + 1;
    std::string text = itemText(span.function, span.first);
    if (span.last != span.first) {
        text += " to " + itemText(span.function, span.last);
    }
    const ModbusArea &area = areaOf(span.function);
    return text + ": " + std::to_string(count) + " " +
           (count == 1 ? std::string(area.itemName) : std::string(area.modbusArea));
}

// A whole file, or the system's reason it could not be written.
std::optional<std::string> writeFile(const std::string &path, const std::string &text) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return terminalText(path) + ": cannot write: " + fileOpenReason(terminalText(path), errno);
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
        return terminalText(path) + ": cannot write: " + std::strerror(errno);
    }
    return std::nullopt;
}

// The draft tag list: one row per present register, coil or input, named by station and address,
// an INT or BOOL with the value read.  With guess, two neighbouring registers that read as a
// plausible float in exactly one byte order are drafted as one REAL in that order, the row
// marked as a guess in its comment, for a person to confirm.
std::string draftTagList(const MapSearchResult &result, std::uint8_t station, bool guess) {
    std::string text = guess ? "Name,Address,Data Type,Value,Byte Order,Comment\n" : "Name,Address,Data Type,Value\n";
    for (const MapSpan &span : result.spans) {
        if (span.state != SpanState::Present) {
            continue;
        }
        const bool registers = registerArea(span.function);
        for (std::uint32_t address = span.first; address <= span.last; ++address) {
            const std::string item = itemText(span.function, address);
            const std::uint16_t raw = span.values[address - span.first];
            const std::string number = std::to_string(station);
            text.append("S").append(number).append("_").append(item).append(",");
            text.append(number).append("@").append(item).append(",");
            const auto real = guess && registers && address < span.last
                                  ? guessFloat(raw, span.values[address + 1 - span.first])
                                  : std::nullopt;
            if (real) {
                text.append("REAL,").append(real->value).append(",").append(byteOrderName(real->order));
                text.append(",guess: two registers that read as a float in this order only\n");
                ++address; // the second register of the REAL
            } else {
                const std::string value =
                    registers ? std::to_string(static_cast<std::int16_t>(raw)) : std::to_string(raw != 0 ? 1 : 0);
                text.append(registers ? "INT" : "BOOL").append(",").append(value).append(guess ? ",,\n" : "\n");
            }
            if (address >= span.last) {
                break; // the last address of the area may be 65534: no wrap-around
            }
        }
    }
    return text;
}

// What the map's report names besides the search's result.
struct MapShown {
    const LinkTarget &target;
    std::uint8_t station;
    std::size_t maxRequests;
    double micros; // the search's time
};

// The search's bound, said before it starts: the requests at most and, when nothing answers, the
// time they take (shown.micros).
void announceBound(const Io &io, bool json, const MapShown &shown, const std::string &what) {
    if (json) {
        JsonObject announced;
        announced.text("command", "scan")
            .text("map", transportOf(shown.target.transport).mbap ? "unit id" : "station")
            .number("station", shown.station)
            .number("maxRequests", static_cast<std::int64_t>(shown.maxRequests))
            .number("maxMicroseconds", std::llround(shown.micros));
        writeLine(io.out, announced.finish());
        return;
    }
    writeField(io, "map",
               "station " + std::to_string(shown.station) + " on " + lineText(shown.target) + ": " + what +
                   ", at most " + std::to_string(shown.maxRequests) + " requests, at most " +
                   durationText(shown.micros) + " if nothing answers");
}

// The map: every range of each area and its state, and the requests, as one JSON object or as text.
void writeMapResult(const Io &io, bool json, const MapSearchResult &result, const MapShown &shown) {
    if (json) {
        JsonArray spans;
        for (const MapSpan &span : result.spans) {
            JsonObject object;
            object.text("area", areaOf(span.function).modbusArea)
                .number("function", span.function)
                .text("first", itemText(span.function, span.first))
                .text("last", itemText(span.function, span.last))
                .number("start", span.first)
                .number("quantity", std::int64_t{span.last} - span.first + 1)
                .text("state", stateName(span.state));
            if (span.state != SpanState::Present) {
                object.text("reason", spanReason(span, shown.target, shown.maxRequests, result.lineLost));
            }
            spans.raw(object.finish());
        }
        JsonObject object;
        object.text("command", "scan")
            .text("map", transportOf(shown.target.transport).mbap ? "unit id" : "station")
            .number("station", shown.station)
            .raw("spans", spans.finish())
            .number("requests", static_cast<std::int64_t>(result.requests))
            .number("timeouts", static_cast<std::int64_t>(result.timeouts))
            .number("exceptions", static_cast<std::int64_t>(result.exceptions));
        writeLine(io.out, object.finish());
    } else {
        for (const MapSpan &span : result.spans) {
            const std::string reason = spanReason(span, shown.target, shown.maxRequests, result.lineLost);
            writeField(io, stateKey(span.state), spanText(span) + (reason.empty() ? "" : ", " + reason));
        }
        writeField(io, "requests",
                   std::to_string(result.requests) + " in " + durationText(shown.micros) + ": " +
                       std::to_string(result.exceptions) + " exceptions, " + std::to_string(result.timeouts) +
                       " timeouts");
    }
}

// Writes the text to the file its option names, if it names one; the problem when it cannot.
std::optional<std::string> writeOutput(const Arguments &arguments, std::string_view option,
                                       const std::function<std::string()> &text) {
    const auto out = arguments.value(option);
    return out ? writeFile(std::string(*out), text()) : std::nullopt;
}

// The station, --max-requests and --areas of a map scan, or why they cannot be used.
std::optional<std::string> readMapOptions(const Arguments &arguments, const DeviceSettings &settings,
                                          std::vector<AreaSpan> &areas, SearchLimits &limits) {
    const bool tcp = transportOf(settings.link.transport).mbap;
    if (!isSentToStation(settings.station, tcp)) {
        return "--station " + std::to_string(settings.station) +
               (tcp ? ": Modbus TCP sends unit ids 0 to 247 and 255" : ": a serial line answers stations 1 to 247");
    }
    std::string error;
    const auto maxRequests = integerOption(arguments, "max-requests", 1, 1'000'000, 10'000, error);
    if (!maxRequests) {
        return error;
    }
    if (const auto text = arguments.value("areas")) {
        if (auto problem = readAreas(*text, areas)) {
            return problem;
        }
    } else {
        areas = driverAreaSpans();
    }
    limits = SearchLimits{.maxRegisters = settings.limits.maxRegisters,
                          .maxBits = settings.limits.maxBits,
                          .maxRequests = static_cast<std::size_t>(*maxRequests)};
    return std::nullopt;
}

} // namespace

int runMapScan(const Arguments &arguments, const Io &io, const DeviceSettings &settings) {
    const LinkTarget &target = settings.link;
    if (!arguments.value("station")) {
        return usageError(io, "scan", "scan --map needs --station N, the station to map");
    }
    if (arguments.has("guess-types") && !arguments.value("out")) {
        return usageError(io, "scan", "--guess-types shapes the draft tag list: give --out FILE.csv too");
    }
    const std::uint8_t station = settings.station;
    std::vector<AreaSpan> areas;
    SearchLimits limits;
    if (auto problem = readMapOptions(arguments, settings, areas, limits)) {
        return usageError(io, "scan", *problem);
    }
    const bool json = arguments.has("json");
    std::string areaNames;
    for (const AreaSpan &area : areas) {
        areaNames += (areaNames.empty() ? "" : ", ") + itemText(area.function, area.first) + " to " +
                     itemText(area.function, area.last);
    }
    // The most the search can take: every request waits its timeout, and its retries theirs, when
    // nothing answers.  Announced before it starts, and held: the search stops there.
    const double boundMicros = static_cast<double>(limits.maxRequests) * 1000.0 *
                               static_cast<double>(target.timeoutMs) * static_cast<double>(target.retries + 1);
    announceBound(
        io, json,
        MapShown{.target = target, .station = station, .maxRequests = limits.maxRequests, .micros = boundMicros},
        areaNames + "; " + std::to_string(limits.maxRegisters) + " registers or " + std::to_string(limits.maxBits) +
            " bits a request");
    std::fflush(io.out);
    OpenedLink opened = openLink(target);
    if (opened.error.failed()) {
        return deviceCommandFailure("scan", arguments, io, describeOpenError(opened.error, target), exitRejected);
    }
    catchInterrupt();
    const auto began = std::chrono::steady_clock::now();
    StationReader stationReader(*opened.link, station, areas, boundMicros);
    const AreaReader reader = [&stationReader](std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
        return stationReader.read(function, start, quantity);
    };
    ProgressBar bar(io.err, !json);
    const MapSearchResult result = searchMap(areas, reader, limits, [&](const SearchProgress &progress) {
        bar.show(progress.requests, progress.maxRequests,
                 "request " + std::to_string(progress.requests) + " of at most " +
                     std::to_string(progress.maxRequests) + ": " + std::string(areaOf(progress.function).modbusArea));
    });
    bar.clear();
    const double micros = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
    if (stationReader.silent()) {
        return deviceCommandFailure("scan", arguments, io,
                                    "scan: station " + std::to_string(station) + " does not answer (its first " +
                                        std::to_string(silentStartRequests) +
                                        " requests, and the first item of each area, got no answer within " +
                                        std::to_string(target.timeoutMs) + " ms)",
                                    exitRejected);
    }
    const DeviceMap map = mapOfSearch(result);
    writeMapResult(io, json, result,
                   MapShown{.target = target, .station = station, .maxRequests = limits.maxRequests, .micros = micros});
    // The draft tag list and the map file, each where its option names it.
    std::optional<std::string> problem =
        writeOutput(arguments, "out", [&] { return draftTagList(result, station, arguments.has("guess-types")); });
    if (!problem) {
        problem = writeOutput(arguments, "out-map", [&] { return deviceMapText(map); });
    }
    if (problem) {
        writeLine(io.err, "rtuaddr: " + *problem);
        return exitFile;
    }
    return map.ranges.empty() || !result.lineLost.empty() ? exitRejected : exitAccepted;
}

} // namespace rtuaddr::cli
