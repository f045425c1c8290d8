/*
 * Writes numbers and text into the caller's buffers without allocating; the formatters return a
 * length and add no NUL, while copyText ends its copy with the NUL at which bufferText stops.
 */
#include "address/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace rtuaddr {

std::size_t formatUnsigned(std::uint64_t value, std::uint32_t radix, std::span<char> out) noexcept {
    const int base = radix == 8 ? 8 : radix == 16 ? 16 : 10;
    // The longest result, 2^64 - 1 in octal, takes 22 characters.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, base);
    if (error != std::errc{}) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(end - digits);
    // Tested before copying, so a refusal leaves out untouched; 0 can only mean refusal, as even
    // value 0 yields one digit.
    if (length > out.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // "%X" writes upper-case hexadecimal digits.
        const char c = digits[i];
        out[i] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return length;
}

std::size_t formatSigned(std::int64_t value, std::span<char> out) noexcept {
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    if (error != std::errc{}) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(end - digits);
    if (length > out.size()) {
        return 0;
    }
    std::copy(digits, end, out.begin());
    return length;
}

bool copyText(std::string_view text, std::span<char> out) noexcept {
    // Equality is refused to keep room for the NUL: 20 places take at most 19 characters.
    if (text.size() >= out.size()) {
        return false;
    }
    std::copy(text.begin(), text.end(), out.begin());
    out[text.size()] = '\0';
    return true;
}

// Without a NUL the view covers the whole buffer; it must not outlive the buffer.
std::string_view bufferText(std::span<const char> buffer) noexcept {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

} // namespace rtuaddr
