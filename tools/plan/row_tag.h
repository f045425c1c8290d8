// A list row's cells onto its tag: the type sized by Length and Count, the order of Byte Order
// and Word Order, the scaling, the units and the access.  One step for every command that takes
// a list's tags, so that each reads a row alike.
#pragma once

#include "plan/request_plan.h"
#include "taglist/columns.h"
#include "taglist/tag_list.h"
#include "taglist/tag_rows.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

// A row's cells by role (tag_rows.h's TagRow holds them so), absent where the list has none.
using RowCells = std::array<std::optional<std::string_view>, taglist::columnRoleCount>;

// The value type of an address that names none: bool for a bit address, else int16.
[[nodiscard]] ground::ValueType inferredValueType(std::string_view address);

// A row's Station and Link cells, each a number 0 to 255 where the row has it; the first cell
// that is none, and its words, in problem.
struct RowStationLink {
    std::optional<std::uint8_t> station;
    std::optional<std::uint8_t> link;
    std::optional<taglist::ColumnRole> badRole; // the cell that is no number 0 to 255
    std::string problem;
};
[[nodiscard]] RowStationLink rowStationLink(std::optional<std::string_view> station,
                                            std::optional<std::string_view> link);

// Applies the row's cells to tag, whose type is the one it has without them (--type, or the one
// its address implies).  The problem when a cell says nothing the tag takes; the tag is changed
// only where it can be read.  decimalComma: the list is ';'-delimited, so "12,5" is 12.5.
[[nodiscard]] std::string applyRowCells(const RowCells &cells, PlanTag &tag, bool decimalComma);

// What a command gives the tags of its lists: --type (with a string's length), the link of
// --link, and the notation of --from.
struct RowDefaults {
    std::optional<ground::ValueType> type;
    std::uint32_t length = 0;
    std::uint8_t link = 0;
    std::optional<notation::NotationChoice> from;
};

// The one step from a list row to its tag, for every command that reads a list's tags: the
// address judged as lint judges it (its notation, its Function Code cell), its station and link
// (a cell that differs from the address's own part is warned about in warnings, "WHERE: ..."),
// its name, and its type, order, scaling, units and access.  A row that cannot be read has a
// problem.  where: "FILE:LINE: ".
[[nodiscard]] PlanTag listRowTag(const taglist::TagListEntry &entry, const RowDefaults &defaults, bool decimalComma,
                                 std::string_view where, std::vector<std::string> &warnings);

// The same row cells applied to a tag of the command's own (serve's values).
[[nodiscard]] std::string applyListRow(const taglist::TagListEntry &entry, PlanTag &tag, bool decimalComma);

} // namespace rtuaddr::plan
