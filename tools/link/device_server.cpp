/*
 * Answers Modbus requests out of one in-memory image per station, over a serial line or for
 * several TCP clients at once. runServer builds the Server, loads the starting values into its
 * images, composes the banner and enters serveRtu or serveTcp, which return only on failure. Both
 * loops hand each frame they accept to Server::answer, which picks the image by the frame's
 * station and lets modbus_reply read or write it and send the reply. What a client writes
 * therefore stays in the image and is seen by later requests to that station, whichever client
 * sends them.
 */
#include "link/device_server.h"

#include "ground/modbus_map.h"
#include "link/modbus_context.h"
#include "link/platform.h"
#include "messages/device_messages.h"
#include "messages/json.h"
#include "messages/messages.h"

#include "catalogue/device_ranges.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

namespace {

// modbus_mapping_free releases the four tables along with the struct, which a plain delete would
// not.
struct MappingFree {
    void operator()(modbus_mapping_t *mapping) const { modbus_mapping_free(mapping); }
};
using Mapping = std::unique_ptr<modbus_mapping_t, MappingFree>;

// Items of each data area, from the device-range tables: every address the driver can name.
constexpr std::uint32_t holdingRegisters = wordRangeTable[0].wordMax - wordRangeTable[0].wordMin + 1;
// Both ends of a range belong to it, hence the + 1: a range of 0 to 9 has 10 items.
constexpr std::uint32_t inputRegisters = wordRangeTable[1].wordMax - wordRangeTable[1].wordMin + 1;
constexpr std::uint32_t coils = bitRangeTable[2].bitMax - bitRangeTable[2].bitMin + 1;
constexpr std::uint32_t discreteInputs = bitRangeTable[3].bitMax - bitRangeTable[3].bitMin + 1;

// Each area starts at address 0, so the 0-based address of a request is also the table index that
// store uses. The tables start zeroed; the result is null when the allocation fails.
Mapping newImage() {
    return Mapping(
        modbus_mapping_new_start_address(0, coils, 0, discreteInputs, 0, holdingRegisters, 0, inputRegisters));
}

// The address indexes the table directly, so the caller must keep it below the size of the area.
void store(modbus_mapping_t &image, const ServedValue &value) {
    switch (value.function) {
    case 0x01:
        image.tab_bits[value.address] = value.value != 0 ? 1 : 0;
        break;
    case 0x02:
        image.tab_input_bits[value.address] = value.value != 0 ? 1 : 0;
        break;
    case 0x03:
        // Only the bits in the mask change: 0x1234 with mask 0x00FF and value 0xABCD becomes
        // 0x12CD. Several values can thus fill different bits of one register.
        image.tab_registers[value.address] =
            static_cast<std::uint16_t>((image.tab_registers[value.address] & ~value.mask) | (value.value & value.mask));
        break;
    default:
        image.tab_input_registers[value.address] = static_cast<std::uint16_t>(
            (image.tab_input_registers[value.address] & ~value.mask) | (value.value & value.mask));
        break;
    }
}

// The request in words: "0x03 holding registers 40001 to 40002".
std::string describePdu(const std::uint8_t *pdu, std::size_t length) {
    // Function, address and second field take five bytes; a shorter request is named by its
    // function code alone.
    if (length < 5) {
        return functionCodeText(length > 0 ? pdu[0] : 0);
    }
    const std::uint8_t function = pdu[0];
    const std::uint32_t address = (std::uint32_t{pdu[1]} << 8U) | pdu[2];
    // The count for reads and multiple writes, but the value for 0x05 and 0x06 and the AND mask
    // for 0x16; single keeps those from being read as a count.
    const std::uint32_t second = (std::uint32_t{pdu[3]} << 8U) | pdu[4];
    const ModbusArea *area = nullptr;
    // Rows for bits within registers are passed over, and 0x16 is tied to the area of code 0 by
    // hand. Without a match the text is the function code alone.
    for (const ModbusArea &candidate : modbusAreaTable) {
        if (!candidate.registerBit &&
            (candidate.readFunction == function || candidate.writeSingle == function ||
             candidate.writeMultiple == function || (function == 0x16 && candidate.code == 0))) {
            area = &candidate;
        }
    }
    std::string text = functionCodeText(function);
    if (area == nullptr) {
        return text;
    }
    // With a referenceBase of 40001, address 107 and count 3 give "40108 to 40110".
    const std::uint32_t first = area->referenceBase + address;
    const bool single = function == 0x05 || function == 0x06 || function == 0x16;
    text.append(" ").append(area->modbusArea).append(" ").append(std::to_string(first));
    if (!single && second > 1) {
        text += " to " + std::to_string(first + second - 1);
    }
    return text;
}

// Owns the images and writes the log; out is borrowed and must stay open as long as the server
// runs.
class Server {
public:
    Server(const std::vector<std::uint8_t> &stations, bool log, bool json, std::FILE *out)
        : log_(log), json_(json), out_(out) {
        // A station given twice just gets a new image in place of its first, so there is one per
        // number.
        for (const std::uint8_t station : stations) {
            images_[station] = newImage();
        }
    }
    // Must hold before load is called, which dereferences the images without a check of its own.
    [[nodiscard]] bool ready() const {
        return std::all_of(images_.begin(), images_.end(), [](const auto &entry) { return entry.second != nullptr; });
    }
    void load(const std::vector<ServedValue> &values) {
        for (const ServedValue &value : values) {
            // Values for a station that is not served are dropped silently. Where two values set
            // the same bits, the later one wins.
            const auto found = images_.find(value.station);
            if (found != images_.end()) {
                store(*found->second, value);
            }
        }
    }
    // Answers one request frame (an RTU frame with its CRC, or a TCP frame) for its station.
    void answer(modbus_t *context, const std::uint8_t *frame, int length, int headerLength, bool tcp) {
        // The station is the last byte of the header in both forms: byte 0 of an RTU frame, byte 6
        // (the unit identifier) of a TCP frame with its 7-byte header.
        const std::uint8_t station = frame[headerLength - 1];
        const std::uint8_t *pdu = frame + headerLength;
        // A read request of 8 bytes on RTU leaves 8 - 1 - 2 = 5; the same request on TCP has 12
        // bytes and leaves 12 - 7 = 5.
        const std::size_t pduLength = static_cast<std::size_t>(length - headerLength - (tcp ? 0 : 2));
        const std::string request = describePdu(pdu, pduLength);
        const auto found = images_.find(station);
        // Silence, not an exception, is what a master sees of a station that is not on the line.
        if (found == images_.end()) {
            note(station, request, "not served, no answer");
            return;
        }
        if (!tcp) {
            modbus_set_slave(context, station);
        }
        const int sent = modbus_reply(context, frame, length, found->second.get());
        if (sent == -1) {
            note(station, request, "answer not sent (" + std::string(modbus_strerror(errno)) + ")");
            return;
        }
        // An exception is a function code and an exception code: 5 bytes with station and CRC, 9
        // with the TCP header. Even the shortest normal answer to a read is longer, so the length
        // alone tells them apart.
        const int exceptionLength = tcp ? 9 : 5;
        note(station, request, sent == exceptionLength ? "exception" : "answered");
    }
    // One line of the log: "station 1: 0x03 holding registers 40001: answered", or as JSON.
    void note(std::uint8_t station, const std::string &request, const std::string &outcome) {
        if (!json_) {
            print("station " + std::to_string(station) + ": " + request + ": " + outcome);
            return;
        }
        JsonObject object;
        print(object.number("station", station).text("request", request).text("answer", outcome).finish());
    }
    void noteIgnored(const std::string &frame) {
        if (!json_) {
            print("frame with a wrong CRC ignored: " + frame);
            return;
        }
        JsonObject object;
        print(object.text("ignored", "wrong CRC").text("frame", frame).finish());
    }
    // The one test of the log flag: without it, note and noteIgnored end here. The flush lets a
    // program reading through a pipe see each line at once.
    void print(const std::string &line) const {
        if (log_) {
            std::fputs((line + "\n").c_str(), out_);
            std::fflush(out_);
        }
    }
    // The map is sorted, so this is the lowest number and not the first one given: stations 7 and
    // 3 yield 3. Needs at least one station.
    [[nodiscard]] std::uint8_t firstStation() const { return images_.begin()->first; }

private:
    std::map<std::uint8_t, Mapping> images_;
    bool log_;
    bool json_;
    std::FILE *out_;
};

std::string stationList(const std::vector<std::uint8_t> &stations) {
    std::string text;
    for (const std::uint8_t station : stations) {
        text += (text.empty() ? "" : ", ") + std::to_string(station);
    }
    return text;
}

int serveRtu(const ServerTarget &target, Server &server, const std::string &banner, std::FILE *out, std::FILE *err) {
    clearOpenError();
    const ModbusContext context = newRtuContext(target.port, target.serial);
    if (!context || modbus_connect(context.get()) == -1) {
        std::fprintf(err, "rtuaddr: cannot open %s: %s\n", terminalText(target.port).c_str(),
                     openErrorText("the port cannot be opened").c_str());
        return 1;
    }
    // Printed only after the port is open, so whoever waits for the banner can start sending.
    std::fprintf(out, "%s\n", banner.c_str());
    std::fflush(out);
    if (!canReadRawFrames()) {
        // Through libmodbus, which takes only the frames of one station.
        modbus_set_slave(context.get(), server.firstStation());
        std::vector<std::uint8_t> query(MODBUS_RTU_MAX_ADU_LENGTH);
        for (;;) {
            const int length = modbus_receive(context.get(), query.data());
            // A length of 0 is a frame for another station, which libmodbus filters out. A wrong
            // CRC or a timeout leaves the line usable, so the wait goes on; other errors end the
            // server.
            if (length > 0) {
                server.answer(context.get(), query.data(), length, 1, false);
            } else if (length == -1 && errno != EMBBADCRC && errno != ETIMEDOUT) {
                std::fprintf(err, "rtuaddr: %s: %s\n", terminalText(target.port).c_str(), modbus_strerror(errno));
                return 1;
            }
        }
    }
    // Reading from the descriptor bypasses libmodbus's station filter, so requests for several
    // stations get through. The context stays in use for sending the replies.
    const int descriptor = modbus_get_socket(context.get());
    std::vector<std::uint8_t> frame;
    constexpr std::uint32_t waitMillis = 500;
    constexpr int shortest = 4; // station, function, CRC
    for (;;) {
        const int length = readRtuRequest(descriptor, frame, waitMillis);
        if (length < 0) {
            std::fprintf(err, "rtuaddr: %s: the line was lost\n", terminalText(target.port).c_str());
            return 1;
        }
        if (length == 0) {
            continue;
        }
        const auto size = static_cast<std::size_t>(length);
        // The length is tested first, since size - 2 would wrap around for a single byte. The low
        // byte comes first: a frame ending in 84 0A carries the CRC 0x0A84.
        const bool crcGood =
            length >= shortest && rtuCrc(frame.data(), size - 2) == (frame[size - 2] | (frame[size - 1] << 8U));
        if (!crcGood) {
            server.noteIgnored(hexBytes(std::span(frame.data(), size)));
            continue;
        }
        server.answer(context.get(), frame.data(), length, 1, false);
    }
}

// Four decimal parts of 0 to 255 separated by dots, as 127.0.0.1 or 0.0.0.0.
bool isDottedIpv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Reading stops after three digits, so in "1234.0.0.1" the 4 is left over and fails the
        // test for a dot.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3; ++i, ++digits) {
            value = value * 10U + static_cast<unsigned>(text[i] - '0');
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    return i == text.size();
}

