// The echo of a line whose RS-485 adapter hears itself: every byte the master sends comes back
// before the device's answer.  What the link knows of a line's echo, and the cut of one request's
// echo off the bytes read after it, shared by the link and the bus probe.
//
// A read's echo is told by itself: the whole frame sent, byte for byte, cannot be a read's answer
// (its third byte would be the byte count).  The answers of 0x05, 0x06 and 0x16 repeat their
// request, so there one copy alone cannot be told from the echo; before the first of them on a
// line whose echo is not known yet the link asks a read (protocol/frames.h echoProbePdu).
#pragma once

#include "ground/link_types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtuaddr::link {

enum class LineEcho : std::uint8_t {
    Unknown, // --echo auto, before an answer told
    Echoes,  // every request comes back before its answer
    Clean,   // the answers come alone
};

// What a line is known to do before its first answer: --echo on and off tell; Modbus TCP has no
// echo.
[[nodiscard]] LineEcho startingEcho(const ground::LinkTarget &target);

// The echo of one request on the bytes read after it was sent.
class EchoCut {
public:
    // known: what the line is known to do; sent: the frame sent.
    EchoCut(LineEcho known, std::span<const std::uint8_t> sent) : known_(known), sent_(sent) {}

    // Takes the bytes read so far: once they hold the whole echo it is dropped from their start.
    // True while they may still be the echo, so that the answer cannot be framed yet.
    bool pending(std::vector<std::uint8_t> &bytes);

    // The echo came whole and was dropped.
    [[nodiscard]] bool dropped() const { return dropped_; }
    // Bytes came that are the start of the echo and no more: an echo that broke off.
    [[nodiscard]] bool brokeOff(std::span<const std::uint8_t> bytes) const { return !decided_ && !bytes.empty(); }
    // The first bytes were not the request: the line did not echo it.
    [[nodiscard]] bool noEcho() const { return decided_ && !dropped_; }

private:
    LineEcho known_;
    std::span<const std::uint8_t> sent_;
    bool decided_ = false;
    bool dropped_ = false;
};

} // namespace rtuaddr::link
