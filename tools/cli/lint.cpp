#include "cli/lint.h"

#include "ground/modbus_map.h"
#include "plan/request_plan.h"
#include "taglist/csv.h"

#include "address/address_encoding.h"

#include <array>
#include <vector>

namespace rtuaddr::cli {

namespace {

constexpr std::size_t flushSize = std::size_t{1} << 16;

std::string_view areaName(std::uint8_t deviceCode) {
    const ModbusArea *area = modbusAreaOf(deviceCode);
    return area != nullptr ? area->areaName : "data area";
}

std::string stationLabel(std::uint8_t link, std::uint8_t station) {
    return (link != 0 ? "link " + std::to_string(link) + ", " : std::string()) + "station " + std::to_string(station);
}

} // namespace

void Linter::flush(bool always) {
    if (always || out_.size() >= flushSize) {
        std::fwrite(out_.data(), 1, out_.size(), io_.out);
        out_.clear();
    }
}

void Linter::report(std::size_t line, std::string_view address, std::string_view message) {
    if (settings_.quiet) {
        return;
    }
    out_ += settings_.fileName;
    out_ += ':';
    out_ += std::to_string(line);
    out_ += ": ";
    out_ += displayText(address);
    out_ += ": ";
    out_ += message;
    out_ += '\n';
    flush(false);
}

void Linter::reject(const LintLine &line, std::uint8_t dataType, std::string_view typeSource,
                    std::string_view reasonCode, const std::string &message, std::optional<std::size_t> index) {
    ++invalid_;
    if (!settings_.json) {
        report(line.line, line.address, message);
        return;
    }
    if (settings_.quiet) {
        return;
    }
    JsonObject object;
    object.text("file", settings_.jsonFileName)
        .number("line", static_cast<std::int64_t>(line.line))
        .text("text", line.address);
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

void Linter::unreadable(std::size_t line, std::string_view text, std::string_view reasonCode,
                        std::string_view message) {
    ++addresses_;
    reject(LintLine{.line = line, .address = text, .type = std::nullopt, .name = std::nullopt},
           settings_.type.value_or(1), "inferred", reasonCode, std::string(message), std::nullopt);
}

void Linter::judge(const LintLine &line) {
    ++addresses_;
    std::uint8_t dataType = 1;
    std::string_view typeSource = "inferred";
    std::string_view address = line.address;
    std::string translated;
    // Every tag name is recorded, whatever else is wrong with its line, so that a name used twice
    // is still found when one of the two lines is refused for its address.
    std::optional<std::string> namedTwice;
    if (line.name) {
        namedTwice = checks_.name(trimBlanks(*line.name), static_cast<std::uint32_t>(line.line));
    }
    if (settings_.from) {
        const Translation t = translateAddress(address, *settings_.from);
        if (t.status == TranslationStatus::Translated) {
            translated = t.result;
            address = translated;
        } else if (t.form != nativeForm &&
                   (t.status == TranslationStatus::NoEquivalent || t.status == TranslationStatus::Ambiguous)) {
            // A text in the driver's notation that it refuses is judged below, with the driver's reason.
            reject(line, settings_.type.value_or(inferredDataType(address)), "inferred",
                   t.status == TranslationStatus::Ambiguous ? "ambiguous-notation" : "no-equivalent", t.message,
                   std::nullopt);
            return;
        }
    }
    if (line.type) {
        const auto parsed = parseDataType(*line.type);
        if (!parsed) {
            reject(line, dataType, "column", "unknown-data-type", unknownDataTypeMessage(trimBlanks(*line.type)),
                   std::nullopt);
            return;
        }
        dataType = *parsed;
        typeSource = "column";
    } else if (settings_.type) {
        dataType = *settings_.type;
        typeSource = "option";
    } else {
        dataType = inferredDataType(address);
    }

    copy_.assign(address);
    const EncodedAddress encoded = encodeAddress(copy_, settings_.link, settings_.station, dataType, settings_.count);
    if (encoded.reason != Reason::None) {
        Rejection rejection = explainEncode(address, dataType, settings_.count, encoded);
        if (!settings_.from) {
            if (const auto hint = notationHint(address)) {
                rejection.message += "; " + *hint;
            }
        }
        reject(line, dataType, typeSource, reasonName(rejection.reason), rejection.message, rejection.index);
        return;
    }
    // Where the item sits on the wire: its reserved-station warning, and its problem when the
    // driver takes a run of register bits or coils that goes on past the last one of its area,
    // but no read can fetch it: the device refuses the request.
    const PlanTag planTag{.address = {},
                          .type = valueTypeOfDataType(dataType),
                          .count = settings_.count,
                          .name = {},
                          .line = line.line,
                          .problem = {}};
    const TagPlace wirePlace = placeEncoded(planTag, encoded);
    std::vector<Finding> warnings;
    if (const auto w = leadingBlankWarning(address)) {
        warnings.push_back({.code = "leading-blank", .message = *w});
    }
    if (const auto w = lowerCaseWarning(address)) {
        warnings.push_back({.code = "lower-case", .message = *w});
    }
    if (!wirePlace.warning.empty()) {
        warnings.push_back({.code = "reserved-station", .message = wirePlace.warning});
    }
    const std::uint64_t units =
        dataType == 0 ? settings_.count : static_cast<std::uint64_t>(settings_.count) * wordsPerItem(dataType);
    std::optional<Finding> conflict;
    const auto place = checks_.place({.link = encoded.bytes[0],
                                      .station = encoded.bytes[1],
                                      .deviceCode = encoded.bytes[2],
                                      .wordPart = encoded.range.wordPart,
                                      .bitPart = encoded.bytes[5] | (std::uint32_t{encoded.bytes[6]} << 8U),
                                      .units = units},
                                     static_cast<std::uint32_t>(line.line));
    if (!wirePlace.problem.empty()) {
        conflict = Finding{.code = "past-area-end", .message = wirePlace.problem};
    } else if (place) {
        conflict = Finding{.code = place->starts_with("the same") ? "duplicate-address" : "overlap", .message = *place};
    } else if (namedTwice) {
        conflict = Finding{.code = "duplicate-name", .message = std::move(*namedTwice)};
    }
    warnings_ += warnings.size();
    invalid_ += conflict ? 1U : 0U;
    if (!settings_.json) {
        for (const auto &warning : warnings) {
            report(line.line, line.address, "warning: " + warning.message);
        }
        if (conflict) {
            report(line.line, line.address, conflict->message);
        }
        return;
    }
    if (settings_.quiet) {
        return;
    }
    JsonObject object;
    object.text("file", settings_.jsonFileName)
        .number("line", static_cast<std::int64_t>(line.line))
        .text("text", line.address);
    if (settings_.from) {
        object.text("translated", address);
    }
    if (line.name) {
        object.text("name", *line.name);
    }
    object.number("type", dataType).text("typeSource", typeSource).boolean("valid", !conflict);
    if (conflict) {
        object.text("reason", conflict->code).text("message", conflict->message);
    }
    addEncodingJson(object, encoded, dataType, settings_.count);
    JsonArray warningList;
    for (const auto &warning : warnings) {
        JsonObject w;
        w.text("code", warning.code).text("message", warning.message);
        warningList.raw(w.finish());
    }
    object.raw("warnings", warningList.finish());
    out_ += object.finish();
    out_ += '\n';
    flush(false);
}

int Linter::finish() {
    const auto counts = checks_.counts();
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
            .boolean("stationsSkipped", checks_.stationsSkipped())
            .raw("areas", areas.finish());
        out_ += summary.finish();
        out_ += '\n';
    } else {
        for (const auto &count : counts) {
            out_ +=
                stationLabel(count.link, count.station) + ", " + std::string(areaName(count.deviceCode)) + ": " +
                std::to_string(count.items) + (count.items == 1 ? " item, " : " items, ") +
                itemText(count.deviceCode, count.lowest) +
                (count.lowest == count.highest ? std::string() : " to " + itemText(count.deviceCode, count.highest)) +
                "\n";
        }
        out_ += std::to_string(addresses_) + (addresses_ == 1 ? " address, " : " addresses, ") +
                std::to_string(invalid_) + " invalid, " + std::to_string(warnings_) +
                (warnings_ == 1 ? " warning" : " warnings") +
                (settings_.typesInferred ? "; data types inferred from the text" : "") +
                (checks_.stationsSkipped() ? "; more than 256 stations: the rest were counted, not compared" : "") +
                (settings_.strict && warnings_ > 0 && invalid_ == 0 ? "; warnings fail under --strict" : "") + "\n";
    }
    flush(true);
    return failed ? exitRejected : exitAccepted;
}

} // namespace rtuaddr::cli
