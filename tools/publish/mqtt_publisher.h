// poll's samples to an MQTT broker through libmosquitto, QoS 1 and retained, from a thread of
// their own: the poll goes on at its interval whatever the broker does.  Samples wait in a
// bounded queue while the broker is away and go in the order they were taken when it is back; a
// sample counts as sent only once the broker has acknowledged it.  The poller's state is on
// PREFIX/state: "online" (retained) when a connection opens, "offline" as the connection's last
// will and at the end, and the count of samples lost to a full queue on PREFIX/lost.
#pragma once

#include "publish/broker_address.h"
#include "publish/sample_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

namespace rtuaddr::publish {

struct PublishSettings {
    BrokerAddress broker;
    std::string caFile;           // the certificate authority of an mqtts:// broker
    std::string user;             // empty: no user name
    std::string password;         // with user
    std::size_t buffer = 100'000; // samples that may wait, sent or not yet acknowledged
};

struct PublishStatus {
    bool connected = false;
    std::size_t waiting = 0;   // queued, or sent and not yet acknowledged
    std::uint64_t sent = 0;    // acknowledged by the broker
    std::uint64_t lost = 0;    // dropped, the oldest first, from a full queue
    std::uint64_t refused = 0; // that libmosquitto would not send (a payload above MQTT's 256 MB)
    std::string problem;       // why the broker is away, when it is
};

class MqttPublisher {
public:
    explicit MqttPublisher(PublishSettings settings);
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;
    ~MqttPublisher();

    // Checks the settings with libmosquitto (the CA file, the user) and starts connecting, with
    // the samples of an earlier run first.  The reason when libmosquitto refuses them.
    [[nodiscard]] std::optional<std::string> start(std::vector<Sample> earlier);
    // Queues one sample; never waits for the broker.
    void publish(Sample sample);
    [[nodiscard]] PublishStatus status() const;
    // Waits up to timeout for every sample to be acknowledged, then says "offline" on
    // PREFIX/state, disconnects and returns the samples that were not acknowledged, oldest first.
    [[nodiscard]] std::vector<Sample> finish(std::chrono::milliseconds timeout);

private:
    struct InFlight {
        int mid;
        Sample sample;
    };
    void run();
    void session(mosquitto *client);
    void feed(mosquitto *client);
    void connected(mosquitto *client, int result);
    void acknowledged(int mid);
    [[nodiscard]] std::optional<std::string> configure(mosquitto *client) const;
    void setProblem(std::string problem);

    PublishSettings settings_;
    std::string stateTopic_;
    // Recursive: libmosquitto calls the callbacks, which take it, from within the calls made under it.
    mutable std::recursive_mutex mutex_;
    std::condition_variable_any wake_;
    SampleQueue queue_;
    std::deque<InFlight> inFlight_;
    bool connected_ = false;
    bool everConnected_ = false; // in this client's session
    std::uint64_t sent_ = 0;
    std::uint64_t refused_ = 0;
    std::uint64_t lostPublished_ = 0;
    std::string problem_ = "not connected yet";
    int offlineMid_ = -1;
    bool offlineAcknowledged_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace rtuaddr::publish
