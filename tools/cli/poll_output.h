// What poll writes besides its lines: the table of a terminal, fitted to its rows, and the log
// file of every sample.
#pragma once

#include "cli/device_values.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::cli {

// One tag's line of the table and what puts it first.
struct ScreenRow {
    std::string text;
    bool failed = false;
    bool changed = false;
};

// The lines that fit room rows: every row when they fit, else the failed ones first, then the
// changed ones, then the others, each in their order, as many as fit beside a last line that counts the rest ("  and
// 12 more tags").  room 0 or less: the terminal does not tell, every row is shown.
[[nodiscard]] std::vector<std::string> fittedRows(const std::vector<ScreenRow> &rows, int room);

// How the log writes a sample's time: ISO 8601 with the offset from UTC (as before), or the date
// and time as a spreadsheet reads a date, local or UTC.
enum class LogTime : std::uint8_t { Offset, Local, Utc };

// The form of the log's lines: its time, its delimiter (',' or ';', which writes a decimal comma
// as a spreadsheet of that language reads it), a link column for a run that names links, and a
// units column for a list that has units.
struct LogStyle {
    LogTime time = LogTime::Offset;
    char delimiter = ',';
    bool links = false;
    bool units = false;
};

// The CSV file poll --log appends every sample to: time, tag (its name, else its address), the
// link (where the run names links), the station, address, value and state ("ok", or why the tag
// was not read), and units where the list gives them.  A new or empty file gets the header line
// first.
class PollLog {
public:
    PollLog() = default;
    PollLog(const PollLog &) = delete;
    PollLog &operator=(const PollLog &) = delete;
    ~PollLog();

    // Opens the file to append; the system's reason when it cannot.
    [[nodiscard]] std::optional<std::string> open(const std::string &path, LogStyle style = {});
    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
    // One line per tag of a line's scan (the line of link), written through at once; false when
    // the file failed.
    [[nodiscard]] bool append(const plan::RequestPlan &plan, const std::vector<plan::TagReading> &readings,
                              std::uint8_t link = 0);

private:
    std::FILE *file_ = nullptr;
    LogStyle style_;
};

} // namespace rtuaddr::cli
