// browse and index: the address browser's two lists, as plcAddrTableLenGet and
// plcAddrTableStrGet fill them, and where an address stands in them, as plcAddrTableIdxGet
// finds it.
#include "cli/commands.h"

#include "browser/addr_index.h"
#include "browser/addr_strings.h"
#include "browser/addr_table.h"

#include <limits>
#include <string>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;

namespace {

constexpr std::int64_t defaultListLimit = 10;

std::string_view kindName(bool isWord) {
    return isWord ? "word" : "bit";
}

std::string fieldTextAt(const AddrTable &table, std::uint32_t k) {
    FieldTextBuffer buffer{};
    const std::size_t length = fieldText(table, k, buffer);
    return {buffer.data(), length};
}

std::string comboTextOf(const AddrTable &table, const ComboCursor &cursor) {
    std::array<char, comboTextCapacity> buffer{};
    const std::size_t length = writeCombination(table, cursor, buffer);
    return {buffer.data(), length};
}

// The browser's refusal of a device: no record of the kind has the name, or the record is
// marked as not supported.
int refuseDevice(const Io &io, bool json, std::string_view command, std::string_view device, bool isWord,
                 const AddrTable *table) {
    const bool unsupported = table != nullptr;
    const std::string message =
        unsupported ? browserUnsupportedMessage(device) : browserNoRecordMessage(device, isWord);
    if (json) {
        JsonObject object;
        object.text("command", command)
            .text("device", device)
            .text("kind", kindName(isWord))
            .boolean("valid", false)
            .text("reason", unsupported ? "unsupported" : "no-record")
            .text("message", message);
        writeLine(io.out, object.finish());
        return exitRejected;
    }
    return rejected(io, displayText(device) + ": " + message);
}

// ---- browse ---------------------------------------------------------------------------------

constexpr std::array<OptionDef, 3> browseOptions{
    {
     kindOption, bitOption,
     {.name = "limit", .valueName = "N", .help = "entries of each list to show (default 10; 0 shows all)"},
     }
};

// How much of a device's two lists browse shows: every entry with --limit 0, else the first
// --limit of each.
struct BrowseShown {
    BrowserLengths lengths;
    std::uint32_t fieldShown;
    std::uint32_t comboListed; // a single real field leaves the combination list unwritten
    std::uint32_t comboShown;
};

std::string browseJson(const AddrTable &table, std::string_view device, bool isWord, const BrowseShown &shown) {
    JsonArray fields;
    for (std::uint32_t k = 0; k < shown.fieldShown; ++k) {
        fields.text(fieldTextAt(table, k));
    }
    JsonArray combinations;
    ComboCursor cursor = firstCombination(table);
    for (std::uint32_t k = 0; k < shown.comboShown; ++k) {
        combinations.text(comboTextOf(table, cursor));
        advanceCombination(table, cursor);
    }
    const BrowserLengths &lengths = shown.lengths;
    JsonObject object;
    object.text("command", "browse")
        .text("device", device)
        .text("kind", kindName(isWord))
        .boolean("valid", true)
        .number("fieldCount", lengths.fieldCount)
        .number("comboCount", lengths.comboCount)
        .number("firstFieldIndex", lengths.firstFieldIndex)
        .number("lastFieldIndex", lengths.lastFieldIndex)
        .raw("fields", fields.finish())
        .raw("combinations", combinations.finish())
        .boolean("complete", shown.fieldShown == lengths.fieldCount && shown.comboShown == shown.comboListed);
    return object.finish();
}

void writeBrowse(const Io &io, const AddrTable &table, const std::string &device, bool isWord,
                 const BrowseShown &shown) {
    const BrowserLengths &lengths = shown.lengths;
    writeField(io, "device", device + " (" + std::string(kindName(isWord)) + " devices)");
    writeField(io, "fields",
               std::to_string(lengths.fieldCount) + ", the first address at index " +
                   std::to_string(lengths.firstFieldIndex) + ", the last at index " +
                   std::to_string(lengths.lastFieldIndex));
    writeField(io, "combinations", std::to_string(lengths.comboCount));
    const auto entry = [&](std::uint32_t k, const std::string &text) {
        std::string index = std::to_string(k);
        writeLine(io.out, std::string(index.size() < 8 ? 8 - index.size() : 0, ' ') + index + "  " + text);
    };
    writeLine(io.out, "field list:");
    for (std::uint32_t k = 0; k < shown.fieldShown; ++k) {
        entry(k, fieldTextAt(table, k));
    }
    if (shown.fieldShown < lengths.fieldCount) {
        writeLine(io.out, "     ...  (" + std::to_string(lengths.fieldCount - shown.fieldShown) + " more)");
    }
    writeLine(io.out, "combination list:");
    ComboCursor cursor = firstCombination(table);
    for (std::uint32_t k = 0; k < shown.comboShown; ++k) {
        entry(k, comboTextOf(table, cursor));
        advanceCombination(table, cursor);
    }
    if (shown.comboShown < shown.comboListed) {
        // Step on to the last combination to show where the list ends.
        for (std::uint32_t k = shown.comboShown; k + 1 < shown.comboListed; ++k) {
            advanceCombination(table, cursor);
        }
        if (shown.comboListed - shown.comboShown > 1) {
            writeLine(io.out, "     ...  (" + std::to_string(shown.comboListed - shown.comboShown - 1) + " more)");
        }
        entry(shown.comboListed - 1, comboTextOf(table, cursor));
    }
}

int runBrowse(const Arguments &arguments, const Io &io) {
    const std::string &device = arguments.positional[0];
    const bool isWord = !bitKind(arguments);
    const bool json = arguments.has("json");
    std::string error;
    const auto limitOption =
        integerOption(arguments, "limit", 0, std::numeric_limits<std::uint32_t>::max(), defaultListLimit, error);
    if (!limitOption) {
        return usageError(io, "browse", error);
    }
    const AddrTable *table = findAddrTable(isWord, device);
    if (table == nullptr || isUnsupported(*table)) {
        return refuseDevice(io, json, "browse", device, isWord, table);
    }
    const auto limit = static_cast<std::uint32_t>(*limitOption);
    BrowseShown shown{.lengths = browserLengths(*table), .fieldShown = 0, .comboListed = 0, .comboShown = 0};
    shown.fieldShown = limit == 0 ? shown.lengths.fieldCount : std::min(limit, shown.lengths.fieldCount);
    shown.comboListed = realFieldCount(*table) < 2 ? 0 : shown.lengths.comboCount;
    shown.comboShown = limit == 0 ? shown.comboListed : std::min(limit, shown.comboListed);
    if (json) {
        writeLine(io.out, browseJson(*table, device, isWord, shown));
    } else {
        writeBrowse(io, *table, device, isWord, shown);
    }
    return exitAccepted;
}

// ---- index ----------------------------------------------------------------------------------

constexpr std::array<OptionDef, 2> indexOptions{
    {
     kindOption, bitOption,
     }
};

int runIndex(const Arguments &arguments, const Io &io) {
    const std::string &text = arguments.positional[0];
    const std::string &device = arguments.positional[1];
    const bool isWord = !bitKind(arguments);
    const bool json = arguments.has("json");
    const AddrTable *table = findAddrTable(isWord, device);
    if (table == nullptr) {
        return refuseDevice(io, json, "index", device, isWord, nullptr);
    }
    const BrowserIndex index = browserIndex(text, isWord, device);
    if (!index.found) {
        const std::string message = browserTextMismatchMessage(text, device);
        if (json) {
            JsonObject object;
            object.text("command", "index")
                .text("text", text)
                .text("device", device)
                .text("kind", kindName(isWord))
                .boolean("valid", false)
                .number("station", index.stationNumber)
                .text("reason", "text-not-device")
                .text("message", message);
            writeLine(io.out, object.finish());
            return exitRejected;
        }
        return rejected(io, displayText(text) + ": " + message);
    }
    const BrowserLengths lengths = browserLengths(*table);
    const auto comboSigned = static_cast<std::int32_t>(index.comboIndex);
    const bool fieldInList = index.fieldIndex < lengths.fieldCount;
    const bool comboInList = realFieldCount(*table) >= 2 && index.comboIndex < lengths.comboCount;
    std::string comboText;
    if (comboInList) {
        ComboCursor cursor = firstCombination(*table);
        for (std::uint32_t k = 0; k < index.comboIndex; ++k) {
            advanceCombination(*table, cursor);
        }
        comboText = comboTextOf(*table, cursor);
    }
    if (json) {
        JsonObject object;
        object.text("command", "index")
            .text("text", text)
            .text("device", device)
            .text("kind", kindName(isWord))
            .boolean("valid", true)
            .number("station", index.stationNumber)
            .number("fieldIndex", index.fieldIndex)
            .number("comboIndex", comboSigned);
        if (fieldInList) {
            object.text("fieldText", fieldTextAt(*table, index.fieldIndex));
        } else {
            object.null("fieldText");
        }
        if (comboInList) {
            object.text("comboText", comboText);
        } else {
            object.null("comboText");
        }
        writeLine(io.out, object.finish());
        return exitAccepted;
    }
    writeField(io, "station", std::to_string(index.stationNumber));
    writeField(io, "field",
               std::to_string(index.fieldIndex) +
                   (fieldInList
                        ? " (" + quotedText(fieldTextAt(*table, index.fieldIndex)) + ")"
                        : " (beyond the " + std::to_string(lengths.fieldCount) + " entries of the field list)"));
    std::string combo = std::to_string(comboSigned);
    if (comboInList) {
        combo += " (" + quotedText(comboText) + ")";
    } else if (comboSigned < 0) {
        combo += " (before the first combination)";
    } else {
        combo += " (beyond the " + std::to_string(lengths.comboCount) + " combinations)";
    }
    writeField(io, "combination", combo);
    return exitAccepted;
}

} // namespace

