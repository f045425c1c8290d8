// Each tag's values from the answers of a scan: words gathered from every request that serves a
// tag, a failed request's error on exactly the tags it serves, bits taken out of registers, and
// registers that hold no value of the type.
#include "plan/tag_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

namespace {

PlanTag tagOf(std::string address, ValueType type, std::uint32_t count = 1) {
    PlanTag tag;
    tag.address = std::move(address);
    tag.type = type;
    tag.count = count;
    return tag;
}

// Each request answered with the registers or bits the device holds at its addresses: register n
// holds n (its 0-based address), coil n is on when n is odd.
std::vector<RequestResult> deviceAnswers(const RequestPlan &plan) {
    std::vector<RequestResult> results(plan.requests.size());
    for (std::size_t r = 0; r < plan.requests.size(); ++r) {
        const Request &request = plan.requests[r];
        for (std::uint32_t i = 0; i < request.quantity; ++i) {
            const std::uint32_t address = request.start + i;
            if (readsRegisters(request)) {
                results[r].registers.push_back(static_cast<std::uint16_t>(address));
            } else {
                results[r].bits.push_back(static_cast<std::uint8_t>(address % 2));
            }
        }
    }
    return results;
}

using Texts = std::vector<std::string>;

TEST(TagReadings, GatherEachTagFromEveryRequestThatServesIt) {
    // Requests of at most 4 registers: the uint32 pair at W40004 is split from W40003, and the
    // three int16 from W40006 are read by two requests.
    PlanLimits limits;
    limits.maxRegisters = 4;
    const RequestPlan plan = makePlan({tagOf("W40001", ValueType::Int16), tagOf("W40002", ValueType::Int16, 2),
                                       tagOf("W40004", ValueType::Uint32), tagOf("W40006", ValueType::Int16, 3),
                                       tagOf("W40001.15", ValueType::Bool), tagOf("W40002.0", ValueType::Bool, 3),
                                       tagOf("B4", ValueType::Bool, 3)},
                                      limits, 1);
    ASSERT_GT(plan.requests.size(), 3U);
    const std::vector<TagReading> readings = tagReadings(plan, deviceAnswers(plan), LinkTarget{}, ByteOrder::Abcd);
    ASSERT_EQ(readings.size(), 7U);
    for (const TagReading &reading : readings) {
        EXPECT_TRUE(reading.ok) << reading.error;
    }
    EXPECT_EQ(valueTexts(readings[0]), Texts{"0"});
    EXPECT_EQ(valueTexts(readings[1]), (Texts{"1", "2"}));
    EXPECT_EQ(valueTexts(readings[2]), Texts{std::to_string((3U << 16U) | 4U)}); // registers 3 and 4, high first
    EXPECT_EQ(valueTexts(readings[3]), (Texts{"5", "6", "7"}));
    EXPECT_EQ(valueTexts(readings[4]), Texts{"0"});             // register 0 has no bit 15
    EXPECT_EQ(valueTexts(readings[5]), (Texts{"1", "0", "0"})); // register 1: bit 0 only
    EXPECT_EQ(valueTexts(readings[6]), (Texts{"1", "0", "1"})); // coils 3, 4, 5
}

TEST(TagReadings, GiveAFailedRequestsErrorToTheTagsItServesOnly) {
    PlanLimits limits;
    limits.maxRegisters = 2;
    const RequestPlan plan = makePlan({tagOf("W40001", ValueType::Int16), tagOf("W40002", ValueType::Int16, 3),
                                       tagOf("W40005", ValueType::Int16), tagOf("W40100", ValueType::Int16)},
                                      limits, 1);
    std::vector<RequestResult> results = deviceAnswers(plan);
    // The plan reads W40001, W40002-W40003, W40004-W40005 and W40100: W40002's three values are
    // split at a whole value.  The second request times out: W40002 fails though the third
    // request brings its last value, and W40005 beside it in the third request is read.
    ASSERT_EQ(plan.requests.size(), 4U);
    ASSERT_EQ(plan.requests[1].start, 1U);
    results[1].error.fault = LinkFault::Timeout;
    results[1].registers.clear();
    const std::vector<TagReading> readings = tagReadings(plan, results, LinkTarget{}, ByteOrder::Abcd);
    EXPECT_TRUE(readings[0].ok);
    EXPECT_FALSE(readings[1].ok);
    EXPECT_NE(readings[1].error.find("timeout"), std::string::npos) << readings[1].error;
    EXPECT_TRUE(valueTexts(readings[1]).empty());
    EXPECT_TRUE(readings[2].ok) << readings[2].error;
    EXPECT_EQ(valueTexts(readings[2]), Texts{"4"});
    EXPECT_TRUE(readings[3].ok);
    EXPECT_EQ(valueTexts(readings[3]), Texts{"99"});
}

TEST(TagReadings, KeepAPlacesProblemAndFailRegistersThatHoldNoValueOfTheType) {
    const RequestPlan plan =
        makePlan({tagOf("W40001", ValueType::Bcd16, 2), tagOf("W65535", ValueType::Int32)}, PlanLimits{}, 1);
    std::vector<RequestResult> results(plan.requests.size());
    ASSERT_EQ(plan.requests.size(), 1U);
    results[0].registers = {0x1234, 0x12A4};
    const std::vector<TagReading> readings = tagReadings(plan, results, LinkTarget{}, ByteOrder::Abcd);
    EXPECT_FALSE(readings[0].ok);
    EXPECT_EQ(readings[0].error.rfind("value 2: ", 0), 0U) << readings[0].error;
    EXPECT_FALSE(readings[1].ok);
    EXPECT_EQ(readings[1].error, plan.places[1].problem);
    EXPECT_FALSE(readings[1].error.empty());
}

TEST(TagReadings, AreEqualWhenTheDeviceHoldsTheSameValues) {
    // A poll prints a tag again only when its reading changes; a float's bits are compared, so
    // that 0 and -0 are told apart as their text tells them.
    const RequestPlan plan = makePlan({tagOf("W40001", ValueType::Float)}, PlanLimits{}, 1);
    std::vector<RequestResult> results(1);
    results[0].registers = {0x0000, 0x0000};
    const TagReading zero = tagReadings(plan, results, LinkTarget{}, ByteOrder::Abcd)[0];
    results[0].registers = {0x8000, 0x0000};
    const TagReading minusZero = tagReadings(plan, results, LinkTarget{}, ByteOrder::Abcd)[0];
    results[0].registers = {0x0000, 0x0000};
    EXPECT_TRUE(sameValues(zero, tagReadings(plan, results, LinkTarget{}, ByteOrder::Abcd)[0]));
    EXPECT_FALSE(sameValues(zero, minusZero));
    EXPECT_EQ(valueTexts(minusZero), Texts{"-0"});
}

} // namespace
} // namespace rtuaddr::plan
