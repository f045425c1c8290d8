#include "cli/poll_output.h"
#include "ground/file_errors.h"
#include "messages/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

std::vector<std::string> fittedRows(const std::vector<ScreenRow> &rows, int room) {
    std::vector<std::string> shown;
    if (room <= 0 || rows.size() <= static_cast<std::size_t>(room)) {
        for (const ScreenRow &row : rows) {
            shown.push_back(row.text);
        }
        return shown;
    }
    const std::size_t fit = room > 1 ? static_cast<std::size_t>(room - 1) : 0;
    // The failed tags, then the changed ones, then the others.
    const auto rank = [](const ScreenRow &row) { return row.failed ? 0 : (row.changed ? 1 : 2); };
    for (int tier = 0; tier < 3; ++tier) {
        for (const ScreenRow &row : rows) {
            if (rank(row) == tier && shown.size() < fit) {
                shown.push_back(row.text);
            }
        }
    }
    const std::size_t rest = rows.size() - shown.size();
    shown.push_back("  and " + std::to_string(rest) + (rest == 1 ? " more tag" : " more tags"));
    return shown;
}

PollLog::~PollLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

namespace {

std::string logTime(SampleTime time, LogTime form) {
    return form == LogTime::Offset ? isoTimeText(time) : spreadsheetTimeText(time, form == LogTime::Utc);
}

} // namespace

std::optional<std::string> PollLog::open(const std::string &path, LogStyle style) {
    style_ = style;
    errno = 0;
    // Binary: the lines end LF on every system, as the CSV reader takes them.
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) {
        return fileOpenReason(terminalText(path), errno);
    }
    if (std::fseek(file_, 0, SEEK_END) == 0 && std::ftell(file_) == 0) {
        std::string header =
            style_.links ? "time,tag,link,station,address,value,state" : "time,tag,station,address,value,state";
        header += style_.units ? ",units\n" : "\n";
        std::ranges::replace(header, ',', style_.delimiter);
        std::fputs(header.c_str(), file_);
    }
    return std::nullopt;
}

bool PollLog::append(const RequestPlan &plan, const std::vector<TagReading> &readings, std::uint8_t link) {
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const PlanTag &tag = plan.tags[t];
        const TagReading &reading = readings[t];
        // With ';' a number is written with a decimal comma, as the spreadsheet that reads ';' does.
        const bool decimalComma = style_.delimiter == ';' && tag.type != ValueType::String;
        std::string value;
        for (std::string one : valueTexts(reading)) {
            if (decimalComma) {
                std::ranges::replace(one, '.', ',');
            }
            value += (value.empty() ? "" : " ") + one;
        }
        // A tag that is never asked for (its address is refused) is logged at the time of the poll.
        std::string line =
            logTime(reading.at == SampleTime{} ? std::chrono::system_clock::now() : reading.at, style_.time);
        line.append(1, style_.delimiter).append(csvField(tag.name.empty() ? tag.address : tag.name, style_.delimiter));
        if (style_.links) {
            line.append(1, style_.delimiter).append(std::to_string(link));
        }
        const TagPlace &place = plan.places[t];
        line.append(1, style_.delimiter).append(place.problem.empty() ? std::to_string(place.station) : std::string());
        for (const std::string &field : {tag.address, value, reading.ok ? std::string("ok") : reading.error}) {
            line.append(1, style_.delimiter).append(csvField(field, style_.delimiter));
        }
        if (style_.units) {
            line.append(1, style_.delimiter).append(csvField(tag.units, style_.delimiter));
        }
        line += '\n';
        std::fputs(line.c_str(), file_);
    }
    return std::fflush(file_) == 0 && std::ferror(file_) == 0;
}

} // namespace rtuaddr::cli
