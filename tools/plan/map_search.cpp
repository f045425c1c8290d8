#include "plan/map_search.h"

#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace rtuaddr::plan {

using namespace rtuaddr::protocol;

namespace {

constexpr std::uint8_t illegalDataAddress = exception::illegalDataAddress;
constexpr std::uint8_t illegalDataValue = exception::illegalDataValue;
constexpr std::uint8_t deviceFailure = exception::serverDeviceFailure;

bool readsRegisterArea(std::uint8_t function) {
    return function == function::readHoldingRegisters || function == function::readInputRegisters;
}

// A refusal that may come from a hole in the span read: exception 02, exception 03 from devices
// that refuse a quantity they cannot serve, exception 04 and silence from devices that answer
// holes so.  Splitting the request finds out which addresses it was.
bool mayBeHole(const ReadReply &reply) {
    if (reply.outcome == ReadOutcome::Timeout) {
        return true;
    }
    return reply.outcome == ReadOutcome::Exception &&
           (reply.exception == illegalDataAddress || reply.exception == illegalDataValue ||
            reply.exception == deviceFailure);
}

// The state of one address the device refused on its own.
SpanState singleState(const ReadReply &reply) {
    if (reply.outcome == ReadOutcome::Timeout) {
        return SpanState::Silent;
    }
    return reply.exception == illegalDataAddress ? SpanState::Absent : SpanState::Failed;
}

struct Work {
    std::size_t area; // index into the areas searched
    std::uint32_t first;
    std::uint32_t last;
    std::size_t chunk = 0; // the whole request of the first pass it comes from, counted in its area
};

class Search {
public:
    Search(const std::vector<AreaSpan> &areas, const AreaReader &reader, const SearchLimits &limits,
           const std::function<void(const SearchProgress &)> &progress)
        : areas_(areas), reader_(reader), limits_(limits), progress_(progress) {}

    MapSearchResult run() {
        std::vector<Work> failed;
        for (std::size_t area = 0; area < areas_.size(); ++area) {
            const AreaSpan &span = areas_[area];
            const std::uint32_t chunk = readsRegisterArea(span.function) ? limits_.maxRegisters : limits_.maxBits;
            bool refused = false;
            std::size_t index = 0;
            for (std::uint64_t first = span.first; first <= span.last; first += chunk, ++index) {
                const auto start = static_cast<std::uint32_t>(first);
                const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + chunk - 1, span.last));
                if (refused) {
                    add(area, start, last, SpanState::Refused, refusal_, {});
                    continue;
                }
                const ReadReply reply = read(area, start, last);
                if (stopped(area, start, last, reply)) {
                    continue;
                }
                if (reply.outcome == ReadOutcome::Data) {
                    add(area, start, last, SpanState::Present, 0, reply.values);
                } else if (mayBeHole(reply)) {
                    failed.push_back({.area = area, .first = start, .last = last, .chunk = index});
                } else if (reply.outcome == ReadOutcome::Exception) {
                    // A device that refuses a function (exception 01) refuses it for the whole area.
                    refused = true;
                    refusal_ = reply.exception;
                    add(area, start, last, SpanState::Refused, refusal_, {});
                } else {
                    add(area, start, last, SpanState::BadAnswer, 0, {});
                }
            }
        }
        // The first refused request of every area, then the second of every area, and so on: a
        // device's registers lie mostly at the start of each area, and a bound on the requests
        // is shared among the areas instead of spent on the first one's empty end.
        std::stable_sort(failed.begin(), failed.end(), [](const Work &a, const Work &b) { return a.chunk < b.chunk; });
        for (const Work &work : failed) {
            split(work);
        }
        return finish();
    }

