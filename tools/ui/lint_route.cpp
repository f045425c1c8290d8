// lint's answer to the page, a page of it at a time: the list's size costs the server the time to
// read it, never its whole answer in memory.
#include "messages/json.h"
#include "ui/api_support.h"
#include "ui/ui_context.h"

#include <httplib.h>

#include <cstdlib>

namespace rtuaddr::ui {

using namespace rtuaddr::messages;

using messages::JsonArray;
using messages::JsonObject;

namespace {

// Rows of lint's answer in one page: the invalid lines (from the first), and as many of the other
// lines (from the first after rows-after).  The counts and the summary come whole.
constexpr std::size_t rowsPerAnswer = 1000;

// lint's lines as they come, kept only as far as one answer shows them: the list's size costs
// the server nothing but the time to read it.
struct LintPage {
    std::int64_t after = 0; // the other lines start after this line
    std::string summary = "null";
    std::vector<std::string> invalid;
    std::vector<std::string> others;
    std::vector<std::string> notes; // lines that judge no row: a file that cannot be read, ...
    std::int64_t invalidCount = 0;
    std::int64_t otherCount = 0;
    std::int64_t lastShown = 0; // the line of the last other row kept
    bool more = false;

    void take(std::string_view line) {
        if (line.starts_with("{\"summary\":true")) {
            summary = std::string(line);
            return;
        }
        const bool invalidLine = line.find("\"valid\":false") != std::string_view::npos;
        if (!invalidLine && line.find("\"valid\":true") == std::string_view::npos) {
            if (notes.size() < 100) {
                notes.emplace_back(line);
            }
            return;
        }
        if (invalidLine) {
            ++invalidCount;
            if (invalid.size() < rowsPerAnswer) {
                invalid.emplace_back(line);
            }
            return;
        }
        ++otherCount;
        const std::int64_t number = lineNumber(line);
        if (number <= after) {
            return;
        }
        if (others.size() < rowsPerAnswer) {
            others.emplace_back(line);
            lastShown = number;
        } else {
            more = true;
        }
    }

    // "line":N of one of lint's objects.
    static std::int64_t lineNumber(std::string_view line) {
        const std::size_t at = line.find("\"line\":");
        std::int64_t number = 0;
        for (std::size_t i = at == std::string_view::npos ? line.size() : at + 7;
             i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            number = number * 10 + (line[i] - '0');
        }
        return number;
    }
};

} // namespace

void answerLint(UiContext &context, const httplib::Request &request, httplib::Response &response) {
    const auto list = shownList(context);
    if (!list) {
        sendProblem(response, 409, "no tag list is open");
        return;
    }
    CommandCall call{.command = "lint", .fields = {}, .fixed = {{"json", ""}}, .positional = {list->path}};
    Fields own;
    if (!requestFields(request, response, {"rows-after"}, call.fields, own)) {
        return;
    }
    LintPage page;
    if (const auto after = ownField(own, "rows-after")) {
        page.after = std::atoll(after->c_str());
    }
    if (const std::string refused = context.calls.refusal(call); !refused.empty()) {
        sendProblem(response, 400, refused);
        return;
    }
    std::string errors;
    const auto status = context.commands.run([&] {
        return context.calls.runStreamed(
            call, [&page](std::string_view line) { page.take(line); }, errors);
    });
    if (!status) {
        sendProblem(response, 503, "the page's commands are all busy: try again");
        return;
    }
    JsonArray lines;
    if (page.summary != "null") {
        lines.raw(page.summary);
    }
    for (const auto *kept : {&page.notes, &page.invalid, &page.others}) {
        for (const std::string &line : *kept) {
            lines.raw(line);
        }
    }
    JsonObject counts;
    counts.number("invalid", page.invalidCount)
        .number("others", page.otherCount)
        .number("invalidShown", static_cast<std::int64_t>(page.invalid.size()))
        .number("othersShown", static_cast<std::int64_t>(page.others.size()));
    JsonObject object;
    object.number("status", *status).text("errors", errors).raw("counts", counts.finish()).raw("lines", lines.finish());
    if (page.more) {
        object.number("rowsAfter", page.lastShown);
    }
    sendJson(response, object.finish());
}

} // namespace rtuaddr::ui
