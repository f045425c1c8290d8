// Helpers for the exported entry points: turning the host's raw pointers into views and
// writing results back into the host's buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rtuaddr {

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

// Writes text and a terminating NUL into a host buffer the host has sized for it.
inline void writeHostText(char *out, std::string_view text) noexcept {
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    out[text.size()] = '\0';
}

} // namespace rtuaddr