int serveTcp(const ServerTarget &target, Server &server, const std::string &banner, std::FILE *out, std::FILE *err) {
    clearOpenError();
    // modbus_new_tcp listens on a dotted IPv4 address only: it turns any other text (a host name,
    // an IPv6 address) into 255.255.255.255, where no client reaches.  Those go through the
    // protocol-independent form, which resolves them, as the device commands' --tcp does.
    const bool dotted = isDottedIpv4(target.address);
    const ModbusContext context(
        dotted ? modbus_new_tcp(target.address.c_str(), static_cast<int>(target.tcpPort))
               : modbus_new_tcp_pi(target.address.c_str(), std::to_string(target.tcpPort).c_str()));
    // The listen call here and the accept call below must be of the same form as the context. The
    // 4 is the queue of connections not yet accepted, not a limit on clients.
    int listening = !context ? -1
                    : dotted ? modbus_tcp_listen(context.get(), 4)
                             : modbus_tcp_pi_listen(context.get(), 4);
    if (listening == -1) {
        std::fprintf(err, "rtuaddr: cannot listen on %s: %s\n",
                     terminalText(tcpEndpoint(target.address, target.tcpPort)).c_str(),
                     openErrorText("the address cannot be taken").c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", banner.c_str());
    std::fflush(out);
    // Every client at once, as an HMI keeps its connection while an engineer reads beside it.
    std::vector<std::uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
    // Entry 0 stays the listening socket and the clients follow it; ready is read by the same
    // indexes.
    std::vector<int> sockets{listening};
    std::vector<bool> ready;
    constexpr std::uint32_t waitMillis = 500;
    for (;;) {
        if (waitForSockets(sockets, ready, waitMillis) < 0) {
            std::fprintf(err, "rtuaddr: waiting for clients: %s\n", modbus_strerror(errno));
            return 1;
        }
        // Runs backwards so that an erase moves only entries already handled: with clients at 1, 2
        // and 3, erasing 2 moves the last one down, and the next index is 1, still in step with
        // ready. It stops before entry 0.
        for (std::size_t i = sockets.size(); i-- > 1;) {
            if (!ready[i]) {
                continue;
            }
            // The context has one current socket, which both the receive and the reply use, so it
            // must be switched before each request.
            modbus_set_socket(context.get(), sockets[i]);
            const int length = modbus_receive(context.get(), query.data());
            if (length > 0) {
                server.answer(context.get(), query.data(), length, modbus_get_header_length(context.get()), true);
            } else if (length == -1) {
                // A receive error ends this client alone; the others keep their connections.
                closeSocket(sockets[i]); // the client went away
                sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Done after the clients, because a new socket has no entry in ready until the next wait.
        if (ready[0]) {
            const int client =
                dotted ? modbus_tcp_accept(context.get(), &listening) : modbus_tcp_pi_accept(context.get(), &listening);
            if (client == -1) {
                std::fprintf(err, "rtuaddr: accept: %s\n", modbus_strerror(errno));
                return 1;
            }
            sockets.push_back(client);
        }
    }
}

} // namespace

// Works bit by bit from the low end, without a table. The single byte 0x01 gives 0x807E, and no
// bytes at all give 0xFFFF.
std::uint16_t rtuCrc(const std::uint8_t *data, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The bit shifted out decides the XOR: 0xFFFE becomes 0x7FFF, which then becomes
            // 0x3FFF ^ 0xA001 = 0x9FFE.
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1U) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1U);
        }
    }
    return crc;
}

