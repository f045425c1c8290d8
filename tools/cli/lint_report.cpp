// What lint says: a line refused or warned about as text or JSON, what the checks found of an
// accepted line, and the list's summary.
#include "cli/lint.h"

#include "plan/request_plan.h"
#include "plan/row_tag.h"
#include "protocol/modbus_map.h"
#include "taglist/columns.h"
#include "taglist/csv.h"

#include "text/text_helpers.h"

#include "address/address_encoding.h"
#include "address/common_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;

namespace {

constexpr std::size_t flushSize = std::size_t{1} << 16;

std::string_view areaName(std::uint8_t deviceCode) {
    const ModbusArea *area = modbusAreaOf(deviceCode);
    return area != nullptr ? area->areaName : "data area";
}

std::string stationLabel(std::uint8_t link, std::uint8_t station) {
    return (link != 0 ? "link " + std::to_string(link) + ", " : std::string()) + "station " + std::to_string(station);
}

// The type as the tool reads it, for the page and --json: "float", "string[16]", "int16[4]", and
// "data type 3" for a type given as the driver's number.
std::string readTypeName(std::optional<std::string_view> typeText, const CellSizes &cells, std::uint32_t count,
                         std::uint8_t dataType) {
    if (!typeText) {
        return std::string(valueTypeInfo(valueTypeOfDataType(dataType)).name);
    }
    const TagType type = tagTypeOf(*typeText, cells, count);
    if (!type.shape) {
        return "data type " + std::to_string(dataType);
    }
    std::string name = typeName(type.shape->type, type.shape->length);
    if (type.shape->count.value_or(1) != 1) {
        name += '[';
        name += std::to_string(*type.shape->count);
        name += ']';
    }
    return name;
}

// The encoding of a text the common form accepted, for the callers that take one: its verdict,
// its row, numbers and bytes.  The pieces of the parse are not filled: only a refusal is
// explained by them.
EncodedAddress encodingOf(const AddrDataParts &parts, const AddrData &bytes) {
    EncodedAddress encoded{};
    encoded.reason = Reason::None;
    encoded.linkNumber = static_cast<std::int32_t>(parts.link);
    encoded.parsed.stationValue = static_cast<std::int32_t>(parts.station);
    encoded.range.reason = Reason::None;
    encoded.range.rowIndex = parts.rowIndex;
    encoded.range.wordPart = parts.wordPart;
    encoded.range.bitPart = parts.bitPart;
    encoded.bytes = bytes;
    return encoded;
}

// The tag whose place on the wire lint asks for: its size only.
PlanTag planTagOf(std::uint8_t dataType, std::uint32_t items, std::size_t line) {
    return plainTag({}, valueTypeOfDataType(dataType), items, line);
}
} // namespace

void Linter::flush(bool always) {
    if (always || out_.size() >= flushSize) {
        std::fwrite(out_.data(), 1, out_.size(), io_.out);
        out_.clear();
    }
}

void Linter::report(std::size_t line, std::string_view address, std::string_view message) {
    if (settings_.quiet) {
        return;
    }
    out_ += settings_.fileName;
    out_ += ':';
    out_ += std::to_string(line);
    out_ += ": ";
    out_ += displayText(address);
    out_ += ": ";
    out_ += message;
    out_ += '\n';
    flush(false);
}

JsonObject Linter::lineObject(const LintLine &line) const {
    JsonObject object;
    object.text("file", settings_.jsonFileName)
        .number("line", static_cast<std::int64_t>(line.line))
        .text("text", line.address);
    if (line.type) {
        object.text("typeText", *line.type); // the type as the list writes it (REAL, Float4)
    }
    return object;
}

void Linter::reject(const LintLine &line, std::uint8_t dataType, std::string_view typeSource,
                    std::string_view reasonCode, const std::string &message, std::optional<std::size_t> index) {
    (void)takeName();
    ++invalid_;
    if (!settings_.json) {
        report(line.line, line.address, message);
        return;
    }
    if (settings_.quiet) {
        return;
    }
    JsonObject object = lineObject(line);
    if (line.name) {
        object.text("name", *line.name);
    }
    object.number("type", dataType).text("typeSource", typeSource).boolean("valid", false);
    object.text("reason", reasonCode).text("message", message);
    if (index) {
        object.number("index", static_cast<std::int64_t>(*index));
    }
    out_ += object.finish();
    out_ += '\n';
    flush(false);
}

