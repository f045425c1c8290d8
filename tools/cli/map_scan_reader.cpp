/*
 * Carries the map search's reads to the link layer and turns each link fault into one of the
 * outcomes the search knows. A read first checks for Ctrl-C and the time bound, then sends one
 * request, then judges from the timeouts so far whether a station is there at all. Every early end
 * goes back as a lost line with words of its own, so the search needs just one way to stop.
 */
#include "cli/map_scan_reader.h"

#include "plan/bus_search.h"
#include "platform/platform.h"
#include "protocol/function_codes.h"

#include <cmath>
#include <utility>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;
using namespace rtuaddr::link;

namespace {

// The values are kept for a good answer alone. The three faults that leave the switch share the
// lost line's reply below it, as would a value outside the enumeration. With no default label, a
// compiler can warn when a new fault is not placed here.
ReadReply replyOf(const LinkError &error, std::vector<std::uint16_t> values) {
    switch (error.fault) {
    case LinkFault::None:
        return {.outcome = ReadOutcome::Data, .exception = 0, .values = std::move(values), .detail = {}};
    case LinkFault::Exception:
        return {.outcome = ReadOutcome::Exception, .exception = error.exception, .values = {}, .detail = {}};
    case LinkFault::Timeout:
    case LinkFault::EchoOnly: // the adapter's echo, and no device behind it
        return {.outcome = ReadOutcome::Timeout, .exception = 0, .values = {}, .detail = {}};
    case LinkFault::BadCrc:
    case LinkFault::BadResponse:
    case LinkFault::Echo:
    case LinkFault::OtherAnswer:
    case LinkFault::WrongUnit:
        return {.outcome = ReadOutcome::BadAnswer, .exception = 0, .values = {}, .detail = error.detail};
    case LinkFault::Open:
    case LinkFault::LineLost:
    case LinkFault::Refused:
        break;
    }
    return {.outcome = ReadOutcome::LineLost, .exception = 0, .values = {}, .detail = error.detail};
}

ReadReply stopped(std::string words) {
    return ReadReply{.outcome = ReadOutcome::LineLost, .exception = 0, .values = {}, .detail = std::move(words)};
}

} // namespace

// The bound runs from here and not from the first read, so build the reader just before the
// search. The link and the areas are kept by reference and must outlive it.
StationReader::StationReader(LinkContext &link, std::uint8_t station, std::span<const AreaSpan> areas,
                             double boundMicros)
    : link_(link), station_(station), areas_(areas), boundMicros_(boundMicros),
      due_(std::chrono::steady_clock::now() + std::chrono::microseconds(std::llround(boundMicros))) {}

ReadReply StationReader::readOnce(std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
    // The parameter does not hide the namespace of the same name: before :: only namespaces and
    // types are looked up.
    if (function == function::readHoldingRegisters || function == function::readInputRegisters) {
        std::vector<std::uint16_t> registers;
        const LinkError failure = readRegisters(link_, station_, function, start, quantity, registers);
        return replyOf(failure, std::move(registers));
    }
    std::vector<std::uint8_t> bits;
    const LinkError failure = readBits(link_, station_, function, start, quantity, bits);
    // Each bit value is widened to 16 bits, so that coils and registers share one reply type.
    return replyOf(failure, std::vector<std::uint16_t>(bits.begin(), bits.end()));
}

// Asked once the first requests all timed out: they may only have spanned holes that the station
// answers with silence, so the first item of each area searched (the first few) is read alone.
bool StationReader::answersAnything() {
    // At most silentStartRequests + 1 areas are tried, that is 4, one item each.
    for (std::size_t a = 0; a < areas_.size() && a < silentStartRequests + 1; ++a) {
        if (std::chrono::steady_clock::now() >= due_ || interrupted()) {
            return true; // the bound or Ctrl-C ends the search as it ends any
        }
        if (readOnce(areas_[a].function, areas_[a].first, 1).outcome != ReadOutcome::Timeout) {
            return true;
        }
    }
    return false;
}

ReadReply StationReader::read(std::uint8_t function, std::uint32_t start, std::uint32_t quantity) {
    if (interrupted()) {
        return stopped(std::string(interruptedWords));
    }
    // The clock is checked before sending only, so a request begun just before the bound may end
    // after it.
    if (std::chrono::steady_clock::now() >= due_) {
        return stopped("the search stopped at its announced bound of " + durationText(boundMicros_));
    }
    ReadReply reply = readOnce(function, start, quantity);
    // Anything but a timeout counts, a damaged answer too, and the flag is never cleared: one
    // answer rules out the silence check for good.
    answered_ = answered_ || reply.outcome != ReadOutcome::Timeout;
    silentRequests_ = reply.outcome == ReadOutcome::Timeout ? silentRequests_ + 1 : 0;
    // The third timeout in a row asks the single items. If one answers, the search still gets the
    // timeout of the range it asked for.
    if (!answered_ && silentRequests_ == silentStartRequests) {
        answered_ = answersAnything();
        if (!answered_) {
            silent_ = true;
            return stopped("the search stopped: the station does not answer");
        }
    }
    return reply;
}

} // namespace rtuaddr::cli
