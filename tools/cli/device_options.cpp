/*
 * Turns the positional arguments of a device command into tags, narrows them to the links that can
 * be reached, and has them cut into a request plan. collectTags appends tags and warnings argument
 * by argument and then passes the tags to selectLinkTags, unless the caller asked to keep all
 * links. planTags takes the resulting tags by value and fills a MapPlan. A failure travels back as
 * a TagsProblem with its exit status, and nothing is printed until a caller hands the message to
 * deviceCommandFailure. The DeviceSettings have to be read beforehand, since types, links, lines
 * and limits all come from them.
 */
#include "cli/device_options.h"

#include "plan/row_tag.h"
#include "protocol/transport.h"
#include "taglist/tag_list.h"

#include <algorithm>
#include <limits>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;

namespace {

// Each separator is put before its item, " and " before the last: 1, 2 and 5 give "links 1, 2 and
// 5", a single 3 gives "link 3". The numbers appear in the order given, so callers sort them
// first.
std::string linkList(const std::vector<std::uint32_t> &links) {
    std::string text = links.size() == 1 ? "link " : "links ";
    for (std::size_t i = 0; i < links.size(); ++i) {
        text += i == 0 ? "" : (i + 1 == links.size() ? " and " : ", ");
        text += std::to_string(links[i]);
    }
    return text;
}

} // namespace

std::optional<TagsProblem> planTags(std::vector<PlanTag> tags, const DeviceSettings &settings, double turnaroundMicros,
                                    MapPlan &planned) {
    if (!settings.deviceMap) {
        planned.plan = makePlan(std::move(tags), settings.limits, settings.station);
        return std::nullopt;
    }
    const DeviceMapFile map = readDeviceMap(*settings.deviceMap);
    if (!map.error.empty()) {
        return TagsProblem{.message = map.error, .status = map.fileError ? exitFile : exitUsage};
    }
    planned = planWithMap(std::move(tags), settings.limits, settings.station, map.map, settings.link.serial,
                          turnaroundMicros);
    return std::nullopt;
}

// Tags and warnings are appended in argument order. When a list fails, its own rows are taken
// back, but what earlier arguments added stays, so the vectors are not to be used after a problem.
std::optional<TagsProblem> collectTags(const Arguments &arguments, const DeviceSettings &settings,
                                       std::vector<PlanTag> &tags, std::vector<std::string> &warnings, bool allLinks) {
    for (const std::string &argument : arguments.positional) {
        if (!looksLikeTagList(argument)) {
            RowAddress judged = rowAddress(argument, std::nullopt, settings.list.from);
            // Without --type the type is inferred from the address, so --scale can meet a bool
            // here that readScalingOptions could not see: it judged the scaling as for an int16.
            // Such a conflict is stored in the tag's problem and does not stop the collection; a
            // problem the address already has is kept instead.
            const ValueType type = settings.type.value_or(inferredValueType(judged.text()));
            if (settings.scaling && (type == ValueType::Bool || type == ValueType::String) && judged.problem.empty()) {
                judged.problem = "a " + std::string(valueTypeInfo(type).name) + " takes no scaling (--scale, --offset)";
            }
            tags.push_back({.address = std::string(judged.text()),
                            .type = settings.type.value_or(inferredValueType(judged.text())),
                            .count = settings.count,
                            .name = {},
                            .line = 0,
                            .problem = std::move(judged.problem),
                            .length = settings.length,
                            .order = std::nullopt,
                            .station = std::nullopt,
                            .link = settings.selectedLink.value_or(0),
                            .scaling = settings.scaling,
                            .units = {},
                            .access = TagAccess::Unstated});
            continue;
        }
        // Each row becomes its tag as it is read: a long list is never held whole beside its tags.
        const RowDefaults defaults{.type = settings.type,
                                   .length = settings.length,
                                   .link = settings.selectedLink.value_or(0),
                                   .from = settings.list.from};
        // Rows are appended while the list is still being read, so an error may come after some
        // were added. These two sizes mark where to cut back.
        const std::size_t before = tags.size();
        const std::size_t warned = warnings.size();
        bool typeWarned = false;
        // Runs before each row is turned into a tag, so the missing-column warning precedes the
        // row warnings of its list. The flag is set even when no warning was due: the columns are
        // judged once per list, at its first row.
        const auto typeWarning = [&](const TagList &list) {
            if (!typeWarned && list.csv && !list.hasColumn[roleIndex(ColumnRole::Type)] && !settings.type) {
                warnings.push_back(list.shownName + ": " + noTypeColumnMessage());
            }
            typeWarned = true;
        };
        const TagList list =
            readTagListRows(argument, settings.list, [&](const TagList &shape, const TagListEntry &entry) {
                typeWarning(shape);
                const std::string where = shape.shownName + ":" + std::to_string(entry.line) + ": ";
                tags.push_back(listRowTag(entry, defaults, shape.decimalComma(), where, warnings));
            });
        if (!list.error.empty()) {
            tags.resize(before);
            warnings.resize(warned);
            return TagsProblem{.message = list.error, .status = list.fileError ? exitFile : exitUsage};
        }
        // A list without rows never ran the callback; this call still gives it its warning. After
        // a list with rows it does nothing.
        typeWarning(list);
    }
    // Without allLinks this also drops the tags of other links. It comes before the --strict
    // check, so a link problem is reported ahead of a warning.
    if (auto problem = allLinks ? std::nullopt : selectLinkTags(settings, tags)) {
        return problem;
    }
    // Warnings are not filtered by link: under --strict a warning about a row that --link has just
    // dropped still stops the command. The first warning alone is shown.
    if (settings.strict && !warnings.empty()) {
        return TagsProblem{.message = warnings.front() + " (--strict)", .status = exitUsage};
    }
    return std::nullopt;
}

