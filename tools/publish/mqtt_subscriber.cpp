/*
 * Keeps a table of the last payload by topic, filled on one background thread and read in pages by
 * callers. start() tries the settings on a short-lived client and then starts the thread, whose
 * run() connects, drives the library's loop and connects again after a loss. The library's
 * callbacks fire inside that loop and lead to connected(), which subscribes, and received(), which
 * stores. mutex_ guards the topics, counters and connection state shared with pageJson(), while
 * the atomic stopping_ tells the thread to end.
 */
#include "publish/mqtt_subscriber.h"

#include "messages/json.h"

#include "publish/mosquitto_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace rtuaddr::publish {

using namespace rtuaddr::messages;

namespace {

constexpr int keepAliveSeconds = 10;
// At least once: a message may come twice, which stores the same payload again and counts twice in
// received_.
constexpr int qualityOfService = 1;

// The callbacks are plain function pointers that can capture nothing, so the object travels as the
// client's user data.
MqttSubscriber *owner(void *object) {
    return static_cast<MqttSubscriber *>(object);
}

using Client = std::unique_ptr<mosquitto, decltype(&mosquitto_destroy)>;

} // namespace

// settings_ is declared before pattern_, so it is already filled when the pattern is built from
// it: prefix plant gives plant/#.
MqttSubscriber::MqttSubscriber(SubscribeSettings settings)
    : settings_(std::move(settings)), pattern_(settings_.broker.prefix + "/#") {}

MqttSubscriber::~MqttSubscriber() {
    stopping_ = true;
    // Without a successful start() there is no thread to join; with one, it must end before the
    // members it uses go.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<std::string> MqttSubscriber::configure(mosquitto *client) {
    mosquitto_user_data_set(client, this);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (auto problem =
            setBrokerLogin(client, settings_.broker.tls, settings_.caFile, settings_.user, settings_.password)) {
        return problem;
    }
    mosquitto_connect_callback_set(client,
                                   [](mosquitto *mosq, void *object, int rc) { owner(object)->connected(mosq, rc); });
    mosquitto_message_callback_set(
        client, [](mosquitto *, void *object, const mosquitto_message *message) { owner(object)->received(*message); });
    mosquitto_disconnect_callback_set(client, [](mosquitto *, void *object, int) {
        auto *subscriber = owner(object);
        const std::lock_guard lock(subscriber->mutex_);
        subscriber->connected_ = false;
        subscriber->problem_ = "the connection was lost";
    });
    return std::nullopt;
}

