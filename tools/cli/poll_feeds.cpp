/*
 * Passes the readings of a running poll on to an MQTT broker, to a metrics page over HTTP, or to
 * both. The options are first checked and stored without opening anything, then start() creates
 * the server and the publisher, and from then on take() feeds them after a scan while other calls
 * turn the publisher's state into messages and a final count. Reading the options and starting
 * take no lock and must be over before the polling loops begin; the calls made during and after
 * the polls share one mutex, as several lines may report at once. In a build without
 * RTUADDR_HAS_MQTT the metrics still work and --publish is refused.
 */
#include "cli/poll_feeds.h"

#include "cli/serve_options.h"
#include "messages/messages.h"
#include "platform/monitor_platform.h"

#ifdef RTUADDR_HAS_MQTT
#include "publish/mqtt_publisher.h"
#endif

#include <charconv>
#include <cmath>

#ifndef RTUADDR_HAS_MQTT
namespace rtuaddr::publish {
// This build has no MQTT client: nothing is ever made of this.
class MqttPublisher {};
} // namespace rtuaddr::publish
#endif

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;
using namespace rtuaddr::simulator;
using namespace rtuaddr::publish;
using namespace rtuaddr::metrics;

#ifdef RTUADDR_HAS_MQTT
namespace {

// "1 sample waits", "12 samples wait".
std::string counted(std::uint64_t count, std::string_view one, std::string_view more) {
    // Only 1 takes the first wording, so none reads "0 samples wait".
    return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

} // namespace
#endif

// What read() leaves for the later calls. The flag publish and the optional metrics say which
// feeds start() has to make; both stay unset when their option is not given.
struct PollFeeds::Settings {
    bool publish = false;
    // False sends a tag when its values differ from those last published, true sends it after each
    // scan.
    bool everySample = false;
#ifdef RTUADDR_HAS_MQTT
    PublishSettings publishing;
#endif
    std::string brokerName;
    std::string prefix;
    std::string spool;
    // With --publish, read() always overwrites this, using its own default text "10" when the
    // option is absent, which is the same ten seconds.
    std::chrono::milliseconds timeout{10'000};
    std::optional<ServerTarget> metrics;
};

PollFeeds::PollFeeds() : settings_(std::make_unique<Settings>()) {}
// Defined here and not in the header because a unique_ptr needs the complete type to delete it,
// and Settings is complete only in this file. The empty MqttPublisher above serves the same end in
// a build without the client.
PollFeeds::~PollFeeds() = default;

// Answers from the options, so it is right as soon as read() has returned, before start() has made
// anything.
bool PollFeeds::active() const {
    return settings_->publish || settings_->metrics.has_value();
}

// Gives the message of the first option that cannot be used, or nothing when all can. The metrics
// come first because the function returns early when there is no --publish, and --metrics has to
// work alone.
std::optional<std::string> PollFeeds::read(const Arguments &arguments) {
    Settings &settings = *settings_;
    if (const auto metrics = arguments.value("metrics")) {
        ServerTarget target;
        // A colon decides: "9100" gets the local host put before it, while "HOST:9100" goes on as
        // typed.
        std::string_view text = *metrics;
        // A port alone listens on 127.0.0.1.
        const std::string address =
            text.find(':') == std::string_view::npos ? "127.0.0.1:" + std::string(text) : std::string(text);
        if (auto problem = readTcpTarget("metrics", address, target)) {
            return problem;
        }
        settings.metrics = target;
    }
    const auto publish = arguments.value("publish");
    // These options shape the publishing and would have no effect alone, so the first one found
    // without --publish is refused by name.
    for (const std::string_view name :
         {"publish-on", "publish-buffer", "publish-spool", "publish-timeout", "ca", "mqtt-user"}) {
        if (!publish && arguments.has(name)) {
            return "--" + std::string(name) + " needs --publish mqtt://HOST[:PORT]/PREFIX";
        }
    }
    if (!publish) {
        return std::nullopt;
    }
#ifndef RTUADDR_HAS_MQTT
    return "--publish: this build of rtuaddr has no MQTT client (libmosquitto was not found when it was built)";
#else
    PublishSettings &publishing = settings.publishing;
    if (auto problem = readBrokerAddress(*publish, publishing.broker)) {
        return problem;
    }
    constexpr std::array<std::pair<std::string_view, bool>, 2> onWords{
        {{"change", false}, {"every", true}}
    };
    if (auto refusal = wordOption(arguments, "publish-on", onWords, settings.everySample)) {
        return refusal;
    }
    std::string error;
    const auto buffer = integerOption(arguments, "publish-buffer", 1, 100'000'000, 100'000, error);
    if (!buffer) {
        return error;
    }
    const std::string_view timeoutText = arguments.value("publish-timeout").value_or("10");
    double timeout = 0;
    const auto [end, failed] = std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), timeout);
    // Unlike the poll interval, 0 is allowed and means no waiting at the end. An empty text is
    // refused too, as from_chars reports an error for it; isfinite is needed because a NaN would
    // pass both comparisons.
    if (failed != std::errc() || end != timeoutText.data() + timeoutText.size() || !std::isfinite(timeout) ||
        timeout < 0 || timeout > 86400) {
        return "--publish-timeout SECONDS must be a number from 0 to 86400, not " + quotedText(timeoutText);
    }
    if (auto problem = readBrokerLogin(arguments, publishing.broker.tls, publishing.caFile, publishing.user,
                                       publishing.password)) {
        return problem;
    }
    publishing.buffer = static_cast<std::size_t>(*buffer);
    // Set after the last check, so options that were refused never leave the publishing switched
    // on.
    settings.publish = true;
    settings.brokerName = brokerName(publishing.broker);
    settings.prefix = publishing.broker.prefix;
    // Empty means no spool, and start() and finish() test for that.
    settings.spool = std::string(arguments.value("publish-spool").value_or(""));
    // Cut to whole milliseconds: 2.5 becomes 2500.
    settings.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout * 1000.0));
    return std::nullopt;
