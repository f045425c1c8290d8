// What lint says: a line refused or warned about as text or JSON, and the list's summary.
#include "cli/lint.h"

#include "plan/request_plan.h"
#include "plan/row_tag.h"
#include "protocol/modbus_map.h"
#include "taglist/columns.h"
#include "taglist/csv.h"

#include "text/text_helpers.h"

#include "address/address_encoding.h"
#include "address/common_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;

namespace {

// Output gathers in out_ up to 64 KiB (1 << 16 is 65536 bytes), so a long list costs a few large
// writes and not one per line.
constexpr std::size_t flushSize = std::size_t{1} << 16;

// The fallback keeps a summary line readable for a device code that modbusAreaOf does not find,
// where it gives a null pointer.
std::string_view areaName(std::uint8_t deviceCode) {
    const ModbusArea *area = modbusAreaOf(deviceCode);
    return area != nullptr ? area->areaName : "data area";
}

// Link 0 is left unsaid: link 0 and station 5 give "station 5", link 2 gives "link 2, station 5".
std::string stationLabel(std::uint8_t link, std::uint8_t station) {
    return (link != 0 ? "link " + std::to_string(link) + ", " : std::string()) + "station " + std::to_string(station);
}

} // namespace

// Without always, text below flushSize stays in out_, so whoever adds the last text must end with
// flush(true), as finish does, or the tail is lost.
void Linter::flush(bool always) {
    if (always || out_.size() >= flushSize) {
        std::fwrite(out_.data(), 1, out_.size(), io_.out);
        out_.clear();
    }
}

// The text form of a message, one line as "file:line: address: message". Under quiet nothing is
// added, so callers count the line themselves before they come here.
void Linter::report(std::size_t line, std::string_view address, std::string_view message) {
    if (settings_.quiet) {
        return;
    }
    out_ += settings_.fileName;
    out_ += ':';
    out_ += std::to_string(line);
    out_ += ": ";
    // The address comes from the list, so it goes through displayText before it is shown; the JSON
    // path hands the raw text to JsonObject instead.
    out_ += displayText(address);
    out_ += ": ";
    out_ += message;
    out_ += '\n';
    flush(false);
}

// The members that open a line's JSON object. The caller adds its own and calls finish, so the
// object is returned still open.
JsonObject Linter::lineObject(const LintLine &line) const {
    JsonObject object;
    object.text("file", settings_.jsonFileName)
        .number("line", static_cast<std::int64_t>(line.line))
        .text("text", line.address);
    if (line.type) {
        object.text("typeText", *line.type); // the type as the list writes it (REAL, Float4)
    }
    return object;
}

// The count goes up before quiet is looked at, so the summary and the exit status are the same
// with or without messages. The type, its source, the reason code and the index appear only in
// JSON; the text form has the message alone.
void Linter::reject(const LintLine &line, std::uint8_t dataType, std::string_view typeSource,
                    std::string_view reasonCode, const std::string &message, std::optional<std::size_t> index) {
    (void)takeName();
    ++invalid_;
    if (!settings_.json) {
        report(line.line, line.address, message);
        return;
    }
    // report makes this test for the text form; the JSON form needs its own, and makes it before
    // any object is built.
    if (settings_.quiet) {
        return;
    }
    JsonObject object = lineObject(line);
    if (line.name) {
        object.text("name", *line.name);
    }
    object.number("type", dataType).text("typeSource", typeSource).boolean("valid", false);
    object.text("reason", reasonCode).text("message", message);
    if (index) {
        object.number("index", static_cast<std::int64_t>(*index));
    }
    out_ += object.finish();
    out_ += '\n';
    flush(false);
}

// For a line that gave no address to check. It raises addresses_ itself because reject raises only
// invalid_; without that the summary could show more invalid lines than addresses. The type is the
// one set for the run, or 1 when none is set.
void Linter::unreadable(std::size_t line, std::string_view text, std::string_view reasonCode,
                        std::string_view message) {
    ++addresses_;
    reject(LintLine{.line = line, .address = text, .type = std::nullopt, .name = std::nullopt},
           settings_.type.value_or(1), "inferred", reasonCode, std::string(message), std::nullopt);
}

// Writes the summary and turns the counts into the exit status. It does not look at quiet, so a
// quiet run still ends with its summary. Call it last, since it also empties out_.
int Linter::finish() {
    const auto counts = checks_.counts();
    // One invalid address is enough to fail. Warnings count only under strict: 0 invalid and 2
    // warnings are accepted without it and rejected with it.
    const bool failed = invalid_ > 0 || (settings_.strict && warnings_ > 0);
    if (settings_.json) {
        JsonArray areas;
        for (const auto &count : counts) {
            JsonObject area;
            area.number("link", count.link)
                .number("station", count.station)
                .text("area", areaName(count.deviceCode))
                .number("items", static_cast<std::int64_t>(count.items))
                .text("first", itemText(count.deviceCode, count.lowest))
                .text("last", itemText(count.deviceCode, count.highest));
            // The area is finished JSON already, so it goes in raw; as text it would become a
            // quoted string.
            areas.raw(area.finish());
        }
        JsonObject summary;
        summary.boolean("summary", true)
            .text("file", settings_.jsonFileName)
            .number("addresses", static_cast<std::int64_t>(addresses_))
            .number("invalid", static_cast<std::int64_t>(invalid_))
            .number("warnings", static_cast<std::int64_t>(warnings_))
            .boolean("typesInferred", settings_.typesInferred)
            .boolean("strict", settings_.strict)
            .boolean("stationsSkipped", checks_.stationsSkipped());
        // The member is left out when no value column was used, so a reader of the JSON must not
        // expect an empty array.
        if (!settings_.valueColumns.empty()) {
            JsonArray columns;
            for (const std::string &name : settings_.valueColumns) {
                columns.text(name);
            }
            summary.raw("valueColumns", columns.finish());
        }
        summary.raw("areas", areas.finish());
        out_ += summary.finish();
        out_ += '\n';
    } else {
        for (const auto &count : counts) {
            // The plural follows the number of items, the range follows the addresses: when lowest
            // and highest are equal the one address stands alone, without "to".
            out_ +=
                stationLabel(count.link, count.station) + ", " + std::string(areaName(count.deviceCode)) + ": " +
                std::to_string(count.items) + (count.items == 1 ? " item, " : " items, ") +
                itemText(count.deviceCode, count.lowest) +
                (count.lowest == count.highest ? std::string() : " to " + itemText(count.deviceCode, count.highest)) +
                "\n";
        }
        if (!settings_.valueColumns.empty()) {
            out_ += "scaling read from the columns " + columnList(settings_.valueColumns) + "\n";
        }
        // The remark about strict is added only when the warnings alone cause the failure; with an
        // invalid address the run fails in any case.
        out_ += std::to_string(addresses_) + (addresses_ == 1 ? " address, " : " addresses, ") +
                std::to_string(invalid_) + " invalid, " + std::to_string(warnings_) +
                (warnings_ == 1 ? " warning" : " warnings") +
                (settings_.typesInferred ? "; data types inferred from the text" : "") +
                (checks_.stationsSkipped() ? "; more than 256 stations: the rest were counted, not compared" : "") +
                (settings_.strict && warnings_ > 0 && invalid_ == 0 ? "; warnings fail under --strict" : "") + "\n";
    }
    // The summary is mostly shorter than flushSize, so the flush must be forced here.
    flush(true);
    return failed ? exitRejected : exitAccepted;
}

} // namespace rtuaddr::cli
