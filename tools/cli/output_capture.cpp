#include "cli/output_capture.h"

#include "platform/platform.h"

#include <array>

namespace rtuaddr::cli {

using namespace rtuaddr::platform;

OutputCapture::OutputCapture() {
    if (!openPipe(readEnd_, writeEnd_)) {
        readEnd_ = writeEnd_ = nullptr;
        return;
    }
    // The thread reads to the end whatever the command writes, past the bound too, so that a
    // command is never left waiting on a full pipe.
    drain_ = std::thread([this] {
        std::array<char, 4096> chunk{};
        std::size_t got = 0;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), readEnd_)) > 0) {
            const std::size_t room = maxCapturedBytes - text_.size();
            cut_ = cut_ || got > room;
            text_.append(chunk.data(), got > room ? room : got);
        }
        std::fclose(readEnd_);
        readEnd_ = nullptr;
    });
}

OutputCapture::~OutputCapture() {
    close();
}

void OutputCapture::close() {
    if (writeEnd_ != nullptr) {
        std::fclose(writeEnd_);
        writeEnd_ = nullptr;
    }
    if (drain_.joinable()) {
        drain_.join();
    }
}

std::string OutputCapture::finish() {
    close();
    return std::move(text_);
}

} // namespace rtuaddr::cli
