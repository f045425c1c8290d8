// The routes of a scan of the line.
#include "messages/json.h"
#include "ui/api_support.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <memory>

namespace rtuaddr::ui {

using namespace rtuaddr::messages;

using messages::JsonObject;

// A scan of the line, as `rtuaddr scan ... --json`: the lines it prints come as events, each a
// device found or the map's ranges, then its end.  The scan takes the line: the device watched
// so far is let go.
void addScanRoutes(httplib::Server &server, UiContext &context) {
    server.Post("/api/scan", [&context](const httplib::Request &request, httplib::Response &response) {
        CommandCall call{.command = "scan", .fields = {}, .fixed = {{"json", ""}}, .positional = {}};
        Fields own;
        if (!requestFields(request, response, {}, call.fields, own)) {
            return;
        }
        // Asked before the device is let go, so that a call that cannot run leaves the page's
        // device watched.
        if (const std::string refused = context.calls.refusal(call); !refused.empty()) {
            sendProblem(response, 400, refused);
            return;
        }
        context.device.stop();
        if (!context.scan.start(context.calls, std::move(call))) {
            sendProblem(response, 409, "a scan is running");
            return;
        }
        // Says only that the scan has begun: its lines, exit status and errors reach the page
        // through /api/scan/events.
        sendJson(response, "{\"ok\":true}");
    });
    server.Post("/api/scan/cancel", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!noFields(request, response)) {
            return;
        }
        // Only raises the stop flag and does not wait: the stream goes on with the remaining lines
        // until the done event.
        if (!context.scan.cancel()) {
            sendProblem(response, 409, "no scan is running");
            return;
        }
        sendJson(response, "{\"ok\":true}");
    });
    server.Get("/api/scan/events", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!noFields(request, response)) {
            return;
        }
        // The stream counts itself in before comparing. A refused one gives its place back here,
        // an accepted one in the callback that runs when the response is released.
        if (++context.eventStreams > maxEventStreams) {
            --context.eventStreams;
            sendProblem(response, 503, "too many pages watch");
            return;
        }
        struct Seen {
            std::uint64_t run = 0;
            std::size_t lines = 0;
            bool ended = false;
        };
        // The provider is called again for each chunk, after this handler has returned, so the
        // position is kept on the heap and shared with it.
        auto seen = std::make_shared<Seen>();
        response.set_chunked_content_provider(
            "text/event-stream",
            [&context, seen](std::size_t /*offset*/, httplib::DataSink &sink) {
                if (context.stopping || seen->ended) {
                    return false;
                }
                // Run 0 matches no started scan, so a new stream gets the lines from the first:
                // after 3 lines of run 1 it holds run 1 and 3, and the next call asks from the
                // fourth. The wait of one second bounds how long a stop goes unnoticed.
                const auto progress = context.scan.next(seen->run, seen->lines, 1000);
                // A line that begins with a colon is a comment to EventSource, which ignores it;
                // writing it still shows whether the connection is open.
                std::string chunk = ": idle\n\n";
                if (progress) {
                    chunk.clear();
                    seen->run = progress->run;
                    seen->lines = progress->seen;
                    for (const std::string &line : progress->lines) {
                        chunk += "event: line\ndata: " + line + "\n\n";
                    }
                    // next copies the lines and the end under one lock, so the last lines go out
                    // ahead of done in the same chunk.
                    if (progress->done) {
                        JsonObject end;
                        end.number("status", progress->status).text("errors", progress->errors);
                        chunk += "event: done\ndata: " + end.finish() + "\n\n";
                        seen->ended = true;
                    }
                }
                // Asked again because the server may have begun to stop during the wait.
                if (context.stopping || !sink.write(chunk.data(), chunk.size())) {
                    return false;
                }
                if (seen->ended) {
                    sink.done(); // the stream ends whole: the page's EventSource does not come again
                }
                return true;
            },
            [&context](bool /*success*/) { --context.eventStreams; });
    });
}

} // namespace rtuaddr::ui
