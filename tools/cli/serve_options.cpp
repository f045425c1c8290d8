/*
 * Turns option texts and the file named by --map into the fields of the simulator's setup
 * structures. Each reader fills an output reference and returns an optional problem, with nullopt
 * for success, so a caller must look at the result before it uses what was filled in. readFaults
 * combines the repeatable byte lists of numbersOf, three single numbers and the address and code
 * pairs of readExceptions, while readPresent accepts either of two file formats. The two address
 * checks work on text alone, and readTcpTarget applies the IPv4 one before it stores a port. The
 * functions share no state.
 */
#include "cli/serve_options.h"

#include "cli/commands.h"
#include "ground/plain_text.h"
#include "messages/messages.h"
#include "plan/device_map.h"
#include "taglist/tag_list.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;
using namespace rtuaddr::plan;
using namespace rtuaddr::simulator;

namespace {

// A text the system's resolver would read as an IPv4 address in one of its old forms (010.0.0.1
// as octal, 0x7f.1, 2130706433): it starts with a digit and holds only digits, dots, x and hex
// letters.  Such a text is refused unless it is plain, so that no address other than the one
// typed is bound.
bool looksLikeIpv4(std::string_view text) {
    // The colon is not in the accepted set, so an IPv6 text such as 2001:db8::1 is not taken for
    // IPv4, and neither is a name with a letter beyond f other than x.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' &&
           text.find_first_not_of("0123456789.xXabcdefABCDEF") == std::string_view::npos;
}

// --exception ADDRESS=CODE: an address of the driver's data areas, and an exception code 1 to 255.
std::optional<std::string> readExceptions(const Arguments &arguments, std::vector<AddressException> &exceptions) {
    for (const auto &[option, value] : arguments.options) {
        if (option != "exception") {
            continue;
        }
        const auto equals = value.find('=');
        // A missing '=' and an unreadable number both become code 0, which the range check
        // refuses. So equals is a real position by the time the address is cut out with it.
        const std::int64_t code = equals == std::string::npos ? 0 : parseInteger(value.substr(equals + 1)).value_or(0);
        if (code < 1 || code > 255) {
            return "--exception must be ADDRESS=CODE with a code from 1 to 255, not " + quotedText(value);
        }
        const std::string address(trimBlanks(value.substr(0, equals)));
        // The address goes through the same placement as a tag, which yields both the data area
        // and the start within it. A text that cannot be placed is reported with the reason
        // placeTag gives.
        const TagPlace place = placeTag(plainTag(address, inferredValueType(address)), 1);
        if (!place.problem.empty()) {
            return "--exception " + quotedText(value) + ": " + displayText(address) + ": " + place.problem;
        }
        exceptions.push_back(AddressException{
            .readFunction = place.area->readFunction, .address = place.start, .code = static_cast<std::uint8_t>(code)});
    }
    return std::nullopt;
}

} // namespace

// A literal IPv4 address in its plain form: four decimal parts of 0 to 255 without leading
// zeros, as 127.0.0.1.
bool isPlainIpv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        const std::size_t begin = i;
        unsigned value = 0;
        // At most three digits are taken, so value stays at 999 or less. A fourth digit is left
        // unread and fails the test for a dot or, in the last part, the test for the end of the
        // text.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < 3; ++i) {
            value = value * 10U + static_cast<unsigned>(text[i] - '0');
        }
        const std::size_t digits = i - begin;
        // A single 0 is a valid part, but 010 is refused for its leading zero, 256 for its size
        // and an empty part, as in 1..2.3, for having no digits.
        if (digits == 0 || value > 255 || (digits > 1 && text[begin] == '0')) {
            return false;
        }
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    // Anything after the fourth part, such as the last dot of 1.2.3.4., makes the text invalid.
    return i == text.size();
}

