// plcAddrTableIdxGet on any address text, device name, device kind and ignored arguments, each text
// in an exactly sized buffer.  It always gives 1 and always writes stationNumber; fieldIndex and
// comboIndex are written exactly when a record of the kind has the device name and the address
// begins with it; the ignored arguments change nothing.
//
// Input: isWord (1 byte), the fourth and fifth arguments (4 bytes each), then the address text and
// the device name.
#include "fuzz_support.h"
#include "rtuaddr.h"

#include <array>

using namespace rtuaddrfuzz;

namespace {

struct Outputs {
    std::uint16_t station;
    std::int32_t field;
    std::int32_t combo;
};

Outputs call(const Buffer &address, std::uint8_t isWord, const Buffer &device, std::int32_t unused4,
             std::int32_t unused5, const Outputs &before) {
    Outputs outputs = before;
    require(plcAddrTableIdxGet(address.data(), isWord, device.data(), unused4, unused5, &outputs.station,
                               &outputs.field, &outputs.combo) == 1,
            "plcAddrTableIdxGet gives 1");
    return outputs;
}

// Low 16 bits of the decimal value of the station part: blanks, one sign, digits.
std::uint16_t stationValue(std::string_view station) {
    std::size_t i = 0;
    while (i < station.size() && (station[i] == ' ' || (station[i] >= '\t' && station[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < station.size() && (station[i] == '+' || station[i] == '-')) {
        negative = station[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < station.size() && isDigit(station[i]); ++i) {
        value = value * 10 + static_cast<std::uint32_t>(station[i] - '0');
    }
    return static_cast<std::uint16_t>(negative ? 0U - value : value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t isWord = input.byte();
    const std::int32_t unused4 = input.i32();
    const std::int32_t unused5 = input.i32();
    const std::string addressSource = input.text();
    const std::string deviceSource = input.text();
    const Buffer address = Buffer::text(addressSource);
    const Buffer device = Buffer::text(deviceSource);

    // Two calls with different contents before the call tell what was written.
    const Outputs first = call(address, isWord, device, unused4, unused5, {0x5A5A, 0x5A5A5A5A, 0x5A5A5A5A});
    const Outputs second = call(address, isWord, device, unused4, unused5, {0xA5A5, -0x5A5A5A5B, -0x5A5A5A5B});
    require(address.cText() == addressSource && device.cText() == deviceSource,
            "plcAddrTableIdxGet modifies neither text");
    const std::string all = addressSource + "|" + deviceSource;
    require(first.station == second.station, "stationNumber is always written", all);

    const std::size_t at = addressSource.find('@');
    const std::string_view station =
        at == std::string::npos ? std::string_view{} : std::string_view(addressSource).substr(0, at);
    const std::string_view rest =
        at == std::string::npos ? std::string_view(addressSource) : std::string_view(addressSource).substr(at + 1);
    if (station.size() <= 7) { // longer station parts are no addresses of the browser
        require(first.station == stationValue(station), "stationNumber is the value of the station part", all);
    }

    const bool known = isWord != 0 ? deviceSource == "W" : deviceSource == "W" || deviceSource == "B";
    const bool matches = known && rest.substr(0, deviceSource.size()) == deviceSource;
    if (matches) {
        require(first.field == second.field && first.combo == second.combo,
                "fieldIndex and comboIndex are written when the device matches", all);
    } else {
        require(first.field == 0x5A5A5A5A && first.combo == 0x5A5A5A5A && second.field == -0x5A5A5A5B &&
                    second.combo == -0x5A5A5A5B,
                "fieldIndex and comboIndex keep their contents when no record matches", all);
    }

    const Outputs other = call(address, isWord, device, ~unused4, unused5 ^ 0x12345678, first);
    require(other.station == first.station && other.field == first.field && other.combo == first.combo,
            "the fourth and fifth arguments change nothing", all);
    return 0;
}
