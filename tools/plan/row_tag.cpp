/*
 * Turns one row of a tag list into a PlanTag. listRowTag settles the address first, since the type
 * may be inferred from it, then takes the station and link cells, and last passes the remaining
 * cells through applyListRow to applyRowCells. A problem at one step ends the work on the row and
 * is handed back as text, while a disagreement between a cell and the address only adds a warning.
 */
#include "plan/row_tag.h"

#include "messages/messages.h"
#include "protocol/modbus_map.h"

#include "ground/plain_text.h"

#include <tuple>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;

ValueType inferredValueType(std::string_view address) {
    return isBitAddress(address) ? ValueType::Bool : ValueType::Int16;
}

// Station is checked before Link and the first bad cell ends the loop, so a good station is still
// returned beside a bad link. An absent cell leaves its number empty, which is different from a 0
// written in the list.
RowStationLink rowStationLink(std::optional<std::string_view> station, std::optional<std::string_view> link) {
    RowStationLink read;
    for (const auto &[role, cell, value] : {
             std::tuple{ColumnRole::Station,    station, &read.station},
             std::tuple{ColumnRole::LinkNumber, link,    &read.link   }
    }) {
        if (!cell) {
            continue;
        }
        const auto number = byteCell(*cell);
        if (!number) {
            read.badRole = role;
            read.problem = invalidByteCellMessage(columnRoleName(role), *cell);
            return read;
        }
        *value = *number;
    }
    return read;
}

// Order matters here: the size cells are read first because the type is resolved with them, and
// the scaling is read against the type just stored in the tag.
std::string applyRowCells(const RowCells &cells, PlanTag &tag, bool decimalComma) {
    const auto cell = [&](ColumnRole role) { return cells[static_cast<std::size_t>(role)]; };
    const CellSizes sizes = readTypeCells({.length = cell(ColumnRole::Length),
                                           .count = cell(ColumnRole::Count),
                                           .order = cell(ColumnRole::ByteOrder),
                                           .wordOrder = cell(ColumnRole::WordOrder)});
    if (!sizes.problem.empty()) {
        return sizes.problem;
    }
    tag.order = sizes.order;
    const auto type = cell(ColumnRole::Type);
    // Without a Type cell the tag's present type is written out by name and resolved like a cell's
    // text, so Length and Count take effect on it too.
    const std::string typeText = type ? std::string(*type) : typeName(tag.type, tag.length);
    const TagType resolved = tagTypeOf(typeText, sizes, tag.count);
    if (!resolved.shape) {
        // An empty problem without a shape means that the type's name was not recognised.
        return resolved.problem.empty() ? unknownDataTypeMessage(typeText) : resolved.problem;
    }
    tag.type = resolved.shape->type;
    tag.length = resolved.shape->length;
    tag.count = *resolved.shape->count;
    RowScaling scaling = readScaling({.scale = cell(ColumnRole::Scale),
                                      .offset = cell(ColumnRole::Offset),
                                      .rawLow = cell(ColumnRole::RawLow),
                                      .rawHigh = cell(ColumnRole::RawHigh),
                                      .euLow = cell(ColumnRole::EuLow),
                                      .euHigh = cell(ColumnRole::EuHigh)},
                                     tag.type, decimalComma);
    if (!scaling.problem.empty()) {
        return scaling.problem;
    }
    // A row without scaling leaves what the tag already has, and the same goes for units below.
    // Access is different: it is assigned for every row that gets this far.
    if (scaling.scaling) {
        tag.scaling = scaling.scaling;
    }
    if (const auto units = cell(ColumnRole::Units)) {
        tag.units = std::string(trimBlanks(*units));
    }
    // An access word the table does not know is lint's warning, and leaves the tag as unstated.
    tag.access = readAccess(cell(ColumnRole::Access)).access;
    return {};
}

} // namespace rtuaddr::plan

namespace rtuaddr::plan {

// The cells are passed on as views of the entry's own text, so the entry must outlive the call. A
// missing cell stays absent and does not become an empty text.
std::string applyListRow(const TagListEntry &entry, PlanTag &tag, bool decimalComma) {
    RowCells cells{};
    for (std::size_t role = 0; role < columnRoleCount; ++role) {
        if (entry.cells[role]) {
            cells[role] = *entry.cells[role];
        }
    }
    return applyRowCells(cells, tag, decimalComma);
}

PlanTag listRowTag(const TagListEntry &entry, const RowDefaults &defaults, bool decimalComma, std::string_view where,
                   std::vector<std::string> &warnings) {
    const std::string &cell = entry.address();
    // A default length counts only together with a default type. Type, problem and address are
    // provisional here and are set again once the address has been judged.
    PlanTag tag{.address = cell,
                .type = ValueType::Int16,
                .count = 1,
                .name = entry.cell(ColumnRole::Name).value_or(std::string()),
                .line = entry.line,
                .problem = {},
                .length = defaults.type ? defaults.length : 0,
                .order = std::nullopt,
                .station = std::nullopt,
                .link = defaults.link,
                .scaling = std::nullopt,
                .units = {},
                .access = TagAccess::Unstated};
    const auto view = [&](ColumnRole role) {
        const auto &text = entry.cell(role);
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    // The Function Code cell and the chosen notation both bear on how the address is read, so the
    // tag takes the judged text and not the cell as written.
    RowAddress judged = rowAddress(cell, view(ColumnRole::FunctionCode), defaults.from);
    tag.address = std::string(judged.text());
    tag.problem = std::move(judged.problem);
    // Inferred from the judged address, and only when the command gives no type. A Type cell can
    // still replace it in applyListRow.
    tag.type = defaults.type.value_or(inferredValueType(tag.address));
    // The row's other cells are not looked at after this, so a bad address is the one problem
    // reported and no warnings are added.
    if (!tag.problem.empty()) {
        return tag;
    }
    const RowStationLink place = rowStationLink(view(ColumnRole::Station), view(ColumnRole::LinkNumber));
    // A cell that differs from the address's own part is warned about: the address wins.
    for (const auto &[role, number] : {
             std::pair{ColumnRole::Station,    place.station},
             std::pair{ColumnRole::LinkNumber, place.link   }
    }) {
        if (!number) {
            continue;
        }
        const bool station = role == ColumnRole::Station;
        if (station) {
            // Stored even when the address names a station itself. For an address with station 3
            // and a cell of 5, tag.station is 5 and the warning names both numbers.
            tag.station = *number;
        } else {
            tag.link = *number;
        }
        const auto written = station ? addressStation(tag.address) : addressLink(tag.address);
        // An address without the part, or with the same number, gives no warning.
        if (written && *written != *number) {
            std::string warning(where);
            warning.append(displayText(tag.address))
                .append(": warning: ")
                .append(addressWinsWarning(columnRoleName(role), *written, *number));
            warnings.push_back(std::move(warning));
        }
    }
    // A bad Station or Link cell is reported ahead of problems in the other cells, which are then
    // not applied.
    tag.problem = place.problem.empty() ? applyListRow(entry, tag, decimalComma) : place.problem;
    return tag;
}

} // namespace rtuaddr::plan
