// parse, check and encode: the address text as ParseAddress, CheckPLCValueRange and GetAddrData
// see it, with the reason for every refusal.
#include "cli/commands.h"
#include "cli/device_options.h"
#include "notation/notation.h"
#include "protocol/modbus_map.h"
#include "taglist/csv.h"

#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "catalogue/device_ranges.h"

#include <limits>
#include <string>

namespace rtuaddr::cli {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

// The word goes unchanged into the JSON "kind" member as well as into the text output, so a new
// wording here changes what a script reads from --json.
std::string_view kindName(bool isWord) {
    return isWord ? "word" : "bit";
}

// A write function code of 0 stands for "no such function": without a single write the area is
// reported as read-only and writeMultiple is not looked at. With both codes the text names them in
// one piece, as in "write A/B".
std::string writeFunctionsText(const ModbusArea &area) {
    if (area.writeSingle == 0) {
        return "read-only";
    }
    // A bit of a register is written with the mask write alone, as write sends it.
    std::string text = "write " + functionCodeText(area.writeSingle);
    // An area may have a single write and no multiple write, and then the slash and the second
    // code are left out.
    if (area.writeMultiple != 0) {
        text += "/" + functionCodeText(area.writeMultiple);
    }
    return text;
}

// The protocol address and bit of an encoded address; the reads of its items are the plan's.
ModbusMapping mappingOf(const EncodedAddress &encoded, std::uint8_t dataType) {
    // Data type 0 is the one bit type, so every other value maps as a word. The item count is
    // fixed at 1 because the callers take the protocol address and the bit from the result and get
    // the reads for the real count from encodingPlan.
    return modbusMapping(dataType != 0, encoded.range.rowIndex, encoded.range.wordPart, encoded.range.bitPart, 1);
}

// ---- parse ----------------------------------------------------------------------------------

constexpr std::array<OptionDef, 3> parseOptions{
    {
     kindOption, bitOption,
     {.name = "station", .valueName = "N", .help = "station used when the text has none (default 1)"},
     }
};

// The option is read first, so a bad --station ends as a usage error before the text is looked at.
// After that the text is split once, and either the refusal or the parts are written, as JSON or
// as fields. positional[0] is read without a size check and relies on the bounds in parseCommand.
int runParse(const Arguments &arguments, const Io &io) {
    std::string error;
    // An empty result means the option was refused and error holds the message. A missing option
    // gives 1, the station that parseAddress then uses for a text without a station part.
    const auto station = integerOption(arguments, "station", 0, 255, 1, error);
    if (!station) {
        return usageError(io, "parse", error);
    }
    const std::string &text = arguments.positional[0];
    const bool isWord = !bitKind(arguments);
    const auto defaultStation = static_cast<std::int32_t>(*station);
    const ParsedAddress parsed = parseAddress(text, isWord, defaultStation);
    const bool json = arguments.has("json");
    // The station, prefix and number are read only past this test. explainParse is handed the same
    // text, kind and default station as the parse itself, so that the reason it gives belongs to
    // this very split.
    if (parsed.reason != Reason::None) {
        const Rejection rejection = withNotationHint(text, explainParse(text, isWord, defaultStation, parsed));
        if (json) {
            JsonObject object;
            object.text("command", "parse").text("text", text).text("kind", kindName(isWord)).boolean("valid", false);
            addRejectionJson(object, rejection);
            writeLine(io.out, object.finish());
            return exitRejected;
        }
        return rejected(io, formatRejection(text, rejection));
    }
    // Kept as one string because both output forms need it. Whether the station came from the text
    // or from the default is told separately, by parsed.station.defaulted.
    const std::string stationText(stationView(parsed.station));
    if (json) {
        JsonObject object;
        object.text("command", "parse")
            .text("text", text)
            .text("kind", kindName(isWord))
            .boolean("valid", true)
            .text("station", stationText)
            .boolean("stationDefaulted", parsed.station.defaulted)
            .text("device", parsed.prefix)
            .text("number", parsed.number);
        writeLine(io.out, object.finish());
        return exitAccepted;
    }
    // The parts are pieces of the text as given: shown as every text from the input is shown.
    writeField(io, "station", displayText(stationText) + (parsed.station.defaulted ? " (default)" : ""));
    writeField(io, "device", displayText(parsed.prefix));
    // A split can succeed with an empty number, because parse leaves the checking of the number to
    // check and encode. The field then says "(none)" rather than standing blank.
    writeField(io, "number", parsed.number.empty() ? "(none)" : displayText(parsed.number));
    return exitAccepted;
}

// ---- check ----------------------------------------------------------------------------------

constexpr std::array<OptionDef, 2> checkOptions{
    {
     kindOption, bitOption,
     }
};

// Works in three steps: obtain device and number from one or two arguments, resolve them to a row
// of the range table, then describe that row. Unlike parse and encode it knows no link or station
// part, so "1@W40001" as a single argument begins with a digit and gives an empty device and the
// whole text as the number.
int runCheck(const Arguments &arguments, const Io &io) {
    // One argument is a whole address: its device is the letters it begins with.
    std::string device = arguments.positional[0];
    std::string numberText;
    // Two arguments are taken exactly as given, with no splitting, so the user can test any
    // pairing of device and number, an empty number included.
    if (arguments.positional.size() == 2) {
        numberText = arguments.positional[1];
    } else {
        std::size_t letters = 0;
        // The letters are compared as plain ASCII ranges, which keeps the split independent of the
        // locale. For "W40001" the loop stops at index 1, which leaves "W" as the device and
        // "40001" as the number. A text of letters alone leaves the number empty.
        while (letters < device.size() && ((device[letters] >= 'A' && device[letters] <= 'Z') ||
                                           (device[letters] >= 'a' && device[letters] <= 'z'))) {
            ++letters;
        }
        // The number must be copied out before device is cut short, since both come from the same
        // string.
        numberText = device.substr(letters);
        device.resize(letters);
    }
    const bool isWord = !bitKind(arguments);
    const bool json = arguments.has("json");
    // The same steps as the host's check: an empty number is refused before the walk.
    RangeResolution range{};
    // This reason stays in place when the number is empty and leads to the refusal below. For any
    // other number resolveRange replaces the whole structure.
    range.reason = Reason::EmptyNumber;
    if (!numberText.empty()) {
        range = resolveRange(device, numberText, isWord);
    }
    // The two parts are joined again so that messages show one address: the arguments "W" and
    // "40001" are reported as "W40001", just as the single argument is.
    const std::string subject = device + numberText;
    if (range.reason != Reason::None) {
        const Rejection rejection = withNotationHint(subject, explainCheck(device, numberText, isWord, range));
        if (json) {
            JsonObject object;
            object.text("command", "check")
                .text("device", device)
                .text("number", numberText)
                .text("kind", kindName(isWord))
                .boolean("valid", false);
            addRejectionJson(object, rejection);
            writeLine(io.out, object.finish());
            return exitRejected;
        }
        return rejected(io, formatRejection(subject, rejection));
    }
    // rowIndex counts within the table of one kind, so the table must be chosen with the same
    // isWord that resolveRange was given. The index is used only now that the reason is known to
    // be None.
    const DeviceRange &row = rangeTable(isWord)[range.rowIndex];
    // A row's code may belong to no Modbus area. The pointer is then null, and the JSON form
    // writes an empty area name instead.
    const ModbusArea *area = modbusAreaOf(row.code);
    const bool registerBit = isRegisterBitRow(isWord, range.rowIndex);
    // There are three kinds of row. A word row has a register only, a register-bit row has a
    // register and a bit in it, and the remaining bit rows, coils and inputs, carry their whole
    // number in bitPart.
    const bool numberedByBit = !isWord && !registerBit;
    // The JSON form gives both register and bitPart whatever the row is, so its members stay the
    // same for each accepted address. The text form below prints just the parts that mean
    // something for the row.
    if (json) {
        JsonObject object;
        object.text("command", "check")
            .text("device", device)
            .text("number", numberText)
            .text("kind", kindName(isWord))
            .boolean("valid", true)
            .number("row", static_cast<std::int64_t>(range.rowIndex))
            .number("deviceCode", row.code)
            .text("area", area != nullptr ? area->areaName : "")
            .number("register", range.wordPart)
            .number("bitPart", range.bitPart);
        writeLine(io.out, object.finish());
        return exitAccepted;
    }
    writeField(io, "accepted", displayText(subject));
    writeField(io, "row",
               std::to_string(range.rowIndex) + " of the " + std::string(kindName(isWord)) +
                   " devices: " + describeRow(isWord, range.rowIndex));
    writeField(io, "code", functionCodeText(row.code));
    if (numberedByBit) {
        writeField(io, "number", std::to_string(range.bitPart));
    } else {
        writeField(io, "register", std::to_string(range.wordPart));
    }
    if (registerBit) {
        writeField(io, "bit", std::to_string(range.bitPart));
    }
    return exitAccepted;
}

// ---- encode ---------------------------------------------------------------------------------

constexpr std::array<OptionDef, 6> encodeOptions{
    {
     kindOption, bitOption,
     {.name = "type",
         .valueName = "T",
         .help = "data type: bool, int16, uint16, int32, uint32, float, int64, uint64, double or a number 0-255 "
                 "(0 bit devices; 2 two registers, 6 four registers per item); default: bool for a B address or one "
                 "with \".\", else int16"},
     {.name = "count", .valueName = "N", .help = "items of the data type the address must hold (default 1)"},
     {.name = "link", .valueName = "L", .help = "link number used when the text has none (default 0)"},
     {.name = "station", .valueName = "S", .help = "station number used when the text has none (default 1)"},
     }
};

// Expects an encoding whose reason is None, because the row index and the bytes are used without a
// further test. It goes through the record byte by byte and then adds the Modbus view, where the
// area is known.
void writeEncodingText(const Io &io, std::string_view text, const EncodedAddress &encoded, std::uint8_t dataType,
                       std::uint32_t count) {
    const bool isWord = dataType != 0;
    const RangeResolution &range = encoded.range;
    const DeviceRange &row = rangeTable(isWord)[range.rowIndex];
    const ModbusArea *area = modbusAreaOf(row.code);
    const bool registerBit = isRegisterBitRow(isWord, range.rowIndex);
    const bool numberedByBit = !isWord && !registerBit;
    const auto &bytes = encoded.bytes;

    writeLine(io.out, displayText(text) + " -> " + hexBytes(bytes));
    // Byte 0 has room for the low 7 bits of the link number alone. Link 200 is stored as 200 - 128
    // = 72, and the line then reads "link 72 (link 200, its low 7 bits)". A link up to 127 is
    // shown once.
    std::string link = "link " + std::to_string(bytes[0]);
    if (encoded.linkNumber != bytes[0]) {
        link += " (link " + std::to_string(encoded.linkNumber) + ", its low 7 bits)";
    }
    writeField(io, "  byte 0", link);
    writeField(io, "  byte 1", "station " + std::to_string(bytes[1]));
    writeField(io, "  byte 2",
               "device code " + functionCodeText(bytes[2]) + ": " + describeRow(isWord, range.rowIndex) + ", " +
                   std::string(kindName(isWord)) + " row " + std::to_string(range.rowIndex));
    writeField(io, "  bytes 3-4",
               "register " + std::to_string(range.wordPart) +
                   (numberedByBit ? " (coils and inputs are numbered in bytes 5-6)" : ""));
    // The bit part is a 16-bit number with its low byte first: bytes 5 and 6 holding 44 and 1 give
    // 44 + 1 * 256 = 300. The bytes are widened to int before the shift, so the high byte is not
    // lost.
    std::string bitPart = "bit part " + std::to_string(bytes[5] | (bytes[6] << 8));
    if (registerBit) {
        bitPart += " (bit " + std::to_string(range.bitPart) + " of the register)";
    } else if (numberedByBit && area != nullptr) {
        bitPart += " (" + std::string(area->itemName) + " " + std::to_string(range.bitPart) + ", counted from 0)";
    }
    writeField(io, "  bytes 5-6", bitPart);
    // Without a Modbus area there is no function code or protocol address to tell, so the
    // description ends with the record itself. The lines after this one use area without testing
    // it again.
    if (area == nullptr) {
        return;
    }
    const ModbusMapping mapping = mappingOf(encoded, dataType);
    std::string modbus = std::string(area->modbusArea) + ", read " + functionCodeText(area->readFunction) + ", " +
                         writeFunctionsText(*area) + ", address " + std::to_string(mapping.protocolAddress);
    // The bit is named for areas that address a bit inside a register. For coils and inputs the
    // protocol address alone picks out the bit.
    if (area->registerBit) {
        modbus += ", bit " + std::to_string(mapping.bit);
    }
    writeField(io, "  modbus", modbus);
    writeEncodingPlan(io, encodingPlan(encoded, dataType, count));
}

// Reads the options, encodes once, and then reports in one of the two forms. Both forms end with
// the same exit status for the same text.
int runEncode(const Arguments &arguments, const Io &io) {
    const std::string &text = arguments.positional[0];
    std::string error;
    std::uint8_t dataType = 1;
    // The text is passed along because the default type depends on it: bool for a B address or one
    // with ".", else int16.
    if (!dataTypeOption(arguments, text, dataType, error)) {
        return usageError(io, "encode", error);
    }
    // The three options are read as a chain: a refused count leaves link empty, and an empty link
    // leaves station empty. One test of station therefore covers all three, and error still holds
    // the message of the option that failed first.
    const auto count = integerOption(arguments, "count", 0, std::numeric_limits<std::uint32_t>::max(), 1, error);
    const auto link = count ? integerOption(arguments, "link", 0, 255, 0, error) : std::nullopt;
    const auto station = link ? integerOption(arguments, "station", 0, 255, 1, error) : std::nullopt;
    if (!station) {
        return usageError(io, "encode", error);
    }
    // The limit given to integerOption is the largest 32-bit value, so this cast cannot cut
    // anything off.
    const auto items = static_cast<std::uint32_t>(*count);
    // encodeAddress works on its own copy. The messages and the JSON below go on quoting text as
    // the user typed it.
    std::string copy = text;
    const EncodedAddress encoded =
        encodeAddress(copy, static_cast<std::uint8_t>(*link), static_cast<std::uint8_t>(*station), dataType, items);
    const bool json = arguments.has("json");
    // This form writes a single object for success and refusal alike, with "valid" telling them
    // apart. Warnings travel inside the object here, so nothing goes to the error stream.
    if (json) {
        JsonObject object;
        object.text("command", "encode")
            .text("text", text)
            .number("type", dataType)
            .number("count", items)
            .boolean("valid", encoded.reason == Reason::None);
        if (encoded.reason == Reason::None) {
            addEncodingJson(object, encoded, dataType, items);
            object.raw("warnings", warningsJson(addressWarnings(text)));
        } else {
            addRejectionJson(object, withNotationHint(text, explainEncode(text, dataType, items, encoded)));
        }
        writeLine(io.out, object.finish());
        return encoded.reason == Reason::None ? exitAccepted : exitRejected;
    }
    if (encoded.reason != Reason::None) {
        return rejected(io,
                        formatRejection(text, withNotationHint(text, explainEncode(text, dataType, items, encoded))));
    }
    writeEncodingText(io, text, encoded, dataType, items);
    // A warning does not change the exit status. It goes to the error stream, so the standard
    // output holds just the description of the record.
    for (const auto &warning : addressWarnings(text)) {
        writeLine(io.err, "rtuaddr: " + displayText(text) + ": warning: " + warning.message);
    }
    return exitAccepted;
}

} // namespace

