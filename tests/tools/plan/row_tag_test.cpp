// The one step from a list row to its tag: the Station and Link cells that lint and every device
// command read alike, and what they do to the tag beside the address's own parts.
#include "plan/row_tag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::taglist;

namespace {

TEST(RowTag, ReadsStationAndLinkCellsAndNamesTheFirstBadOne) {
    const RowStationLink both = rowStationLink("17", "2");
    EXPECT_EQ(both.station, 17);
    EXPECT_EQ(both.link, 2);
    EXPECT_TRUE(both.problem.empty());
    const RowStationLink none = rowStationLink(std::nullopt, std::nullopt);
    EXPECT_FALSE(none.station || none.link || none.badRole);
    const RowStationLink badStation = rowStationLink("256", "x");
    EXPECT_EQ(badStation.badRole, ColumnRole::Station);
    EXPECT_FALSE(badStation.problem.empty());
    const RowStationLink badLink = rowStationLink("3", "-1");
    EXPECT_EQ(badLink.badRole, ColumnRole::LinkNumber);
    EXPECT_EQ(badLink.station, 3);
}

TEST(RowTag, TakesTheRowsCellsAndWarnsWhereTheAddressDiffers) {
    TagListEntry entry;
    entry.line = 4;
    entry.cells[roleIndex(ColumnRole::Address)] = "5@W40001";
    entry.cells[roleIndex(ColumnRole::Station)] = "7";
    entry.cells[roleIndex(ColumnRole::LinkNumber)] = "1";
    entry.cells[roleIndex(ColumnRole::Name)] = "Speed";
    entry.cells[roleIndex(ColumnRole::Type)] = "REAL";
    std::vector<std::string> warnings;
    const PlanTag tag = listRowTag(entry, RowDefaults{}, false, "tags.csv:4: ", warnings);
    EXPECT_TRUE(tag.problem.empty()) << tag.problem;
    EXPECT_EQ(tag.station, 7);
    EXPECT_EQ(tag.link, 1);
    EXPECT_EQ(tag.name, "Speed");
    EXPECT_EQ(tag.type, ValueType::Float);
    ASSERT_EQ(warnings.size(), 1U); // the address names station 5: it wins, and the cell is warned about
    EXPECT_TRUE(warnings[0].starts_with("tags.csv:4: 5@W40001: warning: ")) << warnings[0];
    // A bad Station cell is the tag's problem, and the --type of the command its type.
    entry.cells[roleIndex(ColumnRole::Station)] = "999";
    entry.cells[roleIndex(ColumnRole::Type)] = std::nullopt;
    warnings.clear();
    const PlanTag bad =
        listRowTag(entry, RowDefaults{.type = ValueType::Uint16, .length = 0, .link = 0, .from = std::nullopt}, false,
                   "", warnings);
    EXPECT_FALSE(bad.problem.empty());
    EXPECT_EQ(bad.type, ValueType::Uint16);
    EXPECT_TRUE(warnings.empty());
}

} // namespace
} // namespace rtuaddr::plan
