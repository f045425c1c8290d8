// How a text the user gave is shown in a report: escaped so that no byte reaches the terminal as
// a control, quoted when a reader could mistake it, and cut when it is long.
#include "messages/json.h"
#include "messages/messages.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace rtuaddr::messages {

namespace {

constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a reader cannot see, or takes for a blank, or that reorder the text around them:
// the no-break and sized spaces, the zero-width characters and the byte-order mark, the soft
// hyphen, and the bidirectional marks, embeddings and isolates.  An address copied from a
// manual or a web page carries them unseen.  Ranges of code points, first and last.
struct InvisibleRange {
    char32_t first;
    char32_t last;
};

// clang-format off
constexpr std::array<InvisibleRange, 10> invisibleCharacters{{
    {.first = 0x00A0, .last = 0x00A0}, // no-break space
    {.first = 0x00AD, .last = 0x00AD}, // soft hyphen
    {.first = 0x061C, .last = 0x061C}, // Arabic letter mark
    {.first = 0x180E, .last = 0x180E}, // Mongolian vowel separator
    {.first = 0x2000, .last = 0x200F}, // sized spaces, zero-width characters, LRM, RLM
    {.first = 0x2028, .last = 0x202F}, // line and paragraph separators, embeddings, narrow no-break space
    {.first = 0x205F, .last = 0x206F}, // medium space, word joiner, invisible operators, isolates
    {.first = 0x3000, .last = 0x3000}, // ideographic space
    {.first = 0xFEFF, .last = 0xFEFF}, // zero-width no-break space (byte-order mark)
    {.first = 0xFFF9, .last = 0xFFFB}, // interlinear annotation marks
}};
// clang-format on

bool isInvisible(char32_t code) {
    return std::any_of(invisibleCharacters.begin(), invisibleCharacters.end(),
                       [code](const InvisibleRange &range) { return code >= range.first && code <= range.last; });
}

// Appends text for a terminal: quotes and backslashes escaped, controls (C0, DEL and the C1
// controls U+0080 to U+009F) written as JSON writes them (\n, \t, \u001b), the invisible
// characters above as \u00a0 or \u200b, bytes that are not valid UTF-8 as \xHH, and a hex digit
// right after \xHH written \xHH too, so that no reader can take it for part of the escape.  Other
// valid UTF-8 passes as it stands.
void appendEscaped(std::string &out, std::string_view text) {
    constexpr std::string_view hex = "0123456789abcdef";
    bool afterByteEscape = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const auto [length, code] = decodeUtf8(text, i);
            if (length == 0) {
                out += "\\x";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
                afterByteEscape = true;
                ++i;
                continue;
            }
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (byte == 0xC2 && second < 0xA0) {
                appendUnicodeEscape(out, second); // a C1 control
            } else if (isInvisible(code)) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) {
                    out += hex[(code >> static_cast<unsigned>(shift)) & 0xFU];
                }
            } else {
                out.append(text.substr(i, length));
            }
            afterByteEscape = false;
            i += length;
            continue;
        }
        if (afterByteEscape && isHexDigit(c)) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            ++i;
            continue;
        }
        afterByteEscape = false;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                appendUnicodeEscape(out, byte);
            } else {
                out += c;
            }
            break;
        }
        ++i;
    }
}

// The first maxShownLength bytes of a long text, cut at the start of a UTF-8 sequence.
std::string_view shortened(std::string_view text, bool &cut) {
    cut = text.size() > maxShownLength;
    if (!cut) {
        return text;
    }
    std::size_t end = maxShownLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

std::string quotedText(std::string_view text) {
    bool cut = false;
    const std::string_view shown = shortened(text, cut);
    std::string out = "\"";
    appendEscaped(out, shown);
    out += '"';
    if (cut) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string displayText(std::string_view text) {
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ' && text.size() <= maxShownLength;
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        plain = byte >= 0x20 && byte < 0x7F && text[i] != '"';
    }
    return plain ? std::string(text) : quotedText(text);
}

std::string terminalText(std::string_view text) {
    // Not in quotes, so a quote or a backslash (a Windows path) stands as it is.
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\"\\", start), text.size());
        appendEscaped(out, text.substr(start, end - start));
        if (end < text.size()) {
            out += text[end];
        }
        start = end + 1;
    }
    return out;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += hex[byte >> 4U];
        text += hex[byte & 0xFU];
    }
    return text;
}

} // namespace rtuaddr::messages
