/*
 * Puts a map scan into words: the bound announced before the search, the spans found after it, and
 * a draft tag list in CSV. Text and JSON draw on the same helpers, so an address, a state and its
 * reason read alike in both. areaOf and itemText turn a function code and address into the
 * driver's notation. MapShown carries the same fields to both writers, but its micros is the bound
 * for announceBound and the time taken for writeMapResult.
 */
#include "cli/map_scan_output.h"

#include "cli/map_scan_reader.h"
#include "cli/scan_command.h"
#include "messages/json.h"
#include "messages/messages.h"
#include "plan/bus_search.h"
#include "plan/byte_order.h"
#include "plan/float_guess.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

namespace {

bool registerArea(std::uint8_t function) {
    return function == function::readHoldingRegisters || function == function::readInputRegisters;
}

} // namespace

// Rows for bits within registers are passed over, so that a read function leads to the row of its
// whole items. An unlisted function gets the first row, which keeps the returned reference valid.
const ModbusArea &areaOf(std::uint8_t function) {
    for (const ModbusArea &area : modbusAreaTable) {
        if (!area.registerBit && area.readFunction == function) {
            return area;
        }
    }
    return modbusAreaTable[0];
}

std::string itemText(std::uint8_t function, std::uint32_t address) {
    std::string text(registerArea(function) ? "W" : "B");
    // The number is the area's reference base plus the address: with a base of 40001, address 199
    // gives W40200.
    text.append(std::to_string(areaOf(function).referenceBase + address));
    return text;
}

