// offset, value and convert: moving an address as GetOffsetAddr does, reading it as one number
// as GetAddrValue does, and carrying a distance over as ConvertAddress does.
#include "cli/commands.h"
#include "protocol/modbus_map.h"

#include "address/address_parser.h"
#include "address/range_resolution.h"
#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "catalogue/device_ranges.h"

#include <limits>
#include <string>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;

namespace {

// Private to this file through the unnamed namespace, like its twin in the address commands. The
// JSON "kind" members here take the word from it too, so the two should stay alike.
std::string_view kindName(bool isWord) {
    return isWord ? "word" : "bit";
}

// ---- offset ---------------------------------------------------------------------------------

constexpr std::array<OptionDef, 5> offsetOptions{
    {
     kindOption, bitOption,
     {.name = "count", .valueName = "N", .help = "items (word devices) or bits (bit devices) to move by; required"},
     {.name = "back", .valueName = "", .help = "move towards lower numbers"},
     {.name = "type",
         .valueName = "T",
         .help = "data type: a name or a number 0-255 (0 bit devices; 2 moves by two registers per item, 6 by four); "
                 "default: bool for a B address or one with \".\", else int16"},
     }
};

// Settles type, count and direction first, moves the text once, and then reports that one result.
// Mistakes in the options end as usage errors, while an address that cannot be moved ends as a
// rejection.
int runOffset(const Arguments &arguments, const Io &io) {
    const std::string &text = arguments.positional[0];
    std::string error;
    std::uint8_t dataType = 1;
    if (!dataTypeOption(arguments, text, dataType, error)) {
        return usageError(io, "offset", error);
    }
    // This test has to come before the count is read: integerOption would fill in 1 for a missing
    // option, and the address would be moved by one item without the user having asked for it.
    if (!arguments.has("count")) {
        return usageError(io, "offset", "offset: --count N is required");
    }
    // The count has no sign of its own, and direction comes from --back alone. A count of 0 is
    // within the range and is passed on.
    const auto count = integerOption(arguments, "count", 0, std::numeric_limits<std::uint32_t>::max(), 1, error);
    if (!count) {
        return usageError(io, "offset", error);
    }
    const auto items = static_cast<std::uint32_t>(*count);
    const bool isForward = !arguments.has("back");
    // The same type, count, direction and final false go to explainOffset and describeMove further
    // down, so that the explanation speaks of the move that was made. convert passes true in the
    // last place, for its moves that may leave the data area and count without an item size.
    const OffsetAddress move = offsetAddress(text, dataType, items, isForward, false);
    const bool moved = move.reason == Reason::None;
    if (arguments.has("json")) {
        JsonObject object;
        object.text("command", "offset")
            .text("text", text)
            .number("type", dataType)
            .number("count", items)
            .boolean("forward", isForward)
            .boolean("valid", moved);
        // "count" above is the number of items as asked for, whereas "registers" here is the
        // scaled count. With two registers per item, as for type 2, a count of 3 is a move by 6.
        if (moved) {
            object.text("result", textView(move.text))
                .number("registers", static_cast<std::int64_t>(move.scaledCount))
                .number("row", static_cast<std::int64_t>(move.range.rowIndex))
                .number("register", move.wordPart)
                .number("bitPart", move.bitPart);
        } else {
            addRejectionJson(object, explainOffset(text, dataType, items, isForward, false, move));
        }
        writeLine(io.out, object.finish());
        return moved ? exitAccepted : exitRejected;
    }
    // Below this point the moved text and its row are known to be filled in. Refusals leave
    // through formatOffsetRejection, and nothing is written to the result fields.
    if (!moved) {
        return rejected(io, formatOffsetRejection(text, withNotationHint(text, explainOffset(text, dataType, items,
                                                                                             isForward, false, move))));
    }
    writeField(io, "result", textView(move.text));
    writeField(io, "move", describeMove(move, dataType, items, isForward, false));
    // The row index belongs to the table of the kind the move worked with, so move.isWord goes
    // with it and not a kind worked out anew from the options.
    writeField(io, "area", describeRow(move.isWord, move.range.rowIndex));
    return exitAccepted;
}

// ---- value ----------------------------------------------------------------------------------

constexpr std::array<OptionDef, 2> valueOptions{
    {
     kindOption, bitOption,
     }
};

// The kind comes from the options alone, with no data type involved, because the reading depends
// on nothing but whether the bit or the word rows are used. The number is not checked against the
// data areas, so a value printed here does not prove that check would accept the address.
int runValue(const Arguments &arguments, const Io &io) {
    const std::string &text = arguments.positional[0];
    const bool isWord = !bitKind(arguments);
    const AddressValue value = addressValue(text, isWord, 0);
    const bool found = value.reason == Reason::None;
    if (arguments.has("json")) {
        JsonObject object;
        object.text("command", "value").text("text", text).text("kind", kindName(isWord)).boolean("valid", found);
        // Device, row and value are added only for a successful reading. On a refusal the object
        // carries the reason in their place, and "valid" is there in both cases.
        if (found) {
            object.text("device", value.device)
                .number("row", static_cast<std::int64_t>(value.rowIndex))
                .number("value", value.value);
        } else {
            addRejectionJson(object, explainValue(text, isWord, value));
        }
        writeLine(io.out, object.finish());
        return found ? exitAccepted : exitRejected;
    }
    if (!found) {
        return rejected(io, formatRejection(text, withNotationHint(text, explainValue(text, isWord, value))));
    }
    writeField(io, "value", std::to_string(value.value));
    writeField(io, "device",
               std::string(value.device) + ", read by " + std::string(kindName(isWord)) + " row " +
                   std::to_string(value.rowIndex));
    // A register bit is folded into one number, and the extra line shows how. With a span of 16,
    // bit 5 of register 3 counts as 3 * 16 + 5 = 53. Registers, coils and inputs are their own
    // number and need no such line.
    if (isRegisterBitRow(isWord, value.rowIndex)) {
        const std::uint8_t span = bitSpan(rangeTable(isWord)[value.rowIndex]);
        writeField(io, "counted", "register * " + std::to_string(span) + " + bit");
    }
    return exitAccepted;
}

// ---- convert --------------------------------------------------------------------------------

constexpr std::array<OptionDef, 3> convertOptions{
    {
     kindOption, bitOption,
     {.name = "type",
         .valueName = "T",
         .help = "data type: only bit devices (0, bool) or word devices (any other) matters; default: bool when FROM "
                 "is a B address or has \".\", else int16"},
     }
};

// Why text is no address of the kind as ParseAddress and CheckPLCValueRange read it; empty when it is one.
std::optional<Rejection> addressRefusal(const std::string &text, bool isWord) {
    // The station given here is of no consequence, as only the prefix and the number are used
    // afterwards. The split comes first because those two parts mean nothing until it has
    // succeeded.
    const ParsedAddress parsed = parseAddress(text, isWord, 1);
    if (parsed.reason != Reason::None) {
        return withNotationHint(text, explainParse(text, isWord, 1, parsed));
    }
    const std::string device(parsed.prefix);
    const std::string number(parsed.number);
    RangeResolution range{};
    // An empty number never reaches resolveRange. It keeps this reason and is refused below, in
    // the same way as in the check command.
    range.reason = Reason::EmptyNumber;
    if (!number.empty()) {
        range = resolveRange(device, number, isWord);
    }
    if (range.reason != Reason::None) {
        return withNotationHint(text, explainCheck(device, number, isWord, range));
    }
    return std::nullopt;
}

// Writes one reading as a nested object under the given key, which gives FROM, TO and BASE the
// same shape. The reason of a failed reading is not part of it.
void addValueJson(JsonObject &object, std::string_view key, const AddressValue &value) {
    JsonObject reading;
    reading.text("device", value.device).number("value", value.value);
    object.raw(key, reading.finish());
}

// What convert makes of FROM, TO and BASE: the conversion, what the host's buffer receives, and
// why it is refused or why a copy of BASE is no conversion.
struct ConvertVerdict {
    // The outcome of convertAddress as it came back. The members below are judgements drawn from
    // it, and the distance and the three readings are still taken from here when the output is
    // written.
    AddressConversion conversion;
    // The moved address, or else the text of BASE. It is filled in even when the devices do not
    // match, and convertJson then leaves it out.
    std::string result;
    // True when the distance is not 0 and BASE came back all the same, which means that the move
    // itself did not fit.
    bool moveRefused = false;
    // Set when nothing else is wrong but FROM or TO is no address and the output is not a moved
    // one. It excludes a mismatch and a refused move.
    bool copiedForNothing = false;
    // Decides the exit status and "valid". It holds when there is no device mismatch, no refused
    // move and no copy made for nothing.
    bool accepted = false;
    // Filled for a device mismatch or a refused move. A copy made for nothing leaves it empty and
    // is explained by notAddress and copiedWhy instead.
    std::optional<Rejection> rejection;
    std::optional<std::string> notAddress; // FROM or TO that is no address of the driver
    // Points at the literal "FROM" or "TO", so it stays valid when the verdict is returned. It is
    // empty when both texts are addresses.
    std::string_view notAddressRole;
    // Built for each verdict, but it reads sensibly only when copiedForNothing is set, since the
    // sentence begins with the role.
    std::string copiedWhy;
};

// Runs the conversion once and then sorts the outcome into mismatch, refused move, copy for
// nothing or success. It writes no output, so the JSON and the text form start from the same
// judgement.
ConvertVerdict judgeConvert(const std::string &fromText, const std::string &toText, const std::string &baseText,
                            std::uint8_t dataType) {
    const bool isWord = dataType != 0;
    ConvertVerdict verdict;
    verdict.conversion = convertAddress(fromText, toText, baseText, dataType);
    const AddressConversion &conversion = verdict.conversion;
    // What the host's buffer receives: nothing, a copy of the base, or the moved address.
    verdict.result =
        conversion.output == ConversionOutput::MovedAddress ? std::string(textView(conversion.move.text)) : baseText;
    // A copy of BASE is the proper outcome for a distance of 0, so the output alone cannot tell a
    // refusal. With a distance of 10, say, the same copy means that BASE could not be moved by 10.
    verdict.moveRefused = conversion.output == ConversionOutput::CopyOfBase && conversion.distance != 0;
    // FROM or TO that is no address of the driver measures nothing: the base is copied, and that
    // is no conversion.
    for (const auto &[role, t] : {
             // FROM stands first because the first text that fails is the one kept. The list holds
             // pointers, which spares a copy of each string.
             std::pair<std::string_view, const std::string *>{"FROM", &fromText},
             std::pair<std::string_view, const std::string *>{"TO",   &toText  }
    }) {
        // When both texts fail, the second finding is dropped and the message speaks of FROM. BASE
        // is not tested here.
        if (const auto why = addressRefusal(*t, isWord); why && !verdict.notAddress) {
            verdict.notAddress = formatRejection(*t, *why);
            verdict.notAddressRole = role;
        }
    }
    // A mismatch is looked at first and a refused move only after it, so at most one rejection is
    // stored and a mismatch wins.
    if (conversion.mismatch != DeviceMismatch::None) {
        verdict.rejection = explainMismatch(conversion, fromText, toText, baseText, isWord);
    } else if (verdict.moveRefused) {
        // Distance and direction are split, as explainOffset takes a count without a sign. For -5
        // the unsigned subtraction gives 5. It also copes with -2147483648, where it gives
        // 2147483648, while a negation in 32-bit signed arithmetic would overflow.
        const std::uint32_t magnitude = conversion.distance < 0 ? 0U - static_cast<std::uint32_t>(conversion.distance)
                                                                : static_cast<std::uint32_t>(conversion.distance);
        verdict.rejection =
            explainOffset(baseText, dataType, magnitude, conversion.distance > 0, true, conversion.move);
    }
    const bool accepted = conversion.mismatch == DeviceMismatch::None && !verdict.moveRefused;
    // A text that is no address may still have been read as a number. If BASE was really moved by
    // the distance, the result stands, and only an output other than a moved address is counted
    // against it.
    verdict.copiedForNothing =
        accepted && verdict.notAddress.has_value() && conversion.output != ConversionOutput::MovedAddress;
    verdict.copiedWhy = std::string(verdict.notAddressRole) +
                        " is no address of the driver, so ConvertAddress copies BASE: the host receives " +
                        displayText(baseText) + " unchanged";
    verdict.accepted = accepted && !verdict.copiedForNothing;
    return verdict;
}

// Shows the verdict without judging anew, so "valid" always agrees with the exit status that
// runConvert returns.
std::string convertJson(const ConvertVerdict &verdict, const std::string &fromText, const std::string &toText,
                        const std::string &baseText, bool isWord) {
    const AddressConversion &conversion = verdict.conversion;
    JsonObject object;
    object.text("command", "convert")
        .text("from", fromText)
        .text("to", toText)
        .text("base", baseText)
        .text("kind", kindName(isWord))
        .boolean("valid", verdict.accepted);
    // The three readings and the distance are written for refusals too, so that a reader can see
    // which numbers led to the verdict.
    addValueJson(object, "fromValue", conversion.from);
    addValueJson(object, "toValue", conversion.to);
    addValueJson(object, "baseValue", conversion.base);
    object.number("distance", conversion.distance);
    // The object has either "result" or "hostResult", never both. The second stands for a device
    // mismatch: -2 when FROM and TO differ, -3 when TO and BASE do.
    if (conversion.mismatch == DeviceMismatch::None) {
        object.text("result", verdict.result);
    } else {
        object.number("hostResult", conversion.mismatch == DeviceMismatch::FromTo ? -2 : -3);
    }
    // This case cannot meet the rejection below, because it requires that there is no mismatch and
    // no refused move. notAddress has a value whenever the flag is set, so it can be read without
    // a test.
    if (verdict.copiedForNothing) {
        object.text("reason", verdict.notAddressRole == "FROM" ? "from-not-an-address" : "to-not-an-address")
            .text("message", *verdict.notAddress + ": " + verdict.copiedWhy);
    }
    if (verdict.rejection) {
        addRejectionJson(object, *verdict.rejection);
        if (conversion.mismatch != DeviceMismatch::None) {
            object.text("reason", conversion.mismatch == DeviceMismatch::FromTo ? "device-mismatch-from-to"
                                                                                : "device-mismatch-to-base");
        }
    }
    return object.finish();
}

// The texts are judged in one call, and what follows only chooses how to report the verdict. In
// the text form the order of the tests matters, as more than one of the conditions can hold.
int runConvert(const Arguments &arguments, const Io &io) {
    const std::string &fromText = arguments.positional[0];
    const std::string &toText = arguments.positional[1];
    const std::string &baseText = arguments.positional[2];
    std::string error;
    std::uint8_t dataType = 1;
    // The default type is taken from FROM alone, and that one type sets the kind for all three
    // addresses. TO and BASE do not influence it.
    if (!dataTypeOption(arguments, fromText, dataType, error)) {
        return usageError(io, "convert", error);
    }
    const ConvertVerdict verdict = judgeConvert(fromText, toText, baseText, dataType);
    const AddressConversion &conversion = verdict.conversion;
    if (arguments.has("json")) {
        writeLine(io.out, convertJson(verdict, fromText, toText, baseText, dataType != 0));
        return verdict.accepted ? exitAccepted : exitRejected;
    }
    // This must come before the test of moveRefused. That flag looks at the output and the
    // distance and not at the devices, while the stored rejection belongs to the mismatch whenever
    // there is one. The message names just the two texts that disagree.
    if (conversion.mismatch != DeviceMismatch::None) {
        const std::string subject =
            conversion.mismatch == DeviceMismatch::FromTo ? fromText + ", " + toText : toText + ", " + baseText;
        return rejected(io, subject + ": " + verdict.rejection->message);
    }
    // The rejection is about BASE, since that is the address being moved. The added words tell
    // what the host is left with.
    if (verdict.moveRefused) {
        return rejected(io, formatOffsetRejection(baseText, *verdict.rejection) + "; the host receives " +
                                displayText(baseText) + " unchanged");
    }
    const bool distanceZero = conversion.distance == 0;
    // The number brings its own minus sign, so only a plus has to be added. From 40001 to 40011
    // the field reads "+10 (40001 to 40011)", and a distance of 0 has no sign and says that the
    // base is copied.
    const auto distance = std::to_string(conversion.distance);
    writeField(io, "result", verdict.result);
    writeField(io, "distance",
               (conversion.distance > 0 ? "+" : "") + distance + " (" + std::to_string(conversion.from.value) + " to " +
                   std::to_string(conversion.to.value) + ")" + (distanceZero ? ": the base is copied" : ""));
    writeField(io, "base", displayText(baseText) + " (value " + std::to_string(conversion.base.value) + ")");
    // Tested only after the fields are written, so the user sees the copied result and the
    // distance along with the reason. The exit status is still that of a rejection.
    if (verdict.copiedForNothing) {
        return rejected(io, *verdict.notAddress + ": " + verdict.copiedWhy);
    }
    return exitAccepted;
}

} // namespace

