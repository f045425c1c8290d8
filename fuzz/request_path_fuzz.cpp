// The simulator's request path: the bytes a client sends, cut into frames as the RTU line and
// the TCP port cut them, each frame's request answered over a station's image.  Every span the
// framing and the handler read is copied to the end of a page followed by a page that cannot be
// read, so that a read one byte past a frame faults at once.
//
// Input: one byte of setup (bit 0: an identity, bit 1: a device with holes, bit 2: the bytes as
// TCP rather than RTU), then the bytes on the line.
#include "fuzz_support.h"
#include "protocol/request_framing.h"
#include "simulator/image_handler.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using rtuaddrfuzz::require;
using namespace rtuaddr::protocol;
using namespace rtuaddr::simulator;

// A page of bytes whose end touches a page that faults on any access.
class GuardedPage {
public:
    GuardedPage() {
#ifndef _WIN32
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void *memory = ::mmap(nullptr, page_ * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        require(memory != MAP_FAILED, "a guarded page can be mapped");
        base_ = static_cast<std::uint8_t *>(memory);
        require(::mprotect(base_ + page_, page_, PROT_NONE) == 0, "the guard page can be protected");
#else
        fallback_.resize(page_);
        base_ = fallback_.data();
#endif
    }
    // The bytes, copied so that their last byte is the page's last.
    std::span<const std::uint8_t> place(std::span<const std::uint8_t> bytes) {
        const std::size_t size = std::min(bytes.size(), page_);
        std::uint8_t *at = base_ + page_ - size;
        std::copy_n(bytes.begin(), size, at);
        return {at, size};
    }

private:
    std::size_t page_ = 4096;
    std::uint8_t *base_ = nullptr;
#ifdef _WIN32
    std::vector<std::uint8_t> fallback_;
#endif
};

// The answer keeps the promises every client relies on.
void checkAnswer(std::span<const std::uint8_t> pdu, std::span<const std::uint8_t> answer) {
    require(answer.size() >= 2 && answer.size() <= maxPduBytes, "an answer is 2 to 253 bytes");
    require(answer[0] == pdu[0] || answer[0] == (pdu[0] | 0x80U), "an answer names the request's function");
    if (isException(answer)) {
        require(answer.size() == 2 && answer[1] != 0, "an exception is the function and a code");
        return;
    }
    require(requestPduLength(pdu) == static_cast<int>(pdu.size()), "only a request of its function's length is served");
    if (pdu[0] <= 0x04 || pdu[0] == 0x17) {
        require(answer.size() == 2U + answer[1], "a read answer's byte count is its data");
    }
}

void answer(StationImage &image, const HandlerSetup &setup, GuardedPage &page, std::span<const std::uint8_t> pdu) {
    std::array<std::uint8_t, maxPduBytes> reply{};
    const std::span<const std::uint8_t> guarded = page.place(pdu);
    const std::size_t length = answerRequest(image, setup, guarded, reply);
    checkAnswer(guarded, std::span(reply).first(length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static StationImage image = newStationImage();
    static GuardedPage streamPage;
    static GuardedPage framePage;
    static const DeviceIdentity identity{.vendor = "Vendor", .product = "Product", .revision = "1.0"};
    static const PresentAddresses holes = [] {
        PresentAddresses present;
        for (std::uint8_t function = 0x01; function <= 0x03; ++function) {
            present.add(function, 0, 10);
            present.add(function, 20, 80);
        }
        return present;
    }();
    static const std::array<AddressException, 1> exceptions{
        AddressException{.readFunction = 0x03, .address = 30, .code = 0x04}
    };
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    HandlerSetup setup;
    setup.identity = (options & 1U) != 0 ? &identity : nullptr;
    setup.present = (options & 2U) != 0 ? &holes : nullptr;
    setup.exceptions = exceptions;
    std::vector<std::uint8_t> stream(data + 1, data + size);
    const bool tcp = (options & 4U) != 0;
    // The line's bytes arrive one piece at a time as the input says, the silence after the last.
    std::size_t taken = 0;
    for (int pass = 0; pass < 2 && taken < stream.size(); ++pass) {
        const bool quiet = pass == 1;
        for (;;) {
            const std::span rest = streamPage.place(std::span(stream).subspan(taken));
            const Cut cut = tcp ? cutTcpFrame(rest) : cutRtuFrame(rest, quiet);
            if (cut.cut == FrameCut::NeedMore || cut.cut == FrameCut::Garbage) {
                require(cut.cut != FrameCut::Garbage || cut.length == rest.size(), "garbage is all that is there");
                if (cut.cut == FrameCut::Garbage) {
                    taken = stream.size();
                }
                break;
            }
            require(cut.length <= rest.size(), "a frame lies within the bytes");
            const std::vector<std::uint8_t> frame(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut.length));
            taken += cut.length;
            if (cut.cut == FrameCut::Skip) {
                continue;
            }
            if (tcp) {
                require(frame.size() > mbapHeaderBytes && frame.size() <= maxTcpFrameBytes, "a TCP frame has a PDU");
                answer(image, setup, framePage, std::span(frame).subspan(mbapHeaderBytes));
            } else {
                require(frame.size() >= 4 && frame.size() <= maxRtuFrameBytes, "an RTU frame is 4 to 256 bytes");
                require(rtuCrc(frame.data(), frame.size() - 2) == (frame[frame.size() - 2] | (frame.back() << 8U)),
                        "an RTU frame ends with its CRC");
                answer(image, setup, framePage, std::span(frame).subspan(1, frame.size() - 3));
            }
        }
    }
    return 0;
}