namespace {

std::string exceptionText(std::uint8_t code) {
    std::array<char, 8> digits{};
    // Two hex digits with a leading zero, so code 2 reads "02". A byte never needs more than two,
    // so the buffer has room for them and the end mark.
    std::snprintf(digits.data(), digits.size(), "%02X", code);
    const std::string_view name = exceptionName(code);
    return "exception " + std::string(digits.data()) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

// Each state of a range, in SpanState's order: its key on the text map (a hole is a hole, silent
// or failed) and its name in --json.
struct SpanStateWords {
    // Not needed for the look-up, which goes by position; it is here so that inStateOrder can
    // compare each row with its index.
    SpanState state;
    std::string_view key;
    std::string_view name;
};
constexpr std::array<SpanStateWords, 7> spanStateWords{
    {
     {SpanState::Present, "present", "present"},
     {SpanState::Absent, "absent", "absent"},
     {SpanState::Silent, "hole", "silent"},
     {SpanState::Failed, "hole", "failed"},
     {SpanState::Refused, "refused", "refused"},
     {SpanState::BadAnswer, "not known", "badAnswer"},
     {SpanState::NotSearched, "not read", "notSearched"},
     }
};

// Runs at compile time. wordsOf uses the state as an index, so a row out of place would give a
// state another's words; a new SpanState needs its row at the matching position.
constexpr bool inStateOrder() {
    for (std::size_t i = 0; i < spanStateWords.size(); ++i) {
        if (static_cast<std::size_t>(spanStateWords[i].state) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inStateOrder(), "one row a SpanState, in its order");

const SpanStateWords &wordsOf(SpanState state) {
    return spanStateWords[static_cast<std::size_t>(state)];
}

std::string_view stateKey(SpanState state) {
    return wordsOf(state).key;
}

std::string_view stateName(SpanState state) {
    return wordsOf(state).name;
}

// Empty for a present span, which needs no reason; both writers rely on that. lineLost belongs to
// the whole search and matters only to spans not searched.
std::string spanReason(const MapSpan &span, const LinkTarget &target, std::size_t maxRequests,
                       const std::string &lineLost) {
    switch (span.state) {
    case SpanState::Present:
        return {};
    // All three states come with an exception code from the device, so its number and name are the
    // reason.
    case SpanState::Absent:
    case SpanState::Failed:
    case SpanState::Refused:
        return exceptionText(span.exception);
    case SpanState::Silent:
        return "no answer within " + std::to_string(target.timeoutMs) +
               " ms: the device answers these holes with silence";
    case SpanState::BadAnswer:
        return "the answers were no valid response (a wrong CRC or a bad frame)";
    case SpanState::NotSearched:
        // An empty lineLost means that the line held and the request limit ended the search.
        if (lineLost.empty()) {
            return "the search stopped at --max-requests " + std::to_string(maxRequests) +
                   " (raise it, or narrow --areas)";
        }
        // The exact words are compared before the prefix below, so an interruption gets its own
        // sentence however its words begin.
        if (lineLost == interruptedWords) {
            return "the search was interrupted (Ctrl-C)";
        }
        // Words that already form a sentence about the search are passed on as they are; other
        // text is the reason for a lost line and gets that introduction.
        if (lineLost.starts_with("the search")) {
            return lineLost;
        }
        return "the line went away: " + terminalText(lineLost);
    }
    return {};
}

std::string spanText(const MapSpan &span) {
    // Both ends belong to the span. The 32-bit count can hold a full area: 0 to 65535 gives 65536,
    // which 16 bits could not.
    const std::uint32_t count = span.last - span.first + 1;
    std::string text = itemText(span.function, span.first);
    if (span.last != span.first) {
        text += " to " + itemText(span.function, span.last);
    }
    const ModbusArea &area = areaOf(span.function);
    return text + ": " + std::to_string(count) + " " +
           (count == 1 ? std::string(area.itemName) : std::string(area.modbusArea));
}

} // namespace

// One CSV row for each item that answered, with the value read during the scan. Station 7 with
// 65535 in W40001 gives "S7_W40001,7@W40001,INT,-1". With guess each row has two more columns,
// left empty unless a float was recognised.
std::string draftTagList(const MapSearchResult &result, std::uint8_t station, bool guess) {
    std::string text = guess ? "Name,Address,Data Type,Value,Byte Order,Comment\n" : "Name,Address,Data Type,Value\n";
    for (const MapSpan &span : result.spans) {
        if (span.state != SpanState::Present) {
            continue;
        }
        const bool registers = registerArea(span.function);
        for (std::uint32_t address = span.first; address <= span.last; ++address) {
            const std::string item = itemText(span.function, address);
            // values is indexed from the start of the span, so a present span must hold one value
            // for each address from first to last.
            const std::uint16_t raw = span.values[address - span.first];
            const std::string number = std::to_string(station);
            text.append("S").append(number).append("_").append(item).append(",");
            text.append(number).append("@").append(item).append(",");
            // The test address < span.last comes first so that the next register is read only when
            // the span has one. A float that would reach past the span is therefore not guessed.
            const auto real = guess && registers && address < span.last
                                  ? guessFloat(raw, span.values[address + 1 - span.first])
                                  : std::nullopt;
            // A guessed float uses up two registers. In a span from 10 to 12 with a float at 10,
            // address moves to 11 here and the loop goes on at 12, so register 11 gets no row of
            // its own.
            if (real) {
                text.append("REAL,").append(real->value).append(",").append(byteOrderName(real->order));
                text.append(",guess: two registers that read as a float in this order only\n");
                ++address; // the second register of the REAL
            } else {
                // A register is shown as signed to fit the INT type beside it, so 65535 becomes
                // -1. A bit is written as 1 for any nonzero raw value.
                const std::string value =
                    registers ? std::to_string(static_cast<std::int16_t>(raw)) : std::to_string(raw != 0 ? 1 : 0);
                text.append(registers ? "INT" : "BOOL").append(",").append(value).append(guess ? ",,\n" : "\n");
            }
            if (address >= span.last) {
                break; // the last address of the area may be 65534: no wrap-around
            }
        }
    }
    return text;
}

// Under --json this is an object on a line of its own, before the one writeMapResult prints, so a
// reader must expect two lines from a finished scan.
void announceBound(const Io &io, bool json, const MapShown &shown, const std::string &what) {
    if (json) {
        JsonObject announced;
        announced.text("command", "scan")
            .text("map", transportOf(shown.target.transport).mbap ? "unit id" : "station")
            .number("station", shown.station)
            .number("maxRequests", static_cast<std::int64_t>(shown.maxRequests))
            .number("maxMicroseconds", std::llround(shown.micros));
        writeLine(io.out, announced.finish());
        return;
    }
    writeField(io, "map",
               "station " + std::to_string(shown.station) + " on " + lineText(shown.target) + ": " + what +
                   ", at most " + std::to_string(shown.maxRequests) + " requests, at most " +
                   durationText(shown.micros) + " if nothing answers");
}

void writeMapResult(const Io &io, bool json, const MapSearchResult &result, const MapShown &shown) {
    if (json) {
        JsonArray spans;
        for (const MapSpan &span : result.spans) {
            JsonObject object;
            // first and last are in the driver's notation, while start is the bare address without
            // the reference base. The quantity is worked out in 64 bits, as the JSON number takes
            // it.
            object.text("area", areaOf(span.function).modbusArea)
                .number("function", span.function)
                .text("first", itemText(span.function, span.first))
                .text("last", itemText(span.function, span.last))
                .number("start", span.first)
                .number("quantity", std::int64_t{span.last} - span.first + 1)
                .text("state", stateName(span.state));
            // A present span has no reason member at all, rather than an empty one.
            if (span.state != SpanState::Present) {
                object.text("reason", spanReason(span, shown.target, shown.maxRequests, result.lineLost));
            }
            spans.raw(object.finish());
        }
        JsonObject object;
        object.text("command", "scan")
            .text("map", transportOf(shown.target.transport).mbap ? "unit id" : "station")
            .number("station", shown.station)
            .raw("spans", spans.finish())
            .number("requests", static_cast<std::int64_t>(result.requests))
            .number("timeouts", static_cast<std::int64_t>(result.timeouts))
            .number("exceptions", static_cast<std::int64_t>(result.exceptions));
        writeLine(io.out, object.finish());
    } else {
        for (const MapSpan &span : result.spans) {
            // The same reason as in JSON, set after a comma; for a present span it is empty and
            // the comma is left out too.
            const std::string reason = spanReason(span, shown.target, shown.maxRequests, result.lineLost);
            writeField(io, stateKey(span.state), spanText(span) + (reason.empty() ? "" : ", " + reason));
        }
        // The time taken appears only in this text line; the JSON result gives the counts without
        // it.
        writeField(io, "requests",
                   std::to_string(result.requests) + " in " + durationText(shown.micros) + ": " +
                       std::to_string(result.exceptions) + " exceptions, " + std::to_string(result.timeouts) +
                       " timeouts");
    }
}

} // namespace rtuaddr::cli
