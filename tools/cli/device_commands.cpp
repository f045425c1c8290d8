// read and write: tags read from a device request by request as planned, and one value written
// with the function code its data area takes.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/device_values.h"
#include "link/device_server.h"

#include <algorithm>
#include <array>

namespace rtuaddr::cli {

namespace {

constexpr std::array<OptionDef, 17> readOptions{
    portOptionDef,    tcpOptionDef,     typeOptionDef,      countOptionDef,    stationOptionDef,      columnOptionDef,
    timeoutOptionDef, retriesOptionDef, wordOrderOptionDef, csvOptionDef,      maxRegistersOptionDef, maxBitsOptionDef,
    maxGapOptionDef,  baudOptionDef,    parityOptionDef,    stopBitsOptionDef, byteOrderOptionDef,
};

constexpr std::array<OptionDef, 13> writeOptions{
    portOptionDef,
    tcpOptionDef,
    typeOptionDef,
    stationOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
    OptionDef{.name = "dry-run", .valueName = "", .help = "print the request frame in hex and send nothing"},
    OptionDef{.name = "verify",  .valueName = "", .help = "read the value back after writing it"           },
};

std::string pad(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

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

// The values as the table shows them: a string quoted, so that its blanks and its end are seen.
std::string shownValues(const std::vector<std::string> &values, bool quoted) {
    if (!quoted) {
        return joinedValues(values);
    }
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += quotedText(values[i]);
    }
    return text;
}

// A decoded value as JSON: a number as it is written, a NaN or infinity as null.
std::string jsonValue(const std::string &value) {
    return (value == "nan" || value == "inf" || value == "-inf") ? std::string("null") : value;
}

void printReadings(const Io &io, const RequestPlan &plan, const std::vector<TagReading> &readings, bool json,
                   bool csv) {
    if (csv) {
        writeLine(io.out, "name,address,type,value,error");
    }
    std::size_t nameWidth = 4;
    std::size_t addressWidth = 7;
    std::size_t typeWidth = 6;
    for (const PlanTag &tag : plan.tags) {
        nameWidth = std::max(nameWidth, displayText(tag.name).size());
        addressWidth = std::max(addressWidth, displayText(tag.address).size());
        typeWidth = std::max(typeWidth, typeName(tag.type, tag.length).size());
    }
    const bool names = std::ranges::any_of(plan.tags, [](const PlanTag &tag) { return !tag.name.empty(); });
    if (!json && !csv) {
        writeLine(io.out, (names ? pad("NAME", nameWidth + 2) : std::string()) + pad("ADDRESS", addressWidth + 2) +
                              pad("TYPE", typeWidth + 2) + "VALUE");
    }
    for (std::size_t i = 0; i < plan.tags.size(); ++i) {
        const PlanTag &tag = plan.tags[i];
        const TagReading &reading = readings[i];
        const std::vector<std::string> texts = valueTexts(reading);
        const std::string type = typeName(tag.type, tag.length);
        const bool isString = tag.type == ValueType::String;
        if (json) {
            JsonObject object;
            object.text("address", tag.address).text("name", tag.name).text("type", type).boolean("ok", reading.ok);
            if (tag.line != 0) {
                object.number("line", static_cast<std::int64_t>(tag.line));
            }
            if (reading.ok) {
                JsonArray values;
                for (const std::string &value : texts) {
                    if (isString) {
                        values.text(value);
                    } else {
                        values.raw(jsonValue(value));
                    }
                }
                object.raw("values", values.finish());
            } else {
                object.text("error", reading.error);
            }
            writeLine(io.out, object.finish());
        } else if (csv) {
            writeLine(io.out, csvField(tag.name) + "," + csvField(tag.address) + "," + type + "," +
                                  csvField(joinedValues(texts, isString ? "," : " ")) + "," + csvField(reading.error));
        } else {
            writeLine(io.out, (names ? pad(displayText(tag.name), nameWidth + 2) : std::string()) +
                                  pad(displayText(tag.address), addressWidth + 2) + pad(type, typeWidth + 2) +
                                  (reading.ok ? shownValues(texts, isString) : "error: " + reading.error));
        }
    }
}

int runRead(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "read", *error);
    }
    if (!settings.hasTarget) {
        return usageError(io, "read", "read: give the device with --port DEVICE or --tcp HOST[:PORT]");
    }
    if (arguments.has("json") && arguments.has("csv")) {
        return usageError(io, "read", "give --json or --csv, not both");
    }
    PlannedLink planned = planAndOpen("read", arguments, settings, io);
    if (planned.status) {
        return *planned.status;
    }
    const RequestPlan &plan = planned.plan;
    const std::vector<RequestResult> results = scanOnce(*planned.opened.link, plan);
    const std::vector<TagReading> readings = tagReadings(plan, results, settings.link, settings.order);
    printReadings(io, plan, readings, arguments.has("json"), arguments.has("csv"));
    const bool allRead = std::ranges::all_of(readings, [](const TagReading &r) { return r.ok; });
    return allRead ? exitAccepted : exitRejected;
}

