// The broker's topics for the page's value table, read only: a page at a time, so that an answer
// stays bounded however many pollers publish.
#include "ui/api_support.h"
#include "ui/http_library.h"
#include "ui/ui_context.h"

#include <charconv>

namespace rtuaddr::ui {

namespace {

constexpr std::size_t maxPage = 5000;

// A count written as digits only, at most limit; none when the text is not one.
std::optional<std::size_t> countParameter(const httplib::Request &request, const char *name, std::size_t fallback,
                                          std::size_t limit) {
    if (!request.has_param(name)) {
        return fallback;
    }
    const std::string text = request.get_param_value(name);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void addSubscribeRoute(httplib::Server &server, UiContext &context) {
    if (!context.settings.subscribed) {
        return;
    }
    server.Get("/api/subscribed", [&context](const httplib::Request &request, httplib::Response &response) {
        for (const auto &parameter : request.params) {
            if (parameter.first != "offset" && parameter.first != "limit") {
                sendProblem(response, 400, "/api/subscribed takes only offset and limit");
                return;
            }
        }
        const auto offset = countParameter(request, "offset", 0, 100'000'000);
        const auto limit = countParameter(request, "limit", maxPage, maxPage);
        if (!offset || !limit) {
            sendProblem(response, 400, "offset and limit are counts (limit at most 5000)");
            return;
        }
        sendJson(response, context.settings.subscribed(*offset, *limit));
    });
}

} // namespace rtuaddr::ui
