// A small JSON writer for the tool's --json answers: one object per answer, built into a string.
// Strings are escaped so that any input text, whatever its bytes, gives valid JSON: quotes,
// backslashes and control characters (C1 included) are escaped and valid UTF-8 passes through.  A
// text that is not valid UTF-8 is written with U+FFFD for each byte that is not, and an object
// member gets a sibling KEYBytes with the text's bytes in hexadecimal, so that they can be
// recovered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtuaddr::messages {

// Appends text as a JSON string literal, quotes included.  Returns false when some byte was not
// valid UTF-8 and was written as U+FFFD, true otherwise.
bool appendJsonString(std::string &out, std::string_view text);

// Appends value (below 0x100) as the escape \u00hh.
void appendUnicodeEscape(std::string &out, unsigned value);

// A UTF-8 sequence: its length in bytes and the code point it encodes.
struct Utf8Sequence {
    std::size_t length; // 0 when the bytes are not a valid sequence
    char32_t codePoint; // 0 when length is 0
};

// The valid UTF-8 sequence of two to four bytes that starts at text[i]; length 0 when it is not
// one (ASCII, a stray continuation byte, overlong forms, surrogates, code points above U+10FFFF,
// or a sequence cut by the end of text).
[[nodiscard]] Utf8Sequence decodeUtf8(std::string_view text, std::size_t i);

// decodeUtf8(text, i).length.
[[nodiscard]] inline std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    return decodeUtf8(text, i).length;
}

// True when every byte of text belongs to valid UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

// Builds one JSON array.  Values are appended in order; raw() takes an already written value.
class JsonArray {
public:
    JsonArray();
    JsonArray &text(std::string_view value);
    JsonArray &number(std::int64_t value);
    JsonArray &raw(std::string_view json);
    [[nodiscard]] std::string finish() const &;
    // The array written, its text moved out rather than copied (a long one is not held twice).
    [[nodiscard]] std::string finish() &&;

private:
    void separate();
    std::string body_;
    bool empty_ = true;
};

// Builds one JSON object.  The member functions have distinct names so that a string literal is
// never taken for a bool.
class JsonObject {
public:
    JsonObject();
    JsonObject &text(std::string_view key, std::string_view value);
    JsonObject &number(std::string_view key, std::int64_t value);
    JsonObject &boolean(std::string_view key, bool value);
    JsonObject &null(std::string_view key);
    JsonObject &raw(std::string_view key, std::string_view json);
    [[nodiscard]] std::string finish() const &;
    // The object written, its text moved out rather than copied.
    [[nodiscard]] std::string finish() &&;

private:
    void key(std::string_view name);
    std::string body_;
    bool empty_ = true;
};

} // namespace rtuaddr::messages
