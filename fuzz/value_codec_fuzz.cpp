// Values in registers on any bytes: a type text read as a tag list's type cell, a value text
// encoded as that type in a byte order, and any registers decoded.  The first byte chooses the
// byte order and the array count; the rest is the type text, a NUL, the value text, a NUL, and
// the registers' bytes.
// Promises: an accepted value fills exactly its type's registers; it decodes without a problem
// to a text that encodes to the same registers (a value is never read back as another one); a
// decoded string holds no NUL; BCD registers decode to digits only, or are refused.
#include "fuzz_support.h"

#include "plan/type_shape.h"
#include "plan/value_codec.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace rtuaddr::ground;
using namespace rtuaddr::plan;
using rtuaddrfuzz::require;

std::string_view nextText(std::string_view &rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return text;
}

void checkDecoded(ValueType type, const DecodedValue &decoded) {
    if (type == ValueType::String) {
        require(decoded.text.find('\0') == std::string::npos, "a decoded string holds a NUL", decoded.text);
    }
    if ((type == ValueType::Bcd16 || type == ValueType::Bcd32) && decoded.problem.empty()) {
        require(!decoded.text.empty() && decoded.text.find_first_not_of("0123456789") == std::string::npos,
                "BCD decoded to a non-number", decoded.text);
    }
    require(decoded.problem.empty() || decoded.text.empty(), "a refused value has a text too", decoded.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto order = static_cast<ByteOrder>(data[0] & 3U);
    const std::uint32_t count = 1 + ((data[0] >> 2U) & 3U);
    std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view typeText = nextText(rest);
    const std::string_view valueText = nextText(rest);

    const TagType tagType = tagTypeOf(typeText, {}, count);
    if (!tagType.shape) {
        return 0;
    }
    const TypeShape &shape = *tagType.shape;
    const std::uint32_t perValue = std::max<std::uint32_t>(valueRegisters(shape.type, shape.length), 1);
    const std::uint32_t values = *shape.count;
    if (values > 64) {
        return 0; // a long array says nothing a short one does not
    }

    // Any registers decode, or are refused with a reason.
    std::vector<std::uint16_t> registers(perValue, 0);
    for (std::size_t i = 0; i < registers.size() && 2 * i + 1 < rest.size(); ++i) {
        registers[i] = static_cast<std::uint16_t>((static_cast<std::uint8_t>(rest[2 * i]) << 8U) |
                                                  static_cast<std::uint8_t>(rest[2 * i + 1]));
    }
    if (shape.type != ValueType::Bool) {
        checkDecoded(shape.type, decodeValue(shape.type, registers, order));
    }

    const EncodedValue encoded = encodeValues(shape.type, shape.length, values, valueText, order);
    if (!encoded.problem.empty()) {
        require(encoded.registers.empty(), "a refused value has registers", valueText);
        return 0;
    }
    require(encoded.registers.size() == std::size_t{perValue} * values, "a value fills other than its registers",
            valueText);
    if (shape.type == ValueType::Bool) {
        for (const std::uint16_t word : encoded.registers) {
            require(word <= 1, "a bool is other than 0 or 1", valueText);
        }
        return 0;
    }
    // Each value decodes to a text that encodes to its registers again.
    for (std::uint32_t v = 0; v < values; ++v) {
        const std::span<const std::uint16_t> one(encoded.registers.data() + std::size_t{v} * perValue, perValue);
        const DecodedValue decoded = decodeValue(shape.type, one, order);
        checkDecoded(shape.type, decoded);
        require(decoded.problem.empty(), "an encoded value decodes with a problem", decoded.problem);
        if ((shape.type == ValueType::Float || shape.type == ValueType::Double) && decoded.text == "nan") {
            continue; // every NaN reads "nan", whatever its sign and payload
        }
        const EncodedValue again = encodeValue(shape.type, decoded.text, order, shape.length);
        require(again.problem.empty(), "a decoded value is refused", decoded.text);
        require(std::equal(again.registers.begin(), again.registers.end(), one.begin(), one.end()),
                "a value reads back as another", decoded.text);
    }
    return 0;
}
