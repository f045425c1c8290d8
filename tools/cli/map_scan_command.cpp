// scan --map: which addresses of each data area a station answers, its present ranges printed,
// and as files a draft tag list and a map.
#include "cli/scan_command.h"

#include "cli/map_scan_output.h"
#include "cli/map_scan_reader.h"
#include "ground/address_parts.h"
#include "ground/file_errors.h"
#include "protocol/function_codes.h"

#include "cli/progress_bar.h"
#include "ground/plain_text.h"
#include "plan/device_map.h"
#include "plan/map_search.h"
#include "platform/platform.h"
#include "protocol/transport.h"

#include <array>
#include <cerrno>
#include <chrono>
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

// An address of a range of --areas: a register, coil or input without a station.
std::optional<TagPlace> placeOf(std::string_view text) {
    text = trimBlanks(text);
    // The station comes from --station, so an end of a range that names its own link or station is
    // refused.
    if (const AddressParts parts = addressParts(text); parts.hasLink || parts.hasStation) {
        return std::nullopt;
    }
    PlanTag tag;
    tag.address = std::string(text);
    // Both types fill a single item, one bit or one 16-bit register, so the place stands for just
    // the address written.
    tag.type = isBitAddress(text) ? ValueType::Bool : ValueType::Int16;
    TagPlace place = placeTag(tag, 1);
    // The problem is tested first, so that area is read only from a place that was found. A bit
    // within a register is refused because the search reads whole registers.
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
    // Takes one item per turn. For "coils,W40001-W40200" the first comma is at 5, so "coils" is
    // read and the text becomes "W40001-W40200"; that has no comma, so it is the last item and the
    // loop returns.
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        bool named = false;
        for (const auto &[name, function] : names) {
            // A name must match exactly, blanks and case included; the ends of a range are trimmed
            // in placeOf.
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
            // An item that is no name is read as a range. In "W40001-W40200" the dash at 6 parts
            // the two ends; without a dash the single address is both first and last.
            const std::size_t dash = item.find('-');
            const auto first = placeOf(item.substr(0, dash));
            const auto last = dash == std::string_view::npos ? first : placeOf(item.substr(dash + 1));
            // Both ends must lie in the same area and in rising order, because a span has one
            // function code, and its length is worked out as last - first + 1 in unsigned numbers,
            // which would wrap if reversed.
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

// A whole file, or the system's reason it could not be written.
std::optional<std::string> writeFile(const std::string &path, const std::string &text) {
    // Cleared so that the reason reported below cannot be left over from an earlier call.
    errno = 0;
    // The unique_ptr closes the file on each way out, the failed write included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return terminalText(path) + ": cannot write: " + fileOpenReason(terminalText(path), errno);
    }
    // fwrite may only fill the buffer, so a full disk can show first at fflush. The flush is made
    // here because the unique_ptr drops the result of fclose. The message is built before the file
    // closes, while errno still belongs to the failed write.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
        return terminalText(path) + ": cannot write: " + std::strerror(errno);
    }
    return std::nullopt;
}

// Writes the text to the file its option names, if it names one; the problem when it cannot.
std::optional<std::string> writeOutput(const Arguments &arguments, std::string_view option,
                                       const std::function<std::string()> &text) {
    const auto out = arguments.value(option);
    // text is called only when the option is given, so a draft or map that no one asked for is not
    // built.
    return out ? writeFile(std::string(*out), text()) : std::nullopt;
}

// The station, --max-requests and --areas of a map scan, or why they cannot be used.
std::optional<std::string> readMapOptions(const Arguments &arguments, const DeviceSettings &settings,
                                          std::vector<AreaSpan> &areas, SearchLimits &limits) {
    // The transport decides which station numbers can be used, as the two messages below say: 255
    // is good over TCP but not on a serial line.
    const bool tcp = transportOf(settings.link.transport).mbap;
    if (!isSentToStation(settings.station, tcp)) {
        return "--station " + std::to_string(settings.station) +
               (tcp ? ": Modbus TCP sends unit ids 0 to 247 and 255" : ": a serial line answers stations 1 to 247");
    }
    std::string error;
    // Without the option the search may send 10000 requests; the values taken are 1 to 1000000. An
    // empty result means that error holds the message.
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
    // Registers and bits have separate limits per request, both from the device settings; only the
    // number of requests is an option of the map scan.
    limits = SearchLimits{.maxRegisters = settings.limits.maxRegisters,
                          .maxBits = settings.limits.maxBits,
                          .maxRequests = static_cast<std::size_t>(*maxRequests)};
    return std::nullopt;
}

} // namespace