// Parses the text into eight groups, writes those groups back in the plain form and compares the
// two. The parser can therefore be lenient about case, leading zeros and the place of "::", since
// any other spelling differs in the end: 0:0:0:0:0:0:0:1 parses, but is written back as ::1 and so
// is refused.
bool isPlainIpv6(std::string_view text) {
    // The eight groups, "::" standing for the zero groups it leaves out.
    std::array<std::uint32_t, 8> groups{};
    // Groups to the left of "::" go to before and those to the right to after. Without a gap
    // everything lands in before.
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> after;
    bool gap = false;
    std::size_t i = 0;
    // A leading "::" is consumed here because each pass of the loop must start with a group. For
    // the text "::" alone the loop does not run and all groups stay zero.
    if (text.starts_with("::")) {
        gap = true;
        i = 2;
    }
    while (i < text.size()) {
        const std::size_t begin = i;
        std::uint32_t value = 0;
        // Up to five digits are read so that a group that is too long is noticed by the check
        // below; five hex digits still fit easily in 32 bits.
        for (; i < text.size() && i - begin < 5 && std::isxdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
            const char c = text[i];
            // Setting bit 0x20 turns A to F into a to f, so both cases give 10 to 15. An
            // upper-case letter is refused only by the final comparison.
            value = value * 16U + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        if (i == begin || i - begin > 4) {
            return false;
        }
        (gap ? after : before).push_back(value);
        if (i == text.size()) {
            break;
        }
        // A group must be followed by a colon, and a colon may not end the text: "1:" is refused
        // here. "1::" passes, because its first colon is followed by another.
        if (text[i] != ':' || i + 1 == text.size()) {
            return false;
        }
        ++i;
        if (text[i] == ':') {
            // A second "::" would leave the number of zeros in each gap undecided.
            if (gap) {
                return false;
            }
            gap = true;
            ++i;
        }
    }
    // With a gap at most seven groups may be written, as "::" stands for at least one zero group.
    // Without one there must be exactly eight. This check also keeps the two copies below within
    // the array and apart from each other.
    if (before.size() + after.size() > (gap ? 7U : 8U) || (!gap && before.size() != 8)) {
        return false;
    }
    std::copy(before.begin(), before.end(), groups.begin());
    // The groups after the gap are aligned to the end, and the untouched middle stays zero:
    // fe80::1 puts fe80 in group 0 and 1 in group 7.
    std::copy(after.begin(), after.end(), groups.end() - static_cast<std::ptrdiff_t>(after.size()));
    // The plain form (RFC 5952): lower-case groups without leading zeros, the longest run of two
    // or more zero groups (the first of equal runs) written "::".
    std::size_t runStart = groups.size();
    // Starting at 1 means that a lone zero group is never shortened; runStart then keeps the value
    // 8, which no group index reaches.
    std::size_t runLength = 1;
    for (std::size_t g = 0; g < groups.size();) {
        std::size_t end = g;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        // The strict comparison keeps the first of two equally long runs.
        if (end - g > runLength) {
            runStart = g;
            runLength = end - g;
        }
        // Steps over one non-zero group, or past the whole zero run just measured, so the loop
        // always advances.
        g = end == g ? g + 1 : end;
    }
    std::string plain;
    constexpr std::string_view hex = "0123456789abcdef";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g == runStart) {
            plain += "::";
            // The loop's own increment adds the last step over the run.
            g += runLength - 1;
            continue;
        }
        // No separator is added at the start or right after "::", which already ends in a colon.
        if (!plain.empty() && plain.back() != ':') {
            plain += ':';
        }
        std::string group;
        // Digits come out lowest first and are inserted at the front, so 0x1f gives "f" and then
        // "1f". The test for an empty group makes zero come out as one "0".
        for (std::uint32_t value = groups[g]; group.empty() || value != 0; value >>= 4U) {
            group.insert(group.begin(), hex[value & 0xFU]);
        }
        plain += group;
    }
    return plain == text;
}

std::optional<std::string> readTcpTarget(std::string_view option, std::string_view tcp, ServerTarget &target) {
    target.transport = option == "tcp" ? Transport::Tcp : Transport::RtuOverTcp;
    // The last colon separates the port, so the colons inside [::1]:1502 stay with the address.
    // Without a colon the whole text is the port and target keeps the address it came with.
    const auto colon = tcp.rfind(':');
    if (colon != std::string_view::npos) {
        target.address = std::string(tcp.substr(0, colon));
        // An IPv6 address is written in brackets before its port: [::1]:1502.
        if (target.address.size() > 2 && target.address.front() == '[' && target.address.back() == ']') {
            target.address = target.address.substr(1, target.address.size() - 2);
        }
    }
    const auto number = parseInteger(colon == std::string_view::npos ? tcp : tcp.substr(colon + 1));
    // An empty address, as in ":1502", is refused rather than read as a default.
    if (!number || *number < 1 || *number > 65535 || target.address.empty()) {
        return "--" + std::string(option) + " must be [ADDRESS:]PORT with a port from 1 to 65535, not " +
               quotedText(tcp);
    }
    if (looksLikeIpv4(target.address) && !isPlainIpv4(target.address)) {
        return "--" + std::string(option) +
               " takes an IPv4 address as four decimal numbers from 0 to 255 without leading zeros, not " +
               quotedText(target.address);
    }
    target.tcpPort = static_cast<std::uint32_t>(*number);
    return std::nullopt;
}

// Every value of a repeatable option, each a number from low to high.
std::optional<std::string> numbersOf(const Arguments &arguments, std::string_view name, std::int64_t low,
                                     std::int64_t high, std::vector<std::uint8_t> &numbers) {
    for (const auto &[option, value] : arguments.options) {
        if (option != name) {
            continue;
        }
        const auto number = parseInteger(value);
        if (!number || *number < low || *number > high) {
            return "--" + std::string(name) + " must be a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not " + quotedText(value);
        }
        // The value is narrowed to a byte, so a caller must pass low and high within 0 to 255.
        // Repeated values are kept as they come.
        numbers.push_back(static_cast<std::uint8_t>(*number));
    }
    return std::nullopt;
}

