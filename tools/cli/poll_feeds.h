// What poll gives besides its own lines: each sample to an MQTT broker (--publish) and its counts
// and values on a Prometheus endpoint (--metrics), one broker connection and one endpoint for
// every line of the run.  A line's poll goes to both through take(), the one path of the samples,
// from that line's thread; report() says on poll's output, once for the run, when the broker goes
// away, comes back or samples are lost.
#pragma once

#include "cli/broker_login.h"
#include "cli/commands.h"
#include "cli/device_values.h"
#include "cli/options.h"
#include "messages/json.h"
#include "metrics/metrics_server.h"
#include "metrics/poll_metrics.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::publish {
class MqttPublisher; // publish/mqtt_publisher.h, where the build has libmosquitto
} // namespace rtuaddr::publish

namespace rtuaddr::cli {

inline constexpr std::array<OptionDef, 8> pollFeedOptions{
    OptionDef{.name = "publish",
              .valueName = "mqtt://HOST[:PORT]/PREFIX",
              .help = "publish every sample to the MQTT broker at PREFIX/LINK/STATION/TAG (QoS 1, retained)"              },
    OptionDef{.name = "publish-on",
              .valueName = "change|every",
              .help = "publish a tag's sample when it changes (default) or at every poll"                                 },
    OptionDef{.name = "publish-buffer",
              .valueName = "N",
              .help = "samples kept while the broker is away (default 100000); then the oldest go"                        },
    OptionDef{.name = "publish-spool",
              .valueName = "DIR",
              .help = "keep the samples not sent at the end in DIR, and send them first at the next start"                },
    OptionDef{
              .name = "publish-timeout", .valueName = "SECONDS", .help = "time at the end to send what waits (default 10)"},
    caOptionDef,
    mqttUserOptionDef,
    OptionDef{.name = "metrics",
              .valueName = "[ADDRESS:]PORT",
              .help = "serve Prometheus metrics at http://ADDRESS:PORT/metrics (default address 127.0.0.1)"               },
};

class PollFeeds {
public:
    PollFeeds();
    PollFeeds(const PollFeeds &) = delete;
    PollFeeds &operator=(const PollFeeds &) = delete;
    ~PollFeeds();

    // Reads the options; the usage error's message when one cannot be used.
    [[nodiscard]] std::optional<std::string> read(const Arguments &arguments);
    // Whether --publish or --metrics was given.
    [[nodiscard]] bool active() const;
    // Whether the metrics count the plan's requests by their place in it (once started): the plan
    // is then kept as it was planned, never split.
    [[nodiscard]] bool countsRequests() const { return metrics_ != nullptr; }
    // Connects to the broker (taking the spool's samples first) and opens the metrics endpoint,
    // for the run's lines (which outlive this, their plans kept as planned while the metrics
    // count them); the reason when either cannot start.
    [[nodiscard]] std::optional<std::string> start(const std::vector<DeviceLine> &lines, double intervalSeconds,
                                                   const Io &io);
    // One poll of a line (an index into start's lines), from its thread: the samples of its
    // readings to the broker and its figures to the metrics.
    void take(std::size_t line, const plan::RequestPlan &plan, const std::vector<plan::RequestResult> &results,
              platform::SampleTime scanStart, const std::vector<plan::TagReading> &readings);
    // Lines (or JSON objects) for what happened to the broker since the last report.
    void report(const Io &io, bool json, std::uint64_t poll);
    // A note for the terminal's title while the broker is away: " · broker away, 12 samples wait".
    [[nodiscard]] std::string note() const;
    // Sends what waits, within --publish-timeout, and says what could not be sent; with
    // --publish-spool those are kept for the next start.  Its summary's members go into summary.
    // False when a sample was lost or not sent.
    [[nodiscard]] bool finish(const Io &io, bool json, messages::JsonObject &summary);

private:
    struct Settings;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<publish::MqttPublisher> publisher_;
    std::unique_ptr<metrics::PollMetrics> metrics_;
    std::unique_ptr<metrics::MetricsServer> server_;
    mutable std::mutex mutex_; // where the lines' threads meet: everything below and the metrics
    // Each line's last reading published of each tag (none yet: empty), for --publish-on change.
    std::vector<std::vector<std::optional<plan::TagReading>>> published_;
    bool reportedAway_ = false;
    std::uint64_t reportedLost_ = 0;
};

} // namespace rtuaddr::cli
