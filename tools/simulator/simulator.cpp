/*
 * Simulates a set of stations, each with its own image, and puts the requests and their outcomes
 * in words for the log. The constructor builds the images from the setup, fills in the given
 * values and registers the behaviours. After that a transport loop such as serveRtu calls
 * advance() to let behaviours change the images, and answer() for each request. answer() applies
 * the deliberate faults first and leaves the rest to answerRequest, with handler_ carrying the
 * device's limits and identity. The note functions write only when logging is on.
 */
#include "simulator/simulator.h"

#include "messages/device_messages.h"
#include "messages/json.h"
#include "messages/messages.h"
#include "protocol/modbus_map.h"

#include <algorithm>

namespace rtuaddr::simulator {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

// Puts one configured value into the area named by its read function. The address is not checked
// here, so it must lie within the area.
void store(StationImage &image, const ServedValue &value) {
    switch (value.function) {
    case function::readCoils:
        image.coils[value.address] = value.value != 0 ? 1 : 0;
        break;
    case function::readDiscreteInputs:
        image.discreteInputs[value.address] = value.value != 0 ? 1 : 0;
        break;
    case function::readHoldingRegisters:
        // Only the bits in the mask change, so several values can share a register: 0x1200 with
        // mask 0x00FF and value 0x0034 becomes 0x1234. Coils and discrete inputs ignore the mask.
        image.holdingRegisters[value.address] = static_cast<std::uint16_t>(
            (image.holdingRegisters[value.address] & ~value.mask) | (value.value & value.mask));
        break;
    default:
        image.inputRegisters[value.address] = static_cast<std::uint16_t>(
            (image.inputRegisters[value.address] & ~value.mask) | (value.value & value.mask));
        break;
    }
}

// Two digits a byte with spaces between: 0x01 and 0xAB give "01 AB", and no bytes give an empty
// text.
std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

} // namespace

std::string describeRequest(std::span<const std::uint8_t> pdu) {
    // Address and second field take five bytes; shorter requests, such as 0x11 and 0x2B/0x0E, are
    // described by their function alone. This also admits an empty pdu.
    if (pdu.size() < 5) {
        return functionCodeText(pdu.empty() ? 0 : pdu[0]);
    }
    const std::uint8_t function = pdu[0];
    const std::uint32_t address = (std::uint32_t{pdu[1]} << 8U) | pdu[2];
    // The quantity for reads and multiple writes, the value for single writes, the AND mask for
    // 0x16. For 0x17 these two fields are the read range, so its write range is not described.
    const std::uint32_t second = (std::uint32_t{pdu[3]} << 8U) | pdu[4];
    const ModbusArea *area = nullptr;
    for (const ModbusArea &candidate : modbusAreaTable) {
        // Rows for single bits of registers are passed over, and 0x16 and 0x17 are matched through
        // area code 0. The loop does not stop at a match, so a later matching row would win.
        if (!candidate.registerBit &&
            (candidate.readFunction == function || candidate.writeSingle == function ||
             candidate.writeMultiple == function ||
             ((function == function::maskWriteRegister || function == function::readWriteRegisters) &&
              candidate.code == 0))) {
            area = &candidate;
        }
    }
    std::string text = functionCodeText(function);
    if (area == nullptr) {
        return text;
    }
    // Turns the 0-based address into the reference number: with a base of 40001, address 9 is
    // 40010, and a count of 3 reads "40010 to 40012".
    const std::uint32_t first = area->referenceBase + address;
    const bool single = function == function::writeSingleCoil || function == function::writeSingleRegister ||
                        function == function::maskWriteRegister;
    text.append(" ").append(area->modbusArea).append(" ").append(std::to_string(first));
    if (!single && second > 1) {
        text += " to " + std::to_string(first + second - 1);
    }
    return text;
}

std::string servingBanner(const ServeSetup &setup, const std::vector<std::uint8_t> &stations,
                          const std::string &where) {
    // The flags appear in the JSON only when they are on; a reader has to take a missing one as
    // false.
    if (setup.json) {
        JsonArray served;
        for (const std::uint8_t station : stations) {
            served.number(station);
        }
        JsonObject object;
        object.raw("serving", served.finish());
        if (setup.anyUnit) {
            object.boolean("anyUnit", true);
        }
        if (setup.echo) {
            object.boolean("echo", true);
        }
        return object.text("on", where).finish(); // as given: the JSON writer escapes it
    }
    std::string list;
    for (const std::uint8_t station : stations) {
        list += (list.empty() ? "" : ", ") + std::to_string(station);
    }
    // With anyUnit the station list is not shown, as every unit id is answered.
    const std::string who =
        setup.anyUnit ? "every unit id" : "station" + std::string(stations.size() == 1 ? " " : "s ") + list;
    return "serving " + who + " on " + terminalText(where) + (setup.echo ? ", echoing every byte it is sent" : "");
}

