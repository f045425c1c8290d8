// read: tags read from a device request by request as planned.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "protocol/function_codes.h"

#include <algorithm>
#include <array>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

namespace {

// The size has to grow with the list: too small a number does not compile, too large a one leaves
// a blank definition at the end.
constexpr std::array<OptionDef, 26> readOwnOptions{
    OptionDef{.name = "all-orders",
              .valueName = "",
              .help = "show the value of one ADDRESS --type T in each byte order, ABCD, BADC, CDAB and DCBA"    },
    scaleOptionDef,
    offsetOptionDef,
    portOptionDef,
    tcpOptionDef,
    lineOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    countOptionDef,
    stationOptionDef,
    linkOptionDef,
    strictOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    csvOptionDef,
    maxRegistersOptionDef,
    maxBitsOptionDef,
    maxGapOptionDef,
    deviceMapOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    byteOrderOptionDef,
    OptionDef{.name = "raw",        .valueName = "", .help = "show each tag's registers in hex beside its value"},
};
// readCommand keeps only a span over these options, so the array has to live as long as the
// program does; it cannot become a local or a temporary.
constexpr auto readOptions = withListOptions(readOwnOptions);

std::string joinedValues(const std::vector<std::string> &values, std::string_view separator = " ") {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += separator;
        }
        text += values[i];
    }
    return text;
}

// The registers a tag's value was taken from, in hex ("002A 0000"); the bits of a coil or
// discrete input as 0 or 1.
std::vector<std::string> rawTexts(const TagPlace &place, const TagReading &reading) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    // In Modbus, function codes 1 and 2 read coils and discrete inputs, 3 and 4 read holding and
    // input registers, so one comparison parts bits from registers. A place without an area is
    // treated as bits, and its pointer is not followed.
    const bool registers = place.area != nullptr && place.area->readFunction >= function::readHoldingRegisters;
    std::vector<std::string> texts;
    for (const std::uint16_t word : reading.raw) {
        if (!registers) {
            texts.push_back(word != 0 ? "1" : "0");
            continue;
        }
        std::string text;
        // Takes four bits at a time from the top, which keeps leading zeros: the word 42 gives the
        // digits 0, 0, 2 and A, so "002A".
        for (int shift = 12; shift >= 0; shift -= 4) {
            text += hex[(word >> static_cast<unsigned>(shift)) & 0xFU];
        }
        texts.push_back(text);
    }
    return texts;
}

// When the tag's answer came: local time in the table, ISO 8601 in CSV and JSON; "-" for a tag
// that was never asked for.
std::string stampText(const TagReading &reading, bool iso) {
    // A default SampleTime marks a reading that never got an answer time. The ISO form is then
    // left empty, so that its CSV field is blank and not a dash that a reader would take for a
    // time.
    if (reading.at == SampleTime{}) {
        return iso ? std::string() : std::string("-");
    }
    return iso ? isoTimeText(reading.at) : localTimeText(reading.at);
}

// The station of a tag as its column and --csv show it; empty for a tag that is read from none.
std::string stationText(const RequestPlan &plan, std::size_t t) {
    // A place with a problem has no station worth showing, so its number is not printed as if the
    // tag had been read there.
    return plan.places[t].problem.empty() ? std::to_string(plan.places[t].station) : std::string();
}

