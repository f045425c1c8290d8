// ConvertAddress on any three texts and data type, with resultOut sized for baseText or 25 bytes,
// whichever is larger.  The result must follow the device texts that GetAddrValue reads; -2 and -3
// must leave resultOut untouched; a distance of 0 must copy baseText exactly; any other distance
// must write the move that the joined areas allow, or the copy of baseText when it does not fit;
// and afterwards an exported GetOffsetAddr must again keep the areas apart.
//
// Input: dataType (4 bytes), then fromText, toText and baseText.
#include "fuzz_support.h"
#include "offset_model.h"
#include "rtuaddr.h"

#include <algorithm>
#include <cstdint>

using namespace rtuaddrfuzz;

namespace {

struct Measured {
    std::string device; // empty when no row matched
    std::int64_t value;
};

Measured measure(std::string_view source, std::int32_t isWord) {
    const Buffer text = Buffer::text(source);
    Buffer device(2);
    std::int32_t value = 0;
    require(GetAddrValue(0, text.data(), isWord, device.data(), &value) == 0, "GetAddrValue gives 0");
    return {device.untouchedFrom(0) ? std::string() : std::string(device.cText()), value};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t dataType = input.i32();
    const std::string fromSource = input.text();
    const std::string toSource = input.text();
    const std::string baseSource = input.text();

    const Buffer from = Buffer::text(fromSource);
    const Buffer to = Buffer::text(toSource);
    const Buffer base = Buffer::text(baseSource);
    Buffer result(std::max<std::size_t>(baseSource.size() + 1, longestOffsetResult + 1));
    const std::int32_t status = ConvertAddress(from.data(), to.data(), base.data(), result.data(), dataType);

    require(from.cText() == fromSource && to.cText() == toSource && base.cText() == baseSource,
            "ConvertAddress modifies none of its texts");
    const std::string all = fromSource + "|" + toSource + "|" + baseSource;

    const std::int32_t isWord = dataType & 0xFF;
    const Measured fromValue = measure(fromSource, isWord);
    const Measured toValue = measure(toSource, isWord);
    const Measured baseValue = measure(baseSource, isWord);
    const std::int32_t expectedStatus = fromValue.device != toValue.device   ? -2
                                        : toValue.device != baseValue.device ? -3
                                                                             : 1;
    require(status == expectedStatus, "ConvertAddress gives 1, or -2 / -3 for devices that differ", all);
    if (status != 1) {
        require(result.untouchedFrom(0), "ConvertAddress leaves resultOut untouched after -2 or -3", all);
    } else {
        const std::string_view written = result.cText();
        require(result.untouchedFrom(std::max(baseSource.size(), written.size()) + 1),
                "ConvertAddress writes nothing behind the copy and the result", all);
        // Address values are 32-bit integers and their distance is taken in 32 bits, wrapping
        // as the library's arithmetic on addresses does: from -2147483648 to 2147483647 is -1.
        const std::int64_t distance = static_cast<std::int32_t>(static_cast<std::uint32_t>(toValue.value) -
                                                                static_cast<std::uint32_t>(fromValue.value));
        std::string expected = baseSource;
        if (distance != 0) {
            const std::uint64_t count =
                distance < 0 ? static_cast<std::uint64_t>(-distance) : static_cast<std::uint64_t>(distance);
            const std::string moved =
                count > 0xFFFFFFFFULL
                    ? std::string()
                    : expectedMove(baseSource, dataType, static_cast<std::uint32_t>(count), distance > 0, true);
            if (!moved.empty()) {
                expected = moved;
            }
            // GetAddrValue reads a link part as digits of the number, the move drops it: the two
            // agree on texts without one.
            if (!moved.empty() && baseSource.find('#') == std::string::npos) {
                const Measured movedValue = measure(moved, isWord);
                require(movedValue.device == baseValue.device && movedValue.value - baseValue.value == distance,
                        "the moved address lies as far from baseText as toText from fromText", all);
            }
        }
        require(written == expected, "ConvertAddress writes the moved address or a copy of baseText",
                all + " -> " + std::string(written) + " (expected " + expected + ")");
    }

    // The joined areas last for the one conversion only.
    const Buffer lastInput = Buffer::text("W40000");
    Buffer after(25);
    require(GetOffsetAddr(lastInput.data(), 1, 1, 1, after.data()) == 0,
            "after ConvertAddress, GetOffsetAddr keeps input and holding registers apart");
    return 0;
}