#endif
}

// Gives a message when a feed cannot be started. The metrics server goes first, so a port that
// cannot be bound ends the call with the spool untouched.
std::optional<std::string> PollFeeds::start(const std::vector<DeviceLine> &lines, double intervalSeconds,
                                            const Io &io) {
    Settings &settings = *settings_;
    if (settings.metrics) {
        // Pointers into lines, not copies, in the order of the lines. The index that take() later
        // passes to record() is a place in this same order.
        std::vector<const RequestPlan *> plans;
        plans.reserve(lines.size());
        for (const DeviceLine &line : lines) {
            plans.push_back(&line.plan);
        }
        metrics_ = std::make_unique<PollMetrics>(plans, intervalSeconds);
        server_ = std::make_unique<MetricsServer>();
        if (auto problem = server_->start(settings.metrics->address, settings.metrics->tcpPort)) {
            return "cannot serve the metrics: " + *problem;
        }
        // Puts up a page before the first scan, so that a request need not wait for the first
        // take() to find the series.
        server_->setPage(metrics_->text());
        writeLine(io.err, "rtuaddr: metrics at http://" + server_->bound() + "/metrics");
    }
#ifdef RTUADDR_HAS_MQTT
    if (settings.publish) {
        std::vector<Sample> earlier;
        if (!settings.spool.empty()) {
            if (auto problem = takeSpool(settings.spool, earlier)) {
                return "cannot take the spool: " + displayText(*problem);
            }
        }
        // One empty slot for each tag of each line. An empty slot is what makes take() publish a
        // tag's first reading whatever its value.
        published_.resize(lines.size());
        for (std::size_t l = 0; l < lines.size(); ++l) {
            published_[l].resize(lines[l].plan.tags.size());
        }
        // Counted now because earlier is moved into the publisher below and its size says nothing
        // afterwards.
        const std::size_t spooled = earlier.size();
        publisher_ = std::make_unique<MqttPublisher>(settings.publishing);
        if (auto problem = publisher_->start(std::move(earlier))) {
            if (spooled != 0) {
                static_cast<void>(publisher_->finish(std::chrono::milliseconds(0)));
            }
            return problem;
        }
        if (spooled != 0) {
            writeLine(io.err, "rtuaddr: " + std::to_string(spooled) + " samples of an earlier poll from " +
                                  displayText(spoolPath(settings.spool)) + " go first");
        }
    }
#else
    static_cast<void>(io);
#endif
    return std::nullopt;
}

