// A progress bar on a terminal for long work: one line on standard error, written over in place,
// with a bar, what is being tried and what was found.  Nothing is written when the stream is no
// terminal, so that logs and pipes get only the answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace rtuaddr::cli {

class ProgressBar {
public:
    ProgressBar(std::FILE *stream, bool enabled);
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;
    ~ProgressBar();

    // done of total, and the text after the bar; redrawn at most ten times a second.
    void show(std::size_t done, std::size_t total, std::string_view text);
    // Clears the line, so that the next output starts on a clean one.
    void clear();

private:
    std::FILE *stream_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace rtuaddr::cli