// Options are checked first, so a usage error costs no traffic. Then the bound is announced, the
// link opened, the areas searched, and the result written to the output before the files, so a
// file that cannot be written does not lose the result on screen.
int runMapScan(const Arguments &arguments, const Io &io, const DeviceSettings &settings) {
    const LinkTarget &target = settings.link;
    // The option must be given even though settings.station holds a number, so that a map is not
    // made of a station nobody chose.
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
    // With 10000 requests, a timeout of 1000 ms and 2 retries, boundMicros is 10000 * 1000 * 1000
    // * 3 = 3e10, or 30000 seconds. The factors are turned into double before they are multiplied,
    // so large settings do not overflow an integer.
    announceBound(
        io, json,
        MapShown{.target = target, .station = station, .maxRequests = limits.maxRequests, .micros = boundMicros},
        areaNames + "; " + std::to_string(limits.maxRegisters) + " registers or " + std::to_string(limits.maxBits) +
            " bits a request");
    // Output to a pipe or file is buffered, and without this flush the bound might appear only
    // after the long search it announces.
    std::fflush(io.out);
    OpenedLink opened = openLink(target);
    if (opened.error.failed()) {
        return deviceCommandFailure("scan", arguments, io, describeOpenError(opened.error, target), exitRejected);
    }
    catchInterrupt();
    // The steady clock does not jump when the system time is set, so the duration stays right.
    const auto began = std::chrono::steady_clock::now();
    // Gets the announced bound as well, so the search is held to the time the user was told.
    StationReader stationReader(*opened.link, station, areas, boundMicros);
    // Holds stationReader by reference, so the reader must not be used after this function
    // returns.
    const AreaReader reader = [&stationReader](std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
        return stationReader.read(function, start, quantity);
    };
    // The bar goes to the error stream, which keeps the output stream to the results.
    ProgressBar bar(io.err, !json);
    const MapSearchResult result = searchMap(areas, reader, limits, [&](const SearchProgress &progress) {
        bar.show(progress.requests, progress.maxRequests,
                 "request " + std::to_string(progress.requests) + " of at most " +
                     std::to_string(progress.maxRequests) + ": " + std::string(areaOf(progress.function).modbusArea));
    });
    // Clears the bar before anything else is written, or the next text could land on the same
    // terminal line.
    bar.clear();
    const double micros = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
    // Comes before the result and files are written: a station that never answered gives one clear
    // error and leaves existing files untouched.
    if (stationReader.silent()) {
        return deviceCommandFailure("scan", arguments, io,
                                    "scan: station " + std::to_string(station) + " does not answer (its first " +
                                        std::to_string(silentStartRequests) +
                                        " requests, and the first item of each area, got no answer within " +
                                        std::to_string(target.timeoutMs) + " ms)",
                                    exitRejected);
    }
    const DeviceMap map = mapOfSearch(result);
    // This MapShown carries the time the search took, where the one given to announceBound carried
    // the bound.
    writeMapResult(io, json, result,
                   MapShown{.target = target, .station = station, .maxRequests = limits.maxRequests, .micros = micros});
    // The draft tag list and the map file, each where its option names it.
    std::optional<std::string> problem =
        writeOutput(arguments, "out", [&] { return draftTagList(result, station, arguments.has("guess-types")); });
    // After a failed tag list the map file is not tried, so the message names the first problem
    // only.
    if (!problem) {
        problem = writeOutput(arguments, "out-map", [&] { return deviceMapText(map); });
    }
    if (problem) {
        writeLine(io.err, "rtuaddr: " + *problem);
        return exitFile;
    }
    // Finding nothing present and losing the line both count as a failure, though the partial
    // result and the files have been written by then.
    return map.ranges.empty() || !result.lineLost.empty() ? exitRejected : exitAccepted;
}

} // namespace rtuaddr::cli