Linter::AcceptedFindings Linter::acceptedFindings(const LintLine &line, const LineTerms &terms,
                                                  const AddrDataParts &parts, AcceptedLine &accepted) const {
    const std::string_view address = terms.address;
    const AddrData &bytes = accepted.bytes;
    // Where the item sits on the wire: its reserved-station warning, and its problem when the
    // driver takes a run of register bits or coils that goes on past the last one of its area,
    // but no read can fetch it: the device refuses the request.  A register item past the end is
    // refused by the driver already, and one bit cannot pass the end.
    TagPlace wirePlace;
    if (accepted.bitRun) {
        wirePlace = placeEncoded(planTagOf(terms.dataType, terms.items, line.line), encodingOf(parts, bytes));
    } else if (const auto w = bytes[1] >= firstPolledStation && bytes[1] <= lastPolledStation
                                  ? std::nullopt
                                  : reservedStationWarning(bytes[1])) {
        wirePlace.warning = *w;
    }
    AcceptedFindings found;
    std::vector<Finding> &warnings = found.warnings;
    if (const auto w = accepted.leadingBlank ? leadingBlankWarning(address) : std::nullopt) {
        warnings.push_back({.code = "leading-blank", .message = *w});
    }
    if (const auto w = accepted.lowerCase ? lowerCaseWarning(address) : std::nullopt) {
        warnings.push_back({.code = "lower-case", .message = *w});
    }
    if (!wirePlace.warning.empty()) {
        warnings.push_back({.code = "reserved-station", .message = wirePlace.warning});
    }
    if (accepted.access) {
        const RowAccess read = readAccess(accepted.access);
        const ModbusArea *area = modbusAreaOf(bytes[2]);
        if (!read.problem.empty()) {
            warnings.push_back({.code = "unknown-access", .message = read.problem + ": the tag is taken as unstated"});
        } else if ((read.access == TagAccess::ReadWrite || read.access == TagAccess::WriteOnly) && area != nullptr &&
                   (area->readFunction == function::readDiscreteInputs ||
                    area->readFunction == function::readInputRegisters)) {
            warnings.push_back({.code = "access-read-only-area",
                                .message = "the access says " + std::string(accessName(read.access)) + ", but " +
                                           std::string(area->areaName) + " cannot be written"});
        }
    }
    if (accepted.stationWins) {
        warnings.push_back(
            {.code = "station-in-address", .message = addressWinsWarning("station", bytes[1], terms.station)});
    }
    if (accepted.linkWins) {
        warnings.push_back({.code = "link-in-address", .message = addressWinsWarning("link", bytes[0], terms.link)});
    }
    if (accepted.named.sameButCase) {
        warnings.insert(warnings.begin(),
                        Finding{.code = "name-case", .message = std::move(*accepted.named.sameButCase)});
    }
    if (!wirePlace.problem.empty()) {
        found.conflict = Finding{.code = "past-area-end", .message = wirePlace.problem};
    } else if (accepted.place) {
        found.conflict = Finding{.code = accepted.place->sameAddress ? "duplicate-address" : "overlap",
                                 .message = std::move(accepted.place->message)};
    } else if (accepted.named.duplicate) {
        found.conflict = Finding{.code = "duplicate-name", .message = std::move(*accepted.named.duplicate)};
    }
    return found;
}

void Linter::reportAccepted(const LintLine &line, const LineTerms &terms, const AddrDataParts &parts,
                            AcceptedLine &accepted) {
    const AcceptedFindings found = acceptedFindings(line, terms, parts, accepted);
    warnings_ += found.warnings.size();
    invalid_ += found.conflict ? 1U : 0U;
    if (!settings_.json) {
        for (const auto &warning : found.warnings) {
            report(line.line, line.address, "warning: " + warning.message);
        }
        if (found.conflict) {
            report(line.line, line.address, found.conflict->message);
        }
        return;
    }
    if (settings_.quiet) {
        return;
    }
    out_ += acceptedJson(line, terms, encodingOf(parts, accepted.bytes), found);
    out_ += '\n';
    flush(false);
}

