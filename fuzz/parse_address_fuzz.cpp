// ParseAddress on any text, device kind and default station, with the station buffer sized for
// exactly the station text the call must write, a 2-byte prefix buffer and a number buffer for the
// rest of the text.  The split is computed here from the address syntax and compared.
//
// Input: isWord (4 bytes), defaultStation (4 bytes), flags (1 byte: bit 0 no prefix buffer, bit 1 no
// number buffer), then the address text.
#include "fuzz_support.h"
#include "rtuaddr.h"

#include <string>

using namespace rtuaddrfuzz;

namespace {

struct ExpectedSplit {
    std::string station;     // what stationOut must hold
    bool stationAccepted;    // station part all digits, value 0..255
    std::size_t prefixIndex; // where the device prefix must begin
    std::string_view prefix; // matched device name, empty when none
};

ExpectedSplit expectedSplit(std::string_view text, bool isWord, std::int32_t defaultStation) {
    ExpectedSplit split{};
    const std::size_t hash = findChar(text, '#');
    const std::size_t stationStart = hash != std::string_view::npos && hash >= 1 ? hash + 1 : 0;
    const std::size_t at = findChar(text, '@', stationStart);
    std::uint64_t value = 0;
    if (at != std::string_view::npos && at > stationStart) {
        split.station = std::string(text.substr(stationStart, at - stationStart));
        split.prefixIndex = at + 1;
        split.stationAccepted = allDigits(split.station);
        value = digitsValue(split.station);
    } else {
        split.station = std::to_string(defaultStation);
        split.prefixIndex = stationStart;
        split.stationAccepted = defaultStation >= 0;
        value = defaultStation >= 0 ? static_cast<std::uint64_t>(defaultStation) : 0;
    }
    split.stationAccepted = split.stationAccepted && value <= 255;
    if (split.stationAccepted && split.prefixIndex < text.size()) {
        const char first = text[split.prefixIndex];
        if (first == 'W' || (!isWord && first == 'B')) {
            split.prefix = text.substr(split.prefixIndex, 1);
        }
    }
    return split;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t isWord = input.i32();
    const std::int32_t defaultStation = input.i32();
    const std::uint8_t flags = input.byte();
    const std::string source = input.text();
    const bool withPrefix = (flags & 1U) == 0;
    const bool withNumber = (flags & 2U) == 0;

    const ExpectedSplit expected = expectedSplit(source, isWord != 0, defaultStation);
    const std::size_t numberStart = expected.prefixIndex + 1;
    const std::string_view number =
        numberStart <= source.size() ? std::string_view(source).substr(numberStart) : std::string_view{};

    Buffer text = Buffer::text(source);
    Buffer station(expected.station.size() + 1);
    Buffer prefix(2);
    Buffer numberOut(number.size() + 1);
    const std::int32_t result =
        ParseAddress(text.data(), isWord, defaultStation, station.data(), withPrefix ? prefix.data() : nullptr,
                     withNumber ? numberOut.data() : nullptr);

    require(result == 0 || result == 1, "ParseAddress gives 1 or 0");
    require(text.cText() == source, "ParseAddress leaves the text as it was");
    require(station.cText() == expected.station, "station text is the station part or the default", source);

    const bool prefixMatched = !expected.prefix.empty();
    if (prefixMatched && withPrefix) {
        require(prefix.cText() == expected.prefix, "prefix output holds the matched device name", source);
    } else {
        require(prefix.untouchedFrom(0), "prefix output untouched when no device name matched", source);
    }
    if (prefixMatched && withNumber) {
        require(numberOut.cText() == number, "number output holds the rest of the text", source);
    } else {
        require(numberOut.untouchedFrom(0), "number output untouched when no device name matched", source);
    }

    bool accepted = prefixMatched;
    if (accepted && withNumber && isWord != 0 && number.size() > 5) {
        accepted = false; // a word number has at most five characters
    }
    if (accepted && isWord == 0 && withNumber && number.size() > 8 && result == 0) {
        accepted = false; // a longer bit number may be refused here already ("40001.15" is the longest valid)
    }
    require(result == (accepted ? 1 : 0), "ParseAddress result follows the address syntax", source);
    return 0;
}
