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
