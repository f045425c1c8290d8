// The simulator on a TCP port: every client served from one thread without blocking, with Modbus
// TCP's frames or, as a serial device server, with RTU frames (station, PDU, CRC) cut by their
// function's layout and their CRC, a pause in the bytes standing for the line's silence.  Each
// connection keeps its own bytes in and out; a frame once begun must be whole within a
// deadline; past --max-connections, and when the system has no descriptor left, the oldest
// idle connection is closed.  No client's fault ends the simulator.
#include "messages/device_messages.h"
#include "messages/messages.h"
#include "platform/deadline.h"
#include "platform/platform.h"
#include "platform/server_sockets.h"
#include "protocol/frames.h"
#include "simulator/simulator.h"

#include <algorithm>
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

// A frame is whole within a second of its first byte: a client that dribbles is dropped.
constexpr Clock::duration frameDeadline = std::chrono::seconds(1);
// A client that reads none of its answers for this long is dropped.
constexpr Clock::duration stalledDeadline = std::chrono::seconds(10);
// A client's unread answers up to this many bytes; past it its requests wait.
constexpr std::size_t maxPendingOut = std::size_t{64} * 1024;
// Answers held back by --delay, per client; past it its requests wait.
constexpr std::size_t maxDueAnswers = 1024;
// RTU frames over TCP: bytes that no layout and no CRC end yet are cut when nothing more has come
// for this long, as a serial device server ends a frame at the line's silence.
constexpr Clock::duration rtuPause = std::chrono::milliseconds(50);

struct DueAnswer {
    Clock::time_point due;
    std::vector<std::uint8_t> frame;
};

struct Connection {
    SocketHandle socket = noSocket;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    std::deque<DueAnswer> answers;
    Clock::time_point lastActivity;
    Clock::time_point frameBegun;
    Clock::time_point lastSent;
    bool closing = false;
    [[nodiscard]] bool idle() const { return in.empty() && out.empty() && answers.empty(); }
};

// The answer's frame: the request's transaction id, protocol 0, the length, the unit id, the PDU.
std::vector<std::uint8_t> tcpAnswerFrame(std::span<const std::uint8_t> request, const SimulatedAnswer &answer) {
    const std::size_t length = answer.length + 1;
    std::vector<std::uint8_t> frame{request[0],
                                    request[1],
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(length >> 8U),
                                    static_cast<std::uint8_t>(length & 0xFFU),
                                    request[6]};
    frame.insert(frame.end(), answer.pdu.begin(), answer.pdu.begin() + static_cast<std::ptrdiff_t>(answer.length));
    return frame;
}

class TcpService {
public:
    TcpService(Simulator &simulator, std::uint32_t maxConnections, bool rtuFrames, std::FILE *err)
        : simulator_(simulator), maxConnections_(std::max<std::uint32_t>(maxConnections, 1)), rtuFrames_(rtuFrames),
          err_(err) {}

