// The metrics endpoint: labels and values as Prometheus's text writes them, the histogram of a
// request's times, and the answers of the read-only server to each kind of request.
#include "metrics/metrics_server.h"
#include "metrics/poll_metrics.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rtuaddr::metrics {

using namespace rtuaddr::ground;
using namespace rtuaddr::plan;

namespace {

// Checks the metrics page from the inside out: the escaping of single labels and values, the
// series PollMetrics gathers from recorded polls, and the HTTP answer around a finished page. The
// PollMetrics tests complete their plans, pass the plans' addresses to the constructor, call
// record with a line's index, its results, the poll's start and the tag readings, and then search
// text() for whole lines. The answer tests need no socket, since metricsAnswer takes the request
// head as a string.
TEST(MetricsText, EscapesLabelsAndWritesValuesPrometheusReads) {
    EXPECT_EQ(labelValue(R"(a"b\c)"), R"(a\"b\\c)");
    EXPECT_EQ(labelValue("line\nfeed"), "line\\nfeed");
    EXPECT_EQ(labelValue("x\xFFy"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(sampleValue("-5"), "-5");
    EXPECT_EQ(sampleValue("1.5e+10"), "1.5e+10");
    EXPECT_EQ(sampleValue("nan"), "NaN");
    EXPECT_EQ(sampleValue("inf"), "+Inf");
    EXPECT_EQ(sampleValue("-inf"), "-Inf");
    EXPECT_EQ(sampleValue("PUMP 1"), ""); // a string tag has no value
}

TEST(PollMetrics, CountsEachRequestInOneBucketAndTheTagsThatWereRead) {
    // Both tags fit in one request, as its labels show: first 40001, last 40002.
    RequestPlan plan =
        makePlan({plainTag("W40001", ValueType::Int16), plainTag("W40002", ValueType::Int16)}, PlanLimits{}, 1);
    plan.requests.push_back(plan.requests.front()); // a second request, for a failed answer
    // The start counts from 0 within the area, so 10 gives first="40011"; the copied length of two
    // registers gives last="40012".
    plan.requests.back().start = 10;
    PollMetrics metrics({&plan}, 0.5);
    // A fixed instant instead of the current time: the histogram uses differences of times, so the
    // expected sums are exact.
    const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
    // Results go by the index of their request in the plan, readings by the index of their tag.
    std::vector<RequestResult> results(2);
    results[0].at = start + std::chrono::milliseconds(3);    // 0.003 s: the 0.005 bucket
    // A request's time runs from the answer before it, not from the start of the poll: 1003 - 3 =
    // 1000 ms. That is exactly the bound of le="1", which includes it; counted from the start,
    // 1.003 s would miss that bucket.
    results[1].at = start + std::chrono::milliseconds(1003); // 1 s: the 1 bucket
    results[1].error.fault = LinkFault::Timeout;
    std::vector<TagReading> readings(2);
    readings[0].ok = true;
    readings[0].registersPerValue = 1;
    readings[0].words = {42};
    readings[1].error = "timeout";
    metrics.record(0, results, start, readings);
    const std::string text = metrics.text();
    const std::string first = R"(link="0",station="1",function="0x03",first="40001",last="40002")";
    const std::string second = R"(link="0",station="1",function="0x03",first="40011",last="40012")";
    // Buckets are cumulative: 0.003 s leaves le="0.0025" at 0 and counts in le="0.005", and the
    // request of 1 s counts in le="1" and again in le="+Inf". The failed request is timed too.
    for (const std::string &line : std::vector<std::string>{
             R"(rtuaddr_value{link="0",station="1",name="",address="W40001",units=""} 42)",
             "rtuaddr_request_total{" + first + R"(,result="good"} 1)",
             "rtuaddr_request_total{" + first + R"(,result="failed"} 0)",
             "rtuaddr_request_total{" + second + R"(,result="failed"} 1)",
             "rtuaddr_request_seconds_bucket{" + first + R"(,le="0.0025"} 0)",
             "rtuaddr_request_seconds_bucket{" + first + R"(,le="0.005"} 1)",
             "rtuaddr_request_seconds_sum{" + first + "} 0.003",
             "rtuaddr_request_seconds_bucket{" + second + R"(,le="0.5"} 0)",
             "rtuaddr_request_seconds_bucket{" + second + R"(,le="1"} 1)",
             "rtuaddr_request_seconds_bucket{" + second + R"(,le="+Inf"} 1)",
             "rtuaddr_request_seconds_count{" + second + "} 1", "rtuaddr_poll_interval_seconds 0.5"}) {
        SCOPED_TRACE(line);
        // The newline ties the match to the end of the line, so a value of 1 cannot pass for 10.
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << text;
    }
    // The request labels hold the bare number 40002, so this search with the letter W can match
    // just the tag's own series.
    EXPECT_EQ(text.find("W40002"), std::string::npos) << "a tag that failed has no value";
}

// Two lines of one run, each with its W40001: two series told apart by their link, each family
// written once with every line's series under it (a family written twice is no valid page).
TEST(PollMetrics, KeepsEachLinesSeriesApartUnderOneFamily) {
    std::vector<RequestPlan> plans;
    for (const std::uint8_t link : {std::uint8_t{1}, std::uint8_t{2}}) {
        RequestPlan plan = makePlan({plainTag("W40001", ValueType::Int16)}, PlanLimits{}, 1);
        plan.places[0].link = link;
        plans.push_back(std::move(plan));
    }
    // These pointers go into the vector, so it must not grow from here on.
    PollMetrics metrics({&plans[0], &plans[1]}, 1);
    const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
    for (std::size_t line = 0; line < plans.size(); ++line) {
        std::vector<RequestResult> results(1);
        results[0].at = start;
        results[0].error.fault = line == 1 ? LinkFault::Timeout : LinkFault::None;
        std::vector<TagReading> readings(1);
        // The words are filled in for the failed reading as well, so it is this flag alone that
        // must keep link 2's value off the page.
        readings[0].ok = line == 0;
        readings[0].registersPerValue = 1;
        readings[0].words = {11};
        metrics.record(line, results, start, readings);
        // The same poll a second time: the request counters and the histogram count reach 2, while
        // the tag's value stays 11 because it is replaced, not added up.
        metrics.record(line, results, start, readings);
    }
    const std::string text = metrics.text();
    for (const char *line : {R"(rtuaddr_value{link="1",station="1",name="",address="W40001",units=""} 11)",
                             R"(rtuaddr_request_total{link="1",station="1",function="0x03",first="40001",)"
                             R"(last="40001",result="good"} 2)",
                             R"(rtuaddr_request_total{link="2",station="1",function="0x03",first="40001",)"
                             R"(last="40001",result="failed"} 2)",
                             R"(rtuaddr_request_seconds_count{link="2",station="1",function="0x03",first="40001",)"
                             R"(last="40001"} 2)"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(text.find(R"(rtuaddr_value{link="2")"), std::string::npos) << "link 2's reading failed";
    // The blank after each name ends it, so a longer name with the same beginning is not taken for
    // the family.
    for (const char *family :
         {"# TYPE rtuaddr_value ", "# TYPE rtuaddr_request_total ", "# TYPE rtuaddr_request_seconds "}) {
        const std::size_t first = text.find(family);
        EXPECT_NE(first, std::string::npos) << family;
        EXPECT_EQ(text.find(family, first + 1), std::string::npos) << family << " twice:\n" << text;
    }
}

// One request head, without the blank line that would end it, and the status it must get. With
// loopbackOnly set, the Host header has to name this machine.
struct AnswerCase {
    const char *head;
    bool loopbackOnly;
    const char *status;
};
std::ostream &operator<<(std::ostream &out, const AnswerCase &c) {
    return out << c.head;
}

class MetricsAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(MetricsAnswerTest, AnswersOnlyAReadOfTheMetrics) {
    const AnswerCase &c = GetParam();
    const std::string answer = metricsAnswer(c.head, "rtuaddr_poll_interval_seconds 1\n", c.loopbackOnly);
    // The answer says HTTP/1.1 even to the row that asks with HTTP/1.0.
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status)) << answer;
    // Comparing two truth values checks both directions: a successful GET carries the page, while
    // a HEAD with status 200 and every refusal must not end with it.
    EXPECT_EQ(answer.ends_with("rtuaddr_poll_interval_seconds 1\n"),
              std::string(c.status) == "200" && std::string(c.head).starts_with("GET"));
}

// The rows show that a query after the path is ignored, and that the host is compared without its
// port and without regard to case. A missing Host is refused like a foreign one when loopbackOnly
// is set, and a foreign name passes once it is not. A request line without a version gets 400.
INSTANTIATE_TEST_SUITE_P(
    Requests, MetricsAnswerTest,
    testing::Values(AnswerCase{"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9100\r\n", true, "200"},
                    AnswerCase{"GET /metrics?x=1 HTTP/1.0\r\nhost: LOCALHOST:9100\r\n", true, "200"},
                    AnswerCase{"HEAD /metrics HTTP/1.1\r\nHost: [::1]:9100\r\n", true, "200"},
                    AnswerCase{"GET /metrics HTTP/1.1\r\nHost: evil.example:9100\r\n", true, "403"},
                    AnswerCase{"GET /metrics HTTP/1.1\r\n", true, "403"},
                    AnswerCase{"GET /metrics HTTP/1.1\r\nHost: poller.plant:9100\r\n", false, "200"},
                    AnswerCase{"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", true, "404"},
                    AnswerCase{"POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n", true, "405"},
                    AnswerCase{"DELETE /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n", true, "405"},
                    AnswerCase{"GET /metrics\r\n", true, "400"}, AnswerCase{"garbage", true, "400"}));

} // namespace
} // namespace rtuaddr::metrics