// Called with the results of one scan of one line; the lock lets lines in loops of their own share
// the publisher, the metrics and the page. readings must hold an entry for each tag of the plan,
// in the same order, since it is indexed without a check.
void PollFeeds::take(std::size_t line, [[maybe_unused]] const RequestPlan &plan,
                     const std::vector<RequestResult> &results, SampleTime scanStart,
                     const std::vector<TagReading> &readings) {
    const std::lock_guard lock(mutex_);
#ifdef RTUADDR_HAS_MQTT
    if (publisher_ && line < published_.size()) {
        std::vector<std::optional<TagReading>> &published = published_[line];
        for (std::size_t t = 0; t < plan.tags.size() && t < published.size(); ++t) {
            // Compares with the last published reading: of the values 5, 5, 7 the first and the
            // third are sent.
            if (!settings_->everySample && published[t] && sameValues(*published[t], readings[t])) {
                continue;
            }
            const PlanTag &tag = plan.tags[t];
            const TagPlace &place = plan.places[t];
            // The payload has read --json's members; the topic the tag's link, station and name,
            // the link telling the run's lines apart.
            std::string topic = settings_->prefix;
            topic.append("/").append(std::to_string(place.link)).append("/").append(std::to_string(place.station));
            // A tag without a name goes by its address. The text passes through topicLevel because
            // in MQTT a "/" would begin another level, and "+" and "#" may not stand in a topic
            // that is published to.
            topic.append("/").append(topicLevel(tag.name.empty() ? tag.address : tag.name));
            publisher_->publish(
                {.topic = std::move(topic), .payload = readingJson(tag, readings[t], place, place.link != 0).finish()});
            // Counts as published once handed to the publisher, connected or not, so a value that
            // stays the same is not queued again during an outage.
            published[t] = readings[t];
        }
    }
#endif
    // Comes after the publishing, so the publisher's counts on the page already include this
    // scan's samples. server_ needs no test of its own, as start() makes both together.
    if (metrics_) {
        metrics_->record(line, results, scanStart, readings);
#ifdef RTUADDR_HAS_MQTT
        if (publisher_) {
            const PublishStatus status = publisher_->status();
            metrics_->recordPublish(
                {.connected = status.connected, .waiting = status.waiting, .sent = status.sent, .lost = status.lost});
        }
#endif
        server_->setPage(metrics_->text());
    }
}

// Prints changes of the publisher's state, not the state itself: reportedAway_ and reportedLost_
// remember what was last said, so a long outage gives one message when it begins and one when it
// ends.
void PollFeeds::report(const Io &io, bool json, std::uint64_t poll) {
#ifdef RTUADDR_HAS_MQTT
    const std::lock_guard lock(mutex_);
    if (!publisher_) {
        return;
    }
    const PublishStatus status = publisher_->status();
    const std::string now = isoTimeText(std::chrono::system_clock::now());
    // Writes one event in either form. The callable members adds the fields that belong to that
    // event and is used for JSON alone.
    const auto say = [&](std::string_view event, const std::string &text, auto &&members) {
        if (json) {
            JsonObject object;
            object.number("poll", static_cast<std::int64_t>(poll)).text("time", now);
            object.text("broker", settings_->brokerName).text("event", event);
            members(object);
            writeLine(io.out, object.finish());
        } else {
            writeLine(io.out,
                      localTimeText(std::chrono::system_clock::now()) + " poll " + std::to_string(poll) + ": " + text);
        }
    };
    const auto waiting = static_cast<std::int64_t>(status.waiting);
    // Away: once a connection failed or was lost, not while the first one is being made.
    const bool away = !status.connected && status.problem != "not connected yet";
    // The test for being away compares with the publisher's exact words "not connected yet";
    // changing them there would make an ordinary first connection be announced as an outage.
    if (away && !reportedAway_) {
        say("broker away",
            "the broker " + settings_->brokerName + " is away (" + displayText(status.problem) +
                "): " + counted(status.waiting, "sample waits", "samples wait"),
            [&](JsonObject &object) { object.text("problem", status.problem).number("waiting", waiting); });
    } else if (status.connected && reportedAway_) {
        say("broker back",
            "the broker " + settings_->brokerName +
                " is back: " + counted(status.waiting, "sample goes", "samples go") + " now",
            [&](JsonObject &object) { object.number("waiting", waiting); });
    }
    // Once set, this stays set until the publisher is connected, even if the problem text changes
    // meanwhile, so the return of the broker is still announced.
    reportedAway_ = away || (reportedAway_ && !status.connected);
    // status.lost is a running total. With 5 reported and 8 now, the text says 3 samples lost, 8
    // in all, while the JSON member holds the total of 8.
    if (status.lost != reportedLost_) {
        const auto lost = static_cast<std::int64_t>(status.lost);
        say("samples lost",
            counted(status.lost - reportedLost_, "sample lost", "samples lost") + ", the oldest, as the buffer of " +
                std::to_string(settings_->publishing.buffer) + " was full (" + std::to_string(lost) + " in all)",
            [&](JsonObject &object) {
                object.number("lost", lost).number("buffer", static_cast<std::int64_t>(settings_->publishing.buffer));
            });
        reportedLost_ = status.lost;
    }
#else
    static_cast<void>(io);
    static_cast<void>(json);
    static_cast<void>(poll);
#endif
}