private:
    ReadReply read(std::size_t area, std::uint32_t first, std::uint32_t last) {
        if (!result_.lineLost.empty() || result_.requests >= limits_.maxRequests) {
            return {.outcome = ReadOutcome::LineLost, .exception = 0, .values = {}, .detail = {}};
        }
        ++result_.requests;
        if (progress_) {
            progress_(
                {.requests = result_.requests, .maxRequests = limits_.maxRequests, .function = areas_[area].function});
        }
        ReadReply reply = reader_(areas_[area].function, first, last - first + 1);
        if (reply.outcome == ReadOutcome::Data && reply.values.size() != std::size_t{last - first + 1}) {
            reply.outcome = ReadOutcome::BadAnswer;
        }
        if (reply.outcome == ReadOutcome::Timeout) {
            ++result_.timeouts;
        } else if (reply.outcome == ReadOutcome::Exception) {
            ++result_.exceptions;
        } else if (reply.outcome == ReadOutcome::LineLost) {
            result_.lineLost = reply.detail.empty() ? std::string("the line went away") : reply.detail;
        }
        return reply;
    }

    // True when the span was not read (the bound was reached, or the line went away).
    bool stopped(std::size_t area, std::uint32_t first, std::uint32_t last, const ReadReply &reply) {
        if (reply.outcome != ReadOutcome::LineLost) {
            return false;
        }
        add(area, first, last, SpanState::NotSearched, 0, {});
        return true;
    }

    // Halves a span that failed, depth first and lower half first, down to single addresses.
    void split(const Work &work) {
        std::vector<Work> stack{work};
        while (!stack.empty()) {
            const Work span = stack.back();
            stack.pop_back();
            const std::uint32_t middle = span.first + (span.last - span.first) / 2;
            const std::array<Work, 2> halves{
                {{.area = span.area, .first = span.first, .last = middle, .chunk = span.chunk},
                 {.area = span.area, .first = middle + 1, .last = span.last, .chunk = span.chunk}}
            };
            std::vector<Work> again;
            for (const Work &half : halves) {
                const ReadReply reply = read(half.area, half.first, half.last);
                if (stopped(half.area, half.first, half.last, reply)) {
                    continue;
                }
                if (reply.outcome == ReadOutcome::Data) {
                    add(half.area, half.first, half.last, SpanState::Present, 0, reply.values);
                } else if (!mayBeHole(reply)) {
                    add(half.area, half.first, half.last,
                        reply.outcome == ReadOutcome::Exception ? SpanState::Refused : SpanState::BadAnswer,
                        reply.exception, {});
                } else if (half.first == half.last) {
                    add(half.area, half.first, half.last, singleState(reply), reply.exception, {});
                } else {
                    again.push_back(half);
                }
            }
            // The lower half is searched first, so that the spans come in address order.
            for (auto it = again.rbegin(); it != again.rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }

    void add(std::size_t area, std::uint32_t first, std::uint32_t last, SpanState state, std::uint8_t exception,
             std::vector<std::uint16_t> values) {
        found_.push_back({
            area, MapSpan{.function = areas_[area].function,
                          .first = first,
                          .last = last,
                          .state = state,
                          .exception = exception,
                          .values = std::move(values)}
        });
    }

    MapSearchResult finish() {
        std::stable_sort(found_.begin(), found_.end(), [](const auto &a, const auto &b) {
            return std::tie(a.first, a.second.first) < std::tie(b.first, b.second.first);
        });
        for (auto &[area, span] : found_) {
            if (!result_.spans.empty()) {
                MapSpan &last = result_.spans.back();
                if (last.function == span.function && last.state == span.state && last.exception == span.exception &&
                    std::uint64_t{last.last} + 1 == span.first) {
                    last.last = span.last;
                    last.values.insert(last.values.end(), span.values.begin(), span.values.end());
                    continue;
                }
            }
            result_.spans.push_back(std::move(span));
        }
        return std::move(result_);
    }

    const std::vector<AreaSpan> &areas_;
    const AreaReader &reader_;
    const SearchLimits &limits_;
    const std::function<void(const SearchProgress &)> &progress_;
    MapSearchResult result_;
    std::vector<std::pair<std::size_t, MapSpan>> found_;
    std::uint8_t refusal_ = 0;
};

} // namespace

std::vector<AreaSpan> driverAreaSpans() {
    // Holding registers 40001 to 65535, input registers 30001 to 40000, coils 1 to 10000 and
    // discrete inputs 10001 to 20000: the device-range rows of the word and bit tables.
    std::vector<AreaSpan> spans;
    for (const std::uint8_t function :
         {std::uint8_t{function::readHoldingRegisters}, std::uint8_t{function::readInputRegisters},
          std::uint8_t{function::readCoils}, std::uint8_t{function::readDiscreteInputs}}) {
        const bool registers = readsRegisterArea(function);
        const auto &table = rangeTable(registers);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ModbusArea *area = modbusAreaOf(table[i].code);
            if (area == nullptr || area->registerBit || area->readFunction != function) {
                continue;
            }
            const std::uint32_t min = registers ? table[i].wordMin : table[i].bitMin;
            const std::uint32_t max = registers ? table[i].wordMax : table[i].bitMax;
            spans.push_back(
                {.function = function, .first = min - area->referenceBase, .last = max - area->referenceBase});
        }
    }
    return spans;
}

MapSearchResult searchMap(const std::vector<AreaSpan> &areas, const AreaReader &reader, const SearchLimits &limits,
                          const std::function<void(const SearchProgress &)> &progress) {
    return Search(areas, reader, limits, progress).run();
}

DeviceMap mapOfSearch(const MapSearchResult &result) {
    std::vector<MapRange> ranges;
    for (const MapSpan &span : result.spans) {
        const auto area = std::find_if(dataAreaTable.begin(), dataAreaTable.end(),
                                       [&](const DataArea *a) { return a->readFunction == span.function; });
        if (span.state == SpanState::Present && area != dataAreaTable.end()) {
            ranges.push_back({.area = *area, .first = span.first, .last = span.last});
        }
    }
    return normalisedMap(std::move(ranges));
}

} // namespace rtuaddr::plan
