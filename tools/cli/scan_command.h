// What the two halves of scan share: the station search (scan_command.cpp) and the map scan
// (map_scan_command.cpp).
#pragma once

#include "cli/commands.h"
#include "cli/device_options.h"
#include "link/modbus_link.h"

#include <string_view>

namespace rtuaddr::cli {

// "9600 baud, 8 data bits, even parity, 1 stop bit" or "127.0.0.1:1502".
[[nodiscard]] std::string lineText(const ground::LinkTarget &target);

// scan --map, at the one setting given.
int runMapScan(const Arguments &arguments, const Io &io, const DeviceSettings &settings);

} // namespace rtuaddr::cli