// Empty when nothing is published, or when the broker is connected and nothing was lost. Each part
// brings its own leading separator, so the result can be put straight after other text. Unlike
// report() it remembers nothing and repeats the full count of lost samples.
std::string PollFeeds::note() const {
#ifdef RTUADDR_HAS_MQTT
    const std::lock_guard lock(mutex_);
    if (publisher_) {
        const PublishStatus status = publisher_->status();
        std::string note;
        if (!status.connected) {
            note = " · broker away, " + counted(status.waiting, "sample waits", "samples wait");
        }
        if (status.lost != 0) {
            note += " · " + counted(status.lost, "sample lost", "samples lost") + " to a full buffer";
        }
        return note;
    }
#endif
    return {};
}

// Ends the publishing and adds its counts to the summary, as a member of the JSON object or as a
// printed line. The lock is held while the publisher waits, up to the whole timeout, so a take()
// from a line still polling would wait as long.
bool PollFeeds::finish(const Io &io, bool json, JsonObject &summary) {
#ifdef RTUADDR_HAS_MQTT
    const std::lock_guard lock(mutex_);
    if (!publisher_) {
        return true;
    }
    // Has to come before status(), so that the counts include what was sent during this last wait.
    std::vector<Sample> left = publisher_->finish(settings_->timeout);
    const PublishStatus status = publisher_->status();
    std::string kept;
    if (!settings_->spool.empty()) {
        // Also called when nothing is left. The name is kept for the summary only if the write
        // succeeded and there was at least one sample.
        if (auto problem = writeSpool(settings_->spool, left)) {
            writeLine(io.err, "rtuaddr: cannot keep the samples not sent: " + displayText(*problem));
        } else if (!left.empty()) {
            kept = spoolPath(settings_->spool);
        }
    }
    if (json) {
        JsonObject publish;
        publish.text("broker", settings_->brokerName)
            .number("sent", static_cast<std::int64_t>(status.sent))
            .number("notSent", static_cast<std::int64_t>(left.size()))
            .number("lost", static_cast<std::int64_t>(status.lost))
            .number("refused", static_cast<std::int64_t>(status.refused));
        if (!kept.empty()) {
            publish.text("spool", kept);
        }
        if (!left.empty() && !status.problem.empty()) {
            publish.text("problem", status.problem);
        }
        // Put in as raw because finish() has already made it JSON text; as a text member it would
        // become a quoted string.
        summary.raw("publish", publish.finish());
    } else {
        std::string line = "  published to " + settings_->brokerName + ": " + std::to_string(status.sent) + " sent, " +
                           std::to_string(left.size()) + " not sent";
        // Why the samples were not sent: the broker's last problem, when it was away at the end.
        const std::string why =
            left.empty() || status.problem.empty() ? std::string() : "; " + displayText(status.problem);
        if (!kept.empty()) {
            line += " (kept in " + displayText(kept) + why + ")";
        } else if (!left.empty()) {
            line += " (--publish-timeout ran out" + why + ")";
        }
        line += ", " + std::to_string(status.lost) + " lost to a full buffer";
        if (status.refused != 0) {
            line += ", " + std::to_string(status.refused) + " refused by libmosquitto";
        }
        writeLine(io.out, line);
    }
    // Samples kept in the spool still count as not sent: with 2 left the answer is false even
    // though a later poll can send them.
    return left.empty() && status.lost == 0 && status.refused == 0;
#else
    static_cast<void>(io);
    static_cast<void>(json);
    static_cast<void>(summary);
    // With no publisher in this build, no sample can be left unsent.
    return true;
#endif
}

} // namespace rtuaddr::cli
