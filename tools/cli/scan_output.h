// What the search for stations prints: each device found, each setting's tally, the plan it
// announces first and the result, as text or as JSON objects.
#pragma once

#include "cli/commands.h"
#include "link/bus_scan.h"
#include "messages/json.h"
#include "protocol/modbus_map.h"

#include <string>

namespace rtuaddr::cli {

// How the scan names what it tries: unit ids over Modbus TCP, stations behind a serial device
// server or on a line of its own.
struct ScanWords {
    bool tcp;     // unit ids, not stations
    bool overTcp; // one connection, no serial settings to try
};

// "answers holding register 40001", "answers holding register 40001 late, after its try's wait: ..."
[[nodiscard]] std::string deviceAnswer(const link::FoundDevice &device, const protocol::ModbusArea &area,
                                       std::uint32_t address);
// A setting's tries, devices, silences, CRCs and garbage in words.
[[nodiscard]] std::string tallyText(const link::SettingTally &tally, bool tcp);
[[nodiscard]] messages::JsonObject serialJson(const ground::SerialSettings &serial);
[[nodiscard]] std::string identityJson(const link::Identity &identity);
void writeIdentity(const Io &io, const link::Identity &identity);

// A device found, as a line of text or one JSON object, flushed at once.
void writeFound(const Io &io, bool json, const link::BusScanPlan &plan, const ScanWords &words,
                const protocol::ModbusArea &area, const link::FoundDevice &device);
// The summary object of scan --json.
[[nodiscard]] std::string scanSummaryJson(const link::BusScanPlan &plan, const ScanWords &words,
                                          const link::BusScanResult &result);
// The result line: the devices found, why the scan stopped, and a hint at noise.
[[nodiscard]] std::string scanResultText(const link::BusScanResult &result);
// "scan 1 setting x 247 stations: 247 tries, at most 18.8 s": what the search will do, first.
void writeScanPlan(const Io &io, const link::BusScanPlan &plan, const ScanWords &words);

} // namespace rtuaddr::cli
