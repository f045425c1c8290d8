// What every harness shares: reading the fuzz input as the arguments of one export, handing the
// library exactly sized heap buffers (so that a read or write one byte past a text or an output is
// caught by AddressSanitizer), and stopping at the first broken promise.
//
// Input layout: a fixed number of leading bytes for the numeric arguments (missing bytes read as 0),
// then the texts, separated by NUL bytes.  A text ends at its NUL or at the end of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rtuaddrfuzz {

// Stops the run: libFuzzer saves the input, the replay test fails.
[[noreturn]] inline void fail(const char *what, std::string_view detail = {}) {
    std::fprintf(stderr, "broken promise: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool holds, const char *what, std::string_view detail = {}) {
    if (!holds) {
        fail(what, detail);
    }
}

// Byte that output buffers are filled with before a call, so that what was written shows.
inline constexpr char sentinel = '\x5A';

// A heap buffer of exactly the given size, so that the byte behind it is outside every allocation.
class Buffer {
public:
    explicit Buffer(std::size_t size, char fill = sentinel) : size_(size), bytes_(new char[size == 0 ? 1 : size]) {
        std::memset(bytes_.get(), fill, size_);
    }
    // An exactly sized copy of text with its NUL.
    static Buffer text(std::string_view text) {
        Buffer buffer(text.size() + 1);
        if (!text.empty()) {
            std::memcpy(buffer.data(), text.data(), text.size());
        }
        buffer.data()[text.size()] = '\0';
        return buffer;
    }

    [[nodiscard]] char *data() { return bytes_.get(); }
    [[nodiscard]] const char *data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::string_view bytes() const { return {bytes_.get(), size_}; }
    // The NUL-terminated text at the start of the buffer; fails when the buffer holds no NUL.
    [[nodiscard]] std::string_view cText() const {
        const void *nul = std::memchr(bytes_.get(), '\0', size_);
        require(nul != nullptr, "output text is NUL-terminated inside its buffer", bytes());
        return {bytes_.get(), static_cast<std::size_t>(static_cast<const char *>(nul) - bytes_.get())};
    }
    // True when every byte from index from on still holds the sentinel.
    [[nodiscard]] bool untouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < size_; ++i) {
            if (bytes_[i] != sentinel) {
                return false;
            }
        }
        return true;
    }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

// Reads the fuzz input front to back.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        return value;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // The next text, up to its NUL or the end of the input.
    std::string text() {
        std::string out;
        while (position_ < size_ && data_[position_] != 0) {
            out.push_back(static_cast<char>(data_[position_++]));
        }
        if (position_ < size_) {
            ++position_; // the NUL that ends the text
        }
        return out;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Helpers for the invariants, written from the address syntax, independent of the library.
[[nodiscard]] inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] inline bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// Whole value of a run of decimal digits, saturated far above every bound the callers check.
[[nodiscard]] inline std::uint64_t digitsValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFFFULL) {
            return 0xFFFFFFFFFFULL;
        }
    }
    return value;
}

[[nodiscard]] inline std::size_t findChar(std::string_view text, char wanted, std::size_t from = 0) {
    return from > text.size() ? std::string_view::npos : text.find(wanted, from);
}

// Register and bit of an address number that a device-range row accepted: "40001", "40001.15", "123".
struct NumberParts {
    std::uint64_t word;
    std::uint64_t bit;
};
[[nodiscard]] inline NumberParts numberParts(std::string_view number, bool registerBits, bool coilsOrInputs) {
    if (registerBits) {
        const std::size_t dot = number.find('.');
        require(dot != std::string_view::npos, "accepted register bit has a '.'", number);
        return {digitsValue(number.substr(0, dot)), digitsValue(number.substr(dot + 1))};
    }
    if (coilsOrInputs) {
        return {0, digitsValue(number)};
    }
    return {digitsValue(number), 0};
}

} // namespace rtuaddrfuzz
