// The page's scan job: a cancel stops the scan's own thread as Ctrl-C stops the scan command, and
// no other thread sees it.
#include "platform/platform.h"
#include "ui/scan_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rtuaddr::ui {

namespace {

// A scan that prints a line each try until it is interrupted, then its summary.
UiCalls endlessScan(std::atomic<bool> &othersInterrupted) {
    UiCalls calls;
    calls.runStreamed = [&othersInterrupted](const CommandCall &, const std::function<void(std::string_view)> &onLine,
                                             std::string &) {
        for (int tries = 0; tries < 1000; ++tries) {
            // Another thread of the program looks while the scan's stop may be set.
            std::thread other(
                [&othersInterrupted] { othersInterrupted = othersInterrupted || platform::interrupted(); });
            other.join();
            if (platform::interrupted()) {
                break;
            }
            onLine("{\"try\":true}");
            platform::sleepMillis(10);
        }
        onLine(platform::interrupted() ? "{\"summary\":true,\"interrupted\":true}" : "{\"summary\":true}");
        return 0;
    };
    return calls;
}

TEST(ScanJobTest, CancelEndsTheRunningScanWithItsSummaryAndOnlyIt) {
    std::atomic<bool> othersInterrupted{false};
    const UiCalls calls = endlessScan(othersInterrupted);
    ScanJob job;
    EXPECT_FALSE(job.cancel()) << "no scan runs yet";
    ASSERT_TRUE(job.start(calls, CommandCall{.command = "scan", .fields = {}, .fixed = {}, .positional = {}}));
    ASSERT_TRUE(job.next(0, 0, 2000).has_value()) << "the scan's first line";
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(job.cancel());
    std::optional<ScanProgress> progress;
    for (std::size_t seen = 0; !(progress && progress->done);) {
        progress = job.next(1, seen, 2000);
        ASSERT_TRUE(progress.has_value()) << "the scan ends";
        seen = progress->seen;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(progress->lines.back(), "{\"summary\":true,\"interrupted\":true}");
    EXPECT_LT(progress->seen, 1000U);
    EXPECT_FALSE(othersInterrupted) << "another thread saw the scan's stop";
    EXPECT_FALSE(platform::interrupted()) << "the test's own thread saw it";
    EXPECT_FALSE(job.cancel()) << "the scan has ended";

    // The next scan runs again, not cancelled by the last one's stop.
    ASSERT_TRUE(job.start(calls, CommandCall{.command = "scan", .fields = {}, .fixed = {}, .positional = {}}));
    const auto again = job.next(0, 0, 2000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->run, 2U);
    EXPECT_EQ(again->lines.front(), "{\"try\":true}");
    EXPECT_TRUE(job.cancel());
}

} // namespace
} // namespace rtuaddr::ui