int runServer(const ServerTarget &target, const std::vector<std::uint8_t> &stations,
              const std::vector<ServedValue> &values, bool log, bool json, std::FILE *out, std::FILE *err) {
    Server server(stations, log, json, out);
    if (!server.ready()) {
        std::fprintf(err, "rtuaddr: cannot allocate the data areas: %s\n", modbus_strerror(errno));
        return 1;
    }
    server.load(values);
    const std::string where = target.tcp ? tcpEndpoint(target.address, target.tcpPort)
                                         : target.port + " (" + describeSerial(target.serial) + ")";
    // Where libmodbus reads the serial frames, it passes on only those of one station: the
    // banner names the station that answers, not the ones asked for.
    std::vector<std::uint8_t> answering = stations;
    if (!target.tcp && !canReadRawFrames() && stations.size() > 1) {
        answering = {server.firstStation()};
        std::fprintf(err, "rtuaddr: %s: on Windows a serial simulator answers as one station only: station %u\n",
                     terminalText(target.port).c_str(), static_cast<unsigned>(server.firstStation()));
    }
    std::string banner = "serving station" + std::string(answering.size() == 1 ? " " : "s ") + stationList(answering) +
                         " on " + terminalText(where);
    // Replaces the plain banner by an object with the stations as an array, so that each line on
    // out is JSON.
    if (json) {
        JsonArray served;
        for (const std::uint8_t station : answering) {
            served.number(station);
        }
        JsonObject object;
        // As given: the JSON writer escapes it.
        banner = object.raw("serving", served.finish()).text("on", where).finish();
    }
    // The banner goes along to be printed once the line is open; a failed open leaves only the
    // message on err.
    return target.tcp ? serveTcp(target, server, banner, out, err) : serveRtu(target, server, banner, out, err);
}

} // namespace rtuaddr::cli
