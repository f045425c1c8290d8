#include "text/text_helpers.h"

#include <algorithm>
#include <cstring>

namespace rtuaddr {

bool copyText(std::string_view text, std::span<char> out) noexcept {
    if (text.size() >= out.size()) {
        return false;
    }
    std::copy(text.begin(), text.end(), out.begin());
    out[text.size()] = '\0';
    return true;
}

std::string_view bufferText(std::span<const char> buffer) noexcept {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

} // namespace rtuaddr