// Adds members to an object the caller has begun and will finish. The encoding must have been
// accepted, since its row index is used at once. dataType and count must be those it was encoded
// with, or the kind and the read plan would not fit the bytes.
void addEncodingJson(JsonObject &object, const EncodedAddress &encoded, std::uint8_t dataType, std::uint32_t count) {
    const bool isWord = dataType != 0;
    const RangeResolution &range = encoded.range;
    const DeviceRange &row = rangeTable(isWord)[range.rowIndex];
    const ModbusArea *area = modbusAreaOf(row.code);
    JsonArray bytes;
    for (const std::uint8_t byte : encoded.bytes) {
        bytes.number(byte);
    }
    object.raw("bytes", bytes.finish())
        .text("hex", hexBytes(encoded.bytes))
        .number("link", encoded.bytes[0])
        .number("station", encoded.bytes[1])
        .number("deviceCode", row.code)
        .text("kind", kindName(isWord))
        .number("row", static_cast<std::int64_t>(range.rowIndex))
        .text("area", area != nullptr ? area->areaName : "")
        .number("register", range.wordPart)
        .number("bitPart", encoded.bytes[5] | (encoded.bytes[6] << 8));
    // The "modbus" member is left out altogether when the area is unknown, so a reader has to
    // allow for its absence.
    if (area == nullptr) {
        return;
    }
    const ModbusMapping mapping = mappingOf(encoded, dataType);
    // Codes of 0 are skipped, so a read-only area yields an empty array and not an array with a
    // zero in it.
    JsonArray writes;
    if (area->writeSingle != 0) {
        writes.number(area->writeSingle);
    }
    if (area->writeMultiple != 0) {
        writes.number(area->writeMultiple);
    }
    JsonObject modbus;
    modbus.text("area", area->modbusArea)
        .number("readFunction", area->readFunction)
        .raw("writeFunctions", writes.finish())
        .number("address", mapping.protocolAddress);
    // "bit" is present in each "modbus" object and is null where the area has no bit within a
    // register. That keeps null apart from bit 0, which is a real position.
    if (area->registerBit) {
        modbus.number("bit", mapping.bit);
    } else {
        modbus.null("bit");
    }
    // The plan becomes part of the "modbus" object, so it has to be added before that object is
    // finished in the next step.
    addEncodingPlanJson(modbus, encodingPlan(encoded, dataType, count));
    object.raw("modbus", modbus.finish());
}