    void run(SocketHandle listening) {
        std::vector<PollEntry> entries;
        while (!interrupted()) {
            simulator_.advance();
            const int idleWaitMillis = simulator_.idleWaitMillis();
            Clock::time_point now = Clock::now();
            entries.clear();
            const bool accepting = now >= acceptPausedUntil_;
            entries.push_back({.socket = listening, .wantRead = accepting});
            int wait = accepting ? idleWaitMillis : std::min(idleWaitMillis, pollMillis(acceptPausedUntil_, now));
            for (const Connection &connection : connections_) {
                entries.push_back(
                    {.socket = connection.socket,
                     .wantRead = connection.out.size() < maxPendingOut && connection.answers.size() < maxDueAnswers,
                     .wantWrite = !connection.out.empty()});
                if (!connection.in.empty()) {
                    wait = std::min(wait, pollMillis(connection.frameBegun + frameDeadline, now) + 1);
                    if (rtuFrames_) {
                        wait = std::min(wait, pollMillis(connection.lastActivity + rtuPause, now) + 1);
                    }
                }
                if (!connection.answers.empty()) {
                    wait = std::min(wait, pollMillis(connection.answers.front().due, now));
                }
            }
            if (pollSockets(entries, wait) < 0) {
                std::fprintf(err_, "rtuaddr: waiting for clients: %s\n", socketErrorText().c_str());
                sleepMillis(200); // and wait again: no fault of a client ends the simulator
                continue;
            }
            now = Clock::now();
            for (std::size_t i = 0; i < connections_.size(); ++i) {
                serve(connections_[i], entries[i + 1], now);
            }
            std::erase_if(connections_, [](const Connection &connection) {
                if (connection.closing) {
                    closeServerSocket(connection.socket);
                }
                return connection.closing;
            });
            if (entries[0].readable) {
                acceptWaiting(listening, now);
            }
        }
        for (const Connection &connection : connections_) {
            closeServerSocket(connection.socket);
        }
    }

private:
    void serve(Connection &connection, const PollEntry &entry, Clock::time_point now) {
        if (entry.readable && !receive(connection, now)) {
            connection.closing = true;
            return;
        }
        if (rtuFrames_ && !connection.in.empty() && now - connection.lastActivity >= rtuPause) {
            takeRtuFrames(connection, now, true);
        }
        if (rtuFrames_ && !connection.in.empty() && now - connection.frameBegun > frameDeadline) {
            // As on a line: the bytes of a frame that never ended are dropped, the line stays.
            simulator_.noteIgnored("a frame that never ended", connection.in);
            connection.in.clear();
        }
        if (!connection.in.empty() && now - connection.frameBegun > frameDeadline) {
            simulator_.noteClient("a client dropped: a request not whole within a second");
            connection.closing = true;
            return;
        }
        queueDue(connection, now);
        if (!connection.out.empty()) {
            const long sent = sendSome(connection.socket, connection.out.data(), connection.out.size());
            if (sent < 0) {
                connection.closing = true;
                return;
            }
            if (sent > 0) {
                connection.out.erase(connection.out.begin(), connection.out.begin() + sent);
                connection.lastSent = now;
            } else if (now - connection.lastSent > stalledDeadline) {
                simulator_.noteClient("a client dropped: it read no answer for 10 seconds");
                connection.closing = true;
            }
        }
    }

    // Reads what the client sent and answers every whole request in it; false when the
    // connection is to be closed.
    bool receive(Connection &connection, Clock::time_point now) {
        std::array<std::uint8_t, 4096> chunk{};
        const long got = receiveSome(connection.socket, chunk.data(), chunk.size());
        if (got < 0) {
            return false; // the client went away
        }
        if (got == 0) {
            return true;
        }
        if (connection.in.empty()) {
            connection.frameBegun = now;
        }
        connection.lastActivity = now;
        connection.in.insert(connection.in.end(), chunk.begin(), chunk.begin() + got);
        if (simulator_.echoes()) {
            connection.out.insert(connection.out.end(), chunk.begin(), chunk.begin() + got);
        }
        if (rtuFrames_) {
            takeRtuFrames(connection, now, false);
            return true;
        }
        std::size_t taken = 0;
        for (;;) {
            const std::span rest = std::span(connection.in).subspan(taken);
            const Cut cut = cutTcpFrame(rest);
            if (cut.cut == FrameCut::NeedMore) {
                break;
            }
            if (cut.cut == FrameCut::Garbage) {
                simulator_.noteIgnored("a client dropped: a frame whose MBAP length is not 2 to 254",
                                       rest.first(std::min<std::size_t>(rest.size(), mbapHeaderBytes)));
                return false;
            }
            const std::span frame = rest.first(cut.length);
            if (cut.cut == FrameCut::Skip) {
                simulator_.noteIgnored("a frame of another protocol than Modbus", frame.first(mbapHeaderBytes));
            } else {
                const SimulatedAnswer answer = simulator_.answer(frame[6], frame.subspan(mbapHeaderBytes), true);
                if (answer.send) {
                    connection.answers.push_back({.due = now + std::chrono::milliseconds(simulator_.delayMs()),
                                                  .frame = tcpAnswerFrame(frame, answer)});
                }
            }
            taken += cut.length;
            connection.frameBegun = now; // what is left is a frame begun now
        }
        connection.in.erase(connection.in.begin(), connection.in.begin() + static_cast<std::ptrdiff_t>(taken));
        queueDue(connection, now);
        return true;
    }