// Works in two passes: the first measures the columns over all tags, the second writes one row,
// object or CSV line for each. plan.tags, plan.places and readings are parallel, so index i has to
// mean the same tag in all three, and readings may not be shorter than the tags. If json and csv
// were both set, json would decide the rows, but the CSV header would still be written; runRead
// refuses that pair beforehand.
void printReadings(const Io &io, const PlannedLink &planned, const std::vector<TagReading> &readings, bool json,
                   bool csv, bool raw) {
    const RequestPlan &plan = planned.whole;
    // Two devices' W40001 are told apart by a station column when the list reads more than one
    // station, else by the address ("2@W40001"); the link beside it when the run names links.
    const bool stations = severalStations(plan);
    const bool links = planned.links;
    // A units column only for a list that gives units, so that every other CSV stays as it was.
    const bool units = std::ranges::any_of(plan.tags, [](const PlanTag &tag) { return !tag.units.empty(); });
    if (csv) {
        // The names here have to stay in the order in which the fields are appended below, with
        // link, raw and units under the same conditions there, or values would stand under the
        // wrong heading.
        writeLine(io.out, std::string("name,") + (links ? "link," : "") + "station,address,type,value,error,time" +
                              (raw ? ",raw" : "") + (units ? ",units" : ""));
    }
    // The length of the heading RAW. The loop widens it to the longest row, so a tag of two
    // registers, "002A 0000", makes it 9; two blanks are added where the column is padded.
    std::size_t rawWidth = 3;
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        rawWidth = std::max(rawWidth, joinedValues(rawTexts(plan.places[i], readings[i])).size());
    }
    // Each width starts no smaller than its heading, so that a list of short names or addresses
    // still leaves room for the heading. The texts are measured in the form in which they are
    // printed, after displayText, because that form may differ in length from the raw text.
    std::size_t nameWidth = 4;
    std::size_t addressWidth = 7;
    std::size_t typeWidth = 6;
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        const PlanTag &tag = plan.tags[i];
        nameWidth = std::max(nameWidth, displayText(tag.name).size());
        addressWidth = std::max(addressWidth, displayText(stationAddress(plan, i, stations)).size());
        typeWidth = std::max(typeWidth, typeName(tag.type, tag.length).size());
    }
    // Addresses given without names need no NAME column, so the table leaves it out. The CSV form
    // keeps its name field in any case, empty where there is no name.
    const bool names = std::ranges::any_of(plan.tags, [](const PlanTag &tag) { return !tag.name.empty(); });
    if (!json && !csv) {
        // The headings and the row built at the end of the loop use the same widths and the same
        // conditions in the same order; a column added to one has to be added to the other.
        writeLine(io.out, pad("TIME", 14) + (names ? pad("NAME", nameWidth + 2) : std::string()) +
                              (links ? pad("LINK", 6) : std::string()) +
                              (stations ? pad("STATION", 9) : std::string()) + pad("ADDRESS", addressWidth + 2) +
                              pad("TYPE", typeWidth + 2) + (raw ? pad("RAW", rawWidth + 2) : std::string()) + "VALUE");
    }
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        const PlanTag &tag = plan.tags[i];
        const TagReading &reading = readings[i];
        const std::vector<std::string> texts = valueTexts(reading);
        const std::string type = typeName(tag.type, tag.length);
        const bool isString = tag.type == ValueType::String;
        // Filled just when --raw was given; the JSON branch below passes its address, the other
        // two join it into one field.
        const std::vector<std::string> rawValues = raw ? rawTexts(plan.places[i], reading) : std::vector<std::string>();
        const std::string station = stationText(plan, i);
        const std::string link = std::to_string(tagLink(tag));
        if (json) {
            // The raw registers are handed over only for a tag that was read; null stands for
            // none. The pointer leads to a vector of this turn of the loop, which is enough
            // because the object is finished and written within the same statement.
            writeLine(
                io.out,
                readingJson(tag, reading, plan.places[i], links, raw && reading.ok ? &rawValues : nullptr).finish());
        } else if (csv) {
            // Appended piece by piece: a long chain of + trips GCC 12's -Wrestrict false positive.
            std::string line = csvField(tag.name);
            if (links) {
                line.append(",").append(link);
            }
            // The columns that each CSV line has, in the order of the header. A string's text
            // comes from the device and may hold any byte, so it goes through terminalText before
            // it is quoted for CSV. Several strings are joined with commas and other values with
            // blanks, all within one field. A failed tag keeps its line, with the reason in the
            // error field.
            for (const std::string &field :
                 {station, csvField(tag.address), type,
                  csvField(isString ? terminalText(joinedValues(texts, ",")) : joinedValues(texts)),
                  csvField(reading.error), stampText(reading, true)}) {
                line.append(",").append(field);
            }
            if (raw) {
                line.append(",").append(joinedValues(rawValues));
            }
            if (units) {
                line.append(",").append(csvField(terminalText(tag.units)));
            }
            writeLine(io.out, line);
        } else {
            std::string line = pad(stampText(reading, false), 14);
            // A tag that failed keeps its row, with the error where the value would stand, so the
            // table has as many rows as the plan has tags.
            line.append(names ? pad(displayText(tag.name), nameWidth + 2) : std::string())
                .append(links ? pad(link, 6) : std::string())
                .append(stations ? pad(station, 9) : std::string())
                .append(pad(displayText(stationAddress(plan, i, stations)), addressWidth + 2))
                .append(pad(type, typeWidth + 2))
                .append(raw ? pad(joinedValues(rawValues), rawWidth + 2) : std::string())
                .append(reading.ok ? shownValues(tag, texts) : "error: " + reading.error);
            writeLine(io.out, line);
        }
    }
}

