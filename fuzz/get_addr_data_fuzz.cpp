// GetAddrData on any text, defaults, data type and count.  The text sits in an exactly sized
// writable buffer, addrData is exactly 7 bytes and length 1 byte.  A success must agree with
// ParseAddress + CheckPLCValueRange on the same pieces and with the device-range rows byte for
// byte; a failure must leave both outputs untouched; the text must come back upper-cased after its
// leading blanks and otherwise unchanged.
//
// Input: defaultLink (1 byte), defaultStation (1), dataType (1), count (4), then the address text.
#include "fuzz_support.h"
#include "range_model.h"
#include "rtuaddr.h"

#include <array>

using namespace rtuaddrfuzz;

namespace {

// Work areas of the encoder hold 19 characters; longer pieces may be refused.
constexpr std::size_t workAreaChars = 19;

std::uint64_t wordsOf(std::uint8_t dataType, std::int32_t count) {
    const std::uint64_t items = static_cast<std::uint32_t>(count);
    return dataType == 2 ? items * 2 : dataType == 6 ? items * 4 : items;
}

std::uint32_t le16(const Buffer &bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.data()[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.data()[at + 1])) << 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t defaultLink = input.byte();
    const std::uint8_t defaultStation = input.byte();
    const std::uint8_t dataType = input.byte();
    const std::int32_t count = input.i32();
    const std::string source = input.text();

    Buffer text = Buffer::text(source);
    Buffer addrData(7);
    Buffer length(1);
    const std::int32_t result =
        GetAddrData(text.data(), defaultLink, defaultStation, dataType, count,
                    reinterpret_cast<std::uint8_t *>(addrData.data()), reinterpret_cast<std::uint8_t *>(length.data()));
    require(result == 0 || result == 1, "GetAddrData gives 1 or 0");

    // Leading blanks stay, the rest is upper-cased in place, nothing else changes.
    std::string upper = source;
    const std::size_t start =
        upper.find_first_not_of(' ') == std::string::npos ? upper.size() : upper.find_first_not_of(' ');
    for (std::size_t i = start; i < upper.size(); ++i) {
        if (upper[i] >= 'a' && upper[i] <= 'z') {
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        }
    }
    require(text.cText() == upper, "GetAddrData upper-cases the text after its leading blanks", source);

    // What the pieces say, through the library's own parser and range check and through the model.
    const bool isWord = dataType != 0;
    const std::string_view t = std::string_view(upper).substr(start);
    const std::size_t hash = t.find('#');
    bool linkValid = true;
    bool fitsWorkAreas = true;
    std::uint64_t link = defaultLink;
    if (hash != std::string_view::npos && hash >= 1) {
        const std::string_view linkText = t.substr(0, hash);
        linkValid = allDigits(linkText) && digitsValue(linkText) <= 255;
        link = digitsValue(linkText);
        fitsWorkAreas = linkText.size() <= workAreaChars;
    }
    const std::string_view rest = hash == std::string_view::npos ? t : t.substr(hash + 1);
    const Buffer restText = Buffer::text(rest);
    Buffer station(rest.size() + 12);
    Buffer prefix(2);
    Buffer number(rest.size() + 1);
    const bool parsed = ParseAddress(restText.data(), isWord ? 1 : 0, defaultStation, station.data(), prefix.data(),
                                     number.data()) == 1;
    const bool inRange = parsed && CheckPLCValueRange(prefix.data(), number.data(), isWord ? 1 : 0) == 1;
    const auto row = parsed ? modelResolve(prefix.cText(), number.cText(), isWord) : std::nullopt;
    require(inRange == row.has_value(), "CheckPLCValueRange agrees with the device-range rows", rest);
    const std::uint64_t words = wordsOf(dataType, count);
    const bool countFits = !isWord || words == 0 || (row && words - 1 <= row->wordMax - row->word);
    if (parsed) {
        fitsWorkAreas =
            fitsWorkAreas && station.cText().size() <= workAreaChars && number.cText().size() <= workAreaChars;
    }

    if (result == 0) {
        require(addrData.untouchedFrom(0) && length.untouchedFrom(0), "a failing GetAddrData writes no output", source);
        require(!(linkValid && inRange && countFits && fitsWorkAreas), "GetAddrData refuses a valid address", source);
        return 0;
    }

    require(linkValid && parsed && inRange && row.has_value(), "GetAddrData accepts only what parses and is in range",
            source);
    require(countFits, "GetAddrData accepts only a run of items that fits below the area's last register", source);
    require(static_cast<std::uint8_t>(length.data()[0]) == 7, "GetAddrData stores the length 7");
    const std::array<std::uint32_t, 5> expected{
        static_cast<std::uint32_t>(link & 0x7F),
        static_cast<std::uint32_t>(digitsValue(station.cText())),
        row->code,
        static_cast<std::uint32_t>(row->word),
        static_cast<std::uint32_t>(row->row >= 2 && !isWord ? row->bit - 1 : row->bit),
    };
    const std::array<std::uint32_t, 5> actual{
        static_cast<std::uint8_t>(addrData.data()[0]),
        static_cast<std::uint8_t>(addrData.data()[1]),
        static_cast<std::uint8_t>(addrData.data()[2]),
        le16(addrData, 3),
        le16(addrData, 5),
    };
    require(expected == actual, "AddrData holds link, station, code, register and bit of the accepting row", source);
    return 0;
}