const Command browseCommand{
    .name = "browse",
    .synopsis = "DEVICE [--kind bit|word] [--limit N]",
    .summary = "list the address browser's field and combination lists of a device",
    .details = "Shows the browser record of DEVICE (W for word devices; B and W for bit devices): how many\n"
               "entries its field list (the lowest component: the last digit, or the bit number) and its\n"
               "combination list (the higher components, first address to last) have, where the first and\n"
               "last address stand in the field list, and the texts of both lists.",
    .json = "one object: the field list and the combination list (up to --limit) of the device",
    .options = browseOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = runBrowse,
};

const Command indexCommand{
    .name = "index",
    .synopsis = "TEXT DEVICE [--kind bit|word]",
    .summary = "find where an address stands in the browser lists, as plcAddrTableIdxGet does",
    .details = "Splits TEXT (station part, \"@\", then the device name and number, as in 1@W40001.05) by the\n"
               "browser record of DEVICE and tells the station number, the position in the field list and\n"
               "the position in the combination list, with the texts at those positions.  No number is\n"
               "checked against a range: a position may lie before or beyond a list.",
    .json = "one object: the field and combination index where the text stands, or the reason",
    .options = indexOptions,
    .minPositional = 2,
    .maxPositional = 2,
    .run = runIndex,
};

} // namespace rtuaddr::cli