// One address's value in each of the four byte orders, beside its registers: a device's order
// found by looking, not by trying each by hand.
void printAllOrders(const Io &io, const RequestPlan &plan, const TagReading &reading, bool json) {
    // Looks at the first tag alone, which must exist. runRead lets --all-orders through only for a
    // single ADDRESS that is no tag list.
    const PlanTag &tag = plan.tags[0];
    const std::vector<std::string> raw = rawTexts(plan.places[0], reading);
    if (json) {
        JsonObject object;
        object.text("address", tag.address).text("type", typeName(tag.type, tag.length)).boolean("ok", reading.ok);
        // A failed reading has no registers to decode, so the object ends with the error and has
        // neither raw nor orders.
        if (!reading.ok) {
            writeLine(io.out, object.text("error", reading.error).finish());
            return;
        }
        JsonArray words;
        for (const std::string &word : raw) {
            words.text(word);
        }
        JsonObject orders;
        for (const ByteOrder order : {ByteOrder::Abcd, ByteOrder::Badc, ByteOrder::Cdab, ByteOrder::Dcba}) {
            // The device is asked once: the registers stay the same and only the order by which
            // valueTexts decodes them changes. It is set on a copy because the reading belongs to
            // the caller and is constant here.
            TagReading copy = reading;
            copy.order = order;
            orders.raw(byteOrderName(order), jsonValues(tag, valueTexts(copy)));
        }
        writeLine(io.out, object.raw("raw", words.finish()).raw("orders", orders.finish()).finish());
        return;
    }
    if (!reading.ok) {
        writeLine(io.out, displayText(tag.address) + ": error: " + reading.error);
        return;
    }
    writeLine(io.out,
              displayText(tag.address) + " " + typeName(tag.type, tag.length) + ", registers " + joinedValues(raw));
    // By the usual meaning of the four names, the registers 1122 3344 are taken as 11223344,
    // 22114433, 33441122 and 44332211, in the order of this list. For a type of a single register
    // the word order has nothing to swap, so the lines differ by byte order alone.
    for (const ByteOrder order : {ByteOrder::Abcd, ByteOrder::Badc, ByteOrder::Cdab, ByteOrder::Dcba}) {
        TagReading copy = reading;
        copy.order = order;
        writeLine(io.out, "  " + std::string(byteOrderName(order)) + "  " + shownValues(tag, valueTexts(copy)));
    }
}

