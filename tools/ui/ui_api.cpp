// The page's requests as calls of the tool: each route takes the page's fields as data for the
// command's own options, runs the command as the command line would on the page's command workers,
// and hands its --json answer back untouched (lint's a page of it at a time), so the page shows
// exactly what the command says.
#include "messages/json.h"
#include "ui/api_support.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace rtuaddr::ui {

using namespace rtuaddr::messages;

namespace {

using messages::JsonArray;
using messages::JsonObject;

std::string stringArray(const std::vector<std::string> &texts) {
    JsonArray array;
    for (const std::string &text : texts) {
        array.text(text);
    }
    return array.finish();
}

std::string fieldsObject(const Fields &fields) {
    JsonObject object;
    for (const auto &[name, value] : fields) {
        object.text(name, value);
    }
    return object.finish();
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
                .raw("options", fieldsObject(context.list.options))
                .number("version", static_cast<std::int64_t>(context.listVersion));
            object.raw("list", list.finish());
        }
    }
    object.boolean("connected", context.device.connected()).raw("plan", context.device.planJson());
    if (context.settings.subscribed) {
        object.text("subscribed", context.settings.broker);
    } else {
        object.null("subscribed");
    }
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

// Runs plan or translate over the list the page shows: `rtuaddr COMMAND LIST FIELDS... [--json]`.
void runOnList(UiContext &context, const httplib::Request &request, httplib::Response &response,
               const std::string &command, bool json) {
    const auto list = shownList(context);
    if (!list) {
        sendProblem(response, 409, "no tag list is open");
        return;
    }
    CommandCall call{.command = command, .fields = {}, .fixed = {}, .positional = {list->path}};
    Fields own;
    if (!requestFields(request, response, {}, call.fields, own)) {
        return;
    }
    if (json) {
        call.fixed.emplace_back("json", "");
    }
    CommandOutput output;
    if (!runOnWorkers(context, call, response, output)) {
        return;
    }
    JsonObject object;
    object.number("status", output.status).text("errors", output.err);
    if (!json) {
        // How many lines translate rewrote: the page offers its list only when there are some.
        std::ifstream original(list->path, std::ios::binary);
        std::string head(output.out.size() + 1, '\0');
        original.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(original.gcount()));
        object.text("text", output.out).number("changedLines", changedLines(head, output.out));
    } else {
        // plan prints one object: it goes in as it stands, and its text is let go before the
        // answer is finished, so that a long list's plan is held twice at most.
        const auto lines = objectLines(output.out);
        if (lines.size() == 1) {
            object.raw("answer", lines[0]);
        } else {
            object.raw("answer", singleAnswer(output.out));
        }
        std::string().swap(output.out);
    }
    sendJson(response, object.finish());
}

void addListRoutes(httplib::Server &server, UiContext &context) {
    server.Get("/api/state", [&context](const httplib::Request &request, httplib::Response &response) {
        if (noFields(request, response)) {
            sendJson(response, stateJson(context));
        }
    });
    server.Post("/api/list", [&context](const httplib::Request &request, httplib::Response &response) {
        Fields fields;
        Fields own;
        if (!requestFields(request, response, {"name"}, fields, own)) {
            return;
        }
        if (!fields.empty()) {
            sendProblem(response, 400, "a list's upload takes only its name");
            return;
        }
        const std::string name = ownField(own, "name").value_or("list.csv");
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
        context.list = ShownList{.name = name, .path = path.string(), .options = {}};
        ++context.listVersion;
        response.status = 200;
        response.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/api/lint", [&context](const httplib::Request &request, httplib::Response &response) {
        answerLint(context, request, response);
    });
    server.Get("/api/plan", [&context](const httplib::Request &request, httplib::Response &response) {
        runOnList(context, request, response, "plan", true);
    });
    server.Get("/api/translate", [&context](const httplib::Request &request, httplib::Response &response) {
        runOnList(context, request, response, "translate", false);
    });
    server.Get("/api/ports", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!noFields(request, response)) {
            return;
        }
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
        CommandCall call{.command = "connect", .fields = {}, .fixed = {}, .positional = {list->path}};
        Fields own;
        if (!requestFields(request, response, {}, call.fields, own)) {
            return;
        }
        // The device watched so far goes on until the new one is open: a connect that fails
        // leaves the page as it was.
        CommandOutput failure;
        auto opened = context.commands.run([&] { return context.calls.openDevice(call, failure); });
        if (!opened) {
            sendProblem(response, 503, "the page's commands are all busy: try again");
            return;
        }
        if (!failure.refused.empty()) {
            sendProblem(response, 400, failure.refused);
            return;
        }
        std::unique_ptr<DeviceSession> session = std::move(*opened);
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
    // The four byte orders of one tag in the scans that follow, or no more: {tag: N, shown: yes|no}.
    server.Post("/api/orders", [&context](const httplib::Request &request, httplib::Response &response) {
        Fields fields;
        Fields own;
        if (!requestFields(request, response, {"tag", "shown"}, fields, own)) {
            return;
        }
        const auto tag = ownField(own, "tag");
        const auto shown = ownField(own, "shown");
        std::size_t index = 0;
        const bool number = tag && !tag->empty() && tag->size() <= 9 &&
                            std::all_of(tag->begin(), tag->end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!fields.empty() || !number || (shown != "yes" && shown != "no")) {
            sendProblem(response, 400, "the orders of a tag take its number (tag) and shown=yes or no");
            return;
        }
        index = std::stoul(*tag);
        if (!context.device.showOrders(index, shown == "yes")) {
            sendProblem(response, 409, "no such tag of registers on the device watched");
            return;
        }
        sendJson(response, "{\"ok\":true}");
    });
    server.Post("/api/disconnect", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!noFields(request, response)) {
            return;
        }
        context.device.stop();
        sendJson(response, "{\"ok\":true}");
    });
    server.Get("/api/events", [&context](const httplib::Request &request, httplib::Response &response) {
        if (!noFields(request, response)) {
            return;
        }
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
        CommandCall call{.command = "write", .fields = {}, .fixed = {{"json", ""}}, .positional = {}};
        Fields own;
        if (!requestFields(request, response, {"address", "value", "confirm"}, call.fields, own)) {
            return;
        }
        const auto address = ownField(own, "address");
        const auto value = ownField(own, "value");
        if (!address || !value) {
            sendProblem(response, 400, "a write needs the tag's address and the value");
            return;
        }
        const bool confirmed = ownField(own, "confirm") == "yes";
        if (!confirmed) {
            call.fixed.emplace_back("dry-run", "");
        }
        call.positional = {*address, *value};
        if (const std::string refused = context.calls.refusal(call); !refused.empty()) {
            sendProblem(response, 400, refused);
            return;
        }
        CommandOutput output;
        bool ran = false;
        const auto run = [&](const DeviceSession &session) {
            const Fields device = session.deviceOptions();
            call.fixed.insert(call.fixed.end(), device.begin(), device.end());
            auto done = context.commands.run([&] { return context.calls.runCommand(call); });
            ran = done.has_value();
            if (done) {
                output = std::move(*done);
            }
        };
        if (!context.device.withLineReleased(run)) {
            sendProblem(response, 409, "connect to the device first");
            return;
        }
        if (!ran) {
            sendProblem(response, 503, "the page's commands are all busy: try again");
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
    addSubscribeRoute(server, context);
    if (context.settings.writable) {
        addWriteRoutes(server, context);
    }
}

} // namespace rtuaddr::ui
