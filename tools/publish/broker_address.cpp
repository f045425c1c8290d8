/*
 * Splits the --publish URL from left to right: the scheme, then host and port up to the first '/',
 * then the topic prefix. The parts collect in a local object that is moved to the caller's only
 * after the last check, so a refused text leaves the caller's address untouched. The other
 * functions go the opposite way, from an address or a tag's text to the strings used in messages
 * and topics. No state is kept between calls.
 */
#include "publish/broker_address.h"

#include "messages/json.h"
#include "messages/messages.h"

#include <charconv>

namespace rtuaddr::publish {

using namespace rtuaddr::messages;

namespace {

std::optional<std::uint32_t> portNumber(std::string_view text) {
    // The end check refuses trailing characters, as in "1883x". "70000" fits 32 bits and falls to
    // the range check, while a number too large for them is caught by error.
    std::uint32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::optional<std::string> readBrokerAddress(std::string_view text, BrokerAddress &address) {
    const std::string usage = "--publish must be mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX, not ";
    BrokerAddress read;
    std::string_view rest = text;
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        read.tls = true;
        read.port = 8883;
    } else {
        return usage + quotedText(text);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return usage + quotedText(text) + " (no PREFIX for the topics)";
    }
    std::string_view hostPort = rest.substr(0, slash);
    std::string_view prefix = rest.substr(slash + 1);
    while (prefix.ends_with('/')) {
        prefix.remove_suffix(1);
    }
    // The brackets keep an IPv6 host's own colons apart from the port's: "[::1]:1884" gives host
    // "::1" and leaves ":1884".
    if (hostPort.starts_with('[')) {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return usage + quotedText(text);
        }
        read.host = std::string(hostPort.substr(1, close - 1));
        hostPort.remove_prefix(close + 1);
        if (!hostPort.empty() && !hostPort.starts_with(':')) {
            return usage + quotedText(text);
        }
    } else {
        const auto colon = hostPort.find(':');
        read.host = std::string(hostPort.substr(0, colon));
        // The colon stays in hostPort, so "host:" is refused for its empty port, while a host
        // without a colon keeps the scheme's default.
        hostPort = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
    }
    if (!hostPort.empty()) {
        const auto port = portNumber(hostPort.substr(1));
        if (!port) {
            return "--publish takes a port from 1 to 65535, not " + quotedText(hostPort.substr(1));
        }
        read.port = *port;
    }
    if (read.host.empty()) {
        return usage + quotedText(text) + " (no HOST)";
    }
    if (prefix.empty()) {
        return usage + quotedText(text) + " (no PREFIX for the topics)";
    }
    for (const char c : prefix) {
        if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return "--publish: the topic prefix may not hold '+', '#' or control characters, not " + quotedText(prefix);
        }
    }
    if (!isValidUtf8(prefix) || prefix.starts_with('/') || prefix.find("//") != std::string_view::npos) {
        return "--publish: the topic prefix must be UTF-8 topic levels without empty ones, not " + quotedText(prefix);
    }
    read.prefix = std::string(prefix);
    address = std::move(read);
    return std::nullopt;
}

std::string brokerName(const BrokerAddress &address) {
    // An unbracketed host ends at its first colon when read, so a colon in a parsed host means it
    // came in brackets.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return std::string(address.tls ? "mqtts://" : "mqtt://") + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

std::string topicLevel(std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string level;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            // A length of 0 falls through to the escape below, which writes this one byte as %XX
            // and resumes at the next.
            if (length != 0) {
                level.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        // Escaping '%' itself keeps different texts apart: "a/b" becomes "a%2Fb", and "a%2Fb"
        // becomes "a%252Fb".
        if (byte < 0x20 || byte >= 0x7f || byte == '/' || byte == '+' || byte == '#' || byte == '%') {
            level += '%';
            level += hex[byte >> 4];
            level += hex[byte & 0x0f];
        } else {
            level += static_cast<char>(byte);
        }
        ++i;
    }
    return level;
}

} // namespace rtuaddr::publish