// runParse takes positional[0] without looking at the size, so the minimum here must not drop
// below 1.
const Command parseCommand{
    .name = "parse",
    .synopsis = "TEXT [--kind bit|word] [--station N]",
    .summary = "split an address into station, device and number, as ParseAddress does",
    .details = "Splits TEXT into its station text, device prefix and number text by the rules of ParseAddress:\n"
               "an optional link part up to the first \"#\", an optional station part (decimal, 0 to 255) up to\n"
               "the next \"@\", a device name of the kind (word devices: W; bit devices: W, B; upper case), and\n"
               "the rest as the number, at most 5 characters for word devices.  The number itself is checked\n"
               "by 'check' and 'encode'.",
    .json = "one object: the text, the kind, valid, and the station, device and number, or the reason",
    .options = parseOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = runParse,
};

// The maximum of 2 is what lets runCheck tell its two forms apart: it tests for exactly two
// arguments and treats anything else as one whole address.
const Command checkCommand{
    .name = "check",
    .synopsis = "DEVICE NUMBER | ADDRESS [--kind bit|word]",
    .summary = "check a device and number against the device ranges, as CheckPLCValueRange does",
    .details = "Walks the device-range rows of the kind whose prefix DEVICE begins with and tells which row\n"
               "accepts NUMBER: its data area, its device code and the register and bit numbers.  One\n"
               "ADDRESS such as W40001 is split into its leading letters (DEVICE) and the rest.  Word\n"
               "numbers are 1 to 5 digits; register bits are REGISTER.BIT with 1 or 2 bit digits; coils and\n"
               "inputs are 1 to 5 digits.",
    .json = "one object: valid, and the row, device code, area, register and bit part, or the reason",
    .options = checkOptions,
    .minPositional = 1,
    .maxPositional = 2,
    .run = runCheck,
};

// The default values named in the option help are set in runEncode, not here. A change of a
// default or a range has to be made in both places.
const Command encodeCommand{
    .name = "encode",
    .synopsis = "TEXT [--type T] [--count N] [--link L] [--station S]",
    .summary = "encode an address into the 7-byte record, as GetAddrData does",
    .details = "Encodes TEXT as GetAddrData does (leading blanks skipped, the text upper-cased, link and\n"
               "station read or defaulted, the number checked, COUNT items of the type fitted below the\n"
               "area's last register) and prints the 7 bytes and what they mean, the Modbus data area, the\n"
               "read and write function codes, the 0-based protocol address, and mbpoll's arguments that\n"
               "read the address.",
    .json = "one object: the 7-byte record, its parts, and the Modbus mapping with its read requests, or the reason",
    .options = encodeOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = runEncode,
};

} // namespace rtuaddr::cli
