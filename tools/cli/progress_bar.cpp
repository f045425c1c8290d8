#include "cli/progress_bar.h"

#include "platform/platform.h"

#include <algorithm>

namespace rtuaddr::cli {

using namespace rtuaddr::platform;

namespace {

constexpr std::size_t barWidth = 24;
constexpr auto redrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t lineWidth = 79;

} // namespace

ProgressBar::ProgressBar(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled && isTerminal(stream)) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::show(std::size_t done, std::size_t total, std::string_view text) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < redrawEvery) {
        return;
    }
    last_ = now;
    const std::size_t filled = total == 0 ? 0 : std::min(barWidth, done * barWidth / total);
    std::string line = "\r[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] ";
    line += text;
    if (line.size() > lineWidth) {
        line.resize(lineWidth);
    }
    line.resize(lineWidth + 1, ' '); // blanks over the rest of an earlier, longer text
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    shown_ = true;
}

void ProgressBar::clear() {
    if (shown_) {
        std::fputs(("\r" + std::string(lineWidth, ' ') + "\r").c_str(), stream_);
        std::fflush(stream_);
        shown_ = false;
    }
}

} // namespace rtuaddr::cli
