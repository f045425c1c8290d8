#include "plan/bus_search.h"
#include "protocol/function_codes.h"

#include "ground/plain_text.h"
#include "messages/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

// The items of a comma-separated list, blanks trimmed; an empty item stays, to be refused.
std::vector<std::string_view> listItems(std::string_view text) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = text.find(',');
        items.push_back(trimBlanks(text.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return items;
        }
        text = text.substr(comma + 1);
    }
}

std::optional<std::uint32_t> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The probe as the wire times it: a read of one register.
Request probeRequest() {
    return {.station = 1,
            .function = function::readHoldingRegisters,
            .area = nullptr,
            .start = 0,
            .quantity = 1,
            .tags = {}};
}

template <typename T> void addOnce(std::vector<T> &list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

} // namespace

std::vector<SerialSettings> settingsOrder(const SearchSettings &search) {
    std::vector<SerialSettings> order;
    for (const std::uint32_t baud : search.bauds) {
        for (const Parity parity : search.parities) {
            for (const std::uint8_t stopBits : search.stopBits) {
                order.push_back({.baud = baud, .parity = parity, .dataBits = 8, .stopBits = stopBits});
            }
        }
    }
    return order;
}

std::optional<std::string> readBaudList(std::string_view text, std::vector<std::uint32_t> &bauds) {
    bauds.clear();
    for (const std::string_view item : listItems(text)) {
        const auto baud = wholeNumber(item);
        if (!baud || !isLineBaudRate(*baud)) {
            std::string rates;
            for (const std::uint32_t rate : lineBaudRates) {
                rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
            }
            return "--baud takes rates from " + rates + ", not " + quotedText(item);
        }
        addOnce(bauds, *baud);
    }
    return std::nullopt;
}

std::optional<std::string> readParityList(std::string_view text, std::vector<Parity> &parities) {
    parities.clear();
    for (const std::string_view item : listItems(text)) {
        if (item == "none") {
            addOnce(parities, Parity::None);
        } else if (item == "even") {
            addOnce(parities, Parity::Even);
        } else if (item == "odd") {
            addOnce(parities, Parity::Odd);
        } else {
            return "--parity takes none, even and odd, not " + quotedText(item);
        }
    }
    return std::nullopt;
}

std::optional<std::string> readStopBitsList(std::string_view text, std::vector<std::uint8_t> &stopBits) {
    stopBits.clear();
    for (const std::string_view item : listItems(text)) {
        if (item != "1" && item != "2") {
            return "--stop-bits takes 1 and 2, not " + quotedText(item);
        }
        addOnce(stopBits, static_cast<std::uint8_t>(item[0] - '0'));
    }
    return std::nullopt;
}

std::optional<std::string> readStationList(std::string_view text, std::uint32_t low, std::uint32_t high,
                                           std::vector<std::uint8_t> &stations) {
    stations.clear();
    const std::string bounds = std::to_string(low) + " to " + std::to_string(high);
    for (const std::string_view item : listItems(text)) {
        const std::size_t dash = item.find('-');
        const auto first = wholeNumber(trimBlanks(item.substr(0, dash)));
        const auto last = dash == std::string_view::npos ? first : wholeNumber(trimBlanks(item.substr(dash + 1)));
        if (!first || !last || *first < low || *last > high || *first > *last) {
            return "--stations takes stations and ranges from " + bounds + " (1-247, 3,17,200), not " +
                   quotedText(item);
        }
        for (std::uint32_t station = *first; station <= *last; ++station) {
            addOnce(stations, static_cast<std::uint8_t>(station));
        }
    }
    return std::nullopt;
}

double serialTryMicros(const SerialSettings &serial, std::uint32_t turnaroundMs) {
    return requestTime(probeRequest(), serial, 1000.0 * turnaroundMs).total();
}

double serialFirstByteMicros(const SerialSettings &serial, std::uint32_t turnaroundMs) {
    const double characterMicros = 1e6 * bitsPerCharacter(serial) / serial.baud;
    return rtuFrameBytes(probeRequest()).request * characterMicros + 1000.0 * turnaroundMs;
}

double tcpTryMicros(std::uint32_t turnaroundMs) {
    return 1000.0 * (turnaroundMs + tcpAllowanceMs);
}

double tcpFirstByteMicros(std::uint32_t turnaroundMs) {
    return 1000.0 * turnaroundMs;
}

std::string durationText(double micros) {
    std::array<char, 48> buffer{};
    const double seconds = micros / 1e6;
    if (seconds >= 60) {
        const auto whole = static_cast<long long>(std::ceil(seconds));
        std::snprintf(buffer.data(), buffer.size(), "%lld min %lld s", whole / 60, whole % 60);
    } else if (seconds >= 1) {
        std::snprintf(buffer.data(), buffer.size(), "%.1f s", seconds);
    } else {
        std::snprintf(buffer.data(), buffer.size(), "%.0f ms", micros / 1000.0);
    }
    return buffer.data();
}

std::string shortSerial(const SerialSettings &serial) {
    const char parity = serial.parity == Parity::None ? 'N' : (serial.parity == Parity::Even ? 'E' : 'O');
    return std::to_string(serial.baud) + " " + std::to_string(serial.dataBits) + parity +
           std::to_string(serial.stopBits);
}

} // namespace rtuaddr::plan
