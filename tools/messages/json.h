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

namespace rtuaddr::cli {

// Appends text as a JSON string literal, quotes included.
void appendJsonString(std::string &out, std::string_view text);

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when it is not one (overlong
// forms, surrogates and code points above U+10FFFF are not valid).
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// True when every byte of text belongs to valid UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

// Builds one JSON array.  Values are appended in order; raw() takes an already written value.
class JsonArray {
public:
    JsonArray();
    JsonArray &text(std::string_view value);
    JsonArray &number(std::int64_t value);
    JsonArray &raw(std::string_view json);
    [[nodiscard]] std::string finish() const;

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
    [[nodiscard]] std::string finish() const;

private:
    void key(std::string_view name);
    std::string body_;
    bool empty_ = true;
};

} // namespace rtuaddr::cli