// ---- write ----------------------------------------------------------------------------------

struct WriteRequest {
    std::uint8_t function = 0;
    std::vector<std::uint8_t> pdu;        // function code and data
    std::vector<std::uint16_t> registers; // for 0x06, 0x10
    std::uint16_t andMask = 0;            // for 0x16
    std::uint16_t orMask = 0;
    bool bit = false; // for 0x05
};

void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

WriteRequest writeRequestOf(const TagPlace &place, const std::vector<std::uint16_t> &registers) {
    WriteRequest request;
    if (!place.area->data->registers) {
        request.function = place.area->writeSingle;
        request.bit = registers[0] != 0;
        request.pdu = {request.function};
        putWord(request.pdu, place.start);
        putWord(request.pdu, request.bit ? 0xFF00 : 0x0000);
    } else if (place.area->registerBit) {
        // A mask write changes the one bit in the device, so no other writer's bits are lost.
        request.function = place.area->writeSingle; // the mask write
        request.andMask = static_cast<std::uint16_t>(~(1U << place.bit));
        request.orMask = static_cast<std::uint16_t>((registers[0] != 0 ? 1U : 0U) << place.bit);
        request.pdu = {request.function};
        putWord(request.pdu, place.start);
        putWord(request.pdu, request.andMask);
        putWord(request.pdu, request.orMask);
    } else if (registers.size() == 1) {
        request.function = place.area->writeSingle;
        request.registers = registers;
        request.pdu = {request.function};
        putWord(request.pdu, place.start);
        putWord(request.pdu, registers[0]);
    } else {
        request.function = place.area->writeMultiple;
        request.registers = registers;
        request.pdu = {request.function};
        putWord(request.pdu, place.start);
        putWord(request.pdu, static_cast<std::uint32_t>(registers.size()));
        request.pdu.push_back(static_cast<std::uint8_t>(2 * registers.size()));
        for (const std::uint16_t word : registers) {
            putWord(request.pdu, word);
        }
    }
    return request;
}

// A field line as writeField prints it: the key padded to 12 characters, then the value.
std::string padded(const std::string &key, const std::string &value) {
    return pad(key, 14) + value;
}

// The whole frame: station, PDU and CRC on an RTU line; MBAP header (transaction 1) and PDU on TCP.
std::vector<std::uint8_t> frameOf(const WriteRequest &request, std::uint8_t station, bool tcp) {
    std::vector<std::uint8_t> frame;
    if (tcp) {
        frame = {0x00, 0x01, 0x00, 0x00};
        putWord(frame, static_cast<std::uint32_t>(request.pdu.size() + 1));
    }
    frame.push_back(station);
    frame.insert(frame.end(), request.pdu.begin(), request.pdu.end());
    if (!tcp) {
        const std::uint16_t crc = rtuCrc(frame.data(), frame.size());
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
    }
    return frame;
}

// The answer of write: text lines, or with --json one object that the steps fill in, with "ok"
// and, when the write was refused or failed, "error".
struct WriteReport {
    const Io &io;
    bool json;
    JsonObject object;

