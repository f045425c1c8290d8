// What monitoring shows: a sample's time as text, the rows of a poll's table that fit, and the
// fields of its log.
#include "cli/poll_output.h"
#include "platform/monitor_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::platform;

namespace {

// The time zone of the process for the test's span, as TZ names it.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone) {
        const char *before = std::getenv("TZ"); // NOLINT(concurrency-mt-unsafe): one thread
        had_ = before != nullptr;
        before_ = had_ ? before : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", before_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string before_;
};

SampleTime at(std::int64_t unixSeconds, int millis) {
    return SampleTime(std::chrono::seconds(unixSeconds) + std::chrono::milliseconds(millis));
}

TEST(SampleTimes, AreLocalWithMillisecondsAndTheOffsetOfTheirDay) {
    // 2026-07-01 12:00:00.045 UTC and 2026-12-30 12:00:00.999 UTC.
    const SampleTime summer = at(1'782'907'200, 45);
    const SampleTime winter = at(1'798'632'000, 999);
    {
        const ZoneGuard zone("Europe/Berlin");
        EXPECT_EQ(localTimeText(summer), "14:00:00.045");
        EXPECT_EQ(isoTimeText(summer), "2026-07-01T14:00:00.045+02:00");
        EXPECT_EQ(isoTimeText(winter), "2026-12-30T13:00:00.999+01:00");
    }
    {
        // West of UTC, and by half an hour.
        const ZoneGuard zone("America/St_Johns");
        EXPECT_EQ(isoTimeText(winter), "2026-12-30T08:30:00.999-03:30");
    }
    const ZoneGuard zone("UTC");
    EXPECT_EQ(isoTimeText(at(0, 0)), "1970-01-01T00:00:00.000+00:00");
}

TEST(PollScreen, ShowsFailedThenChangedTagsFirstWhenNotAllFit) {
    const std::vector<ScreenRow> rows{
        {.text = "a", .failed = false, .changed = false},
        {.text = "b", .failed = false, .changed = true },
        {.text = "c", .failed = false, .changed = false},
        {.text = "d", .failed = true,  .changed = false},
        {.text = "e", .failed = false, .changed = true },
    };
    EXPECT_EQ(fittedRows(rows, 5), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(fittedRows(rows, 0), (std::vector<std::string>{"a", "b", "c", "d", "e"})); // no terminal size
    EXPECT_EQ(fittedRows(rows, 4), (std::vector<std::string>{"d", "b", "e", "  and 2 more tags"}));
    EXPECT_EQ(fittedRows(rows, 2), (std::vector<std::string>{"d", "  and 4 more tags"}));
    EXPECT_EQ(fittedRows(rows, 1), (std::vector<std::string>{"  and 5 more tags"}));
}

// read --csv and poll's log quote a field the same way: a bare carriage return would split the
// row for a reader that ends lines at either end.
TEST(CsvFields, AreQuotedWhenTheyHoldACommaAQuoteOrALineEnd) {
    EXPECT_EQ(csvField("W40001"), "W40001");
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("1,2"), "\"1,2\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
    EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
}

} // namespace
} // namespace rtuaddr::cli
