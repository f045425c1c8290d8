// What the page's routes share: the page's fields as a command's options, and JSON answers made
// of what a command printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace rtuaddr::ui {

// The page's fields as "--name=value" (an empty value is a flag, "--name"); the command's parser
// refuses what it does not know, so a field can only be one of its options.  The route's own
// fields (token, name, address, value, confirm) are left out; an option that names a file of the
// machine (--out, --device-map, --log, ...) is handed on as a bare word, which the command refuses.
[[nodiscard]] std::vector<std::string> optionArguments(const httplib::Request &request);

void sendJson(httplib::Response &response, const std::string &json, int status = 200);

// {"ok": false, "error": message} with the status.
void sendProblem(httplib::Response &response, int status, std::string_view message);

// The objects a command printed under --json, one a line.
[[nodiscard]] std::vector<std::string_view> objectLines(std::string_view out);

// The same as one JSON array.
[[nodiscard]] std::string jsonLines(std::string_view out);

// The answer of a command that prints one object: that object, else the array of them, else null.
[[nodiscard]] std::string singleAnswer(std::string_view out);

} // namespace rtuaddr::ui
