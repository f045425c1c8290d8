#include "cli/request_json.h"

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

void addRequestMembers(JsonObject &object, const Request &request) {
    object.number("station", request.station)
        .number("function", request.function)
        .text("area", request.area->modbusArea)
        .number("start", request.start)
        .number("quantity", request.quantity)
        .number("firstReference", referenceOf(request, request.start))
        .number("lastReference", referenceOf(request, request.start + request.quantity - 1));
}

} // namespace rtuaddr::cli
