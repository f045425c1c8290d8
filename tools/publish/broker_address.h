// Where poll publishes: the broker's URL (mqtt://HOST[:PORT]/PREFIX, mqtts:// over TLS) and the
// topic of one tag's samples below its prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::publish {

struct BrokerAddress {
    bool tls = false;
    std::string host;
    std::uint32_t port = 1883; // 8883 for mqtts://
    std::string prefix;        // one or more topic levels, without a '/' at either end
};

// Reads mqtt://HOST[:PORT]/PREFIX or mqtts://...; an IPv6 host in brackets.  The usage error's
// message when the text is not one: another scheme, no host, a port outside 1 to 65535, an empty
// prefix, or a prefix with MQTT's wildcards '+' and '#', which a topic to publish to may not hold.
[[nodiscard]] std::optional<std::string> readBrokerAddress(std::string_view text, BrokerAddress &address);

// The broker as the messages name it: "mqtt://127.0.0.1:1883".
[[nodiscard]] std::string brokerName(const BrokerAddress &address);

// One level of a topic made from a tag's name or address: '/' would open another level and '+'
// and '#' are wildcards, so they, '%', the control bytes and the bytes of text that is not valid
// UTF-8 (which MQTT refuses in a topic) are written %XX, upper-case hexadecimal.
[[nodiscard]] std::string topicLevel(std::string_view text);

} // namespace rtuaddr::publish
