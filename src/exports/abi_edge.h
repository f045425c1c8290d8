// Helpers for the exported entry points: turning the host's raw pointers into views and
// writing results back into the host's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The exports read texts of the common form by their one-pass fast path first (0: the general
// path alone, for the test library that checks the two against each other).
#ifndef RTUADDR_FAST_PATHS
#define RTUADDR_FAST_PATHS 1
#endif

namespace rtuaddr {

inline constexpr bool fastPaths = RTUADDR_FAST_PATHS != 0;

// The host's NUL-terminated text; a null pointer reads as the empty text.
[[nodiscard]] inline std::string_view hostText(const char *text) noexcept {
    return text == nullptr ? std::string_view{} : std::string_view(text);
}

// The first characters of the host's NUL-terminated text, at most limit of them; a null pointer
// reads as the empty text.  A name of fewer than limit characters equals the view exactly when
// it equals the whole text, and the rest of the text is never read.
[[nodiscard]] constexpr std::string_view hostTextUpTo(const char *text, std::size_t limit) noexcept {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return {text, length};
}

// Writes text and a terminating NUL into a host buffer the host has sized for it.  The buffer
// may share bytes with the host's own text that text views: the characters are moved as
// memmove moves them, so the buffer receives them as they stood before the write.
inline void writeHostText(char *out, std::string_view text) noexcept {
    if (!text.empty()) {
        std::memmove(out, text.data(), text.size());
    }
    out[text.size()] = '\0';
}

// True when the size bytes at a and the otherSize bytes at b share a byte.  Compared as
// addresses, since a host's buffer and its text need not belong to one object.
[[nodiscard]] inline bool sharesBytes(const char *a, std::size_t size, const char *b, std::size_t otherSize) noexcept {
    const auto first = reinterpret_cast<std::uintptr_t>(a);
    const auto second = reinterpret_cast<std::uintptr_t>(b);
    return first < second + otherSize && second < first + size;
}

} // namespace rtuaddr
