// GetAddrValue on any text, device kind, text index and starting value, with a 2-byte device
// buffer.  The device prefix must be read where the station part ends; a text that no row matches
// must leave both outputs as they were; the value must be the positional value of the number where
// it fits in 32 bits; the text index must change nothing.
//
// Input: isWord (4 bytes), textIndex (4), the starting addrValue (4), then the address text.
#include "fuzz_support.h"
#include "rtuaddr.h"

#include <limits>
#include <optional>

using namespace rtuaddrfuzz;

namespace {

// Positions in the text are held in 8 bits: longer texts are no addresses.
constexpr std::size_t longestText = 126;

std::int64_t digitOf(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

bool fits32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Positional value of text in radix 10 built on start, or nothing once it leaves 32 bits.
std::optional<std::int64_t> positional(std::string_view text, std::int64_t start) {
    std::int64_t value = start;
    for (const char c : text) {
        value = value * 10 + digitOf(c);
        if (!fits32(value)) {
            return std::nullopt;
        }
    }
    return value;
}

struct Outputs {
    std::int32_t result;
    std::string device; // "<untouched>" when not written
    std::int32_t value;
};

Outputs call(std::string_view source, std::int32_t textIndex, std::int32_t isWord, std::int32_t start) {
    const Buffer text = Buffer::text(source);
    Buffer device(2);
    std::int32_t value = start;
    const std::int32_t result = GetAddrValue(textIndex, text.data(), isWord, device.data(), &value);
    require(text.cText() == source, "GetAddrValue leaves the text as it was");
    return {result, device.untouchedFrom(0) ? std::string("<untouched>") : std::string(device.cText()), value};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t isWord = input.i32();
    const std::int32_t textIndex = input.i32();
    const std::int32_t start = input.i32();
    const std::string source = input.text();

    const Outputs outputs = call(source, textIndex, isWord, start);
    require(outputs.result == 0, "GetAddrValue gives 0");

    // The device prefix begins just behind the first "@", or at the start of the text.
    const std::size_t at = source.find('@');
    const std::size_t p = at == std::string::npos ? 0 : at + 1;
    const char first = p < source.size() ? source[p] : '\0';
    const bool matched = first == 'W' || (isWord == 0 && first == 'B');
    if (source.size() > longestText) {
        // What a text longer than any address gives is the library's choice; it only must not read
        // outside the text (checked by the sanitizers) and must not depend on the text index.
    } else if (!matched) {
        require(outputs.device == "<untouched>" && outputs.value == start,
                "GetAddrValue writes nothing for a text that no row matches", source);
    } else {
        require(outputs.device == std::string(1, first), "GetAddrValue writes the device prefix of the row", source);
        const std::string_view number = std::string_view(source).substr(p + 1);
        std::optional<std::int64_t> expected;
        if (isWord != 0 || first == 'B') {
            expected = positional(number, start); // built on the value the caller had
        } else if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
            const auto word = positional(number.substr(0, dot), 0);
            std::int64_t bit = 0;
            for (const char c : number.substr(dot + 1)) {
                bit = (bit * 10 + digitOf(c)) % 65536;
            }
            if (word && fits32(*word * 16 + bit)) {
                expected = *word * 16 + bit;
            }
        }
        if (expected) {
            require(outputs.value == *expected, "GetAddrValue gives the positional value of the number", source);
        }
    }

    const Outputs again = call(source, textIndex ^ 0x5A5A5A5A, isWord, start);
    require(again.result == outputs.result && again.device == outputs.device && again.value == outputs.value,
            "the text index of GetAddrValue changes nothing", source);
    return 0;
}