std::string Linter::acceptedJson(const LintLine &line, const LineTerms &terms, const EncodedAddress &encoded,
                                 const AcceptedFindings &found) const {
    const std::optional<Finding> &conflict = found.conflict;
    JsonObject object = lineObject(line);
    if (terms.inNotation) {
        object.text("translated", terms.address);
    }
    if (line.name) {
        object.text("name", *line.name);
    }
    object.number("type", terms.dataType)
        .text("typeName",
              readTypeName(line.type ? line.type : std::optional<std::string_view>(settings_.typeText),
                           CellSizes{.length = terms.length, .count = terms.count, .order = {}, .problem = {}},
                           settings_.count, terms.dataType))
        .text("typeSource", terms.typeSource)
        .boolean("valid", !conflict);
    if (conflict) {
        object.text("reason", conflict->code).text("message", conflict->message);
    }
    addEncodingJson(object, encoded, terms.dataType, terms.items);
    JsonArray warningList;
    for (const auto &warning : found.warnings) {
        JsonObject w;
        w.text("code", warning.code).text("message", warning.message);
        warningList.raw(w.finish());
    }
    object.raw("warnings", warningList.finish());
    return object.finish();
}

void Linter::unreadable(std::size_t line, std::string_view text, std::string_view reasonCode,
                        std::string_view message) {
    ++addresses_;
    reject(LintLine{.line = line, .address = text, .type = std::nullopt, .name = std::nullopt},
           settings_.type.value_or(1), "inferred", reasonCode, std::string(message), std::nullopt);
}

int Linter::finish() {
    const auto counts = checks_.counts();
    const bool failed = invalid_ > 0 || (settings_.strict && warnings_ > 0);
    if (settings_.json) {
        JsonArray areas;
        for (const auto &count : counts) {
            JsonObject area;
            area.number("link", count.link)
                .number("station", count.station)
                .text("area", areaName(count.deviceCode))
                .number("items", static_cast<std::int64_t>(count.items))
                .text("first", itemText(count.deviceCode, count.lowest))
                .text("last", itemText(count.deviceCode, count.highest));
            areas.raw(area.finish());
        }
        JsonObject summary;
        summary.boolean("summary", true)
            .text("file", settings_.jsonFileName)
            .number("addresses", static_cast<std::int64_t>(addresses_))
            .number("invalid", static_cast<std::int64_t>(invalid_))
            .number("warnings", static_cast<std::int64_t>(warnings_))
            .boolean("typesInferred", settings_.typesInferred)
            .boolean("strict", settings_.strict)
            .boolean("stationsSkipped", checks_.stationsSkipped());
        if (!settings_.valueColumns.empty()) {
            JsonArray columns;
            for (const std::string &name : settings_.valueColumns) {
                columns.text(name);
            }
            summary.raw("valueColumns", columns.finish());
        }
        summary.raw("areas", areas.finish());
        out_ += summary.finish();
        out_ += '\n';
    } else {
        for (const auto &count : counts) {
            out_ +=
                stationLabel(count.link, count.station) + ", " + std::string(areaName(count.deviceCode)) + ": " +
                std::to_string(count.items) + (count.items == 1 ? " item, " : " items, ") +
                itemText(count.deviceCode, count.lowest) +
                (count.lowest == count.highest ? std::string() : " to " + itemText(count.deviceCode, count.highest)) +
                "\n";
        }
        if (!settings_.valueColumns.empty()) {
            out_ += "scaling read from the columns " + columnList(settings_.valueColumns) + "\n";
        }
        out_ += std::to_string(addresses_) + (addresses_ == 1 ? " address, " : " addresses, ") +
                std::to_string(invalid_) + " invalid, " + std::to_string(warnings_) +
                (warnings_ == 1 ? " warning" : " warnings") +
                (settings_.typesInferred ? "; data types inferred from the text" : "") +
                (checks_.stationsSkipped() ? "; more than 256 stations: the rest were counted, not compared" : "") +
                (settings_.strict && warnings_ > 0 && invalid_ == 0 ? "; warnings fail under --strict" : "") + "\n";
    }
    flush(true);
    return failed ? exitRejected : exitAccepted;
}

} // namespace rtuaddr::cli
