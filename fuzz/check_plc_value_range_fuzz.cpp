// CheckPLCValueRange on any device text and number text, each in an exactly sized buffer; the answer
// must be the one the device-range rows give, and neither text may change.
//
// Input: isWord (4 bytes), then the device text and the number text.
#include "fuzz_support.h"
#include "range_model.h"
#include "rtuaddr.h"

using namespace rtuaddrfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t isWord = input.i32();
    const std::string deviceSource = input.text();
    const std::string numberSource = input.text();

    const Buffer device = Buffer::text(deviceSource);
    const Buffer number = Buffer::text(numberSource);
    const std::int32_t result = CheckPLCValueRange(device.data(), number.data(), isWord);

    require(result == 0 || result == 1, "CheckPLCValueRange gives 1 or 0");
    require(device.cText() == deviceSource && number.cText() == numberSource, "CheckPLCValueRange modifies nothing");
    const bool accepted = !numberSource.empty() && modelResolve(deviceSource, numberSource, isWord != 0).has_value();
    require(result == (accepted ? 1 : 0), "CheckPLCValueRange answers as the device-range rows do",
            deviceSource + "|" + numberSource);
    return 0;
}
