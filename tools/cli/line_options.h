// Where the device is: --port DEVICE or --tcp HOST[:PORT] for one line, or --line N=CONNECTION,
// once for each link of a plant's list, with CONNECTION in one of the connection kinds below.
#pragma once

#include "cli/options.h"
#include "ground/link_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

inline constexpr OptionDef lineOptionDef{
    .name = "line",
    .valueName = "N=CONNECTION",
    .help = "the line of link N, once for each link: a serial device with optional settings "
            "(/dev/ttyUSB0,19200,8E1), tcp:HOST[:PORT] (Modbus TCP) or rtu-over-tcp:HOST[:PORT] (a serial device "
            "server); the lines are polled side by side"};

// One --line: the link whose tags it carries and where it talks.
struct LineOption {
    std::uint8_t link = 0;
    ground::LinkTarget target;
};

// HOST[:PORT] of a Modbus TCP connection into target (an IPv6 address in brackets when a port
// follows: [::1]:1502); the message of a bad one, naming the option as given ("--tcp").
[[nodiscard]] std::optional<std::string> readTcpEndpoint(std::string_view text, std::string_view option,
                                                         ground::LinkTarget &target);

// A connection of a --line: the serial device with its settings (the base's where it names none),
// or the endpoint of a kind that a prefix names.  The message of a bad one.
[[nodiscard]] std::optional<std::string> readConnection(std::string_view text, std::string_view option,
                                                        ground::LinkTarget &target);

// Every --line of the arguments, in the order given, each starting from base (the serial
// settings, timeout and retries of the shared options).  The message of the first bad one, or of
// a link given twice.
[[nodiscard]] std::optional<std::string> readLineOptions(const Arguments &arguments, const ground::LinkTarget &base,
                                                         std::vector<LineOption> &lines);

} // namespace rtuaddr::cli
