/*
 * Serves one text page over HTTP from a background thread. The owner replaces the page under a
 * mutex, while the thread polls the listener and its clients, gathers each request head, has it
 * answered as a string and sends that string piece by piece before closing the connection. A
 * client's answer doubles as its state: empty means reading, filled means sending. Starting must
 * finish setting the listener and the loopback flag before the thread exists, since the thread
 * reads both without the lock.
 */
#include "metrics/metrics_server.h"

#include "platform/server_sockets.h"

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

#include <array>
#include <chrono>
#include <vector>

namespace rtuaddr::metrics {

using namespace rtuaddr::platform;

namespace {

constexpr std::size_t maxClients = 16;
// Tested after a receive and only while the head is incomplete, so a request can hold up to 8192 +
// 4096 = 12288 bytes before it is refused.
constexpr std::size_t maxRequestBytes = 8192;
constexpr auto requestDeadline = std::chrono::seconds(5);

// Has no destructor that closes the socket: serve() must close it before dropping the entry.
struct Client {
    SocketHandle socket = noSocket;
    std::string request;
    std::string answer; // once the head has come: what is left to send
    std::chrono::steady_clock::time_point deadline;
};

// Content-Length gives the size of body even when head leaves the body out, as HTTP allows for
// HEAD. Each line in extra must bring its own CRLF, because the blank line that ends the headers
// follows at once.
std::string answerOf(std::string_view status, std::string_view type, std::string_view body, bool head,
                     std::string_view extra = {}) {
    std::string answer = "HTTP/1.1 ";
    answer.append(status).append("\r\nContent-Type: ").append(type);
    answer.append("\r\nContent-Length: ").append(std::to_string(body.size()));
    answer.append("\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n");
    answer.append(extra).append("\r\n");
    if (!head) {
        answer.append(body);
    }
    return answer;
}

// The result is a view into store, so store must outlive it and must not change while the view is
// in use.
std::string_view lowerTrimmed(std::string_view text, std::string &store) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    store.assign(text);
    for (char &c : store) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return store;
}

// A Host header's host (without its port) is a loopback address or localhost.
bool loopbackHost(std::string_view host) {
    std::string_view name = host;
    if (name.starts_with('[')) {
        // "[::1]:9000" becomes "[::1]". Without a closing bracket, npos + 1 wraps to 0, the name
        // is empty and the host is refused.
        name = name.substr(0, name.find(']') + 1);
        return name == "[::1]";
    }
    name = name.substr(0, name.find(':'));
    return name == "localhost" || name.starts_with("127.");
}

} // namespace

std::string metricsAnswer(std::string_view head, const std::string &page, bool loopbackOnly) {
    const std::string_view text = "text/plain; charset=utf-8";
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto space = requestLine.find(' ');
    // When there is no first space the search starts at npos and finds nothing; npos + 1 would
    // wrap to 0 and search from the beginning.
    const auto secondSpace = requestLine.find(' ', space == std::string_view::npos ? space : space + 1);
    if (space == std::string_view::npos || secondSpace == std::string_view::npos ||
        !requestLine.substr(secondSpace + 1).starts_with("HTTP/1.")) {
        return answerOf("400 Bad Request", text, "not an HTTP/1 request\n", false);
    }
    const std::string_view method = requestLine.substr(0, space);
    // For "GET /metrics HTTP/1.1" the spaces are at 3 and 12, so this takes 12 - 3 - 1 = 8
    // characters from 4: "/metrics".
    std::string_view target = requestLine.substr(space + 1, secondSpace - space - 1);
    target = target.substr(0, target.find('?'));
    std::string host;
    bool hosts = false;
    // at stands on the CRLF before the next header line, hence the steps of 2. The loop ends when
    // no further CRLF is found or nothing follows the last one.
    for (std::size_t at = lineEnd; at != std::string_view::npos && at + 2 < head.size();) {
        const auto next = head.find("\r\n", at + 2);
        const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
        at = next;
        const auto colon = line.find(':');
        std::string name;
        if (colon != std::string_view::npos && lowerTrimmed(line.substr(0, colon), name) == "host") {
            std::string value;
            host = lowerTrimmed(line.substr(colon + 1), value);
            hosts = true;
        }
    }
    const bool headOnly = method == "HEAD";
    if (method != "GET" && !headOnly) {
        return answerOf("405 Method Not Allowed", text, "the metrics are read-only: GET /metrics\n", false,
                        "Allow: GET, HEAD\r\n");
    }
    // A request without a Host header is refused here too; when the server is not bound to
    // loopback, the header is not looked at.
    if (loopbackOnly && (!hosts || !loopbackHost(host))) {
        return answerOf("403 Forbidden", text, "the Host header must name this computer's loopback address\n",
                        headOnly);
    }
    if (target != "/metrics") {
        return answerOf("404 Not Found", text, "the metrics are at /metrics\n", headOnly);
    }
    return answerOf("200 OK", "text/plain; version=0.0.4; charset=utf-8", page, headOnly);
}