    int refuse(const std::string &address, const std::string &message) {
        if (!json) {
            return rejected(io, displayText(address) + ": " + message);
        }
        object.boolean("ok", false).text("error", message);
        writeLine(io.out, object.finish());
        return exitRejected;
    }
    void line(const std::string &text) const {
        if (!json) {
            writeLine(io.out, text);
        }
    }
    int done() {
        if (json) {
            object.boolean("ok", true);
            writeLine(io.out, object.finish());
        }
        return exitAccepted;
    }
};

int runWrite(const Arguments &arguments, const Io &io) {
    DeviceSettings settings;
    if (auto error = readDeviceSettings(arguments, settings)) {
        return usageError(io, "write", *error);
    }
    const bool dryRun = arguments.has("dry-run");
    if (!settings.hasTarget && !dryRun) {
        return usageError(io, "write", "write: give the device with --port DEVICE or --tcp HOST[:PORT], or --dry-run");
    }
    const std::string &address = arguments.positional[0];
    const std::string &valueText = arguments.positional[1];
    const PlanTag tag{.address = address,
                      .type = settings.type.value_or(inferredValueType(address)),
                      .count = settings.count,
                      .name = {},
                      .line = 0,
                      .problem = {},
                      .length = settings.length,
                      .order = std::nullopt};
    WriteReport report{.io = io, .json = arguments.has("json"), .object = {}};
    report.object.text("command", "write")
        .text("address", address)
        .text("type", typeName(tag.type, tag.length))
        .text("value", valueText);
    const TagPlace place = placeTag(tag, settings.station);
    if (!place.problem.empty()) {
        return report.refuse(address, place.problem);
    }
    if (place.area->writeSingle == 0) {
        return report.refuse(address, std::string(place.area->areaName) +
                                          " are read-only: Modbus has no function that writes them");
    }
    // Over Modbus TCP the station is the unit id, sent as read sends it (0 to 247 and 255); on a
    // serial line a write goes to 1 to 247 only.
    if (const std::string unsent = unsentWriteReason(place.station, settings.link.tcp); !unsent.empty()) {
        return report.refuse(address, unsent);
    }
    if (tag.count != 1 && (place.area->registerBit || place.area->readFunction == 0x01)) {
        return report.refuse(address, "write takes one bit at a time, not " + std::to_string(tag.count));
    }
    const EncodedValue value = encodeValues(tag.type, tag.length, tag.count, valueText, settings.order);
    if (!value.problem.empty()) {
        return report.refuse(address, value.problem);
    }
    if (value.registers.size() > maxWriteRegisters) {
        return report.refuse(address, "the value takes " + std::to_string(value.registers.size()) +
                                          " registers, more than the " + std::to_string(maxWriteRegisters) +
                                          " one write request (0x10) may hold");
    }
    const WriteRequest request = writeRequestOf(place, value.registers);
    std::string what(place.area->itemName);
    std::string reference = std::to_string(place.area->referenceBase + place.start);
    if (place.area->registerBit) {
        reference.append(".").append(std::to_string(place.bit));
    }
    what.append(" ").append(reference);
    report.object.number("station", place.station)
        .number("function", request.function)
        .text("area", place.area->modbusArea)
        .text("reference", reference);
    if (dryRun) {
        const bool tcp = settings.link.tcp;
        const std::string frame = hexBytes(frameOf(request, place.station, tcp));
        report.line(padded("request", functionCodeText(request.function) + " to station " +
                                          std::to_string(place.station) + ", " + what + ", not sent"));
        report.line(padded(tcp ? "tcp frame" : "rtu frame", frame));
        report.object.boolean("sent", false).text(tcp ? "tcpFrame" : "rtuFrame", frame);
        return report.done();
    }
    OpenedLink opened = openLink(settings.link);
    if (opened.error.failed()) {
        if (!report.json) {
            writeLine(io.err, "rtuaddr: " + describeOpenError(opened.error, settings.link));
            return exitRejected;
        }
        return report.refuse(address, describeOpenError(opened.error, settings.link));
    }
    LinkContext &link = *opened.link;
    LinkError error;
    switch (request.function) {
    case function::writeSingleCoil:
        error = writeCoils(link, place.station, place.start, {static_cast<std::uint8_t>(request.bit ? 1 : 0)});
        break;
    case function::maskWriteRegister:
        error = maskWriteRegister(link, place.station, place.start, request.andMask, request.orMask);
        break;
    default:
        error = writeRegisters(link, place.station, place.start, request.registers);
        break;
    }
    const RequestSubject subject{
        .station = place.station,
        .function = request.function,
        .area = place.area,
        .firstReference = place.area->referenceBase + place.start,
        .lastReference = place.area->referenceBase + place.start +
                         static_cast<std::uint32_t>(std::max<std::size_t>(request.registers.size(), 1)) - 1};
    report.object.boolean("sent", true);
    if (error.failed()) {
        return report.refuse(address, describeLinkError(error, subject, settings.link));
    }
    report.line("wrote " + valueText + " to " + what + " on station " + std::to_string(place.station) + " (" +
                functionCodeText(request.function) + ")");
    if (!arguments.has("verify")) {
        return report.done();
    }
    const RequestPlan plan = makePlan({tag}, settings.limits, settings.station);
    const std::vector<TagReading> readings = tagReadings(plan, scanOnce(link, plan), settings.link, settings.order);
    if (!readings[0].ok) {
        return report.refuse(address, "written, but not read back: " + readings[0].error);
    }
    std::string held;
    for (const std::string &one : valueTexts(readings[0])) {
        held += (held.empty() ? "" : ",") + one;
    }
    report.object.text("readBack", held);
    // The value compared as the registers that hold it, so that 1.10 and 1.1 are the same float.
    const EncodedValue back = encodeValues(tag.type, tag.length, tag.count, held, settings.order);
    if (back.registers != value.registers) {
        return report.refuse(address, "written, but the device holds " + held);
    }
    report.line("verified: " + what + " holds " + held);
    report.object.boolean("verified", true);
    return report.done();
}

} // namespace

