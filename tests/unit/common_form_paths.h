// The one-pass readings of the common address form, called as the exports call them, with their
// results in the terms of the unit tables: each table runs its cases through the general path
// and, where a fast path takes a case, through that path too.  Empty when the path gives up.
#pragma once

#include "address/address_encoding.h"
#include "address/common_encoding.h"
#include "address/common_form.h"
#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "browser/addr_index.h"
#include "text/number_reading.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::fastpath {

struct CommonEncodingResult {
    AddrData bytes;
    std::string text; // the text as the pass leaves it
};

inline std::optional<CommonEncodingResult> commonEncoding(std::string_view text, std::uint8_t link,
                                                          std::uint8_t station, std::uint8_t dataType,
                                                          std::uint32_t count) {
    CommonEncodingResult result{.bytes = {}, .text = std::string(text)};
    if (!encodeCommonHostText(result.text.data(), link, station, dataType, count, result.bytes.data())) {
        return std::nullopt;
    }
    return result;
}

// The same pass for a text of known length, as lint calls it: what the bytes are made of.
struct CommonPartsResult {
    CommonEncoding encoding;
    AddrData bytes;   // written from the parts
    std::string text; // the text as the pass leaves it
};

inline std::optional<CommonPartsResult> commonParts(std::string_view text, std::uint8_t link, std::uint8_t station,
                                                    std::uint8_t dataType, std::uint32_t count) {
    CommonPartsResult result{.encoding = {}, .bytes = {}, .text = std::string(text)};
    if (!encodeCommonParts(result.text.data(), result.text.size(), link, station, dataType, count, result.encoding)) {
        return std::nullopt;
    }
    writeAddrData(result.encoding.parts, dataType != 0, result.bytes.data());
    return result;
}

inline std::optional<CommonRow> commonRange(std::string_view device, std::string_view number, bool isWord) {
    const std::string deviceText(device);
    const std::string numberText(number);
    NumberReading reading{};
    if (!readCommonNumber<true>(numberText.c_str(), reading)) {
        return std::nullopt;
    }
    const CommonRow row = isWord ? commonRowOfDevice<true, false>(deviceText[0], reading, 0)
                                 : commonRowOfDevice<false, false>(deviceText[0], reading, 0);
    if (row.rowIndex == noRow) {
        return std::nullopt;
    }
    return row;
}

inline std::string movedText(bool writesStation, const Move<Diagnostics::Verdict> &move) {
    std::array<char, addressTextCapacity> out{};
    return {out.data(), writeMovedText(out.data(), writesStation, move)};
}

// The host's own move (areas not joined): the moved text.
inline std::optional<std::string> commonMove(std::string_view text, std::uint8_t dataType, std::uint32_t count,
                                             bool isForward) {
    const std::string address(text);
    CommonMove common{};
    if (!moveCommonForm(address.c_str(), dataType, count, isForward, common)) {
        return std::nullopt;
    }
    return movedText(common.writesStation, common.move);
}

struct CommonConversionResult {
    ConversionOutput output;
    std::string text; // the moved address when output is MovedAddress
};

inline std::optional<CommonConversionResult> commonConversion(std::string_view from, std::string_view to,
                                                              std::string_view base, std::uint8_t dataType) {
    const std::string fromText(from);
    const std::string toText(to);
    const std::string baseText(base);
    CommonConversion common{};
    if (!convertCommonForm(fromText.c_str(), toText.c_str(), baseText.c_str(), dataType, common)) {
        return std::nullopt;
    }
    CommonConversionResult result{.output = common.output, .text = {}};
    if (common.output == ConversionOutput::MovedAddress) {
        result.text = movedText(common.writesStation, common.move);
    }
    return result;
}

inline std::optional<BrowserIndex> commonIndex(std::string_view text, bool isWord, std::string_view device) {
    const std::string address(text);
    const std::string name(device);
    BrowserIndex index{};
    if (!commonBrowserIndex(address.c_str(), isWord, name.c_str(), index)) {
        return std::nullopt;
    }
    return index;
}

} // namespace rtuaddr::fastpath
