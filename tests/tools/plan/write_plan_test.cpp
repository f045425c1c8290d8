// The write plan: which requests write which tags, and what is refused before anything is sent.
#include "plan/write_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

namespace {

// The name may be left out. Messages then give the address alone, as the overlap test at the end
// shows for W40002.3.
PlanTag tag(const std::string &address, ValueType type, const std::string &name = {}) {
    PlanTag planned = plainTag(address, type);
    planned.name = name;
    return planned;
}

// The steps as "function@start:quantity" texts, for one comparison per case.
std::vector<std::string> steps(const WritePlan &plan) {
    // Functions are printed in decimal and starts are 0-based: 0x10 for W40010 with four registers
    // reads "16@9:4". In the same way 0x05, 0x06, 0x0F and 0x16 read 5, 6, 15 and 22.
    std::vector<std::string> texts;
    for (const WriteStep &step : plan.steps) {
        // Appended piece by piece: a chain of + trips GCC 12's -Wrestrict false positive.
        std::string text = std::to_string(step.function);
        text += '@';
        text += std::to_string(step.start);
        text += ':';
        text += std::to_string(step.quantity());
        texts.push_back(text);
    }
    return texts;
}

using Texts = std::vector<std::string>;

// An empty optional leaves that choice to the planner, so a test can force registers and coils
// apart from each other.
WriteChoices forced(std::optional<std::uint8_t> registers, std::optional<std::uint8_t> coils,
                    BitWrite bitWrite = BitWrite::Auto) {
    WriteChoices choices;
    choices.registerFunction = registers;
    choices.coilFunction = coils;
    choices.bitWrite = bitWrite;
    return choices;
}

// Tags and values are matched by position, and the tags are given out of address order to show
// that the planner sorts them. Station 2's register 13 would directly follow station 1's 9 to 12;
// only the station keeps it out of that request.
TEST(WritePlan, JoinsTagsSideBySideIntoOneRequestPerArea) {
    const WritePlan plan =
        planWrites({tag("W40012", ValueType::Int16), tag("W40010", ValueType::Float), tag("W40013", ValueType::Uint16),
                    tag("B4", ValueType::Bool), tag("B5", ValueType::Bool), tag("W40020", ValueType::Int16),
                    tag("2@W40014", ValueType::Int16)},
                   {"-3", "12.5", "16", "1", "0", "7", "1"}, WriteChoices{}, false);
    ASSERT_TRUE(plan.problem.empty());
    // Station 1: 40010 to 40013 in one 0x10, 40020 alone with 0x06, coils 4 and 5 in one 0x0F;
    // station 2 apart.
    EXPECT_EQ(steps(plan), (Texts{"16@9:4", "6@19:1", "15@3:2", "6@13:1"}));
    // In address order: 12.5 is 0x41480000 over two registers, then -3 as 0xFFFD, then 16.
    EXPECT_EQ(plan.steps[0].registers, (std::vector<std::uint16_t>{0x4148, 0x0000, 0xFFFD, 16}));
    // Positions in the caller's list, in the order of the registers: W40010 was given second, so 1
    // comes first.
    EXPECT_EQ(plan.steps[0].tags, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(plan.steps[2].bits, (std::vector<std::uint8_t>{1, 0}));
}

// Refusals are held one per tag, at the tag's position, and an empty text means the tag is
// accepted. Refusing the locked tag therefore leaves the scaled one beside it untouched.
TEST(WritePlan, RefusesATagItsListMarksReadOnlyUnlessForcedAndWritesScaledValuesRaw) {
    PlanTag locked = tag("W40001", ValueType::Int16);
    locked.access = TagAccess::ReadOnly;
    PlanTag scaled = tag("W40002", ValueType::Int16);
    scaled.scaling = Scaling{.scale = 0.1, .offset = -40};
    const WritePlan refused = planWrites({locked, scaled}, {"5", "25"}, WriteChoices{}, false);
    EXPECT_EQ(refused.refusal[0], "the tag list marks it Read Only: not written (--force writes it all the same)");
    EXPECT_EQ(refused.refusal[1], "");
    WriteChoices force;
    force.force = true;
    const WritePlan forced = planWrites({locked, scaled}, {"5", "25"}, force, false);
    EXPECT_EQ(forced.refusal, (Texts{"", ""}));
    ASSERT_EQ(steps(forced), (Texts{"16@0:2"}));
    // The scaling is undone before encoding: (25 + 40) / 0.1 = 650.
    EXPECT_EQ(forced.steps[0].registers, (std::vector<std::uint16_t>{5, 650})); // 25 is raw 650
}

// One 0x10 request carries at most 123 registers and one 0x0F at most 1968 coils. Each run here is
// one longer, and the single item left over goes out with the function for one item, 0x06 or 0x05.
TEST(WritePlan, SplitsARunAtTheLimitsOfOneWriteRequest) {
    std::vector<PlanTag> registers;
    std::vector<PlanTag> coils;
    for (int i = 0; i < 124; ++i) {
        registers.push_back(tag(std::string("W").append(std::to_string(40001 + i)), ValueType::Int16));
    }
    for (int i = 0; i < 1969; ++i) {
        coils.push_back(tag(std::string("B").append(std::to_string(1 + i)), ValueType::Bool));
    }
    EXPECT_EQ(steps(planWrites(registers, std::vector<std::string>(124, "1"), WriteChoices{}, false)),
              (Texts{"16@0:123", "6@123:1"}));
    EXPECT_EQ(steps(planWrites(coils, std::vector<std::string>(1969, "1"), WriteChoices{}, false)),
              (Texts{"15@0:1968", "5@1968:1"}));
}

TEST(WritePlan, TakesTheFunctionTheCallerForces) {
    const std::vector<PlanTag> tags{tag("W40001", ValueType::Int32), tag("W40003", ValueType::Int16),
                                    tag("B1", ValueType::Bool)};
    const std::vector<std::string> values{"-100000", "5", "1"};
    // 0x06 writes one register a request, a 32-bit value too; 0x10 even for one register.
    EXPECT_EQ(steps(planWrites(tags, values, forced(0x06, std::nullopt), false)),
              (Texts{"6@0:1", "6@1:1", "6@2:1", "5@0:1"}));
    // Left to itself the planner would use 0x06 for this single register, and 0x05 for the single
    // coil below.
    EXPECT_EQ(steps(planWrites({tags[1]}, {"5"}, forced(0x10, std::nullopt), false)), (Texts{"16@2:1"}));
    EXPECT_EQ(steps(planWrites({tags[2]}, {"1"}, forced(std::nullopt, 0x0F), false)), (Texts{"15@0:1"}));
}

// Both bits lie in register 5, yet they stay two steps and are not joined as neighbouring
// registers or coils are.
TEST(WritePlan, WritesEachRegisterBitAloneByMaskOrByItsRegister) {
    const std::vector<PlanTag> tags{tag("W40006.1", ValueType::Bool), tag("W40006.2", ValueType::Bool)};
    const WritePlan masked = planWrites(tags, {"1", "0"}, WriteChoices{}, false);
    EXPECT_EQ(steps(masked), (Texts{"22@5:1", "22@5:1"}));
    // The step keeps the bit's number and value apart from the register, with the number taken
    // from the address: W40006.1 is bit 1.
    EXPECT_TRUE(masked.steps[0].registerBit && masked.steps[0].bitValue && masked.steps[0].bit == 1);
    const WritePlan read =
        planWrites(tags, {"1", "0"}, forced(std::nullopt, std::nullopt, BitWrite::ReadModifyWrite), false);
    // The steps name only the write, 0x06; the read that has to come before it is not a step of
    // its own.
    EXPECT_EQ(steps(read), (Texts{"6@5:1", "6@5:1"}));
}

// A tag that cannot be written gets its own refusal: a read-only area, a value too large for
// int16, and station 0, the broadcast address. An overlap concerns the tags together and is
// reported as the problem of the whole plan.
TEST(WritePlan, RefusesBeforeAnythingIsSent) {
    const WritePlan plan = planWrites(
        {tag("W30001", ValueType::Int16), tag("W40001", ValueType::Int16), tag("0@W40002", ValueType::Int16)},
        {"1", "70000", "1"}, WriteChoices{}, false);
    EXPECT_EQ(plan.refusal[0], "input registers are read-only: Modbus has no function that writes them");
    EXPECT_NE(plan.refusal[1].find("70000"), std::string::npos) << plan.refusal[1];
    EXPECT_NE(plan.refusal[2].find("broadcast"), std::string::npos) << plan.refusal[2];
    // Two tags on one register would give it two values.
    const WritePlan overlap = planWrites({tag("W40001", ValueType::Int32, "Total"), tag("W40002.3", ValueType::Bool)},
                                         {"1", "1"}, WriteChoices{}, false);
    // The int32 at W40001 covers registers 0 and 1, and W40002.3 is a bit of register 1, so even a
    // single shared bit counts as an overlap.
    EXPECT_EQ(overlap.problem, "Total (W40001) and W40002.3 share a register or coil: one write cannot give it two "
                               "values; nothing is written");
}

} // namespace
} // namespace rtuaddr::plan
