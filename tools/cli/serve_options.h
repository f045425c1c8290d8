// The simulator's own options, read into its setup: the TCP listening address, the stations,
// the faults on purpose, the device map and the identity.  Each reader gives the usage error's
// message, or the problem of a file, and leaves the setup as it was on an error.
#pragma once

#include "cli/device_options.h"
#include "cli/options.h"
#include "simulator/device_server.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

// A literal IPv4 address in its plain form: four decimal parts of 0 to 255 without leading
// zeros, as 127.0.0.1.
[[nodiscard]] bool isPlainIpv4(std::string_view text);

// A literal IPv6 address in its plain form (RFC 5952): lower case, no leading zeros, the longest
// run of zero groups as "::", as ::1 and fe80::1; not ::0, 0::, ::0001 or 0:0:0:0:0:0:0:1.
[[nodiscard]] bool isPlainIpv6(std::string_view text);

// --tcp or --rtu-over-tcp (option) [ADDRESS:]PORT.
[[nodiscard]] std::optional<std::string> readTcpTarget(std::string_view option, std::string_view tcp,
                                                       simulator::ServerTarget &target);

// Every value of a repeatable option, each a number from low to high.
[[nodiscard]] std::optional<std::string> numbersOf(const Arguments &arguments, std::string_view name, std::int64_t low,
                                                   std::int64_t high, std::vector<std::uint8_t> &numbers);

// --no-function, --delay, --busy-every, --drop-every and --exception.
[[nodiscard]] std::optional<std::string> readFaults(const Arguments &arguments, simulator::ServedFaults &faults);

// --map FILE: a device map, or a tag list whose tags' registers and bits are the device's.
[[nodiscard]] std::optional<TagsProblem> readPresent(const std::string &path, simulator::PresentAddresses &present);

// --identity "VENDOR;PRODUCT;REVISION".
[[nodiscard]] std::optional<std::string> readIdentity(std::string_view text, simulator::DeviceIdentity &identity);

} // namespace rtuaddr::cli