// The fault options: --no-function, --delay, --busy-every, --drop-every, --exception.
std::optional<std::string> readFaults(const Arguments &arguments, ServedFaults &faults) {
    if (auto error = numbersOf(arguments, "no-function", 1, 127, faults.missingFunctions)) {
        return error;
    }
    std::string error;
    const auto delay = integerOption(arguments, "delay", 0, 60000, 0, error);
    const auto busy = integerOption(arguments, "busy-every", 1, 1000000, 0, error);
    const auto drop = integerOption(arguments, "drop-every", 1, 1000000, 0, error);
    // The three readings share one error text, and one missing result is enough to return it.
    if (!delay || !busy || !drop) {
        return error;
    }
    faults.delayMs = static_cast<std::uint32_t>(*delay);
    faults.busyEvery = static_cast<std::uint32_t>(*busy);
    faults.dropEvery = static_cast<std::uint32_t>(*drop);
    return readExceptions(arguments, faults.exceptions);
}

// --map FILE: a device map, or a tag list whose tags' registers and bits are the device's.
std::optional<TagsProblem> readPresent(const std::string &path, PresentAddresses &present) {
    const DeviceMapFile file = readDeviceMap(path);
    // The path is tried as a device map first. A file that cannot be read ends here too, so only a
    // readable file without the map header goes on to be read as a tag list.
    if (file.mapHeader || file.fileError) {
        if (!file.error.empty()) {
            return TagsProblem{.message = file.error, .status = file.fileError ? exitFile : exitUsage};
        }
        for (const MapRange &range : file.map.ranges) {
            // Both ends of a range belong to it, hence the 1: 100 to 109 is 10 addresses.
            present.add(range.area->readFunction, range.first, range.last - range.first + 1);
        }
        present.limited = true;
        return std::nullopt;
    }
    const TagList list = readTagList(path, {});
    if (!list.error.empty()) {
        return TagsProblem{.message = list.error, .status = list.fileError ? exitFile : exitUsage};
    }
    for (const TagListEntry &entry : list.tags) {
        const std::string where = list.shownName + ":" + std::to_string(entry.line) + ": ";
        const auto &fc = entry.cell(ColumnRole::FunctionCode);
        const RowAddress judged =
            rowAddress(entry.address(), fc ? std::optional<std::string_view>(*fc) : std::nullopt, std::nullopt);
        if (!judged.problem.empty()) {
            return TagsProblem{.message = where + judged.problem, .status = exitUsage};
        }
        PlanTag tag = plainTag(std::string(judged.text()), inferredValueType(judged.text()), 1, entry.line);
        // The row's other columns are applied before the tag is placed, so that placeTag sees the
        // tag as the whole row describes it.
        if (std::string problem = applyListRow(entry, tag, false); !problem.empty()) {
            return TagsProblem{.message = where + problem, .status = exitUsage};
        }
        const TagPlace place = placeTag(tag, 1);
        if (!place.problem.empty()) {
            return TagsProblem{.message = where + displayText(judged.text()) + ": " + place.problem,
                               .status = exitUsage};
        }
        // A span of zero still counts as one address.
        present.add(place.area->readFunction, place.start, std::max<std::uint32_t>(place.span, 1));
    }
    present.limited = true;
    return std::nullopt;
}

// --identity "VENDOR;PRODUCT;REVISION": three texts of printable ASCII, at most 64 characters each.
std::optional<std::string> readIdentity(std::string_view text, DeviceIdentity &identity) {
    const auto first = text.find(';');
    // Without the test, a missing first semicolon would make first + 1 wrap to 0 and the search
    // would start over from the beginning.
    const auto second = first == std::string_view::npos ? first : text.find(';', first + 1);
    // Bytes above 0x7F are refused whether char is signed or not: they are either negative, and so
    // below the space, or greater than '~'.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
    // Exactly two semicolons are required, so none of the three texts can contain one. Empty texts
    // are accepted.
    if (second == std::string_view::npos || text.find(';', second + 1) != std::string_view::npos || !printable) {
        return "--identity must be \"VENDOR;PRODUCT;REVISION\" in printable ASCII, not " + quotedText(text);
    }
    identity.vendor = std::string(text.substr(0, first));
    // For "A;B;1.0" the semicolons are at 1 and 3, which gives a length of 1 for the product.
    identity.product = std::string(text.substr(first + 1, second - first - 1));
    identity.revision = std::string(text.substr(second + 1));
    constexpr std::size_t longest = 64;
    if (identity.vendor.size() > longest || identity.product.size() > longest || identity.revision.size() > longest) {
        return "--identity: each of VENDOR, PRODUCT and REVISION is at most 64 characters";
    }
    return std::nullopt;
}

} // namespace rtuaddr::cli
