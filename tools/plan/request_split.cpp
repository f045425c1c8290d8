/*
 * Reads the requests of a plan one after the other and, where a device refuses an address, halves
 * the request by its tags until each refusal belongs to a single tag. readSplitting keeps the
 * halves on a stack, and splitRequest cuts each to its own tags' span. Neighbouring halves that
 * both answer are joined again, so a scan leaves few extra requests behind. The plan's requests
 * are replaced only after the last read, because the loop and the split notes index the old list.
 */
#include "plan/request_split.h"

#include "protocol/function_codes.h"

#include <algorithm>
#include <optional>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

// The request for the tags of one half, over their items inside the request's own range (a tag
// longer than one request is read by several, each for its part).
Request halfOf(const RequestPlan &plan, const Request &request, std::size_t from, std::size_t to) {
    Request half = request;
    half.tags.assign(request.tags.begin() + static_cast<std::ptrdiff_t>(from),
                     request.tags.begin() + static_cast<std::ptrdiff_t>(to));
    // One past the last address. The bounds start inside out (first at the end, last at the start)
    // so that the first tag sets both. With request 0 to 9 and tags at 0 and 8, two registers
    // each, the halves become 0 to 1 and 8 to 9, and the gap between them is no longer read.
    const std::uint32_t end = request.start + request.quantity;
    std::uint32_t first = end;
    std::uint32_t last = request.start;
    for (const std::size_t t : half.tags) {
        const TagPlace &place = plan.places[t];
        // Clipped to the request, since a long tag may begin before it or run on past it into
        // another request.
        first = std::min(first, std::max(place.start, request.start));
        last = std::max(last, std::min(place.start + place.span, end));
    }
    half.start = first;
    half.quantity = last - first;
    return half;
}

} // namespace

bool refusesAddresses(const LinkError &error) {
    return error.fault == LinkFault::Exception &&
           (error.exception == exception::illegalDataAddress || error.exception == exception::illegalDataValue);
}

std::optional<std::array<Request, 2>> splitRequest(const RequestPlan &plan, const Request &request) {
    if (request.tags.size() < 2) {
        return std::nullopt;
    }
    // With two or more tags neither half is empty, so each split has fewer tags than its parent
    // and the splitting ends. Five tags give two and three.
    const std::size_t middle = request.tags.size() / 2;
    return std::array<Request, 2>{halfOf(plan, request, 0, middle), halfOf(plan, request, middle, request.tags.size())};
}

namespace {

// Two requests of one split that both answered, the second starting where the first ends or
// inside it, as one: every item of both is there, so the device holds the whole of it.
bool joinAnswered(Request &request, RequestResult &result, const Request &next, const RequestResult &nextResult) {
    const std::uint32_t end = request.start + request.quantity;
    // A gap between the two keeps them apart, as its addresses were not read and may be the absent
    // ones.
    if (result.error.failed() || nextResult.error.failed() || next.start > end) {
        return false;
    }
    const std::uint32_t nextEnd = next.start + next.quantity;
    if (nextEnd > end) {
        // Values that both requests read are taken once. If the first covers 0 to 3 and the next 2
        // to 5, skip is 2, the last two values are appended and the quantity becomes 6.
        const std::uint32_t skip = end - next.start;
        if (readsRegisters(request)) {
            result.registers.insert(result.registers.end(),
                                    nextResult.registers.begin() + static_cast<std::ptrdiff_t>(skip),
                                    nextResult.registers.end());
        } else {
            result.bits.insert(result.bits.end(), nextResult.bits.begin() + static_cast<std::ptrdiff_t>(skip),
                               nextResult.bits.end());
        }
        request.quantity = nextEnd - request.start;
    }
    for (const std::size_t tag : next.tags) {
        if (std::ranges::find(request.tags, tag) == request.tags.end()) {
            request.tags.push_back(tag);
        }
    }
    result.at = std::max(result.at, nextResult.at);
    return true;
}

} // namespace

SplitScan readSplitting(RequestPlan &plan, const std::function<RequestResult(const Request &)> &read) {
    SplitScan scan;
    std::vector<Request> requests;
    for (std::size_t r = 0; r < plan.requests.size(); ++r) {
        std::vector<Request> pending{plan.requests[r]}; // the halves still to read, the next last
        std::optional<LinkError> refusal;
        const std::size_t first = requests.size();
        while (!pending.empty()) {
            Request request = std::move(pending.back());
            pending.pop_back();
            RequestResult result = read(request);
            if (refusesAddresses(result.error)) {
                // A request with one tag cannot be split and falls through, to be recorded with
                // its refusal as its result.
                if (auto halves = splitRequest(plan, request)) {
                    // Keeps the first refusal, the one that answered the whole request, and not
                    // those of later halves.
                    refusal = refusal.value_or(result.error);
                    // The second half goes in first so that the first half is popped next. Reads
                    // then run by address, which joinAnswered needs when it appends.
                    pending.push_back(std::move((*halves)[1]));
                    pending.push_back(std::move((*halves)[0]));
                    continue;
                }
            }
            // Only requests that came from the same planned request are joined, so the result
            // stays within its range and its limits.
            if (requests.size() > first && joinAnswered(requests.back(), scan.results.back(), request, result)) {
                continue;
            }
            // requests, results and parents grow together, and a joined half adds to none of them,
            // so one index fits all three.
            requests.push_back(std::move(request));
            scan.results.push_back(std::move(result));
            scan.parents.push_back(r);
        }
        if (refusal) {
            scan.split.push_back({.request = r, .before = plan.requests[r], .refusal = *refusal});
        }
    }
    plan.requests = std::move(requests);
    return scan;
}

} // namespace rtuaddr::plan
