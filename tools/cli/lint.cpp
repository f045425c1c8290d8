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
using namespace rtuaddr::notation;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;

namespace {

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

// A row with a cell of scaling, judged by scalingProblem; most rows have none, and most lists no
// such column (settings_.valueColumns).
[[nodiscard]] bool hasScalingCells(const TagRow &row) {
    return row.cell(ColumnRole::Scale) || row.cell(ColumnRole::Offset) || row.cell(ColumnRole::RawLow) ||
           row.cell(ColumnRole::RawHigh) || row.cell(ColumnRole::EuLow) || row.cell(ColumnRole::EuHigh);
}

// The text and a NUL in copy, which holds more than the text; the start of copy.  An address is
// short: one of 8 to 16 characters is two overlapping words, a shorter one is copied byte by byte.
char *copyWithNul(std::string_view text, std::span<char> copy) {
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
        std::memcpy(copy.data(), text.data(), 8);
        std::memcpy(copy.data() + size - 8, text.data() + size - 8, 8);
    } else if (size < 8) {
        for (std::size_t i = 0; i < size; ++i) {
            copy[i] = text[i];
        }
    } else {
        std::memcpy(copy.data(), text.data(), size);
    }
    copy[size] = '\0';
    return copy.data();
}

AddrDataParts partsOf(const EncodedAddress &encoded) {
    return {.link = static_cast<std::uint32_t>(encoded.linkNumber),
            .station = static_cast<std::uint32_t>(encoded.parsed.stationValue),
            .rowIndex = encoded.range.rowIndex,
            .wordPart = encoded.range.wordPart,
            .bitPart = encoded.range.bitPart};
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

ListChecks::NameFinding Linter::takeName() {
    if (!pendingName_.pending) {
        return {};
    }
    pendingName_.pending = false;
    return checks_.name(pendingName_.name, pendingName_.key, pendingName_.line);
}

const DriverType &Linter::typeOf(std::string_view text) {
    // The cell of the line before is the likeliest.
    if (const KnownType &last = knownTypes_[lastKnown_]; knownCount_ != 0 && last.text == text) {
        return last.type;
    }
    for (std::size_t i = 0; i < knownCount_; ++i) {
        if (knownTypes_[i].text == text) {
            lastKnown_ = i;
            return knownTypes_[i].type;
        }
    }
    lastKnown_ = nextKnown_;
    KnownType &slot = knownTypes_[nextKnown_];
    nextKnown_ = (nextKnown_ + 1) % knownTypes_.size();
    knownCount_ = std::min(knownCount_ + 1, knownTypes_.size());
    slot.text.assign(text);
    slot.type = driverType(text, CellSizes{}, settings_.count);
    return slot.type;
}

void Linter::judge(const TagRow &row) {
    ++addresses_;
    const LintLine line{.line = row.line,
                        .address = row.address(),
                        .type = row.cell(ColumnRole::Type),
                        .name = row.cell(ColumnRole::Name)};
    // Every tag name is recorded, whatever else is wrong with its line, so that a name used twice
    // is still found when one of the two lines is refused for its address.
    pendingName_.pending = line.name.has_value();
    if (line.name) {
        pendingName_.name = *line.name;
        pendingName_.key = checks_.prepareName(*line.name);
        pendingName_.line = static_cast<std::uint32_t>(line.line);
    }
    LineTerms terms{.address = line.address,
                    .inNotation = settings_.from || row.cell(ColumnRole::FunctionCode),
                    .dataType = 1,
                    .typeSource = "inferred",
                    .items = settings_.count,
                    .station = settings_.station,
                    .link = settings_.link,
                    .length = 0,
                    .count = std::nullopt};
    // The station and link of the row's columns, where the address names none.
    // Most rows have neither cell: the default station and link stand.
    if (row.cell(ColumnRole::Station) || row.cell(ColumnRole::LinkNumber)) {
        const RowStationLink columns = rowStationLink(row.cell(ColumnRole::Station), row.cell(ColumnRole::LinkNumber));
        if (columns.badRole) {
            reject(line, settings_.type.value_or(inferredDataType(line.address)), "inferred",
                   *columns.badRole == ColumnRole::Station ? "invalid-station" : "invalid-link", columns.problem,
                   std::nullopt);
            return;
        }
        terms.station = columns.station.value_or(settings_.station);
        terms.link = columns.link.value_or(settings_.link);
    }
    if (terms.inNotation && !translate(row, line, terms)) {
        return;
    }
    if (!typeTerms(row, line, terms)) {
        return;
    }
    if (!settings_.valueColumns.empty() && hasScalingCells(row)) {
        if (std::string problem = scalingProblem(row, terms.dataType, line.type ? line.type : settings_.typeText);
            !problem.empty()) {
            reject(line, terms.dataType, terms.typeSource, "bad-scaling", problem, std::nullopt);
            return;
        }
    }
    // A text of the common form takes the exports' one-pass encoding, which upper-cases a copy;
    // every other text, and every refusal with its explanation, the general one.
    CommonEncoding common;          // NOLINT(cppcoreguidelines-pro-type-member-init): set by either encoding
    std::array<char, 64> shortCopy; // NOLINT(cppcoreguidelines-pro-type-member-init): the text and its NUL
    const std::string_view address = terms.address;
    if (address.size() < shortCopy.size() &&
        encodeCommonParts(copyWithNul(address, shortCopy), address.size(), terms.link, terms.station, terms.dataType,
                          terms.items, common)) {
        // The prefix is the one letter of the common form.
        const char prefix = address[common.prefixIndex];
        accept(row, line, terms, common.parts, prefix >= 'a' && prefix <= 'z');
        return;
    }
    if (encodeOrRefuse(line, terms, common.parts)) {
        const bool lowerCase = std::any_of(address.begin(), address.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        accept(row, line, terms, common.parts, lowerCase);
    }
}

bool Linter::translate(const TagRow &row, const LintLine &line, LineTerms &terms) {
    RowAddress judged = rowAddress(line.address, row.cell(ColumnRole::FunctionCode), settings_.from);
    if (!judged.problem.empty()) {
        reject(line, settings_.type.value_or(inferredDataType(judged.text())), "inferred", judged.reason,
               judged.problem, std::nullopt);
        return false;
    }
    if (judged.translated) {
        translation_ = std::move(judged.translation);
        terms.address = translation_;
    }
    return true;
}

[[gnu::always_inline]] inline bool Linter::typeTerms(const TagRow &row, const LintLine &line, LineTerms &terms) {
    if (row.cell(ColumnRole::Length) || row.cell(ColumnRole::Count) || row.cell(ColumnRole::ByteOrder) ||
        row.cell(ColumnRole::WordOrder)) {
        return sizedTypeTerms(row, line, terms);
    }
    if (!line.type && !settings_.typeText) {
        terms.dataType = inferredDataType(terms.address);
        return true;
    }
    const std::string_view typeText = line.type ? *line.type : std::string_view(*settings_.typeText);
    // The cell of the line before is the likeliest, and a type the driver takes.
    if (const KnownType &last = knownTypes_[lastKnown_];
        knownCount_ != 0 && sameText(last.text, typeText) && !last.type.unknown && last.type.problem.empty()) {
        terms.dataType = last.type.dataType;
        terms.items = static_cast<std::uint32_t>(std::min<std::uint64_t>(last.type.items, 0xFFFF'FFFFU));
        terms.typeSource = line.type ? "column" : "option";
        return true;
    }
    return resolvedTypeTerms(line, terms, typeOf(typeText), typeText);
}

bool Linter::sizedTypeTerms(const TagRow &row, const LintLine &line, LineTerms &terms) {
    // The items the driver judges: a string is a run of single registers, an array its count of
    // items, so that one past the end of its area is refused as a multi-register item is.
    const CellSizes cells = readTypeCells({.length = row.cell(ColumnRole::Length),
                                           .count = row.cell(ColumnRole::Count),
                                           .order = row.cell(ColumnRole::ByteOrder),
                                           .wordOrder = row.cell(ColumnRole::WordOrder)});
    if (!cells.problem.empty()) {
        reject(line, settings_.type.value_or(inferredDataType(line.address)), "column", "bad-data-type", cells.problem,
               std::nullopt);
        return false;
    }
    terms.length = cells.length;
    terms.count = cells.count;
    if (!line.type && !settings_.typeText) {
        terms.dataType = inferredDataType(terms.address);
        terms.items = cells.count.value_or(terms.items);
        return true;
    }
    const std::string_view typeText = line.type ? *line.type : std::string_view(*settings_.typeText);
    // A row with Length or Count cells has a type of its own; the others share the cell's.
    if (cells.length != 0 || cells.count) {
        return resolvedTypeTerms(line, terms, driverType(typeText, cells, settings_.count), typeText);
    }
    return resolvedTypeTerms(line, terms, typeOf(typeText), typeText);
}

bool Linter::resolvedTypeTerms(const LintLine &line, LineTerms &terms, const DriverType &resolved,
                               std::string_view typeText) {
    if (resolved.unknown || !resolved.problem.empty()) {
        reject(line, terms.dataType, line.type ? "column" : "option",
               resolved.unknown ? "unknown-data-type" : "bad-data-type",
               resolved.unknown ? unknownDataTypeMessage(trimBlanks(typeText)) : resolved.problem, std::nullopt);
        return false;
    }
    terms.dataType = resolved.dataType;
    terms.items = static_cast<std::uint32_t>(std::min<std::uint64_t>(resolved.items, 0xFFFF'FFFFU));
    terms.typeSource = line.type ? "column" : "option";
    return true;
}

bool Linter::encodeOrRefuse(const LintLine &line, const LineTerms &terms, AddrDataParts &parts) {
    const std::string_view address = terms.address;
    copy_.assign(address);
    const EncodedAddress encoded = encodeAddress(copy_, terms.link, terms.station, terms.dataType, terms.items);
    if (encoded.reason == Reason::None) {
        parts = partsOf(encoded);
        return true;
    }
    Rejection rejection = explainEncode(address, terms.dataType, terms.items, encoded);
    if (!terms.inNotation) {
        if (const auto hint = notationHint(address)) {
            rejection.message += "; " + *hint;
        }
    }
    reject(line, terms.dataType, terms.typeSource, reasonName(rejection.reason), rejection.message, rejection.index);
    return false;
}

[[gnu::always_inline]] inline void Linter::accept(const TagRow &row, const LintLine &line, const LineTerms &terms,
                                                  const AddrDataParts &parts, bool lowerCase) {
    const std::string_view address = terms.address;
    AddrData bytes; // NOLINT(cppcoreguidelines-pro-type-member-init): written whole below
    writeAddrData(parts, terms.dataType != 0, bytes.data());
    const bool bitRun = terms.dataType == 0 && terms.items > 1;
    const bool stationWins = row.cell(ColumnRole::Station) && addressStation(address) && bytes[1] != terms.station;
    const bool linkWins = row.cell(ColumnRole::LinkNumber) && addressLink(address) && bytes[0] != terms.link;
    const std::optional<std::string_view> access = row.cell(ColumnRole::Access);
    // A list without names has nothing to take: the finding is kept in a member, so that a line
    // without a name builds none.
    const bool named = pendingName_.pending;
    if (named) {
        named_ = takeName();
    }
    const std::uint64_t units =
        terms.dataType == 0 ? terms.items : static_cast<std::uint64_t>(terms.items) * wordsPerItem(terms.dataType);
    std::optional<PlaceConflict> place = checks_.place({.link = bytes[0],
                                                        .station = bytes[1],
                                                        .deviceCode = bytes[2],
                                                        .wordPart = parts.wordPart,
                                                        .bitPart = bytes[5] | (std::uint32_t{bytes[6]} << 8U),
                                                        .units = units},
                                                       static_cast<std::uint32_t>(line.line));
    const bool reserved = !(bytes[1] >= firstPolledStation && bytes[1] <= lastPolledStation);
    const bool silent = !bitRun && !reserved && !address.starts_with(' ') && !lowerCase && !access && !stationWins &&
                        !linkWins && !(named && (named_.sameButCase || named_.duplicate)) && !place;
    if (silent && (settings_.quiet || !settings_.json)) {
        return; // nothing to say of the line
    }
    AcceptedLine accepted{.bytes = bytes,
                          .bitRun = bitRun,
                          .leadingBlank = address.starts_with(' '),
                          .lowerCase = lowerCase,
                          .access = access,
                          .stationWins = stationWins,
                          .linkWins = linkWins,
                          .named = named ? std::move(named_) : ListChecks::NameFinding{},
                          .place = std::move(place)};
    reportAccepted(line, terms, parts, accepted);
}

void Linter::reportAccepted(const LintLine &line, const LineTerms &terms, const AddrDataParts &parts,
                            AcceptedLine &accepted) {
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
    std::vector<Finding> warnings;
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
    std::optional<Finding> conflict;
    if (!wirePlace.problem.empty()) {
        conflict = Finding{.code = "past-area-end", .message = wirePlace.problem};
    } else if (accepted.place) {
        conflict = Finding{.code = accepted.place->sameAddress ? "duplicate-address" : "overlap",
                           .message = std::move(accepted.place->message)};
    } else if (accepted.named.duplicate) {
        conflict = Finding{.code = "duplicate-name", .message = std::move(*accepted.named.duplicate)};
    }
    warnings_ += warnings.size();
    invalid_ += conflict ? 1U : 0U;
    if (!settings_.json) {
        for (const auto &warning : warnings) {
            report(line.line, line.address, "warning: " + warning.message);
        }
        if (conflict) {
            report(line.line, line.address, conflict->message);
        }
        return;
    }
    if (settings_.quiet) {
        return;
    }
    JsonObject object = lineObject(line);
    if (terms.inNotation) {
        object.text("translated", address);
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
    addEncodingJson(object, encodingOf(parts, bytes), terms.dataType, terms.items);
    JsonArray warningList;
    for (const auto &warning : warnings) {
        JsonObject w;
        w.text("code", warning.code).text("message", warning.message);
        warningList.raw(w.finish());
    }
    object.raw("warnings", warningList.finish());
    out_ += object.finish();
    out_ += '\n';
    flush(false);
}

std::string Linter::scalingProblem(const TagRow &row, std::uint8_t dataType,
                                   std::optional<std::string_view> typeText) const {
    const ScalingCells cells{.scale = row.cell(ColumnRole::Scale),
                             .offset = row.cell(ColumnRole::Offset),
                             .rawLow = row.cell(ColumnRole::RawLow),
                             .rawHigh = row.cell(ColumnRole::RawHigh),
                             .euLow = row.cell(ColumnRole::EuLow),
                             .euHigh = row.cell(ColumnRole::EuHigh)};
    if (!cells.scale && !cells.offset && !cells.rawLow && !cells.rawHigh && !cells.euLow && !cells.euHigh) {
        return {};
    }
    // The value type decides only whether a value takes scaling: bits and strings do not.
    ValueType type = dataType == 0 ? ValueType::Bool : ValueType::Int16;
    if (typeText) {
        if (const ParsedType parsed = parseTypeShape(*typeText); parsed.shape) {
            type = parsed.shape->type;
        }
    }
    return readScaling(cells, type, settings_.decimalComma).problem;
}

} // namespace rtuaddr::cli
