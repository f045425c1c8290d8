// What the page's routes share: a request's fields as data for a command, and JSON answers made
// of what a command printed.
#pragma once

#include "ui/ui_calls.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace rtuaddr::ui {

struct UiContext;

// The request's fields for a command, in fields, less the route's own (a list's name, a write's
// address and value), which go to own.  False, with the 400 answer sent, for a field whose name is
// empty or begins with '-' or that is given twice.
[[nodiscard]] bool requestFields(const httplib::Request &request, httplib::Response &response,
                                 std::initializer_list<std::string_view> routeFields, Fields &fields, Fields &own);

// The same for a route that takes no field at all.
[[nodiscard]] bool noFields(const httplib::Request &request, httplib::Response &response);

// The value of a route's own field, or empty.
[[nodiscard]] std::optional<std::string> ownField(const Fields &own, std::string_view name);

// Runs the call on the page's command workers: false, with the answer sent, when the call is
// refused (400) or the workers are all busy (503).
[[nodiscard]] bool runOnWorkers(UiContext &context, const CommandCall &call, httplib::Response &response,
                                CommandOutput &output);

void sendJson(httplib::Response &response, std::string json, int status = 200);

// {"ok": false, "error": message} with the status.
void sendProblem(httplib::Response &response, int status, std::string_view message);

// The objects a command printed under --json, one a line.
[[nodiscard]] std::vector<std::string_view> objectLines(std::string_view out);

// The same as one JSON array.
[[nodiscard]] std::string jsonLines(std::string_view out);

// The answer of a command that prints one object: that object, else the array of them, else null.
[[nodiscard]] std::string singleAnswer(std::string_view out);

} // namespace rtuaddr::ui
