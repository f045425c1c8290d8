#include "link/station_identity.h"
#include "protocol/function_codes.h"

#include <algorithm>

namespace rtuaddr::link {

using namespace rtuaddr::protocol;

namespace {

std::string printableOrHex(const std::vector<std::uint8_t> &bytes) {
    const bool printable =
        std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
    if (printable) {
        return {bytes.begin(), bytes.end()};
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += (text.empty() ? "" : " ");
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

// The basic objects of a 0x2B/0x0E answer: 00 vendor name, 01 product code, 02 revision.
bool readIdentification(const std::vector<std::uint8_t> &pdu, Identity &identity) {
    // 2B 0E, read code, conformity, more follows, next object, object count, then the objects.
    constexpr std::size_t objectsAt = 7;
    if (pdu.size() < objectsAt || pdu[1] != 0x0E) {
        return false;
    }
    std::size_t at = objectsAt;
    for (std::size_t object = 0; object < pdu[6]; ++object) {
        if (at + 2 > pdu.size() || at + 2 + pdu[at + 1] > pdu.size()) {
            return false;
        }
        const std::vector<std::uint8_t> value(pdu.begin() + static_cast<long>(at) + 2,
                                              pdu.begin() + static_cast<long>(at) + 2 + pdu[at + 1]);
        const std::string text = printableOrHex(value);
        switch (pdu[at]) {
        case function::identificationObject::vendorName:
            identity.vendor = text;
            break;
        case function::identificationObject::productCode:
            identity.product = text;
            break;
        case function::identificationObject::revision:
            identity.revision = text;
            break;
        default:
            break;
        }
        at += 2U + pdu[at + 1];
    }
    identity.via = "0x2B/0x0E";
    return true;
}

// A 0x11 answer: byte count, the server id, the run indicator (FF running, 00 stopped), and data
// of the device's own.  Data of three parts split by ";" is read as vendor, product and revision.
bool readServerId(const std::vector<std::uint8_t> &pdu, Identity &identity) {
    if (pdu.size() < 4 || pdu[1] + 2U != pdu.size()) {
        return false;
    }
    const std::vector<std::uint8_t> data(pdu.begin() + 4, pdu.end());
    const std::string text = printableOrHex(data);
    identity.via = "0x11";
    identity.serverId = "server id " + printableOrHex({pdu[2]}) + ", " + (pdu[3] == 0xFF ? "running" : "stopped") +
                        (data.empty() ? std::string() : ", data \"" + text + "\"");
    const std::size_t first = text.find(';');
    const std::size_t second = first == std::string::npos ? first : text.find(';', first + 1);
    if (second != std::string::npos && text.find(';', second + 1) == std::string::npos) {
        identity.vendor = text.substr(0, first);
        identity.product = text.substr(first + 1, second - first - 1);
        identity.revision = text.substr(second + 1);
    }
    return true;
}

std::string replyWords(const ProbeReply &reply) {
    switch (reply.result) {
    case ProbeResult::Answer:
        return "an answer that is no identification";
    case ProbeResult::Exception:
    case ProbeResult::Gateway:
        return "exception " + printableOrHex({reply.exception});
    case ProbeResult::Silent:
        return "no answer";
    case ProbeResult::BadCrc:
        return "a wrong CRC";
    case ProbeResult::Garbage:
        return "bytes that are no answer";
    case ProbeResult::LineLost:
        return "the line failed: " + reply.detail;
    }
    return {};
}

} // namespace

Identity identifyStation(ProbeLine &line, std::uint8_t station, double waitMicros) {
    Identity identity;
    // Read Device Identification, basic objects, from object 0.
    const ProbeReply asked = transact(
        line, station,
        {function::encapsulatedInterface, function::readDeviceIdentification, function::basicIdentification, 0x00},
        waitMicros);
    if (asked.result == ProbeResult::Answer && readIdentification(asked.pdu, identity)) {
        return identity;
    }
    const std::string deviceId = "0x2B/0x0E: " + replyWords(asked);
    const ProbeReply reply = reportServerId(line, station, waitMicros);
    if (reply.result == ProbeResult::Answer && readServerId(reply.pdu, identity)) {
        return identity;
    }
    identity.problem = deviceId + "; 0x11: " + replyWords(reply);
    return identity;
}

} // namespace rtuaddr::link
