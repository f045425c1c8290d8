// The write plan: the requests that write values to tags, as plain data computed without I/O.
// Tags that sit side by side in one station's holding registers go in one 0x10 request (up to
// 123 registers), coils side by side in one 0x0F (up to 1968); a bit of a holding register is
// written alone, by mask (0x16) or by reading and writing its register.  The function of each
// request follows from its size unless the caller forces one (a device that takes only 0x06 or
// only 0x10).
#pragma once

#include "plan/request_plan.h"
#include "plan/value_codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::plan {

// How a bit of a holding register is written: by mask (0x16), by reading its register (0x03)
// and writing it back with the bit changed, or by mask first and, where the device lacks 0x16
// (exception 01), by reading and writing.
enum class BitWrite : std::uint8_t { Auto, Mask, ReadModifyWrite };

struct WriteChoices {
    std::optional<std::uint8_t> registerFunction; // 0x06 or 0x10: every register write with it
    std::optional<std::uint8_t> coilFunction;     // 0x05 or 0x0F: every coil write with it
    BitWrite bitWrite = BitWrite::Auto;
    ByteOrder order = ByteOrder::Abcd;
    std::uint8_t station = 1;  // of the addresses without one
    bool decimalComma = false; // values written "12,5"; an array's separated by ';'
    bool force = false;        // write a tag that its list marks Read Only
};

// One request of the plan.  A register bit's step holds the bit and its value; function is 0x16,
// or with BitWrite::ReadModifyWrite the function that writes the register back.
struct WriteStep {
    std::uint8_t station = 0;
    std::uint8_t function = 0; // 0x05, 0x0F, 0x06, 0x10 or 0x16
    const protocol::ModbusArea *area = nullptr;
    std::uint32_t start = 0;              // 0-based address
    std::vector<std::uint16_t> registers; // 0x06, 0x10
    std::vector<std::uint8_t> bits;       // 0x05, 0x0F
    bool registerBit = false;             // a bit of the holding register at start
    std::uint32_t bit = 0;
    bool bitValue = false;
    std::vector<std::size_t> tags; // the tags it writes, wholly or in part
    [[nodiscard]] std::uint32_t quantity() const {
        return registerBit ? 1 : static_cast<std::uint32_t>(registers.empty() ? bits.size() : registers.size());
    }
};

struct WritePlan {
    std::vector<PlanTag> tags;
    std::vector<std::string> values;  // the text of each tag's value
    std::vector<TagPlace> places;     // one per tag
    std::vector<std::string> refusal; // one per tag: why it is not written, empty when it is
    std::vector<WriteStep> steps;     // by station, area and address
    std::string problem;              // a fault of the whole plan (tags that overlap): nothing is written
};

// The requests that write each tag its value (text, as its type reads it), or the reason a tag
// cannot be written: its address, a read-only area, a tag its list marks Read Only (unless
// force), a station a write is not sent to (tcp tells the transport), a value its type does not
// take, a bit count other than one.
[[nodiscard]] WritePlan planWrites(std::vector<PlanTag> tags, std::vector<std::string> values,
                                   const WriteChoices &choices, bool tcp);

// The registers of a tag's value as written by a person: an engineering value of a scaled tag
// turned back into its raw value (the nearest whole one for an integer type), refused when the
// type cannot hold it; with decimalComma "12,5" is 12.5 and an array's values are separated by
// ';'.  Without either, encodeValues as it is.
[[nodiscard]] EncodedValue encodeTagValues(const PlanTag &tag, std::string_view text, ByteOrder order,
                                           bool decimalComma);

// "holding register 40002.3", "holding registers 40010 to 40013", "coil 5".
[[nodiscard]] std::string stepItems(const WriteStep &step);

} // namespace rtuaddr::plan
