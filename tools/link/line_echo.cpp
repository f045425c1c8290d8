/*
 * Settles what a line is known to echo, and cuts the request just sent off the front of the bytes
 * read after it.
 */
#include "link/line_echo.h"

#include "protocol/frames.h"
#include "protocol/transport.h"

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

LineEcho startingEcho(const LinkTarget &target) {
    if (transportOf(target.transport).mbap) {
        return LineEcho::Clean;
    }
    switch (target.echo) {
    case EchoMode::Auto:
        return LineEcho::Unknown;
    case EchoMode::On:
        return LineEcho::Echoes;
    case EchoMode::Off:
        return LineEcho::Clean;
    }
    return LineEcho::Unknown;
}

bool EchoCut::pending(std::vector<std::uint8_t> &bytes) {
    if (decided_ || known_ == LineEcho::Clean) {
        decided_ = true;
        return false;
    }
    const std::size_t matched = echoedBytes(sent_, bytes);
    // With 01 03 00 sent, a read of 01 03 may still become the echo, so the caller reads on; 01 83
    // settles it at once.
    if (bytes.empty() || (matched == bytes.size() && matched < sent_.size())) {
        return true;
    }
    decided_ = true;
    if (matched < sent_.size()) {
        return false; // the first bytes differ from the request's: an answer with no echo before it
    }
    // Bytes beyond the echo stay, as they already belong to the answer.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sent_.size()));
    dropped_ = true;
    return false;
}

} // namespace rtuaddr::link
