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

// The line's bytes between frames: those of the frame being received, the answers waiting for
// their time, and whether the bytes are dropped until a silence (after garbage).
struct LineState {
    std::vector<std::uint8_t> bytes;
    std::deque<DueAnswer> answers;
    Clock::time_point lastByte = Clock::now();
    Clock::time_point frameBegun = lastByte;
    bool resynchronising = false;
};

// How long the next read may wait: until the simulator's next step, the silence that would end
// a frame begun, or the next answer's time.
int readWaitMillis(const LineState &state, Simulator &simulator, Clock::duration quiet, Clock::time_point now) {
    int wait = simulator.idleWaitMillis();
    if (!state.bytes.empty() || state.resynchronising) {
        wait = std::max(1, pollMillis(state.lastByte + quiet, now));
    }
    if (!state.answers.empty()) {
        wait = std::min(wait, pollMillis(state.answers.front().due, now));
    }
    return std::max(wait, 0);
}

// The frames the bytes hold, each answered (the answer queued for its time) and taken off them;
// garbage is dropped, and so is what follows it until a silence.
void answerFrames(LineState &state, Simulator &simulator, bool silent, Clock::time_point now) {
    while (!state.bytes.empty()) {
        const Cut cut = cutRtuFrame(state.bytes, silent);
        if (cut.cut == FrameCut::NeedMore) {
            break;
        }
        const std::span frame(state.bytes.data(), cut.length);
        if (cut.cut == FrameCut::Garbage) {
            simulator.noteIgnored("bytes that are no frame", frame);
            state.bytes.clear();
            state.resynchronising = !silent;
            break;
        }
        const SimulatedAnswer answer = simulator.answer(frame[0], frame.subspan(1, frame.size() - 3), false);
        if (answer.send) {
            state.answers.push_back({.due = now + std::chrono::milliseconds(simulator.delayMs()),
                                     .frame = rtuAnswerFrame(frame[0], answer)});
        }
        state.bytes.erase(state.bytes.begin(), state.bytes.begin() + static_cast<std::ptrdiff_t>(cut.length));
        state.frameBegun = now;
    }
}

// The answers whose time has come, written; false when the line was lost.
bool sendDueAnswers(LineState &state, ByteLine &line, Clock::time_point now) {
    while (!state.answers.empty() && state.answers.front().due <= now) {
        if (!line.write(state.answers.front().frame)) {
            return false;
        }
        state.answers.pop_front();
    }
    return true;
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
    const auto lost = [&] {
        std::fprintf(err, "rtuaddr: %s: the line was lost\n", terminalText(target.port).c_str());
        return 1;
    };
    const Clock::duration quiet = quietTime(target.serial);
    const Clock::duration deadline = frameDeadline(target.serial);
    std::array<std::uint8_t, 512> chunk{};
    LineState state;
    while (!interrupted()) {
        simulator.advance();
        const int wait = readWaitMillis(state, simulator, quiet, Clock::now());
        const long got = line.read(chunk, static_cast<std::uint32_t>(wait));
        if (got == ByteLine::lineFailed) {
            return lost();
        }
        const Clock::time_point now = Clock::now();
        if (got > 0 && simulator.echoes() &&
            !line.write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)))) {
            return lost();
        }
        if (got > 0) {
            state.lastByte = now;
            if (!state.resynchronising) {
                if (state.bytes.empty()) {
                    state.frameBegun = now;
                }
                state.bytes.insert(state.bytes.end(), chunk.begin(), chunk.begin() + got);
            }
        }
        const bool silent = now - state.lastByte >= quiet;
        state.resynchronising = state.resynchronising && !silent;
        answerFrames(state, simulator, silent, now);
        if (!state.bytes.empty() && now - state.frameBegun > deadline) {
            simulator.noteIgnored("a frame that never ended", state.bytes);
            state.bytes.clear();
            state.resynchronising = !silent;
        }
        if (!sendDueAnswers(state, line, now)) {
            return lost();
        }
    }
    return 0;
}

} // namespace rtuaddr::simulator
