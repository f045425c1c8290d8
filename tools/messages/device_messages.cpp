/*
 * Turns the outcome of a request, together with what was asked and of which target, into one
 * sentence for the user. describeLinkError takes the failure from describeFault and joins to it
 * what describeLateAnswer has to say. The station texts need no error: tcpStationWarning and
 * unsentWriteReason both ask isSentToStation, so a warning and a refusal follow the same rule.
 * Where there is nothing to report, these functions return an empty string, and their callers test
 * for that.
 */
#include "messages/device_messages.h"

#include "messages/messages.h"
#include "protocol/limits.h"
#include "protocol/modbus_map.h"
#include "protocol/transport.h"

namespace rtuaddr::messages {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

// The high half of the byte comes first and a leading zero is kept, so 2 gives "02" and 0x1B gives
// "1B". A byte shifted right by 4 is at most 15, which keeps both lookups inside the table.
std::string twoDigits(std::uint8_t code) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text;
    text += hex[code >> 4];
    text += hex[code & 0xFU];
    return text;
}

// Declared ahead because describeLinkError calls it before its body appears. Both unnamed
// namespace blocks are the same namespace within this source, so the declaration and the later
// definition are one function.
std::string describeFault(const LinkError &error, const RequestSubject &subject, const LinkTarget &target);

// One reference takes the singular name and a range the area name; a null area falls back to
// neutral words, so 40101 and 40110 without an area give "items 40101 to 40110".
std::string dataOf(const RequestSubject &subject) {
    const std::string item(subject.area != nullptr ? subject.area->itemName : "item");
    const std::string items(subject.area != nullptr ? subject.area->modbusArea : "items");
    if (subject.firstReference == subject.lastReference) {
        return item + " " + std::to_string(subject.firstReference);
    }
    return items + " " + std::to_string(subject.firstReference) + " to " + std::to_string(subject.lastReference);
}

} // namespace

std::string tcpEndpoint(std::string_view host, std::uint32_t port) {
    // Appended piece by piece: the one-expression form trips GCC 12's -Wrestrict false positive.
    const bool ipv6 = host.find(':') != std::string_view::npos;
    std::string text;
    if (ipv6) {
        text += '[';
    }
    text += host;
    if (ipv6) {
        text += ']';
    }
    text += ':';
    text += std::to_string(port);
    return text;
}

std::string targetName(const LinkTarget &target) {
    // The two port fields differ: tcpPort is the number that goes with host, while port is the
    // name of the line and is used when the transport makes no connection.
    return transportOf(target.transport).connection ? tcpEndpoint(target.host, target.tcpPort) : target.port;
}

std::string describeTarget(const LinkTarget &target) {
    return terminalText(targetName(target));
}

std::string tcpStationWarning(std::uint32_t station) {
    // Unit id 0 has to be tested before the range, because Modbus TCP does send it and the next
    // test would pass it without a warning.
    if (station == 0) {
        return "unit id 0 is the broadcast address of a Modbus TCP gateway's serial line: only a device addressed by "
               "IP answers it";
    }
    if (!isSentToStation(station, true)) {
        return "unit id " + std::to_string(station) + " is outside 0 to 247 and 255, the unit ids Modbus TCP sends";
    }
    return {};
}

std::string unsentWriteReason(std::uint32_t station, bool tcp) {
    if (isSentToStation(station, tcp)) {
        return {};
    }
    // Only an id that isSentToStation has refused for TCP gets here, so tcpStationWarning has text
    // to give. Station 0 over TCP has already returned empty above: its write is sent.
    if (tcp) {
        return tcpStationWarning(station) + "; nothing is written";
    }
    if (station == 0) {
        return "station 0 is the broadcast address: every device on the line would take the write and none would "
               "answer; nothing is written";
    }
    return "station " + std::to_string(station) +
           " is outside 1 to 247, the stations a Modbus RTU master polls; nothing is written";
}

std::string describeLateAnswer(const LinkError &error, const LinkTarget &target) {
    // Zero means that no late answer was seen.
    if (error.lateMs == 0) {
        return {};
    }
    // The timeout that takes the answer in its time, with a margin, in whole tenths of a second.
    const std::uint32_t enough = (error.lateMs + 50 + 99) / 100 * 100;
    // The suggested timeout is the next multiple of 100 that leaves at least 50 ms to spare: 1230
    // gives 1379 / 100 = 13, so 1300, while 1260 gives 1409 / 100 = 14, so 1400.
    return "an answer to an earlier request came " + std::to_string(error.lateMs) +
           " ms after it, past the timeout of " + std::to_string(target.timeoutMs) +
           " ms, and was discarded (--timeout " + std::to_string(enough) + " would catch it)";
}

std::string describeLinkError(const LinkError &error, const RequestSubject &subject, const LinkTarget &target) {
    std::string message = describeFault(error, subject, target);
    const std::string late = describeLateAnswer(error, target);
    // Without a fault the result stays empty even if an answer came late, so a caller that wants
    // to report this after a successful request must call describeLateAnswer itself.
    if (message.empty() || late.empty()) {
        return message;
    }
    return message + "; " + late;
}

