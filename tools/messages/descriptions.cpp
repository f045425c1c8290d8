// Descriptions of accepted addresses: the data area of a device-range row, the size of a data
// type, the device names of a kind.
#include "messages/message_words.h"
#include "messages/messages.h"

#include "protocol/modbus_map.h"

#include "catalogue/device_ranges.h"

namespace rtuaddr::messages {

using namespace rtuaddr::protocol;

namespace {

using namespace words;

} // namespace

std::string describeRow(bool isWord, std::size_t rowIndex) {
    const DeviceRange &row = rangeTable(isWord)[rowIndex];
    const ModbusArea *area = modbusAreaOf(row.code);
    std::string text(area != nullptr ? area->areaName : "data area");
    if (isRegisterBitRow(isWord, rowIndex)) {
        return text + " (" + number(row.wordMin) + "." + number(row.bitMin) + " to " + number(row.wordMax) + "." +
               number(row.bitMax) + ")";
    }
    if (isWord) {
        return text + " (" + number(row.wordMin) + " to " + number(row.wordMax) + ")";
    }
    return text + " (" + number(row.bitMin) + " to " + number(row.bitMax) + ")";
}

std::string deviceList(bool isWord) {
    std::string list;
    for (const auto name : deviceNames(isWord)) {
        if (!list.empty()) {
            list += ", ";
        }
        list += name;
    }
    return list;
}

} // namespace rtuaddr::messages
