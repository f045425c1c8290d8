/*
 * Reads where a device is reached from the text of the connection options into a LinkTarget.
 * readLineOptions splits each N=CONNECTION and hands the connection to readConnection, which picks
 * a reader by prefix or falls back to a serial device. Each reader returns no value on success or
 * the message for the user, and overwrites only the settings the text names, so the others keep
 * what the target held before. A target may be partly changed when a message is returned and
 * should then not be used.
 */
#include "cli/line_options.h"

#include "messages/messages.h"

#include <algorithm>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

namespace {

std::optional<std::string> readModbusTcp(std::string_view endpoint, std::string_view option, LinkTarget &target) {
    target.transport = Transport::Tcp;
    return readTcpEndpoint(endpoint, option, target);
}

// RTU frames, CRC and all, over one TCP connection to a serial device server.
std::optional<std::string> readRtuOverTcp(std::string_view endpoint, std::string_view option, LinkTarget &target) {
    target.transport = Transport::RtuOverTcp;
    return readTcpEndpoint(endpoint, option, target);
}

// The connection kinds a --line names by a prefix; a connection without one is a serial device.
// A new transport is one more row.
struct ConnectionKind {
    // Includes the colon; readConnection cuts off exactly this length before it calls read.
    std::string_view prefix;
    std::optional<std::string> (*read)(std::string_view endpoint, std::string_view option, LinkTarget &target);
};
constexpr std::array<ConnectionKind, 2> connectionKinds{
    {
     {.prefix = "tcp:", .read = readModbusTcp}, // Modbus TCP, MBAP header
        {.prefix = "rtu-over-tcp:", .read = readRtuOverTcp}, // RTU frames through a serial device server
    }
};

// "8E1", "8N2": data bits, parity and stop bits of a serial line.  Modbus RTU sends 8 data bits.
std::optional<std::string> readFraming(std::string_view text, std::string_view option, SerialSettings &serial) {
    const auto bad = [&] {
        return std::string(option) + ": the line's framing is 8N1, 8E1, 8O1, 8N2, 8E2 or 8O2, not " + quotedText(text);
    };
    // The length is tested first, so the three characters can be indexed below.
    if (text.size() != 3 || text[0] != '8' || (text[2] != '1' && text[2] != '2')) {
        return bad();
    }
    switch (text[1]) {
    case 'N':
    case 'n':
        serial.parity = Parity::None;
        break;
    case 'E':
    case 'e':
        serial.parity = Parity::Even;
        break;
    case 'O':
    case 'o':
        serial.parity = Parity::Odd;
        break;
    default:
        return bad();
    }
    serial.stopBits = static_cast<std::uint8_t>(text[2] - '0');
    return std::nullopt;
}

// DEVICE[,BAUD][,FRAMING]: the settings it names replace the base's.
std::optional<std::string> readSerial(std::string_view text, std::string_view option, LinkTarget &target) {
    target.transport = Transport::Rtu;
    const auto comma = text.find(',');
    // Without a comma the find gives npos, and substr then takes the whole text as the device.
    target.port = std::string(text.substr(0, comma));
    if (target.port.empty()) {
        return std::string(option) + " needs a serial device, tcp:HOST[:PORT] or rtu-over-tcp:HOST[:PORT]";
    }
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    bool baudSeen = false;
    bool framingSeen = false;
    // comma does not change in the loop: without one the body never runs, and otherwise the loop
    // ends by the break after the last part or by a return. A trailing comma leaves an empty part,
    // which is refused as framing.
    while (comma != std::string_view::npos) {
        const auto next = rest.find(',');
        const std::string_view part = rest.substr(0, next);
        const bool digits = !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
        // A number is a baud rate only as the first part after the device. In
        // /dev/ttyUSB0,19200,8E1 the first part sets baud and the second goes to readFraming; a
        // second number also goes there and is refused.
        if (digits && !baudSeen && !framingSeen) {
            const auto baud = parseInteger(part);
            // The upper bound is tested before the cast, so a huge number cannot wrap to a valid
            // rate.
            if (!baud || *baud > 4'000'000 || !isLineBaudRate(static_cast<std::uint32_t>(*baud))) {
                return std::string(option) + ": " + quotedText(part) + " is no baud rate a line runs at";
            }
            target.serial.baud = static_cast<std::uint32_t>(*baud);
            baudSeen = true;
        } else if (!framingSeen) {
            if (auto problem = readFraming(part, option, target.serial)) {
                return problem;
            }
            framingSeen = true;
        } else {
            return std::string(option) + ": after the device come its baud rate and framing only " +
                   "(/dev/ttyUSB0,19200,8E1), not " + quotedText(part);
        }
        if (next == std::string_view::npos) {
            break;
        }
        rest = rest.substr(next + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> readTcpEndpoint(std::string_view text, std::string_view option, LinkTarget &target) {
    // An IPv6 address is written in brackets when a port follows: [::1]:1502.
    const bool bracketed = text.starts_with('[') && text.find(']') != std::string_view::npos;
    const auto close = bracketed ? text.find(']') : std::string_view::npos;
    // With brackets the port's colon is looked for after the closing one: [::1]:1502 gives host
    // ::1 and port 1502. Without them the last colon counts, unless there is an earlier one: ::1
    // has two, so the whole text is the host.
    auto colon = bracketed ? text.find(':', close) : text.rfind(':');
    if (!bracketed && colon != std::string_view::npos && text.find(':') != colon) {
        colon = std::string_view::npos; // a bare IPv6 address, without a port
    }
    target.host = bracketed ? std::string(text.substr(1, close - 1)) : std::string(text.substr(0, colon));
    // Without a port tcpPort is left alone, so the target keeps the one it came with.
    if (colon != std::string_view::npos) {
        const auto port = parseInteger(text.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) {
            return std::string(option) + ": the port must be a number from 1 to 65535, not " +
                   quotedText(text.substr(colon + 1));
        }
        target.tcpPort = static_cast<std::uint32_t>(*port);
    }
    if (target.host.empty()) {
        return std::string(option) + " needs a host (HOST or HOST:PORT)";
    }
    return std::nullopt;
}

std::optional<std::string> readConnection(std::string_view text, std::string_view option, LinkTarget &target) {
    for (const ConnectionKind &kind : connectionKinds) {
        if (text.starts_with(kind.prefix)) {
            return kind.read(text.substr(kind.prefix.size()), option, target);
        }
    }
    // Text that starts with no prefix in the table is taken as a device name, a misspelt prefix
    // included.
    return readSerial(text, option, target);
}

// Lines are appended as they are read, so those before a bad one are still in lines when the
// message is returned.
std::optional<std::string> readLineOptions(const Arguments &arguments, const LinkTarget &base,
                                           std::vector<LineOption> &lines) {
    for (const auto &[name, value] : arguments.options) {
        if (name != "line") {
            continue;
        }
        const auto equals = value.find('=');
        const auto link = equals == std::string::npos ? std::nullopt : parseInteger(value.substr(0, equals));
        // The range is tested before the link is narrowed to 8 bits; otherwise 256 would turn into
        // link 0.
        if (!link || *link < 0 || *link > 255) {
            return "--line takes N=CONNECTION, N a link from 0 to 255, not " + quotedText(value);
        }
        const std::string option = "--line " + std::to_string(*link);
        // Entries that lines already held at the call count as well, so a caller starts with an
        // empty list.
        if (std::ranges::any_of(lines, [&](const LineOption &line) { return line.link == *link; })) {
            return option + " is given twice: one line serves one link";
        }
        LineOption line{.link = static_cast<std::uint8_t>(*link), .target = base};
        // The base may carry the device or host of the shared options. Both are cleared because a
        // reader sets just one of them, and the other would stay in this line's target.
        line.target.port.clear();
        line.target.host.clear();
        // The cut is at the first equals sign, so a connection may contain more of them.
        if (auto problem = readConnection(std::string_view(value).substr(equals + 1), option, line.target)) {
            return problem;
        }
        lines.push_back(std::move(line));
    }
    return std::nullopt;
}

} // namespace rtuaddr::cli
