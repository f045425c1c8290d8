// A list row's cells onto its tag: the type sized by Length and Count, the order of Byte Order
// and Word Order, the scaling, the units and the access.  One step for every command that takes
// a list's tags, so that each reads a row alike.
#pragma once

#include "plan/request_plan.h"
#include "taglist/columns.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

// A row's cells by role (tag_rows.h's TagRow holds them so), absent where the list has none.
using RowCells = std::array<std::optional<std::string_view>, columnRoleCount>;

// Applies the row's cells to tag, whose type is the one it has without them (--type, or the one
// its address implies).  The problem when a cell says nothing the tag takes; the tag is changed
// only where it can be read.  decimalComma: the list is ';'-delimited, so "12,5" is 12.5.
[[nodiscard]] std::string applyRowCells(const RowCells &cells, PlanTag &tag, bool decimalComma);

} // namespace rtuaddr::cli
