// The simulator on a serial line: the bytes as they come, cut into frames by their function's
// layout and their CRC, every answer written back as soon as it is due.
#include "messages/messages.h"
#include "platform/deadline.h"
#include "platform/line_io.h"
#include "platform/platform.h"
#include "protocol/frames.h"
#include "simulator/simulator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

namespace rtuaddr::simulator {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::platform;

namespace {

using Clock = std::chrono::steady_clock;

struct DueAnswer {
    Clock::time_point due;
    std::vector<std::uint8_t> frame;
};

// The frame of an answer: station, PDU, CRC (low byte first).
std::vector<std::uint8_t> rtuAnswerFrame(std::uint8_t station, const SimulatedAnswer &answer) {
    return rtuAdu(station, std::span<const std::uint8_t>(answer.pdu.data(), answer.length));
}

// The silence that ends a frame, 3.5 characters at the line's rate; above 19200 baud the fixed
// 1.75 ms that Modbus gives there.
Clock::duration quietTime(const SerialSettings &serial) {
    if (serial.baud > 19200) {
        return std::chrono::microseconds(1750);
    }
    return std::chrono::microseconds(std::uint64_t{bitsPerCharacter(serial)} * 3500000U / serial.baud);
}

// How long a frame once begun may take: the longest frame at the line's rate, and time for a
// pause in an adapter's bursts.
Clock::duration frameDeadline(const SerialSettings &serial) {
    const std::uint64_t frameMicros =
        std::uint64_t{bitsPerCharacter(serial)} * maxRtuFrameBytes * 1000000U / serial.baud;
    return std::chrono::microseconds(frameMicros) + std::chrono::milliseconds(500);
}

} // namespace

int serveRtu(const ServerTarget &target, Simulator &simulator, const std::string &banner, std::FILE *out,
             std::FILE *err) {
    std::string why;
    // Closing the line (when this returns) puts the port's settings back as they were.
    ByteLine line = ByteLine::openSerial(target.port, target.serial, why);
    if (!line.isOpen()) {
        std::fprintf(err, "rtuaddr: cannot open %s: %s\n", terminalText(target.port).c_str(), why.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", banner.c_str());
    std::fflush(out);
    const Clock::duration quiet = quietTime(target.serial);
    const Clock::duration deadline = frameDeadline(target.serial);
    std::vector<std::uint8_t> bytes;
    std::deque<DueAnswer> answers;
    std::array<std::uint8_t, 512> chunk{};
    Clock::time_point lastByte = Clock::now();
    Clock::time_point frameBegun = lastByte;
    bool resynchronising = false; // after garbage: every byte is dropped until a silence
    while (!interrupted()) {
        simulator.advance();
        Clock::time_point now = Clock::now();
        int wait = simulator.idleWaitMillis();
        if (!bytes.empty() || resynchronising) {
            wait = std::max(1, pollMillis(lastByte + quiet, now));
        }
        if (!answers.empty()) {
            wait = std::min(wait, pollMillis(answers.front().due, now));
        }
        const long got = line.read(chunk, static_cast<std::uint32_t>(std::max(wait, 0)));
        if (got == ByteLine::lineFailed) {
            std::fprintf(err, "rtuaddr: %s: the line was lost\n", terminalText(target.port).c_str());
            return 1;
        }
        now = Clock::now();
        if (got > 0 && simulator.echoes() &&
            !line.write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)))) {
            std::fprintf(err, "rtuaddr: %s: the line was lost\n", terminalText(target.port).c_str());
            return 1;
        }
        if (got > 0) {
            lastByte = now;
            if (!resynchronising) {
                if (bytes.empty()) {
                    frameBegun = now;
                }
                bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
            }
        }
        const bool silent = now - lastByte >= quiet;
        resynchronising = resynchronising && !silent;
        while (!bytes.empty()) {
            const Cut cut = cutRtuFrame(bytes, silent);
            if (cut.cut == FrameCut::NeedMore) {
                break;
            }
            const std::span frame(bytes.data(), cut.length);
            if (cut.cut == FrameCut::Garbage) {
                simulator.noteIgnored("bytes that are no frame", frame);
                bytes.clear();
                resynchronising = !silent;
                break;
            }
            const SimulatedAnswer answer = simulator.answer(frame[0], frame.subspan(1, frame.size() - 3), false);
            if (answer.send) {
                answers.push_back({.due = now + std::chrono::milliseconds(simulator.delayMs()),
                                   .frame = rtuAnswerFrame(frame[0], answer)});
            }
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut.length));
            frameBegun = now;
        }
        if (!bytes.empty() && now - frameBegun > deadline) {
            simulator.noteIgnored("a frame that never ended", bytes);
            bytes.clear();
            resynchronising = !silent;
        }
        while (!answers.empty() && answers.front().due <= now) {
            if (!line.write(answers.front().frame)) {
                std::fprintf(err, "rtuaddr: %s: the line was lost\n", terminalText(target.port).c_str());
                return 1;
            }
            answers.pop_front();
        }
    }
    return 0;
}

} // namespace rtuaddr::simulator
