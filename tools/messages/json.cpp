/*
 * Writes JSON text from front to back into one growing string. JsonArray and JsonObject hold only
 * what stands between the brackets: a call first adds the comma if one is due, then its value, and
 * finish puts the brackets around the whole. Text goes through appendJsonString, which relies on
 * decodeUtf8 to judge bytes from 0x80 up. To nest, finish the inner builder first and hand its
 * result to raw of the outer one.
 */
#include "messages/json.h"

#include <array>
#include <charconv>
#include <utility>

namespace rtuaddr::messages {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

void appendNumber(std::string &out, std::int64_t value) {
    std::array<char, 24> digits{};
    // to_chars writes no terminating NUL, so the length has to come from end. The longest value,
    // the lowest negative one, takes 20 characters.
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)error; // 24 characters hold every 64-bit value
    out.append(digits.data(), end);
}

// Printable ASCII other than the quote and the backslash goes out as it stands.
constexpr bool plainJsonChar(char c) {
    // char may be signed, and bytes from 0x80 up would then compare as negative, so the ranges are
    // tested on the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

} // namespace

void appendUnicodeEscape(std::string &out, unsigned value) {
    out += "\\u00";
    out += hexDigits[(value >> 4) & 0xF];
    out += hexDigits[value & 0xF];
}

// The caller must pass an i below text.size(), since the lead byte is read unchecked. C3 A9 shows
// the path: the lead leaves 3, and 3 << 6 joined with 0x29 makes 0xE9.
Utf8Sequence decodeUtf8(std::string_view text, std::size_t i) {
    constexpr Utf8Sequence invalid{.length = 0, .codePoint = 0};
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t codePoint = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07U;
    } else {
        return invalid;
    }
    // This must precede the loop, which reads the following bytes without a bounds test.
    if (i + length > text.size()) {
        return invalid;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0U) != 0x80U) {
            return invalid;
        }
        codePoint = (codePoint << 6) | (next & 0x3FU);
    }
    // These faults show only in the finished value: E0 80 80 gives 0, below the minimum of 0x800,
    // ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return invalid;
    }
    return {.length = length, .codePoint = codePoint};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // ASCII has to be stepped over here, because utf8SequenceLength returns 0 for it as it
        // does for bad bytes.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

bool appendJsonString(std::string &out, std::string_view text) {
    bool valid = true;
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Runs of plain characters are copied whole: most texts are nothing else.
        std::size_t run = i;
        while (run < text.size() && plainJsonChar(text[run])) {
            ++run;
        }
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD"; // U+FFFD; the member's KEYBytes holds the bytes
                valid = false;
                // Advancing by one byte lets a valid sequence right after a bad byte still be
                // found; a cut E2 82 at the end becomes two replacement characters.
                ++i;
            } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                appendUnicodeEscape(out, static_cast<unsigned char>(text[i + 1])); // a C1 control
                i += length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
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
    out += '"';
    return valid;
}

// Room for a typical answer, so that building one object does not grow its text again and again.
constexpr std::size_t initialCapacity = 256;

JsonArray::JsonArray() {
    body_.reserve(initialCapacity);
}

JsonObject::JsonObject() {
    body_.reserve(initialCapacity);
}

// Call it exactly once before each value, since it also records that the array is no longer empty.
void JsonArray::separate() {
    if (!empty_) {
        body_ += ',';
    }
    empty_ = false;
}

JsonArray &JsonArray::text(std::string_view value) {
    separate();
    appendJsonString(body_, value);
    return *this;
}

JsonArray &JsonArray::number(std::int64_t value) {
    separate();
    appendNumber(body_, value);
    return *this;
}

// json must be one complete value; it is inserted without escaping or checking.
JsonArray &JsonArray::raw(std::string_view json) {
    separate();
    body_ += json;
    return *this;
}

// This form leaves the builder untouched, so more values can follow and finish can be called
// again.
std::string JsonArray::finish() const & {
    return "[" + body_ + "]";
}

std::string JsonArray::finish() && {
    body_.insert(body_.begin(), '[');
    body_ += ']';
    // Without std::move the member would be copied. The builder should not be used after this
    // call.
    return std::move(body_);
}

// Leaves the text just after the colon, so one value must follow. Names are not compared, and a
// repeated one is written twice.
void JsonObject::key(std::string_view name) {
    if (!empty_) {
        body_ += ',';
    }
    empty_ = false;
    appendJsonString(body_, name);
    body_ += ':';
}

JsonObject &JsonObject::text(std::string_view key, std::string_view value) {
    this->key(key);
    // The sibling holds the bytes of the whole value, not just the bad ones: key "name" with the
    // bytes 61 FF also gets "nameBytes" with "61ff".
    if (!appendJsonString(body_, value)) {
        std::string bytes;
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            bytes += hexDigits[byte >> 4];
            bytes += hexDigits[byte & 0xFU];
        }
        this->key(std::string(key) + "Bytes");
        appendJsonString(body_, bytes);
    }
    return *this;
}

JsonObject &JsonObject::number(std::string_view key, std::int64_t value) {
    this->key(key);
    appendNumber(body_, value);
    return *this;
}

JsonObject &JsonObject::boolean(std::string_view key, bool value) {
    this->key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject &JsonObject::null(std::string_view key) {
    this->key(key);
    body_ += "null";
    return *this;
}

JsonObject &JsonObject::raw(std::string_view key, std::string_view json) {
    this->key(key);
    body_ += json;
    return *this;
}

std::string JsonObject::finish() const & {
    return "{" + body_ + "}";
}

std::string JsonObject::finish() && {
    body_.insert(body_.begin(), '{');
    body_ += '}';
    return std::move(body_);
}

} // namespace rtuaddr::messages
