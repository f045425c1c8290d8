/*
 * Builds the small pieces of text that address messages are put together from: counts, positions,
 * characters and device names. The functions keep no state and depend only on their arguments and
 * the device catalogue, so they can be called in any order. Some build on others: plural, at and
 * characterWord format through number and hexByte, while the two name look-ups walk the
 * catalogue's names for one kind, word or bit.
 */
#include "messages/message_words.h"

#include "catalogue/device_ranges.h"
#include "text/text_helpers.h"

namespace rtuaddr::messages::words {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return number(count) + " " + std::string(count == 1 ? one : many);
}

std::string at(std::size_t index) {
    return "character " + number(index + 1);
}

std::string hexByte(unsigned char byte) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text = "0x";
    text += hex[byte >> 4];
    text += hex[byte & 0xFU];
    return text;
}

std::string characterWord(char c) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so 0x80 passes the upper
    // test and reads as byte 0x80.
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
        return "a blank";
    }
    if (c == '\t') {
        return "a tab";
    }
    if (byte < 0x20 || byte >= 0x7F) {
        return "byte " + hexByte(byte);
    }
    return quotedText(std::string_view(&c, 1));
}

std::size_t firstNonDigit(std::string_view text, std::int32_t radix) {
    std::size_t i = 0;
    while (i < text.size() && isRadixDigit(text[i], radix)) {
        ++i;
    }
    return i;
}

std::string_view digitsWord(std::int32_t radix) {
    switch (radix) {
    case 8:
        return "octal digits";
    case 16:
        return "hexadecimal digits";
    default:
        return "decimal digits";
    }
}

std::string withoutLeadingZeros(std::string_view digits) {
    // The last digit stays even when it is zero: "000" gives "0", "0300" gives "300".
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return std::string(digits);
}

std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool beginsWithName(std::string_view text, bool isWord) {
    for (const auto name : deviceNames(isWord)) {
        if (text.starts_with(name)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string_view> otherKindName(std::string_view text, bool isWord) {
    for (const auto name : deviceNames(!isWord)) {
        bool inThisKind = false;
        // A name both kinds share must not be reported as belonging to the other kind only.
        for (const auto own : deviceNames(isWord)) {
            inThisKind = inThisKind || own == name;
        }
        if (!inThisKind && text.starts_with(name)) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace rtuaddr::messages::words