namespace {

// The failure itself, without what came late.
std::string describeFault(const LinkError &error, const RequestSubject &subject, const LinkTarget &target) {
    const std::string station = "station " + std::to_string(subject.station);
    // The leading blank and the brackets are part of the string, so the cases below can append it
    // whether or not there is a detail. Cases that need the bare words use error.detail instead.
    const std::string detail = error.detail.empty() ? std::string() : " (" + error.detail + ")";
    switch (error.fault) {
    case LinkFault::None:
        return {};
    case LinkFault::Exception: {
        const std::string_view name = exceptionName(error.exception);
        // Appended piece by piece: the one-expression form trips GCC 12's -Wrestrict false
        // positive in the 32-bit Windows build.
        std::string code = " (exception ";
        code += twoDigits(error.exception);
        // A code without a known name is shown by its number alone.
        if (!name.empty()) {
            code += ", ";
            code += name;
        }
        code += ")";
        switch (error.exception) {
        case exception::illegalFunction:
            return station + " does not support function " + functionCodeText(subject.function) + code;
        case exception::illegalDataAddress:
            // The exception carries only a code, not the reference that failed, so for a range the
            // text claims no more than that some of it is missing.
            if (subject.firstReference == subject.lastReference) {
                return "the device has no " + dataOf(subject) + code;
            }
            return "the device does not have all of " + dataOf(subject) + code;
        case exception::illegalDataValue:
            return "the device refused the request for " + dataOf(subject) + code;
        case exception::serverDeviceFailure:
            return "the device failed while handling the request for " + dataOf(subject) + code;
        case exception::serverDeviceBusy:
            return "the device is busy and did not handle the request for " + dataOf(subject) + code;
        default:
            return "the device answered the request for " + dataOf(subject) + code;
        }
    }
    case LinkFault::Timeout: {
        // retries counts the repeats after the first attempt: with 1000 ms and 2 retries the text
        // reads "within 1000 ms in 3 tries", and with none the number of tries is left out.
        const std::uint32_t tries = target.retries + 1;
        const std::string within = " within " + std::to_string(target.timeoutMs) + " ms" +
                                   (tries > 1 ? " in " + std::to_string(tries) + " tries" : "");
        if (!error.detail.empty()) {
            // Some bytes came, but not the whole answer within its time.
            return "the answer from " + station + " broke off: " + error.detail + within + " (timeout)";
        }
        return "no answer from " + station + within + " (timeout)";
    }
    case LinkFault::Echo:
        return "the answer from " + station +
               " is the request itself: the line echoes what is sent, and --echo off takes it as clean "
               "(--echo auto or on drops the echo)";
    // A timeout of 0 drops the time from the sentence, which would otherwise read "within 0 ms".
    case LinkFault::EchoOnly:
        return "only the echo of the request came back: no device answered as " + station +
               (target.timeoutMs != 0 ? " within " + std::to_string(target.timeoutMs) + " ms" : std::string());
    case LinkFault::OtherAnswer: {
        const std::uint32_t tries = target.retries + 1;
        return "the answer from unit id " + std::to_string(subject.station) + " is an answer to another request" +
               detail + (tries > 1 ? " in each of " + std::to_string(tries) + " tries" : "");
    }
    // Here the detail is part of the sentence and names the sender, so it must read as a noun
    // after "came from".
    case LinkFault::WrongUnit:
        return "the answer to the request for " + dataOf(subject) + " came from " + error.detail + ", not unit id " +
               std::to_string(subject.station) + " as asked";
    case LinkFault::BadCrc:
        return "the answer from " + station + " has a wrong CRC" + detail;
    case LinkFault::BadResponse:
        return "the answer from " + station + " is not a valid response to the request for " + dataOf(subject) + detail;
    case LinkFault::LineLost:
        return "the line to " + describeTarget(target) + " was lost" + detail;
    case LinkFault::Open:
        return describeOpenError(error, target);
    case LinkFault::Refused:
        // Station 0 is handled before the transport is looked at, so it gets the broadcast reason
        // instead of a range that would not explain the refusal.
        if (subject.station == 0) {
            return "nothing sent to station 0: it is the broadcast address, to which no device answers";
        }
        // The framing decides the permitted ids, so this asks for mbap and not for connection,
        // which targetName uses.
        if (transportOf(target.transport).mbap) {
            return "nothing sent to " + station + ": Modbus TCP sends unit ids 0 to 247 and 255" + detail;
        }
        return "nothing sent to " + station + ": a Modbus RTU master polls stations 1 to 247" + detail;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // LinkFault without a case. Such a value would end here with its detail alone.
    return error.detail;
}

} // namespace

// describeFault also calls this for LinkFault::Open, so a failed open reads the same by either
// way.
std::string describeOpenError(const LinkError &error, const LinkTarget &target) {
    return "cannot open " + describeTarget(target) + ": " + error.detail;
}

} // namespace rtuaddr::messages
