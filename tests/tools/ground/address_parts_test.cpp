// The parts of an address text, split as the driver's parser splits it: every reader of the tool
// that takes a link, a station or a device from a text takes them so.
#include "ground/address_parts.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace rtuaddr::ground {
namespace {

struct PartsCase {
    std::string_view text;
    std::string_view link;
    std::string_view station;
    std::string_view device;
    bool hasLink;
    bool hasStation;
};

constexpr std::array partsCases{
    PartsCase{"W40001",       "",    "",  "W40001",    false, false},
    PartsCase{"2@W40001.05",  "",    "2", "W40001.05", false, true },
    PartsCase{"1#2@W40001",   "1",   "2", "W40001",    true,  true },
    PartsCase{"1#B10001",     "1",   "",  "B10001",    true,  false},
 // The station part ends at the first "@" behind the link part, not at the last "@".
    PartsCase{"1#2@3@W40001", "1",   "2", "3@W40001",  true,  true },
 // An "@" before the first "#" is part of the link part, as the parser reads it.
    PartsCase{"2@1#W40001",   "2@1", "",  "W40001",    true,  false},
    PartsCase{"#@",           "",    "",  "",          true,  true },
};

TEST(AddressParts, SplitsAtTheFirstHashAndTheFirstAtBehindIt) {
    for (const PartsCase &c : partsCases) {
        SCOPED_TRACE(c.text);
        const AddressParts parts = addressParts(c.text);
        EXPECT_EQ(parts.link, c.link);
        EXPECT_EQ(parts.station, c.station);
        EXPECT_EQ(parts.device, c.device);
        EXPECT_EQ(parts.hasLink, c.hasLink);
        EXPECT_EQ(parts.hasStation, c.hasStation);
    }
    static_assert(addressParts("3#4@B1").device == "B1");
}

} // namespace
} // namespace rtuaddr::ground
