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

// Writes text and a terminating NUL into a host buffer the host has sized for it.
inline void writeHostText(char *out, std::string_view text) noexcept {
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    out[text.size()] = '\0';
}

} // namespace rtuaddr