std::optional<std::string> MqttSubscriber::start() {
    mosquitto_lib_init();
    // This client lives only for the call, so that refused settings come back to the caller and
    // not later from the thread.
    const Client check(mosquitto_new(nullptr, true, nullptr), &mosquitto_destroy);
    if (!check) {
        return "libmosquitto cannot make a client: " + mosquittoResultText(MOSQ_ERR_ERRNO);
    }
    if (auto problem = configure(check.get())) {
        return problem;
    }
    // Call start() once: assigning to a std::thread that is still joinable ends the program.
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

// Takes mutex_ itself, so a caller must not hold it.
void MqttSubscriber::setProblem(std::string problem) {
    const std::lock_guard lock(mutex_);
    connected_ = false;
    problem_ = std::move(problem);
}

void MqttSubscriber::connected(mosquitto *client, int result) {
    if (result != 0) {
        setProblem(std::string("the broker refuses the connection: ") + mosquitto_connack_string(result));
        return;
    }
    // A clean session each time: the retained samples come again with the subscription.
    if (const int subscribed = mosquitto_subscribe(client, nullptr, pattern_.c_str(), qualityOfService);
        subscribed != MOSQ_ERR_SUCCESS) {
        setProblem("cannot subscribe to " + pattern_ + ": " + mosquittoResultText(subscribed));
        return;
    }
    // Set once the request is made, without waiting for the broker's answer to it. Both fields
    // change under one lock, so a page cannot show a connection with an old problem.
    const std::lock_guard lock(mutex_);
    connected_ = true;
    problem_.clear();
}

void MqttSubscriber::received(const mosquitto_message &message) {
    const std::string_view topic = message.topic != nullptr ? message.topic : "";
    const std::size_t length = message.payloadlen > 0 ? static_cast<std::size_t>(message.payloadlen) : 0;
    const std::lock_guard lock(mutex_);
    ++received_;
    // Checked before the copy is made; the topic's earlier payload stays. A payload of exactly
    // maxPayloadBytes is kept.
    if (length > settings_.maxPayloadBytes) {
        ++droppedPayloads_;
        return;
    }
    std::string payload(static_cast<const char *>(message.payload), length);
    // A known topic is updated even when the table is full; only a new one is turned away.
    if (const auto found = topics_.find(topic); found != topics_.end()) {
        found->second = std::move(payload);
    } else if (topics_.size() < settings_.maxTopics) {
        topics_.emplace(std::string(topic), std::move(payload));
    } else {
        ++droppedTopics_;
    }
}

// Connects, and again after a loss, 0.25 s at first and then up to every 2 s, until stopped.
void MqttSubscriber::run() {
    const Client client(mosquitto_new(nullptr, true, this), &mosquitto_destroy);
    if (!client || configure(client.get())) {
        setProblem("libmosquitto cannot make a client");
        return;
    }
    int result = mosquitto_connect_async(client.get(), settings_.broker.host.c_str(),
                                         static_cast<int>(settings_.broker.port), keepAliveSeconds);
    auto pause = std::chrono::milliseconds(250);
    while (!stopping_) {
        if (result == MOSQ_ERR_SUCCESS) {
            result = mosquitto_loop(client.get(), 100, 1);
            if (result == MOSQ_ERR_SUCCESS) {
                pause = std::chrono::milliseconds(250);
                continue;
            }
        }
        if (result != MOSQ_ERR_CONN_REFUSED) {
            setProblem(result == MOSQ_ERR_CONN_LOST || result == MOSQ_ERR_NO_CONN
                           ? "the connection was lost"
                           : "cannot connect: " + mosquittoResultText(result));
        }
        // Sleeps in slices of 50 ms, so that the destructor need not wait out a whole pause.
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !stopping_;
             waited += std::chrono::milliseconds(50)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The waits run 250, 500, 1000, 2000, 2000 ms; a successful loop call sets them back to
        // 250.
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        result = mosquitto_reconnect(client.get());
    }
    mosquitto_disconnect(client.get());
}

std::string MqttSubscriber::pageJson(std::size_t offset, std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    JsonArray topics;
    auto at = topics_.begin();
    // Clamped, because advancing past the end is undefined: with 5 topics, offset 7 gives an empty
    // list, while the reported offset stays 7.
    std::advance(at, static_cast<std::ptrdiff_t>(std::min(offset, topics_.size())));
    for (std::size_t count = 0; at != topics_.end() && count < limit; ++at, ++count) {
        JsonObject entry;
        entry.text("topic", at->first).text("payload", at->second);
        topics.raw(entry.finish());
    }
    JsonObject object;
    object.text("broker", brokerName(settings_.broker))
        .text("prefix", settings_.broker.prefix)
        .boolean("connected", connected_)
        .text("problem", problem_)
        .number("count", static_cast<std::int64_t>(topics_.size()))
        .number("offset", static_cast<std::int64_t>(offset))
        .number("maxTopics", static_cast<std::int64_t>(settings_.maxTopics))
        .number("droppedTopics", static_cast<std::int64_t>(droppedTopics_))
        .number("droppedPayloads", static_cast<std::int64_t>(droppedPayloads_))
        .number("received", static_cast<std::int64_t>(received_))
        .raw("topics", topics.finish());
    return object.finish();
}

} // namespace rtuaddr::publish