// The thread must be joined before the listener closes, since serve() still polls it until it sees
// stopping_. The thread is not joinable if start() never succeeded.
MetricsServer::~MetricsServer() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ != noSocket) {
        closeServerSocket(listener_);
    }
}

// Returns the error text, or nullopt once the thread runs. Call it at most once: assigning to
// thread_ while it is joinable ends the program.
std::optional<std::string> MetricsServer::start(const std::string &address, std::uint32_t port) {
    const Listener listener = listenTcp(address, port);
    if (listener.socket == noSocket) {
        return listener.error;
    }
    listener_ = listener.socket;
    bound_ = listener.bound;
    loopbackOnly_ = bound_.starts_with("127.") || bound_.starts_with("[::1]");
    thread_ = std::thread([this] { serve(); });
    return std::nullopt;
}

// Answers already built hold their own copy of the old page, so a client in the middle of sending
// is not affected.
void MetricsServer::setPage(std::string page) {
    const std::lock_guard lock(mutex_);
    page_ = std::move(page);
}

void MetricsServer::serve() {
#ifndef _WIN32
    // Ctrl-C goes to the poll's thread, whose wait it ends.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif
    std::vector<Client> clients;
    std::vector<PollEntry> entries;
    std::array<std::uint8_t, 4096> buffer{};
    while (!stopping_) {
        entries.clear();
        // While every place is taken, the listener waits: a new connection queues in the backlog.
        entries.push_back({.socket = listener_, .wantRead = clients.size() < maxClients});
        for (const Client &client : clients) {
            entries.push_back(
                {.socket = client.socket, .wantRead = client.answer.empty(), .wantWrite = !client.answer.empty()});
        }
        if (pollSockets(entries, 200) < 0) {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client &client = clients[i];
            // Entry 0 is the listener, so client i has entry i + 1. This holds only while clients
            // keeps its order, which is why removal and acceptance wait until after the loop.
            const PollEntry &entry = entries[i + 1];
            // The deadline is set once at acceptance and covers reading and sending together;
            // progress does not extend it.
            bool done = now > client.deadline;
            if (!done && entry.readable && client.answer.empty()) {
                const long got = receiveSome(client.socket, buffer.data(), buffer.size());
                done = got < 0;
                if (got > 0) {
                    client.request.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(got));
                }
                // Searches the whole request, not just the new bytes, because the blank line may
                // be split between two receives.
                const auto end = client.request.find("\r\n\r\n");
                if (end != std::string::npos) {
                    const std::lock_guard lock(mutex_);
                    // end + 2 keeps the CRLF of the last header line and drops the blank line.
                    client.answer =
                        metricsAnswer(std::string_view(client.request).substr(0, end + 2), page_, loopbackOnly_);
                } else if (client.request.size() > maxRequestBytes) {
                    client.answer = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                                    "Connection: close\r\n\r\n";
                }
            }
            if (!done && entry.writable && !client.answer.empty()) {
                const long sent = sendSome(client.socket, reinterpret_cast<const std::uint8_t *>(client.answer.data()),
                                           client.answer.size());
                done = sent < 0;
                if (sent > 0) {
                    client.answer.erase(0, static_cast<std::size_t>(sent));
                    // An emptied answer must end the client here, or the next round would take it
                    // for one still reading.
                    done = client.answer.empty();
                }
            }
            if (done) {
                closeServerSocket(client.socket);
                client.socket = noSocket;
            }
        }
        std::erase_if(clients, [](const Client &client) { return client.socket == noSocket; });
        if (entries.front().readable && clients.size() < maxClients) {
            const Accepted accepted = acceptClient(listener_);
            if (accepted.outcome == AcceptOutcome::Accepted) {
                clients.push_back(
                    {.socket = accepted.socket, .request = {}, .answer = {}, .deadline = now + requestDeadline});
            }
        }
    }
    for (const Client &client : clients) {
        closeServerSocket(client.socket);
    }
}

} // namespace rtuaddr::metrics