const Command readCommand{
    .name = "read",
    .synopsis = "FILE|ADDRESS... --port DEVICE | --tcp HOST[:PORT] [--type T] [--count N] [--timeout MS] "
                "[--retries N] [--word-order ORDER] [--csv]",
    .summary = "read tags from a device over Modbus RTU or Modbus TCP, request by request as planned",
    .details = "Reads the tags of FILE (a tag list) or the ADDRESSes given with the requests that 'plan' shows,\n"
               "and prints each tag's value decoded by its type (bool, int16, uint16, int32, uint32, float,\n"
               "int64, uint64, double; a register bit taken from its register) as a table, --json (one object\n"
               "per tag) or --csv.  Registers are big-endian, as on the wire; the registers of a\n"
               "multi-register value come high word first unless --word-order low-first.  A tag that fails\n"
               "does not stop the others: timeouts, bad CRCs and exception responses are named in words.\n"
               "The serial line is 9600 baud (the driver description), 8 data bits, even parity and 1 stop\n"
               "bit unless --baud, --parity, --stop-bits say otherwise.  Exit status 0 when every tag was\n"
               "read, 1 when any failed, 2 on a usage error.",
    .options = readOptions,
    .minPositional = 1,
    .maxPositional = 10'000,
    .run = runRead,
};

const Command writeCommand{
    .name = "write",
    .synopsis = "ADDRESS VALUE --port DEVICE | --tcp HOST[:PORT] [--type T] [--dry-run] [--verify]",
    .summary = "write one value to a coil, a holding register or a holding-register bit",
    .details = "Writes VALUE as its type: a coil with 0x05, a holding register with 0x06, a value of several\n"
               "registers with 0x10, and a bit of a holding register with 0x16 (mask write), so that the\n"
               "other bits of the register are left as the device holds them.  Refuses before anything is\n"
               "sent: discrete inputs and input registers (read-only), stations a write is not sent to (0\n"
               "and 248 to 255 on a serial line, 248 to 254 over Modbus TCP), and a value outside its type's\n"
               "range.  --dry-run prints the request frame in hex and sends nothing; --verify reads the\n"
               "value back.",
    .options = writeOptions,
    .minPositional = 2,
    .maxPositional = 2,
    .run = runWrite,
};

} // namespace rtuaddr::cli
