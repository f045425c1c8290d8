// The common form's encoding for a caller that wants what the bytes are made of, inline, so that
// a caller encoding many texts (lint, a line at a time) pays no call for it.  The exports' own
// encodeCommonHostText (address_encoding.h) is made of the same pass.
#pragma once

#include "address/address_encoding.h"
#include "address/common_form.h"

#include <cstddef>
#include <cstdint>

namespace rtuaddr {

namespace detail {

// Link and station numbers are 0 to 255.
inline constexpr std::uint32_t maxLinkNumber = 255;
inline constexpr std::uint32_t maxStationNumber = 255;

// Where the pieces of a text of the common form stand: its device prefix and its end (the index
// of its NUL).
struct CommonExtent {
    std::size_t prefix;
    std::size_t end;
};

// What the seven bytes of a text of the common form are made of, into parts, and where its
// pieces stand; false when the text is of another form or refused, leaving both undefined.
template <bool isWord>
[[nodiscard]] inline bool commonParts(char *t, std::uint8_t defaultLink, std::uint8_t defaultStation,
                                      std::uint8_t dataType, std::uint32_t count, AddrDataParts &parts,
                                      CommonExtent &extent) noexcept {
    CommonForm form; // NOLINT(cppcoreguidelines-pro-type-member-init): set by the pass as far as the form goes
    // Read below only where hasLink and hasStation say they stand; set even so, because GCC cannot
    // follow that through the selects it makes of those reads and warns of them as uninitialised.
    form.link = 0;
    form.station = 0;
    // A link or station number above 255 is refused by the general path, with its reason.
    if (!readCommonForm<isWord, LinkPart::Allowed, PrefixCase::UpperCased>(t, form) ||
        (form.hasLink && form.link > maxLinkNumber) || (form.hasStation && form.station > maxStationNumber)) {
        return false;
    }
    const std::uint64_t words = static_cast<std::uint64_t>(count) * wordsPerItem(dataType);
    const CommonRow row = commonRow<isWord, false>(form.name, form.reading, words);
    if (row.rowIndex == noRow) {
        return false;
    }
    parts = {
        .link = form.hasLink ? form.link : defaultLink,
        .station = form.hasStation ? form.station : defaultStation,
        .rowIndex = row.rowIndex,
        .wordPart = row.wordPart,
        .bitPart = row.bitPart,
    };
    extent = {.prefix = form.numberStart - 1, .end = form.numberStart + form.reading.length};
    return true;
}

} // namespace detail

// An accepted text of the common form: what its bytes are made of, and where its device prefix,
// the one letter of the form, stands in the text.
struct CommonEncoding {
    AddrDataParts parts;
    std::size_t prefixIndex;
};

// The same for a text of size characters followed by a NUL, for a caller that wants what the
// bytes are made of (the accepting row among them): true when the whole text is of the common
// form and accepted, encoding.parts then holding what encodeAddress gives for the same text;
// false leaves encoding undefined and every refusal to the general path.
[[nodiscard, gnu::always_inline]] inline bool encodeCommonParts(char *text, std::size_t size, std::uint8_t defaultLink,
                                                                std::uint8_t defaultStation, std::uint8_t dataType,
                                                                std::uint32_t count,
                                                                CommonEncoding &encoding) noexcept {
    std::size_t start = 0;
    while (text[start] == ' ') {
        ++start;
    }
    char *const t = text + start;
    detail::CommonExtent extent; // NOLINT(cppcoreguidelines-pro-type-member-init): set when the form is accepted
    const bool accepted =
        dataType != 0
            ? detail::commonParts<true>(t, defaultLink, defaultStation, dataType, count, encoding.parts, extent)
            : detail::commonParts<false>(t, defaultLink, defaultStation, dataType, count, encoding.parts, extent);
    // A NUL within the text ends the pass early: such a text is the general path's.
    if (!accepted || start + extent.end != size) {
        return false;
    }
    encoding.prefixIndex = start + extent.prefix;
    return true;
}

} // namespace rtuaddr
