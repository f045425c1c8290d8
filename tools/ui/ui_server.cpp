/*
 * Sets up and runs the page's HTTP server, from making the token to removing the upload folder.
 * serveUi builds one UiContext that the handlers share by reference, registers headers, guard,
 * assets and API routes, and only then binds the port. The port completes the authority the guard
 * judges by, so that is filled in after binding and before the first request is accepted. Each
 * request passes the guard's pre-routing handler first, which either lets routing go on or answers
 * 403. The calling thread then blocks in the server while a second thread waits for the interrupt
 * and stops it.
 */
#include "ui/ui_server.h"

#include "platform/platform.h"
#include "ui/assets.h"
#include "ui/guarded_server.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <array>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

namespace rtuaddr::ui {

namespace {

// Threads that read requests and answer them: the event streams hold one each, the connections
// that have not shown the token at most their cap, and the rest serve the pages.
constexpr ConnectionLimits connectionLimits{};
constexpr std::size_t serverThreads = maxEventStreams + connectionLimits.untrusted + 32;

// Writes two lowercase digits per byte, high half first, so 0x0A becomes "0a" and leading zeros
// stay. The 32-byte secret thus gives a token of 64 characters, which can stand in a URL without
// escaping.
std::string hexText(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

// Keeps a missing header (nullopt) apart from an unreadable one (the largest size_t), so the guard
// can judge the two differently.
std::optional<std::size_t> contentLength(const httplib::Request &request) {
    if (!request.has_header("Content-Length")) {
        return std::nullopt;
    }
    const std::string text = request.get_header_value("Content-Length");
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 without an error and only the end pointer shows
    // the leftover, while an empty value, "-1" or a number too large sets the error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::numeric_limits<std::size_t>::max(); // a length that is no number is refused
    }
    return value;
}

// The headers every answer carries: nothing cached, nothing framed, no script or request that
// leaves this server, and no Referer that would carry the token elsewhere.
void addPageHeaders(httplib::Server &server) {
    server.set_default_headers({
        {"Cache-Control",           "no-store"                                                                                      },
        {"X-Content-Type-Options",  "nosniff"                                                                                       },
        {"Referrer-Policy",         "no-referrer"                                                                                   },
        {"X-Frame-Options",         "DENY"                                                                                          },
        {"Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                                    "frame-ancestors 'none'; form-action 'none'; base-uri 'none'"},
    });
}

// The path comes without its query, so "/?token=..." is still Page. "/api" without the closing
// slash is a File.
Target targetOf(const std::string &path) {
    if (path.starts_with("/api/")) {
        return Target::Api;
    }
    return path == "/" || path == "/index.html" ? Target::Page : Target::File;
}

// The handler keeps a reference to the context, which must therefore outlive the server. It reads
// guard.authority at each request, so registering it before the port is known does no harm.
void addGuard(httplib::Server &server, UiContext &context) {
    server.set_pre_routing_handler([&context](const httplib::Request &request, httplib::Response &response) {
        const std::string host = request.get_header_value("Host");
        const std::string origin = request.get_header_value("Origin");
        const std::string fetchSite = request.get_header_value("Sec-Fetch-Site");
        const std::string token = request.get_header_value(std::string(tokenHeader));
        const Target target = targetOf(request.path);
        // Declared outside the if because the guarded request holds only a view of it; the same
        // goes for the token above. Only Page requests have their URL token read: one in the query
        // of an /api/ path never reaches the guard.
        std::optional<std::string> urlToken;
        if (target == Target::Page && request.has_param("token")) {
            urlToken = request.get_param_value("token");
        }
        const GuardedRequest guarded{.method = request.method,
                                     .target = target,
                                     .host = host,
                                     .origin = origin,
                                     .fetchSite = fetchSite,
                                     .token = request.has_header(std::string(tokenHeader))
                                                  ? std::optional<std::string_view>(token)
                                                  : std::nullopt,
                                     .urlToken = urlToken ? std::optional<std::string_view>(*urlToken) : std::nullopt,
                                     .contentLength = contentLength(request),
                                     .transferEncoding = request.has_header("Transfer-Encoding")};
        if (context.guard.judge(guarded) == GuardVerdict::Allowed) {
            // An allowed File request does not make its connection trusted; only the page itself
            // or an API call does.
            if (target != Target::File) {
                GuardedServer::trustConnection();
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // 403 and nothing else: no page, no hint.
        response.status = 403;
        // Drops whatever headers were set so far, then closes the connection so that a refused
        // client does not keep it for further requests.
        response.headers.clear();
        response.set_header("Connection", "close");
        response.body.clear();
        return httplib::Server::HandlerResponse::Handled;
    });
}

void addAssets(httplib::Server &server) {
    for (const Asset &asset : uiAssets) {
        // The capture refers to the element of uiAssets, not to a loop copy. Looping by value here
        // would leave each handler with a dangling reference.
        const auto serve = [&asset](const httplib::Request & /*request*/, httplib::Response &response) {
            response.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.type));
        };
        server.Get(std::string(asset.path), serve);
        // The printed address has the path "/", so the index needs this second route.
        if (asset.path == "/index.html") {
            server.Get("/", serve);
        }
    }
}

// The authority a browser names in Host for the address: "127.0.0.1:8080", "[::1]:8080".
std::string authorityOf(const std::string &host, int port) {
    // A colon can only mean IPv6 here, since the port comes separately. The host must arrive
    // without brackets, or it would get a second pair.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// An empty path means no folder was made. Errors are dropped, as a leftover folder should not
// change the exit status.
void removeUploads(const std::filesystem::path &folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

int serveUi(const UiSettings &settings, const UiCalls &calls, std::FILE *out, std::FILE *err) {
    std::array<std::uint8_t, 32> secret{};
    std::array<std::uint8_t, 8> folderName{};
    if (!platform::randomBytes(secret) || !platform::randomBytes(folderName)) {
        std::fputs("rtuaddr: ui: the system's random source cannot be read, so no token can be made\n", err);
        return 3;
    }
    UiContext context(settings, calls, Guard{.token = hexText(secret), .authority = {}});
    // Only a list opened or dropped on the page needs the temporary folder: where it cannot be
    // written (a locked-down PC), the page still serves the list named here and says why it
    // takes no other.
    std::error_code error;
    context.uploads = std::filesystem::temp_directory_path(error) / ("rtuaddr-ui-" + hexText(folderName));
    // create_directory also returns false when the name already exists, so the session only ever
    // uses, and later deletes, a folder it created itself.
    if (error || !std::filesystem::create_directory(context.uploads, error)) {
        std::fprintf(err,
                     "rtuaddr: ui: lists cannot be opened on the page, as the temporary folder cannot be "
                     "written: %s\n",
                     error.message().c_str());
        context.uploadsProblem = "the temporary folder cannot be written (" + error.message() +
                                 "), so only the list named when the page was started can be shown";
        // Emptied so that removeUploads leaves the path alone and the context shows that there is
        // no folder.
        context.uploads.clear();
    } else {
        std::filesystem::permissions(context.uploads, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    // No lock on listMutex is needed, as no server thread runs yet. The version stays 0 when no
    // list was named.
    if (!settings.listPath.empty()) {
        context.list = ShownList{.name = settings.listPath, .path = settings.listPath, .options = settings.listOptions};
        context.listVersion = 1;
    }

    // Declared after the context so that it is destroyed first: its handlers refer to the context.
    GuardedServer server(connectionLimits);
    // The server takes ownership of the pool and deletes it.
    server.new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    server.set_payload_max_length(maxBodyBytes);
    // Seconds, then microseconds. Together with the keep-alive limit, these give a thread back
    // when its client stalls or sits idle.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    addPageHeaders(server);
    addGuard(server, context);
    addAssets(server);
    addApiRoutes(server, context);

    int port = settings.port;
    if (port == 0) {
        // Returns the port the system chose, or a negative value on failure, so both branches
        // report failure to the one check below.
        port = server.bind_to_any_port(settings.host);
    } else if (!server.bind_to_port(settings.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(err, "rtuaddr: ui: cannot listen on %s\n",
                     authorityOf(settings.host, settings.port == 0 ? 0 : settings.port).c_str());
        // The folder exists by now, so this early return has to remove it too.
        removeUploads(context.uploads);
        return 3;
    }
    context.guard.authority = authorityOf(settings.host, port);
    const std::string url = "http://" + context.guard.authority + "/?token=" + context.guard.token;
    std::fprintf(out, "%s\n", url.c_str());
    // The call goes on to block, so without the flush a program reading this through a pipe would
    // not see the address until the end.
    std::fflush(out);
    std::fprintf(err, "rtuaddr: ui: serving the page on %s%s; Ctrl-C ends\n", context.guard.authority.c_str(),
                 settings.writable ? ", writes allowed" : ", read only (--writable allows writes)");
    if (settings.reachable) {
        std::fprintf(err,
                     "rtuaddr: ui: warning: %s is not a loopback address: the page is reachable from the network "
                     "(every request still needs the token)\n",
                     settings.host.c_str());
    }
    // Connecting needs the list as well as the device options. A failed connection is reported and
    // the page is served without it.
    if (!settings.deviceOptions.empty() && !settings.listPath.empty()) {
        // The command line's own options: trusted as the command line is, so they are fixed, not fields.
        const CommandCall call{
            .command = "connect", .fields = {}, .fixed = settings.deviceOptions, .positional = {settings.listPath}};
        CommandOutput failure;
        if (auto session = calls.openDevice(call, failure)) {
            context.device.start(std::move(session));
        } else {
            std::fputs(failure.err.c_str(), err);
        }
    }
    // The browser may start before requests are accepted, because the port is already bound.
    if (settings.openBrowser && !platform::openInBrowser(url)) {
        std::fputs("rtuaddr: ui: no browser could be started: open the address above\n", err);
    }

    platform::catchInterrupt();
    // Polls every 100 ms, as the calling thread is about to block in listen_after_bind and cannot
    // watch for Ctrl-C itself.
    std::thread watcher([&] {
        while (!platform::interrupted() && !context.stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        context.stopping = true;
        server.stop();
    });
    server.listen_after_bind();
    // If the server returns on its own, without an interrupt, this ends the watcher's loop;
    // otherwise the join would wait for Ctrl-C.
    context.stopping = true;
    // The watcher uses the server and the context by reference, so it must end before they are
    // destroyed.
    watcher.join();
    context.device.stop();
    removeUploads(context.uploads);
    std::fputs("rtuaddr: ui: stopped\n", err);
    return 0;
}

} // namespace rtuaddr::ui