// That --count is required cannot be told from this table beyond its synopsis. runOffset checks
// for it.
const Command offsetCommand{
    .name = "offset",
    .synopsis = "TEXT --count N [--back] [--type T] [--kind bit|word]",
    .summary = "move an address by a number of items or bits, as GetOffsetAddr does",
    .details = "Moves TEXT forward (or back with --back) by N items: registers for word devices (two per item\n"
               "of type 2, four of type 6), bits for bit devices.  Register bits carry into and borrow from\n"
               "the register, 16 bits to a register; coils and inputs never carry.  The move stays inside the\n"
               "data area that accepts TEXT.  The result drops the link part and keeps the station part as\n"
               "written when TEXT has one.",
    .json = "one object: valid, and the moved address with its row, register and bit part, or the reason",
    .options = offsetOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = runOffset,
};

// There is no --type here. A register bit has to be asked for through the kind options, since
// runValue does not guess the kind from the text.
const Command valueCommand{
    .name = "value",
    .synopsis = "TEXT [--kind bit|word]",
    .summary = "read an address as one number, as GetAddrValue does",
    .details = "Reads TEXT as one number in the unit of its device: the register number for registers,\n"
               "register * 16 + bit for register bits, the coil or input number for coils and inputs.  The\n"
               "device must follow the station part (a link part is not skipped); the number is read digit\n"
               "by digit and not checked against the data areas.",
    .json = "one object: valid, and the device, row and value, or the reason",
    .options = valueOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = runValue,
};

// runConvert reads positional[0] to positional[2] without a size check, so both bounds have to
// stay at 3.
const Command convertCommand{
    .name = "convert",
    .synopsis = "FROM TO BASE [--type T] [--kind bit|word]",
    .summary = "carry the distance from FROM to TO over to BASE, as ConvertAddress does",
    .details = "Measures FROM, TO and BASE as one number each (see 'value'), requires them to name the same\n"
               "device, and moves BASE by TO - FROM.  The move may cross from the input registers into the\n"
               "holding registers and from the coils into the discrete inputs; it counts registers or bits,\n"
               "without an item size.  A distance of 0 copies BASE.  A move that does not fit is refused\n"
               "(exit status 1), although the host then receives BASE unchanged with result 1.",
    .json = "one object: the three addresses as numbers, the distance and the result, or the reason",
    .options = convertOptions,
    .minPositional = 3,
    .maxPositional = 3,
    .run = runConvert,
};

} // namespace rtuaddr::cli
