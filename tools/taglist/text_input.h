// The bytes of a tag list as UTF-8 text: the file read in blocks, its byte-order mark recognised
// (UTF-8, UTF-16 little- or big-endian, the "Unicode text" export of Windows tools), UTF-16
// decoded, and a file that is not text at all refused once instead of read line by line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::taglist {

enum class TextEncoding : unsigned char { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// What the first block of a file says about it.
enum class InputVerdict : unsigned char { Text, Binary, Utf16WithoutBom };

class TextInput {
public:
    explicit TextInput(std::FILE *stream);

    // Reads the first block and judges it; call once before next().
    [[nodiscard]] InputVerdict open();
    // The next piece of the text as UTF-8 (a BOM dropped); empty at the end of the input or on a
    // read error (see failed()).
    [[nodiscard]] std::string_view next();
    [[nodiscard]] bool failed() const { return errorNumber_ != 0; }
    [[nodiscard]] int errorNumber() const { return errorNumber_; }
    [[nodiscard]] TextEncoding encoding() const { return encoding_; }

private:
    bool fill();
    std::string_view decodeUtf16();

    std::FILE *stream_;
    std::vector<char> raw_;
    std::size_t rawSize_ = 0;
    std::size_t rawStart_ = 0;
    bool firstBlockPending_ = false;
    std::string decoded_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    int errorNumber_ = 0;
};

// Encodes UTF-8 text as UTF-16 of the given byte order (bytes that are not valid UTF-8 become
// U+FFFD), appending to out; for rewriting a UTF-16 file in its own encoding.
void appendUtf16(std::string &out, std::string_view utf8, bool bigEndian);

} // namespace rtuaddr::taglist
