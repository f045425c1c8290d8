#include "publish/mqtt_publisher.h"

#include "publish/mosquitto_client.h"

#include <mosquitto.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace rtuaddr::publish {

namespace {

// Sent to the broker and not yet acknowledged: a window of the queue, so that an acknowledgement
// lost with the connection costs at most this many samples sent twice.
constexpr std::size_t windowSamples = 1000;
// Seconds without a packet after which the broker (and the will) takes the poller for dead.
constexpr int keepAliveSeconds = 10;
// A connection that has not been acknowledged within this time is given up and tried again.
constexpr auto connectDeadline = std::chrono::seconds(10);
constexpr int qualityOfService = 1;

using Client = std::unique_ptr<mosquitto, decltype(&mosquitto_destroy)>;

MqttPublisher *owner(void *object) {
    return static_cast<MqttPublisher *>(object);
}

} // namespace

MqttPublisher::MqttPublisher(PublishSettings settings)
    : settings_(std::move(settings)), stateTopic_(settings_.broker.prefix + "/state"), queue_(settings_.buffer) {}

MqttPublisher::~MqttPublisher() {
    stopping_ = true;
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<std::string> MqttPublisher::configure(mosquitto *client) const {
    mosquitto_user_data_set(client, const_cast<MqttPublisher *>(this)); // NOLINT: the callbacks' owner
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(client, static_cast<unsigned>(windowSamples));
    constexpr std::string_view offline = "offline";
    int result = mosquitto_will_set(client, stateTopic_.c_str(), static_cast<int>(offline.size()), offline.data(),
                                    qualityOfService, true);
    if (result != MOSQ_ERR_SUCCESS) {
        return "libmosquitto refuses the settings: " + mosquittoResultText(result);
    }
    if (auto problem =
            setBrokerLogin(client, settings_.broker.tls, settings_.caFile, settings_.user, settings_.password)) {
        return problem;
    }
    mosquitto_connect_callback_set(client,
                                   [](mosquitto *mosq, void *object, int rc) { owner(object)->connected(mosq, rc); });
    mosquitto_publish_callback_set(client,
                                   [](mosquitto *, void *object, int mid) { owner(object)->acknowledged(mid); });
    mosquitto_disconnect_callback_set(client, [](mosquitto *, void *object, int) {
        auto *publisher = owner(object);
        const std::lock_guard lock(publisher->mutex_);
        publisher->connected_ = false;
    });
    return std::nullopt;
}

std::optional<std::string> MqttPublisher::start(std::vector<Sample> earlier) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    const Client check(mosquitto_new(nullptr, true, nullptr), &mosquitto_destroy);
    if (!check) {
        return "libmosquitto cannot make a client: " + mosquittoResultText(MOSQ_ERR_ERRNO);
    }
    if (auto problem = configure(check.get())) {
        return problem;
    }
    queue_.putBack(std::move(earlier));
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

void MqttPublisher::publish(Sample sample) {
    const std::lock_guard lock(mutex_);
    queue_.push(std::move(sample));
}

PublishStatus MqttPublisher::status() const {
    const std::lock_guard lock(mutex_);
    return {.connected = connected_,
            .waiting = queue_.size() + inFlight_.size(),
            .sent = sent_,
            .lost = queue_.lost(),
            .refused = refused_,
            .problem = connected_ ? std::string() : problem_};
}

void MqttPublisher::setProblem(std::string problem) {
    const std::lock_guard lock(mutex_);
    problem_ = std::move(problem);
}

// Each connection is a new client: the samples the last one sent without an acknowledgement go
// back to the head of the queue and are sent again first, so the order holds and libmosquitto
// does not send them a second time itself.
void MqttPublisher::run() {
    // Ctrl-C goes to the poll's thread, whose wait it ends; a write to a broker that is gone (over
    // TLS, which OpenSSL writes without MSG_NOSIGNAL) fails here with EPIPE instead of ending the
    // program with SIGPIPE.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    auto pause = std::chrono::milliseconds(250);
    while (!stopping_) {
        const Client client(mosquitto_new(nullptr, true, this), &mosquitto_destroy);
        if (!client || configure(client.get())) {
            setProblem("libmosquitto cannot make a client");
        } else if (const int result =
                       mosquitto_connect_async(client.get(), settings_.broker.host.c_str(),
                                               static_cast<int>(settings_.broker.port), keepAliveSeconds);
                   result != MOSQ_ERR_SUCCESS) {
            setProblem("cannot connect: " + mosquittoResultText(result));
        } else {
            session(client.get());
        }
        std::vector<Sample> unacknowledged;
        {
            std::unique_lock lock(mutex_);
            const bool wasUp = everConnected_;
            everConnected_ = false;
            connected_ = false;
            for (InFlight &one : inFlight_) {
                unacknowledged.push_back(std::move(one.sample));
            }
            inFlight_.clear();
            queue_.putBack(std::move(unacknowledged));
            if (stopping_) {
                break;
            }
            // Tried again soon after a lost connection, then less and less often, up to 2 s.
            pause = wasUp ? std::chrono::milliseconds(250) : std::min(pause * 2, std::chrono::milliseconds(2000));
            wake_.wait_for(lock, pause, [this] { return stopping_.load(); });
        }
    }
}

void MqttPublisher::session(mosquitto *client) {
    const auto opened = std::chrono::steady_clock::now();
    bool said = false;
    std::chrono::steady_clock::time_point sayingSince;
    for (;;) {
        bool up = false;
        {
            const std::lock_guard lock(mutex_);
            up = connected_;
            if (stopping_ && up && !said) {
                constexpr std::string_view offline = "offline";
                mosquitto_publish(client, &offlineMid_, stateTopic_.c_str(), static_cast<int>(offline.size()),
                                  offline.data(), qualityOfService, true);
                said = true;
                sayingSince = std::chrono::steady_clock::now();
            }
            if (said &&
                (offlineAcknowledged_ || std::chrono::steady_clock::now() - sayingSince > std::chrono::seconds(2))) {
                mosquitto_disconnect(client);
                static_cast<void>(mosquitto_loop(client, 50, 1));
                return;
            }
        }
        if (!up && (stopping_ || std::chrono::steady_clock::now() - opened > connectDeadline)) {
            if (!stopping_) {
                setProblem("no answer to the connection within 10 s");
            }
            return;
        }
        if (!said) {
            feed(client); // nothing after "offline": a sample not acknowledged by then is not sent
        }
        if (const int result = mosquitto_loop(client, 20, 1); result != MOSQ_ERR_SUCCESS) {
            // A refusal keeps the broker's reason, which the connection's callback gave.
            if (result != MOSQ_ERR_CONN_REFUSED) {
                setProblem(result == MOSQ_ERR_CONN_LOST || result == MOSQ_ERR_NO_CONN ? "the connection was lost"
                                                                                      : mosquittoResultText(result));
            }
            return;
        }
    }
}

void MqttPublisher::feed(mosquitto *client) {
    const std::lock_guard lock(mutex_);
    if (!connected_) {
        return;
    }
    if (queue_.lost() != lostPublished_) {
        const std::string count = std::to_string(queue_.lost());
        const std::string topic = settings_.broker.prefix + "/lost";
        if (mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(count.size()), count.data(),
                              qualityOfService, true) == MOSQ_ERR_SUCCESS) {
            lostPublished_ = queue_.lost();
        }
    }
    while (inFlight_.size() < windowSamples && !queue_.empty()) {
        const Sample &next = queue_.front();
        int mid = 0;
        const int result = mosquitto_publish(client, &mid, next.topic.c_str(), static_cast<int>(next.payload.size()),
                                             next.payload.data(), qualityOfService, true);
        if (result == MOSQ_ERR_SUCCESS || result == MOSQ_ERR_NO_CONN) {
            // Taken by libmosquitto, which sends it when the connection allows.
            inFlight_.push_back({.mid = mid, .sample = queue_.takeFront()});
        } else if (result == MOSQ_ERR_PAYLOAD_SIZE || result == MOSQ_ERR_MALFORMED_UTF8 || result == MOSQ_ERR_INVAL) {
            static_cast<void>(queue_.takeFront());
            ++refused_;
        } else {
            return; // out of memory: tried again at the next turn
        }
    }
}

void MqttPublisher::connected(mosquitto *client, int result) {
    if (result != 0) {
        setProblem(std::string("the broker refuses the connection: ") + mosquitto_connack_string(result));
        return;
    }
    // The birth message, retained: not a sample, so neither queued nor counted.
    constexpr std::string_view online = "online";
    mosquitto_publish(client, nullptr, stateTopic_.c_str(), static_cast<int>(online.size()), online.data(),
                      qualityOfService, true);
    const std::lock_guard lock(mutex_);
    connected_ = true;
    everConnected_ = true;
    problem_.clear();
}

void MqttPublisher::acknowledged(int mid) {
    const std::lock_guard lock(mutex_);
    if (mid == offlineMid_) {
        offlineAcknowledged_ = true;
        return;
    }
    for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
        if (it->mid == mid) {
            inFlight_.erase(it);
            ++sent_;
            return;
        }
    }
}

std::vector<Sample> MqttPublisher::finish(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty() && inFlight_.empty()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopping_ = true;
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    return queue_.takeAll();
}

} // namespace rtuaddr::publish
