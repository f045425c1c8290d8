/*
 * Reads a stream in blocks and hands it out as UTF-8, and turns UTF-8 back into UTF-16 for
 * writing. open() comes first: it fills the buffer once, takes the encoding from a byte order mark
 * and judges the bytes. next() then delivers that first block and refills until the stream ends.
 * The bytes of raw_ from rawStart_ to rawSize_ are those not handed out yet, and fill() moves such
 * a rest to the front.
 */
#include "taglist/text_input.h"

#include "messages/json.h"

#include <cerrno>

namespace rtuaddr::taglist {

using namespace rtuaddr::messages;

namespace {

constexpr std::size_t blockSize = std::size_t{1} << 16;

void appendUtf8(std::string &out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // For example 0x20AC gives the three bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

constexpr unsigned replacementCharacter = 0xFFFD;

} // namespace

TextInput::TextInput(std::FILE *stream) : stream_(stream), raw_(blockSize) {}

bool TextInput::fill() {
    // Keep an odd byte of UTF-16 for the next block.
    const std::size_t kept = rawSize_ - rawStart_;
    for (std::size_t i = 0; i < kept; ++i) {
        raw_[i] = raw_[rawStart_ + i];
    }
    rawStart_ = 0;
    rawSize_ = kept;
    // Reads until the buffer is full or fread gives nothing, so a buffer that is not full means
    // the end of the stream or an error. decodeUtf16() relies on that.
    while (rawSize_ < raw_.size()) {
        const std::size_t got = std::fread(raw_.data() + rawSize_, 1, raw_.size() - rawSize_, stream_);
        rawSize_ += got;
        if (got == 0) {
            if (std::ferror(stream_) != 0) {
                errorNumber_ = errno != 0 ? errno : EIO;
            }
            break;
        }
    }
    // False means that no new bytes came, even if kept ones are still waiting.
    return rawSize_ > kept;
}

InputVerdict TextInput::open() {
    errno = 0;
    fill();
    const std::string_view block(raw_.data(), rawSize_);
    if (block.starts_with("\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::Utf8Bom;
        rawStart_ = 3;
    } else if (block.starts_with("\xFF\xFE")) {
        encoding_ = TextEncoding::Utf16Le;
        rawStart_ = 2;
    } else if (block.starts_with("\xFE\xFF")) {
        encoding_ = TextEncoding::Utf16Be;
        rawStart_ = 2;
    }
    // Makes next() hand out this block before it calls fill(), which would find no room in a full
    // buffer and look like the end.
    firstBlockPending_ = true;
    // UTF-16 skips the count of NULs, since its ASCII characters contain them.
    if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
        return InputVerdict::Text;
    }
    // A NUL byte never belongs to a tag list: the file is binary, or UTF-16 that lost its BOM
    // (then most NULs stand at every other byte).
    std::size_t nulEven = 0;
    std::size_t nulOdd = 0;
    for (std::size_t i = rawStart_; i < block.size(); ++i) {
        if (block[i] == '\0') {
            ((i % 2 == 0) ? nulEven : nulOdd) += 1;
        }
    }
    if (nulEven + nulOdd == 0) {
        return InputVerdict::Text;
    }
    // The bytes 41 00 42 00 have half = 2 and two NULs at odd places: 20 >= 18, so they pass for
    // UTF-16. One NUL in a text of 100 bytes gives 10 against 450, which is binary.
    const std::size_t half = (block.size() - rawStart_) / 2;
    const bool utf16Like =
        half > 0 && (nulEven * 10 >= half * 9 || nulOdd * 10 >= half * 9) && (nulEven == 0 || nulOdd == 0);
    return utf16Like ? InputVerdict::Utf16WithoutBom : InputVerdict::Binary;
}

std::string_view TextInput::decodeUtf16() {
    decoded_.clear();
    const bool big = encoding_ == TextEncoding::Utf16Be;
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(raw_[i]);
        const auto b = static_cast<unsigned char>(raw_[i + 1]);
        return big ? (static_cast<unsigned>(a) << 8) | b : (static_cast<unsigned>(b) << 8) | a;
    };
    std::size_t i = rawStart_;
    const bool atEnd = rawSize_ < raw_.size();
    while (i + 2 <= rawSize_) {
        const unsigned unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // If the stream ends just where the buffer does, the high half is kept here. next()
            // then finds that fill() reads nothing, decodes the rest once more, and the half is
            // replaced on that pass.
            if (i + 4 > rawSize_) {
                if (!atEnd) {
                    break; // the low half is in the next block
                }
                appendUtf8(decoded_, replacementCharacter);
                i += 2;
                continue;
            }
            const unsigned low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(decoded_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 4;
                continue;
            }
            // A high half without its low half is replaced alone; the unit after it is read again
            // on its own.
            appendUtf8(decoded_, replacementCharacter);
            i += 2;
            continue;
        }
        appendUtf8(decoded_, (unit >= 0xDC00 && unit <= 0xDFFF) ? replacementCharacter : unit);
        i += 2;
    }
    if (atEnd && i < rawSize_ && i + 2 > rawSize_) {
        appendUtf8(decoded_, replacementCharacter); // an odd last byte
        i = rawSize_;
    }
    rawStart_ = i;
    return decoded_;
}

std::string_view TextInput::next() {
    for (;;) {
        if (!firstBlockPending_ && !fill()) {
            if (rawStart_ < rawSize_ && (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be)) {
                return decodeUtf16();
            }
            return {};
        }
        firstBlockPending_ = false;
        if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
            const std::string_view text = decodeUtf16();
            if (!text.empty()) {
                return text;
            }
            continue;
        }
        // UTF-8 is passed on unchecked, so a character may be split between two blocks. The view
        // points into raw_, which the next call overwrites.
        const std::string_view text(raw_.data() + rawStart_, rawSize_ - rawStart_);
        rawStart_ = rawSize_;
        if (!text.empty()) {
            return text;
        }
    }
}

void appendUtf16(std::string &out, std::string_view utf8, bool bigEndian) {
    const auto unit = [&](unsigned value) {
        const auto high = static_cast<char>((value >> 8) & 0xFF);
        const auto low = static_cast<char>(value & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A byte that begins no valid sequence becomes U+FFFD and is stepped over alone, so the
        // loop advances in any case.
        unsigned codePoint = replacementCharacter;
        std::size_t length = 1;
        if (lead < 0x80) {
            codePoint = lead;
        } else if (const Utf8Sequence sequence = decodeUtf8(utf8, i); sequence.length != 0) {
            length = sequence.length;
            codePoint = sequence.codePoint;
        }
        if (codePoint >= 0x10000) {
            // 0x1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten bits give
            // DE00.
            unit(0xD800 + ((codePoint - 0x10000) >> 10));
            unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            unit(codePoint);
        }
        i += length;
    }
}

} // namespace rtuaddr::taglist
