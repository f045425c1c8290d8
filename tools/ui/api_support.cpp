/*
 * Turns a page request's parameters into fields for a command, runs the command on the worker
 * pool, and makes a JSON answer from the lines it printed. requestFields and noFields judge the
 * parameters, runOnWorkers runs the call, and jsonLines or singleAnswer shape its output for
 * sendJson. A helper that returns false has already filled the response through sendProblem, so
 * its caller only has to return.
 */
#include "ui/api_support.h"

#include "messages/json.h"
#include "messages/messages.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <algorithm>

namespace rtuaddr::ui {

using namespace rtuaddr::messages;

using messages::JsonArray;
using messages::JsonObject;

// The list is copied under its lock, so the caller can use the result while another thread changes
// the shared one. An empty path stands for no open list.
std::optional<ShownList> shownList(UiContext &context) {
    std::lock_guard lock(context.listMutex);
    if (context.list.path.empty()) {
        return std::nullopt;
    }
    return context.list;
}

// With routeFields {"rows-after"}, a parameter rows-after=1000 goes to own and other names go to
// fields. Both are filled along the way, so after a false return they may hold the parameters that
// came before the bad one.
bool requestFields(const httplib::Request &request, httplib::Response &response,
                   std::initializer_list<std::string_view> routeFields, Fields &fields, Fields &own) {
    std::string_view previous;
    for (const auto &[name, value] : request.params) { // sorted by name: a repeated name is next to itself
        if (name.empty() || name.front() == '-') {
            sendProblem(response, 400,
                        "a field's name is an option's name, without \"-\": " + messages::quotedText(name));
            return false;
        }
        if (name == previous) {
            sendProblem(response, 400, "the field " + messages::quotedText(name) + " is given twice");
            return false;
        }
        // This views a key held by request.params, so it stays valid into the next turn of the
        // loop.
        previous = name;
        const bool route = std::find(routeFields.begin(), routeFields.end(), name) != routeFields.end();
        (route ? own : fields).emplace_back(name, value);
    }
    return true;
}

bool noFields(const httplib::Request &request, httplib::Response &response) {
    if (!request.params.empty()) {
        sendProblem(response, 400, "this request takes no field");
        return false;
    }
    return true;
}

std::optional<std::string> ownField(const Fields &own, std::string_view name) {
    for (const auto &[key, value] : own) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// The call is judged before it is queued, so one refused here takes no worker. A command may also
// refuse once it runs: output is then filled, yet the answer is a 400 and the result false.
bool runOnWorkers(UiContext &context, const CommandCall &call, httplib::Response &response, CommandOutput &output) {
    if (const std::string refused = context.calls.refusal(call); !refused.empty()) {
        sendProblem(response, 400, refused);
        return false;
    }
    // Capturing by reference works because run() returns only when the job has finished or was
    // never queued.
    auto done = context.commands.run([&] { return context.calls.runCommand(call); });
    if (!done) {
        sendProblem(response, 503, "the page's commands are all busy: try again");
        return false;
    }
    output = std::move(*done);
    if (!output.refused.empty()) {
        sendProblem(response, 400, output.refused);
        return false;
    }
    return true;
}

void sendJson(httplib::Response &response, std::string json, int status) {
    // The answer moves into the body: a long list's answer is not copied once more.
    response.status = status;
    response.body = std::move(json);
    // set_header adds a header beside those of the same name, so an earlier Content-Type is
    // removed first.
    const auto types = response.headers.equal_range("Content-Type");
    response.headers.erase(types.first, types.second);
    response.set_header("Content-Type", "application/json; charset=utf-8");
}

void sendProblem(httplib::Response &response, int status, std::string_view message) {
    JsonObject object;
    object.boolean("ok", false).text("error", message);
    sendJson(response, object.finish(), status);
}

// The objects a command printed under --json, one a line.
std::vector<std::string_view> objectLines(std::string_view out) {
    // The results are views into out, whose text must outlive them.
    std::vector<std::string_view> lines;
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        // Without a newline end is npos and substr takes all that is left, so an unfinished last
        // line still counts.
        const std::string_view line = out.substr(0, end);
        out = end == std::string_view::npos ? std::string_view{} : out.substr(end + 1);
        if (!line.empty() && line.front() == '{') {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string jsonLines(std::string_view out) {
    JsonArray array;
    for (const std::string_view line : objectLines(out)) {
        array.raw(line);
    }
    return array.finish();
}

// The answer of a command that prints one object: that object, else the array of them, else null.
std::string singleAnswer(std::string_view out) {
    const auto lines = objectLines(out);
    if (lines.empty()) {
        return "null";
    }
    return lines.size() == 1 ? std::string(lines[0]) : jsonLines(out);
}

} // namespace rtuaddr::ui