// A link in the address wins over tag.link, which is 0 when neither the list nor --link gave one.
std::uint8_t tagLink(const PlanTag &tag) {
    return static_cast<std::uint8_t>(addressLink(tag.address).value_or(tag.link));
}

// Filtering comes first, so tags of other links cannot cause a refusal: with --link 1, tags on
// links 0, 1, 1 and 3 shrink to two and pass. The tags stay filtered even when a problem is
// returned, and an empty vector passes.
std::optional<TagsProblem> selectLinkTags(const DeviceSettings &settings, std::vector<PlanTag> &tags) {
    if (settings.selectedLink) {
        std::erase_if(tags, [&](const PlanTag &tag) { return tagLink(tag) != *settings.selectedLink; });
    }
    std::vector<std::uint32_t> links;
    std::vector<std::uint32_t> lineless; // links of tags that no --line serves
    for (const PlanTag &tag : tags) {
        const std::uint32_t link = tagLink(tag);
        if (std::ranges::find(links, link) == links.end()) {
            links.push_back(link);
        }
        const bool served = std::ranges::any_of(settings.lines, [&](const LineOption &l) { return l.link == link; });
        if (!settings.lines.empty() && !served && std::ranges::find(lineless, link) == lineless.end()) {
            lineless.push_back(link);
        }
    }
    // Sorted so that the messages do not depend on the order of the tags.
    std::ranges::sort(links);
    std::ranges::sort(lineless);
    if (!lineless.empty()) {
        // Refused before anything is sent: a tag with nowhere to go is not read as failed.
        std::string lines;
        for (const std::uint32_t link : lineless) {
            lines.append(lines.empty() ? "" : " ").append("--line ").append(std::to_string(link)).append("=CONNECTION");
        }
        return TagsProblem{.message = "the tags of " + linkList(lineless) + " have no line: give " + lines,
                           .status = exitUsage};
    }
    // With --line, several links are fine: the check above has made sure that each has its line.
    // With --link, at most one link is left.
    if (settings.lines.empty() && !settings.selectedLink && links.size() > 1) {
        // One port or connection serves one link: the tags of the others are not its tags.
        return TagsProblem{.message = severalLinksMessage(linkList(links)), .status = exitUsage};
    }
    return std::nullopt;
}

// With --json the object goes to standard output and nothing to standard error, so a reader of the
// JSON finds the failure where it expects the answer.
int deviceCommandFailure(std::string_view command, const Arguments &arguments, const Io &io, const std::string &message,
                         int status) {
    if (arguments.has("json")) {
        JsonObject object;
        writeLine(io.out, object.text("command", command).boolean("ok", false).text("error", message).finish());
    } else {
        writeLine(io.err, "rtuaddr: " + message);
    }
    return status;
}

std::string tagLabel(const PlanTag &tag) {
    return tag.name.empty() ? displayText(tag.address) : displayText(tag.name) + " (" + displayText(tag.address) + ")";
}

MbpollTarget mbpollTarget(const DeviceSettings &settings) {
    // mbpoll speaks no RTU over TCP: its serial form, for a port the server is bridged to.
    return {.tcp = transportOf(settings.link.transport).mbap,
            .port = settings.link.port,
            .host = settings.link.host,
            .tcpPort = settings.link.tcpPort};
}

} // namespace rtuaddr::cli
