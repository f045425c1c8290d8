// The page's view of a plant's pollers: subscribed to PREFIX/# on their broker through
// libmosquitto, it keeps the last payload of every topic below the prefix (each tag's sample,
// each poller's state), bounded in topics and in bytes a payload.  Everything the broker sends is
// data: kept as bytes, handed on as JSON text, never run or printed raw.
#pragma once

#include "publish/broker_address.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace rtuaddr::publish {

struct SubscribeSettings {
    BrokerAddress broker;
    std::string caFile;
    std::string user;
    std::string password;
    std::size_t maxTopics = 100'000;      // topics kept; a new one past them is dropped and counted
    std::size_t maxPayloadBytes = 16'384; // a sample is some hundred bytes; a longer payload is dropped
};

class MqttSubscriber {
public:
    explicit MqttSubscriber(SubscribeSettings settings);
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;
    ~MqttSubscriber();

    // Checks the settings with libmosquitto and starts connecting; the reason when it refuses them.
    [[nodiscard]] std::optional<std::string> start();
    // One page of the topics in their order, at most limit of them from offset, as a JSON object:
    // the broker, whether it is connected and why not, the count of topics, those dropped, and
    // each topic with its payload as text.
    [[nodiscard]] std::string pageJson(std::size_t offset, std::size_t limit) const;

private:
    void run();
    void received(const mosquitto_message &message);
    void connected(mosquitto *client, int result);
    [[nodiscard]] std::optional<std::string> configure(mosquitto *client);
    void setProblem(std::string problem);

    SubscribeSettings settings_;
    std::string pattern_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> topics_;
    std::uint64_t droppedTopics_ = 0;   // messages on a new topic past maxTopics
    std::uint64_t droppedPayloads_ = 0; // messages longer than maxPayloadBytes
    std::uint64_t received_ = 0;
    bool connected_ = false;
    std::string problem_ = "not connected yet";
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace rtuaddr::publish
