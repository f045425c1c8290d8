#include "cli/ui_tag_json.h"

#include "plan/byte_order.h"
#include "protocol/function_codes.h"
#include "protocol/modbus_map.h"

#include <array>
#include <cstdio>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;

std::string unwritableReason(const PlanTag &tag, const TagPlace &place) {
    if (!place.problem.empty() || place.area == nullptr) {
        return "not planned";
    }
    if (place.area->writeSingle == 0 && place.area->writeMultiple == 0) {
        return std::string(place.area->areaName) + " cannot be written";
    }
    if (tag.access == TagAccess::ReadOnly) {
        return "the list marks it Read Only";
    }
    return {};
}

bool ordersApply(const PlanTag &tag, const TagPlace &place) {
    return place.problem.empty() && place.area != nullptr && !place.area->registerBit &&
           place.area->readFunction >= function::readHoldingRegisters && tag.type != ValueType::Bool;
}

std::string exactText(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.17g", value);
    return text.data();
}

namespace {

std::string stringsJson(const std::vector<std::string> &texts) {
    JsonArray array;
    for (const std::string &text : texts) {
        array.text(text);
    }
    return array.finish();
}

} // namespace

std::string planTagJson(const PlanTag &tag, const TagPlace &place, std::optional<std::uint8_t> link) {
    JsonObject object;
    object.text("address", tag.address).text("name", tag.name);
    if (link) {
        object.number("link", *link);
    }
    if (place.problem.empty()) {
        object.number("station", place.station);
    }
    object.number("line", static_cast<std::int64_t>(tag.line))
        .text("type", valueTypeInfo(tag.type).name)
        .text("typeName", typeName(tag.type, tag.length))
        .number("count", tag.count)
        .boolean("orders", ordersApply(tag, place));
    if (!tag.units.empty()) {
        object.text("units", tag.units);
    }
    // The value a write from the page takes is the engineering value, converted back as write
    // --scale --offset does, in the tag's order.
    if (tag.scaling) {
        object.text("scale", exactText(tag.scaling->scale)).text("offset", exactText(tag.scaling->offset));
    }
    if (tag.order) {
        object.text("byteOrder", byteOrderName(*tag.order));
    }
    if (const std::string reason = unwritableReason(tag, place); !reason.empty()) {
        object.text("unwritable", reason);
    }
    if (!place.problem.empty()) {
        object.text("problem", place.problem);
    }
    return object.finish();
}

void addAllOrders(JsonObject &object, const TagReading &reading) {
    JsonArray words;
    for (const std::uint16_t word : reading.raw) {
        std::array<char, 5> text{};
        std::snprintf(text.data(), text.size(), "%04X", static_cast<unsigned>(word));
        words.text(text.data());
    }
    JsonObject orders;
    for (const ByteOrder order : {ByteOrder::Abcd, ByteOrder::Badc, ByteOrder::Cdab, ByteOrder::Dcba}) {
        TagReading copy = reading;
        copy.order = order;
        orders.raw(byteOrderName(order), stringsJson(valueTexts(copy)));
    }
    object.raw("raw", words.finish()).raw("orders", orders.finish());
}

} // namespace rtuaddr::cli
