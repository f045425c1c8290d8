// The page's requests as calls of the tool: each route takes the page's fields as the command's
// own options, runs the command as the command line would, and hands its --json answer back
// untouched, so the page shows exactly what the command says.
#include "messages/json.h"
#include "ui/api_support.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace rtuaddr::ui {

namespace {

using cli::JsonArray;
using cli::JsonObject;

std::optional<ShownList> shownList(UiContext &context) {
    std::lock_guard lock(context.listMutex);
    if (context.list.path.empty()) {
        return std::nullopt;
    }
    return context.list;
}

std::string stringArray(const std::vector<std::string> &texts) {
    JsonArray array;
    for (const std::string &text : texts) {
        array.text(text);
    }
    return array.finish();
}

std::string stateJson(UiContext &context) {
    JsonObject object;
    object.boolean("writable", context.settings.writable).text("authority", context.guard.authority);
    {
        std::lock_guard lock(context.listMutex);
        if (context.list.path.empty()) {
            object.null("list");
        } else {
            JsonObject list;
            list.text("name", context.list.name)
                .raw("arguments", stringArray(context.list.arguments))
                .number("version", static_cast<std::int64_t>(context.listVersion));
            object.raw("list", list.finish());
        }
    }
    object.boolean("connected", context.device.connected()).raw("plan", context.device.planJson());
    return object.finish();
}

// A name for an uploaded list that is safe as a file name and keeps its extension, which tells
// lint a CSV from a plain list.
std::string uploadName(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    std::string safe;
    for (const char c : name.substr(0, 100)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    if (safe.empty() || safe.front() == '.') {
        safe = "list" + safe;
    }
    return safe;
}

// The lines of two texts that differ, line by line (a longer text's extra lines count too).
std::int64_t changedLines(std::string_view before, std::string_view after) {
    std::int64_t changed = 0;
    while (!before.empty() || !after.empty()) {
        const std::size_t a = before.find('\n');
        const std::size_t b = after.find('\n');
        changed += before.substr(0, a) != after.substr(0, b) ? 1 : 0;
        before = a == std::string_view::npos ? std::string_view{} : before.substr(a + 1);
        after = b == std::string_view::npos ? std::string_view{} : after.substr(b + 1);
    }
    return changed;
}

// Runs a command over the list the page shows: `rtuaddr COMMAND LIST OPTIONS... --json`.
void runOnList(UiContext &context, const httplib::Request &request, httplib::Response &response,
               std::string_view command, bool json) {
    const auto list = shownList(context);
    if (!list) {
        sendProblem(response, 409, "no tag list is open");
        return;
    }
    std::vector<std::string> arguments = optionArguments(request);
    if (json) {
        arguments.emplace_back("--json");
    }
    arguments.emplace_back("--");
    arguments.push_back(list->path);
    const CommandOutput output = context.calls.runCommand(command, arguments);
    JsonObject object;
    object.number("status", output.status).text("errors", output.err);
    if (!json) {
        // How many lines translate rewrote: the page offers its list only when there are some.
        std::ifstream original(list->path, std::ios::binary);
        std::string head(output.out.size() + 1, '\0');
        original.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(original.gcount()));
        object.text("text", output.out).number("changedLines", changedLines(head, output.out));
    } else if (command == "lint") {
        object.raw("lines", jsonLines(output.out));
    } else {
        object.raw("answer", singleAnswer(output.out));
    }
    sendJson(response, object.finish());
}

void addListRoutes(httplib::Server &server, UiContext &context) {
    server.Get("/api/state", [&context](const httplib::Request &, httplib::Response &response) {
        sendJson(response, stateJson(context));
    });
    server.Post("/api/list", [&context](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.has_param("name") ? request.get_param_value("name") : "list.csv";
        std::lock_guard lock(context.listMutex);
        if (context.uploads.empty()) {
            sendProblem(response, 507, context.uploadsProblem);
            return;
        }
        // Each upload in a folder of its own, so that a command still reading the one before is
        // not disturbed.
        const std::filesystem::path folder = context.uploads / std::to_string(context.listVersion + 1);
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        const std::filesystem::path path = folder / uploadName(name);
        std::ofstream file(path, std::ios::binary);
        file.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
        file.close();
        if (error || !file) {
            sendProblem(response, 500, "the uploaded list cannot be stored: " + error.message());
            return;
        }
        context.list = ShownList{.name = name, .path = path.string(), .arguments = {}};
        ++context.listVersion;
        response.status = 200;
        response.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/api/lint", [&context](const httplib::Request &request, httplib::Response &response) {
        runOnList(context, request, response, "lint", true);
    });
    server.Get("/api/plan", [&context](const httplib::Request &request, httplib::Response &response) {
        runOnList(context, request, response, "plan", true);
    });
    server.Get("/api/translate", [&context](const httplib::Request &request, httplib::Response &response) {
        runOnList(context, request, response, "translate", false);
    });
    server.Get("/api/ports", [&context](const httplib::Request &, httplib::Response &response) {
        JsonObject object;
        object.raw("ports", stringArray(context.calls.serialPorts()));
        sendJson(response, object.finish());
    });
}

void addDeviceRoutes(httplib::Server &server, UiContext &context) {
    server.Post("/api/connect", [&context](const httplib::Request &request, httplib::Response &response) {
        const auto list = shownList(context);
        if (!list) {
            sendProblem(response, 409, "open a tag list first: the device is read by its plan");
            return;
        }
        std::vector<std::string> arguments = optionArguments(request);
        arguments.push_back("--");
        arguments.push_back(list->path);
        // The device watched so far goes on until the new one is open: a connect that fails
        // leaves the page as it was.
        CommandOutput failure;
        auto session = context.calls.openDevice(arguments, failure);
        if (!session) {
            JsonObject object;
            object.boolean("ok", false).number("status", failure.status).text("error", failure.err + failure.out);
            sendJson(response, object.finish());
            return;
        }
        context.device.start(std::move(session));
        JsonObject object;
        object.boolean("ok", true).raw("plan", context.device.planJson());
        sendJson(response, object.finish());
    });
    server.Post("/api/disconnect", [&context](const httplib::Request &, httplib::Response &response) {
        context.device.stop();
        sendJson(response, "{\"ok\":true}");
    });
    server.Get("/api/events", [&context](const httplib::Request &, httplib::Response &response) {
        if (++context.eventStreams > maxEventStreams) {
            --context.eventStreams;
            sendProblem(response, 503, "too many pages watch the device");
            return;
        }
        auto seen = std::make_shared<std::uint64_t>(0);
        response.set_chunked_content_provider(
            "text/event-stream",
            [&context, seen](std::size_t /*offset*/, httplib::DataSink &sink) {
                if (context.stopping) {
                    return false;
                }
                // Only the latest scan is sent: a page that falls behind skips scans, it does
                // not queue them.  A comment every second finds a closed tab.
                const auto event = context.device.next(*seen, 1000);
                std::string chunk = ": idle\n\n";
                if (event) {
                    *seen = event->version;
                    chunk = "event: scan\ndata: " + event->json + "\n\n";
                }
                return !context.stopping && sink.write(chunk.data(), chunk.size());
            },
            [&context](bool /*success*/) { --context.eventStreams; });
    });
}

// Present only on a writable page; without --writable no route reaches the write command.
void addWriteRoutes(httplib::Server &server, UiContext &context) {
    server.Post("/api/write", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!request.has_param("address") || !request.has_param("value")) {
            sendProblem(response, 400, "a write needs the tag's address and the value");
            return;
        }
        const bool confirmed = request.has_param("confirm") && request.get_param_value("confirm") == "yes";
        std::vector<std::string> arguments = optionArguments(request);
        arguments.emplace_back("--json");
        if (!confirmed) {
            arguments.emplace_back("--dry-run");
        }
        CommandOutput output;
        const auto run = [&](const DeviceSession &session) {
            const std::vector<std::string> device = session.deviceArguments();
            arguments.insert(arguments.end(), device.begin(), device.end());
            arguments.insert(arguments.end(),
                             {"--", request.get_param_value("address"), request.get_param_value("value")});
            output = context.calls.runCommand("write", arguments);
        };
        if (!context.device.withLineReleased(run)) {
            sendProblem(response, 409, "connect to the device first");
            return;
        }
        JsonObject object;
        object.number("status", output.status)
            .boolean("sent", confirmed)
            .text("errors", output.err)
            .raw("answer", singleAnswer(output.out));
        sendJson(response, object.finish());
    });
}

} // namespace

void addApiRoutes(httplib::Server &server, UiContext &context) {
    addListRoutes(server, context);
    addDeviceRoutes(server, context);
    addScanRoutes(server, context);
    if (context.settings.writable) {
        addWriteRoutes(server, context);
    }
}

} // namespace rtuaddr::ui
