#include "plan/request_split.h"

#include "protocol/function_codes.h"

#include <algorithm>

namespace rtuaddr::cli {

namespace {

// The request for the tags of one half, over their items inside the request's own range (a tag
// longer than one request is read by several, each for its part).
Request halfOf(const RequestPlan &plan, const Request &request, std::size_t from, std::size_t to) {
    Request half = request;
    half.tags.assign(request.tags.begin() + static_cast<std::ptrdiff_t>(from),
                     request.tags.begin() + static_cast<std::ptrdiff_t>(to));
    const std::uint32_t end = request.start + request.quantity;
    std::uint32_t first = end;
    std::uint32_t last = request.start;
    for (const std::size_t t : half.tags) {
        const TagPlace &place = plan.places[t];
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
    const std::size_t middle = request.tags.size() / 2;
    return std::array<Request, 2>{halfOf(plan, request, 0, middle), halfOf(plan, request, middle, request.tags.size())};
}

} // namespace rtuaddr::cli
