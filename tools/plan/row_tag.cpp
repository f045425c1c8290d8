#include "plan/row_tag.h"

#include "messages/messages.h"

#include "ground/plain_text.h"

namespace rtuaddr::cli {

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
    const std::string typeText = type ? std::string(*type) : typeName(tag.type, tag.length);
    const TagType resolved = tagTypeOf(typeText, sizes, tag.count);
    if (!resolved.shape) {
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

} // namespace rtuaddr::cli
