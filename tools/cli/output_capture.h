// What a command of the page writes to one of its streams, collected in memory as it is written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>

namespace rtuaddr::cli {

// The most one stream keeps: far above what a command writes for the largest list the page takes,
// and well inside the address space of a 32-bit process.
inline constexpr std::size_t maxCapturedBytes = std::size_t{256} << 20U;

// A stream a command writes to as it would to a file: a pipe whose other end a thread of ours
// drains into memory.  No file is made, so the page works where the temporary folder cannot be
// written (the Windows C run-time's tmpfile() makes its file in the root of the drive, which a
// standard user may not write).
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // The stream to hand to the command; null when the system gave no pipe.
    [[nodiscard]] std::FILE *stream() const noexcept { return writeEnd_; }
    // Ends the stream and returns what was written to it, cut at maxCapturedBytes (cut() says so).
    [[nodiscard]] std::string finish();
    [[nodiscard]] bool cut() const noexcept { return cut_; }

private:
    void close();

    std::FILE *readEnd_ = nullptr;
    std::FILE *writeEnd_ = nullptr;
    std::thread drain_;
    std::string text_;
    bool cut_ = false;
};

} // namespace rtuaddr::cli
