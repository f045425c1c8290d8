// What monitoring a device needs from the system: the wall-clock time of a sample as the tool
// writes it (local time with milliseconds; ISO 8601 with the offset from UTC for files and JSON)
// and the height of the terminal a poll's table is drawn on.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace rtuaddr::platform {

using SampleTime = std::chrono::system_clock::time_point;

// "14:05:12.345": the local time of day with milliseconds.
[[nodiscard]] std::string localTimeText(SampleTime time);

// "2026-12-30T14:05:12.345+01:00": the local date and time with milliseconds and its offset.
[[nodiscard]] std::string isoTimeText(SampleTime time);

// "2026-12-30 14:05:12.345": the date and time with milliseconds, local or UTC, as spreadsheets
// read a date (no "T", no offset).
[[nodiscard]] std::string spreadsheetTimeText(SampleTime time, bool utc);

// The rows of the terminal behind the stream; 0 when it is no terminal or does not tell.
[[nodiscard]] int terminalRows(std::FILE *stream);

} // namespace rtuaddr::platform
