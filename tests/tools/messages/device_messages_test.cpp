// The words of a failed request: a timeout with no byte, one that broke off, and an answer seen
// late, told with the --timeout that would catch it.
#include "messages/device_messages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace rtuaddr::messages {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

// Checks the sentence built for a request that ran into a timeout. The helper here makes a
// LinkError with the Timeout fault, and its defaults stand for no detail and no late answer, so a
// row states just what it adds. Each row joins such an error with a retry count and the full text
// expected, and the parameterised test passes it to describeLinkError with an otherwise fixed
// target and subject. A last test calls describeLateAnswer directly.
LinkError timedOut(std::string detail = {}, std::uint32_t lateMs = 0) {
    LinkError error;
    error.fault = LinkFault::Timeout;
    error.detail = std::move(detail);
    error.lateMs = lateMs;
    return error;
}

struct TimeoutCase {
    const char *title;
    LinkError error;
    std::uint32_t retries;
    std::string expected;
};

// GoogleTest prints a parameter through this operator, so a failing row shows its title instead of
// the bytes of the struct.
std::ostream &operator<<(std::ostream &out, const TimeoutCase &c) {
    return out << c.title;
}

class TimeoutWords : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutWords, SayWhatCameAndWhatWouldCatchIt) {
    const TimeoutCase &c = GetParam();
    LinkTarget target;
    target.port = "COM5";
    // The expected texts spell out these 300 ms and station 9, so the values here and the rows
    // must change together.
    target.timeoutMs = 300;
    // Retries come on top of the first try: 2 of them read as "in 3 tries", and 0 leaves the count
    // out.
    target.retries = c.retries;
    const RequestSubject subject{.station = 9,
                                 .function = function::readHoldingRegisters,
                                 .area = &modbusAreaTable[0],
                                 .firstReference = 40003,
                                 .lastReference = 40003};
    EXPECT_EQ(describeLinkError(c.error, subject, target), c.expected);
}

// The two late rows fix the suggested timeout: 1480 goes up to the next hundred, 1500, and 100
// more gives 1600; 1000 is already a whole hundred and gives 1100. Tests are named by index
// because the titles hold blanks, which GoogleTest does not take in a name.
INSTANTIATE_TEST_SUITE_P(
    DeviceMessages, TimeoutWords,
    testing::Values(
        TimeoutCase{"no byte", timedOut(), 0, "no answer from station 9 within 300 ms (timeout)"},
        TimeoutCase{"no byte in three tries", timedOut(), 2,
                    "no answer from station 9 within 300 ms in 3 tries (timeout)"},
        TimeoutCase{"some bytes", timedOut("3 of 7 bytes came"), 0,
                    "the answer from station 9 broke off: 3 of 7 bytes came within 300 ms (timeout)"},
        TimeoutCase{"an earlier answer late", timedOut({}, 1480), 0,
                    "no answer from station 9 within 300 ms (timeout); an answer to an earlier request came 1480 ms "
                    "after it, past the timeout of 300 ms, and was discarded (--timeout 1600 would catch it)"},
        TimeoutCase{"late by a round number", timedOut({}, 1000), 0,
                    "no answer from station 9 within 300 ms (timeout); an answer to an earlier request came 1000 ms "
                    "after it, past the timeout of 300 ms, and was discarded (--timeout 1100 would catch it)"}),
    [](const testing::TestParamInfo<TimeoutCase> &param) { return "case" + std::to_string(param.index); });

// With no lateness set the result must be empty, without even the "; " that joins the note to the
// sentence in the rows above.
TEST(DeviceMessages, TellNoLatenessWhenNoneWasSeen) {
    EXPECT_EQ(describeLateAnswer(LinkError{}, LinkTarget{}), "");
}

} // namespace
} // namespace rtuaddr::messages
