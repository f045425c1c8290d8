/*
 * Plans the requests that read one encoded address and shows the plan as text fields or as JSON
 * members. encodingPlan makes a plan of one tag with one place; both writers look at places[0]
 * without a test, so they must be given a plan that has a place. They take their mbpoll commands
 * from one helper, so text and JSON show the same commands.
 */
#include "cli/encoding_plan.h"

#include "cli/device_options.h"

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

RequestPlan encodingPlan(const EncodedAddress &encoded, std::uint8_t dataType, std::uint32_t count) {
    // The data type tells only the size of an item, not whether two registers are an integer or
    // a float, so the mbpoll command reads plain registers: uint32 is never shown as mbpoll's int.
    ValueType type = valueTypeOfDataType(dataType);
    if (type == ValueType::Int32) {
        type = ValueType::Uint32;
    }
    PlanTag tag = plainTag({}, type, count);
    // The place is worked out while tag is still whole; the next line moves from it.
    std::vector<TagPlace> places{placeEncoded(tag, encoded)};
    return planPlaced({std::move(tag)}, std::move(places), PlanLimits{});
}

namespace {

// The serial settings, target and byte order are fixed here, so the commands depend on the plan
// and the request alone.
std::vector<std::string> driverMbpollCommands(const RequestPlan &plan, const Request &request) {
    return mbpollCommands(plan, request, driverSerialSettings(), MbpollTarget{}, ByteOrder::Abcd);
}

} // namespace

void writeEncodingPlan(const Io &io, const RequestPlan &plan) {
    for (const Request &request : plan.requests) {
        writeField(io, "  request",
                   functionCodeText(request.function) + " address " + std::to_string(request.start) + ", quantity " +
                       std::to_string(request.quantity));
        for (const std::string &command : driverMbpollCommands(plan, request)) {
            writeField(io, "  mbpoll", command);
        }
    }
    // The reason and the warning are tested apart from the requests and from each other, so a plan
    // without requests still says why, and both can appear.
    if (!plan.places[0].problem.empty()) {
        writeField(io, "  not read", plan.places[0].problem);
    }
    if (!plan.places[0].warning.empty()) {
        writeField(io, "  warning", plan.places[0].warning);
    }
}

void addEncodingPlanJson(JsonObject &modbus, const RequestPlan &plan) {
    // A plan may have no requests, so the first is looked up only when there is one. Otherwise
    // mbpoll is written as an empty string and quantity as 0.
    const std::vector<std::string> commandsOfFirst =
        plan.requests.empty() ? std::vector<std::string>() : driverMbpollCommands(plan, plan.requests[0]);
    JsonArray requests;
    std::uint32_t quantity = 0;
    for (const Request &request : plan.requests) {
        // The sum over the requests: two requests of 100 and 20 registers give 120.
        quantity += request.quantity;
        JsonArray commands;
        for (const std::string &command : driverMbpollCommands(plan, request)) {
            commands.text(command);
        }
        JsonObject object;
        object.number("station", request.station)
            .number("function", request.function)
            .number("start", request.start)
            .number("quantity", request.quantity)
            .raw("mbpoll", commands.finish());
        requests.raw(object.finish());
    }
    modbus.number("quantity", quantity)
        .text("mbpoll", commandsOfFirst.empty() ? std::string() : commandsOfFirst.front())
        .raw("requests", requests.finish());
    if (!plan.places[0].problem.empty()) {
        modbus.text("notRead", plan.places[0].problem);
    }
    if (!plan.places[0].warning.empty()) {
        modbus.text("warning", plan.places[0].warning);
    }
}

} // namespace rtuaddr::cli
