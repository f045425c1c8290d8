#include "ui/api_support.h"

#include "messages/json.h"
#include "ui/http_library.h"

#include <algorithm>
#include <array>

namespace rtuaddr::ui {

using cli::JsonArray;
using cli::JsonObject;

namespace {

// Fields of a request that are the route's own, not the command's options.
constexpr std::array<std::string_view, 5> routeFields{"token", "name", "address", "value", "confirm"};

// Options that name a file of this machine to write or read (scan --out, --out-map, plan
// --device-map, poll --log, write --list): the page names no file but the list it shows.
constexpr std::array<std::string_view, 6> fileOptions{"out", "out-map", "device-map", "log", "values", "list"};

bool isOptionName(std::string_view name) {
    if (std::find(fileOptions.begin(), fileOptions.end(), name) != fileOptions.end()) {
        return false;
    }
    if (name.empty() || name.size() > 32 || name.front() < 'a' || name.front() > 'z') {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || c == '-')) {
            return false;
        }
    }
    return true;
}

// The page's fields as "--name=value" (an empty value is a flag, "--name"); the command's parser
// refuses what it does not know, so a field can only be one of its options.
} // namespace

std::vector<std::string> optionArguments(const httplib::Request &request) {
    std::vector<std::string> arguments;
    for (const auto &[name, value] : request.params) {
        if (std::find(routeFields.begin(), routeFields.end(), name) != routeFields.end()) {
            continue;
        }
        if (!isOptionName(name)) {
            arguments.push_back(name); // refused by the command as an unexpected argument
            continue;
        }
        std::string option = "--";
        option += name;
        if (!value.empty()) {
            option += '=';
            option += value;
        }
        arguments.push_back(std::move(option));
    }
    return arguments;
}

void sendJson(httplib::Response &response, const std::string &json, int status) {
    response.status = status;
    response.set_content(json, "application/json; charset=utf-8");
}

void sendProblem(httplib::Response &response, int status, std::string_view message) {
    JsonObject object;
    object.boolean("ok", false).text("error", message);
    sendJson(response, object.finish(), status);
}

// The objects a command printed under --json, one a line.
std::vector<std::string_view> objectLines(std::string_view out) {
    std::vector<std::string_view> lines;
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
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