// Settles the options first, then plans and opens, then reads, and prints last. The usage checks
// stand before planAndOpen so that a contradictory command line ends with a usage error before a
// device is involved. Output starts after all readings are in, which printReadings needs to
// measure its columns.
int runRead(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "read", *error);
    }
    if (!settings.hasTarget) {
        return usageError(io, "read",
                          "read: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT], "
                          "or a --line N=CONNECTION for each link");
    }
    if (arguments.has("json") && arguments.has("csv")) {
        return usageError(io, "read", "give --json or --csv, not both");
    }
    const bool allOrders = arguments.has("all-orders");
    // The count is tested first, so positional[0] is looked at only when it exists. A type is
    // required because the four orders are four ways to decode the same registers, and an address
    // alone does not say what they hold. --json is allowed, since printAllOrders has a form for
    // it.
    if (allOrders && (arguments.positional.size() != 1 || looksLikeTagList(arguments.positional[0]) || !settings.type ||
                      arguments.has("csv"))) {
        return usageError(io, "read", "read --all-orders takes one ADDRESS with its --type, and no --csv");
    }
    PlannedLink planned = planAndOpen("read", arguments, settings, io);
    // A status that is set means that the run is already decided, so it is passed on as it is and
    // nothing is read.
    if (planned.status) {
        return *planned.status;
    }
    std::vector<std::string> late;
    const std::vector<TagReading> readings = readLines(planned, settings.order, late);
    // The warnings go to stderr, so that they do not end up among the JSON objects or CSV lines on
    // standard output. They do not change the exit status.
    for (const std::string &warning : late) {
        // A late answer discarded before a request that then read well: said once, beside the values.
        writeLine(io.err, "rtuaddr: warning: " + warning);
    }
    if (allOrders) {
        printAllOrders(io, planned.whole, readings[0], arguments.has("json"));
    } else {
        printReadings(io, planned, readings, arguments.has("json"), arguments.has("csv"), arguments.has("raw"));
    }
    // One failed tag is enough for exitRejected, though the values of the others have been printed
    // by then. A script can therefore use the output and still learn from the status that it is
    // incomplete.
    const bool allRead = std::ranges::all_of(readings, [](const TagReading &r) { return r.ok; });
    return allRead ? exitAccepted : exitRejected;
}

} // namespace

// A const object at namespace level is private to its file unless declared extern before, so the
// declaration in cli/commands.h is what lets the command table take this address. commandHelp puts
// a period after the summary but none after the details, so the summary is written without one and
// the details with their own. With minPositional at 1, sharedChecks refuses a call without FILE or
// ADDRESS before runRead is entered.
const Command readCommand{
    .name = "read",
    .synopsis =
        "FILE|ADDRESS... --port DEVICE | --tcp HOST[:PORT] | --rtu-over-tcp HOST[:PORT] | --line "
        "N=CONNECTION... [--echo MODE] [--type T] [--count N] [--timeout MS] [--retries N] [--byte-order ORDER] "
        "[--scale F] [--offset O] [--raw] [--csv] [--all-orders]",
    .summary = "read tags from a device over Modbus RTU or Modbus TCP, request by request as planned",
    .details = "Reads the tags of FILE (a tag list) or the ADDRESSes given with the requests that 'plan' shows,\n"
               "and prints each tag's value, with the time its answer came, decoded by its type (bool, int16, uint16, "
               "int32, uint32, float,\n"
               "int64, uint64, double, bcd16, bcd32, string[N], an array T[N]; a register bit taken from its\n"
               "register) as a table, --json (one object per tag) or --csv.  Registers are big-endian, as on\n"
               "the wire; a multi-register value comes high word first, high byte first, unless --byte-order\n"
               "BADC, CDAB or DCBA (or --word-order low-first) says otherwise.  A tag that fails\n"
               "does not stop the others: timeouts, bad CRCs and exception responses are named in words.\n"
               "--raw shows each tag's registers in hex beside its value, so that a wrong byte order is seen;\n"
               "--all-orders shows one ADDRESS --type T in each of the four orders side by side.  A tag\n"
               "that its list scales shows its engineering value, with its units.\n"
               "A list of several stations gets a STATION column (else a station other than 1 is written in\n"
               "the address, 2@W40001); --csv has a station column and --json a station member, and both the\n"
               "link where the run names links.  A request refused with exception 02 (or 03) is split until\n"
               "the absent tags are alone: only they fail, each naming its address.  --line N=CONNECTION,\n"
               "once for each link of the list, reads the tags of link N over their own line, the lines side\n"
               "by side: a serial device with optional settings (/dev/ttyUSB0,19200,8E1), tcp:HOST[:PORT] or\n"
               "rtu-over-tcp:HOST[:PORT].\n"
               "The serial line is 9600 baud (the driver description), 8 data bits, even parity and 1 stop\n"
               "bit unless --baud, --parity, --stop-bits say otherwise.  Exit status 0 when every tag was\n"
               "read, 1 when any failed, 2 on a usage error.",
    .json = "one object per tag: address, name, link (where the run names links), station, type, ok, and its values "
            "or its error",
    .options = readOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runRead,
};

} // namespace rtuaddr::cli