    // The RTU frames at the start of what a client sent, answered as the stations on a serial
    // device server's line answer them; bytes that are no frame are dropped, as a line's noise.
    void takeRtuFrames(Connection &connection, Clock::time_point now, bool quiet) {
        while (!connection.in.empty()) {
            const Cut cut = cutRtuFrame(connection.in, quiet);
            if (cut.cut == FrameCut::NeedMore) {
                break;
            }
            const std::span frame(connection.in.data(), cut.length);
            if (cut.cut == FrameCut::Garbage) {
                simulator_.noteIgnored("bytes that are no frame", frame);
            } else {
                const SimulatedAnswer answer = simulator_.answer(frame[0], frame.subspan(1, frame.size() - 3), false);
                if (answer.send) {
                    connection.answers.push_back(
                        {.due = now + std::chrono::milliseconds(simulator_.delayMs()),
                         .frame = rtuAdu(frame[0], std::span<const std::uint8_t>(answer.pdu.data(), answer.length))});
                }
            }
            connection.in.erase(connection.in.begin(), connection.in.begin() + static_cast<std::ptrdiff_t>(cut.length));
            connection.frameBegun = now;
        }
        queueDue(connection, now);
    }

    static void queueDue(Connection &connection, Clock::time_point now) {
        while (!connection.answers.empty() && connection.answers.front().due <= now) {
            const std::vector<std::uint8_t> &frame = connection.answers.front().frame;
            connection.out.insert(connection.out.end(), frame.begin(), frame.end());
            connection.answers.pop_front();
        }
    }

    void acceptWaiting(SocketHandle listening, Clock::time_point now) {
        // A burst of connects is taken in one round, a bounded number of them.
        constexpr int perRound = 64;
        for (int i = 0; i < perRound; ++i) {
            const Accepted accepted = acceptClient(listening);
            if (accepted.outcome == AcceptOutcome::NoneWaiting) {
                return;
            }
            if (accepted.outcome == AcceptOutcome::OutOfDescriptors) {
                if (now - lastDescriptorWarning_ > std::chrono::seconds(1)) {
                    std::fprintf(err_, "rtuaddr: a client cannot be taken: %s; closing the oldest idle connection\n",
                                 accepted.error.c_str());
                    lastDescriptorWarning_ = now;
                }
                if (!closeOldest(false)) {
                    acceptPausedUntil_ = now + std::chrono::milliseconds(100);
                }
                return;
            }
            if (accepted.outcome == AcceptOutcome::Failed) {
                std::fprintf(err_, "rtuaddr: a client cannot be taken: %s\n", accepted.error.c_str());
                return;
            }
            if (connections_.size() >= maxConnections_) {
                (void)closeOldest(true);
            }
            Connection connection;
            connection.socket = accepted.socket;
            connection.lastActivity = now;
            connection.frameBegun = now;
            connection.lastSent = now;
            connections_.push_back(std::move(connection));
        }
    }

    // Closes the connection idle the longest (or, when none is idle and evenBusy, the one
    // heard from the longest ago); false when there was none to close.
    bool closeOldest(bool evenBusy) {
        auto oldest = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (it->idle() && (oldest == connections_.end() || it->lastActivity < oldest->lastActivity)) {
                oldest = it;
            }
        }
        if (oldest == connections_.end() && evenBusy) {
            oldest = std::min_element(connections_.begin(), connections_.end(),
                                      [](const auto &a, const auto &b) { return a.lastActivity < b.lastActivity; });
        }
        if (oldest == connections_.end()) {
            return false;
        }
        closeServerSocket(oldest->socket);
        connections_.erase(oldest);
        simulator_.noteClient("the oldest idle connection closed to take a new client");
        return true;
    }

    Simulator &simulator_;
    std::uint32_t maxConnections_;
    bool rtuFrames_;
    std::FILE *err_;
    std::vector<Connection> connections_;
    Clock::time_point acceptPausedUntil_{};
    Clock::time_point lastDescriptorWarning_{};
};

} // namespace

int serveTcp(const ServerTarget &target, const ServeSetup &setup, Simulator &simulator, std::FILE *out,
             std::FILE *err) {
    const Listener listener = listenTcp(target.address, target.tcpPort);
    if (listener.socket == noSocket) {
        std::fprintf(err, "rtuaddr: cannot listen on %s: %s\n",
                     terminalText(tcpEndpoint(target.address, target.tcpPort)).c_str(), listener.error.c_str());
        return 1;
    }
    const bool rtuFrames = target.transport == Transport::RtuOverTcp;
    std::fprintf(out, "%s\n",
                 servingBanner(setup, setup.stations, listener.bound + (rtuFrames ? " (RTU over TCP)" : "")).c_str());
    std::fflush(out);
    TcpService(simulator, setup.maxConnections, rtuFrames, err).run(listener.socket);
    closeServerSocket(listener.socket);
    return 0;
}

} // namespace rtuaddr::simulator