// Images come first, because values and behaviours for a station without one are skipped. Values
// are stored before advance() runs the behaviours for the first time, so these start from the
// configured image.
Simulator::Simulator(const ServeSetup &setup, std::FILE *out) : setup_(setup), out_(out) {
    for (const std::uint8_t station : setup.stations) {
        images_.emplace(station, newStationImage());
    }
    for (const ServedValue &value : setup.values) {
        if (const auto found = images_.find(value.station); found != images_.end()) {
            store(found->second, value);
        }
    }
    const auto now = Behaviours::Clock::now();
    for (const ServedBehaviour &behaviour : setup.behaviours) {
        if (images_.contains(behaviour.station)) {
            behaviours_.add(behaviour, now);
        }
    }
    advance();
    // handler_ keeps pointers and a view into the setup passed in, so that object must outlive the
    // simulator and stay where it is.
    handler_.present = setup.present.limited ? &setup.present : nullptr;
    handler_.identity = setup.identified ? &setup.identity : nullptr;
    handler_.exceptions = setup.faults.exceptions;
}

// Decides in a fixed order: broadcast, unknown station, drop, missing function, busy, and only
// then the real handler. send becomes true only once an answer has been built. For a served
// station pdu must not be empty, as its function code is read without a check.
SimulatedAnswer Simulator::answer(std::uint8_t station, std::span<const std::uint8_t> pdu, bool tcp) {
    SimulatedAnswer result;
    const std::span reply(result.pdu);
    if (!tcp && station == 0) {
        // A broadcast: every station carries out a write, none answers.
        for (auto &[number, image] : images_) {
            (void)answerRequest(image, handler_, pdu, reply);
        }
        note(station, pdu, "broadcast, no answer");
        return result;
    }
    // Over TCP with anyUnit, one image, the first, stands for all unit ids. If there are no images
    // at all, begin() equals end() and the request counts as not served.
    auto found = tcp && setup_.anyUnit ? images_.begin() : images_.find(station);
    if (found == images_.end()) {
        note(station, pdu, "not served, no answer");
        return result;
    }
    // One count for all stations together. Dropped requests are counted too, while broadcasts and
    // stations not served are not.
    ++requests_;
    // An interval of 3 hits requests 3, 6, 9 and so on; 0 turns the fault off and keeps the modulo
    // from dividing by zero. Dropping is tested first, so with dropEvery 2 and busyEvery 4 no busy
    // answer is ever sent.
    const auto due = [this](std::uint32_t every) { return every != 0 && requests_ % every == 0; };
    if (due(setup_.faults.dropEvery)) {
        note(station, pdu, "dropped on purpose, no answer");
        return result;
    }
    const auto &missing = setup_.faults.missingFunctions;
    // Set anew for each request, so that 0x11 reports the station addressed, also when anyUnit
    // maps several ids to one image.
    handler_.serverId = station;
    if (std::find(missing.begin(), missing.end(), pdu[0]) != missing.end()) {
        result.length = exceptionAnswer(pdu[0], exceptionIllegalFunction, reply);
    } else if (due(setup_.faults.busyEvery)) {
        result.length = exceptionAnswer(pdu[0], exceptionServerBusy, reply);
    } else {
        result.length = answerRequest(found->second, handler_, pdu, reply);
    }
    result.send = true;
    if (logging()) {
        const std::span answer = reply.first(result.length);
        std::string outcome = "answered";
        if (isException(answer)) {
            const std::uint8_t code = answer[1];
            // The second byte of an exception answer is its code, shown in hex and followed by its
            // name if it has one.
            outcome = "exception " + hexText(answer.subspan(1, 1));
            if (const std::string_view name = exceptionName(code); !name.empty()) {
                outcome.append(" (").append(name).append(")");
            }
        }
        note(station, pdu, outcome);
    }
    return result;
}

// The lookup returns null for a station without an image. The clock is not read when there are no
// behaviours.
void Simulator::advance() {
    if (!behaviours_.empty()) {
        behaviours_.advance(Behaviours::Clock::now(), [this](std::uint8_t station) -> StationImage * {
            const auto found = images_.find(station);
            return found == images_.end() ? nullptr : &found->second;
        });
    }
}

void Simulator::note(std::uint8_t station, std::span<const std::uint8_t> pdu, const std::string &outcome) {
    if (!logging()) {
        return; // no request is put in words unless the log asks for it
    }
    if (!setup_.json) {
        print("station " + std::to_string(station) + ": " + describeRequest(pdu) + ": " + outcome);
        return;
    }
    JsonObject object;
    print(object.number("station", station).text("request", describeRequest(pdu)).text("answer", outcome).finish());
}

// For bytes that never became a request, which is why they are shown raw rather than through
// describeRequest.
void Simulator::noteIgnored(std::string_view reason, std::span<const std::uint8_t> bytes) {
    if (!logging()) {
        return;
    }
    if (!setup_.json) {
        print(std::string(reason) + " ignored: " + hexText(bytes));
        return;
    }
    JsonObject object;
    print(object.text("ignored", std::string(reason)).text("frame", hexText(bytes)).finish());
}

void Simulator::noteClient(std::string_view event) {
    if (!logging()) {
        return;
    }
    if (!setup_.json) {
        print(std::string(event));
        return;
    }
    JsonObject object;
    print(object.text("client", std::string(event)).finish());
}

// Flushed after each line, so that whoever follows the log through a pipe or file sees a request
// when it happens.
void Simulator::print(const std::string &line) const {
    std::fputs((line + "\n").c_str(), out_);
    std::fflush(out_);
}

} // namespace rtuaddr::simulator
