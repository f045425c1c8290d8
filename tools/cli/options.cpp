/*
 * Reads a subcommand's command line into positional arguments and name-value pairs, then answers
 * typed questions about them. Parsing checks names and the presence of values only; whether a
 * value is a number in range or a known word is found out later, when the command asks for it.
 * Options are kept in the order given with repeats, and a lookup takes the last one. Failures come
 * back as finished messages and nothing is printed here.
 */
#include "cli/options.h"
#include "messages/messages.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::messages;

bool Arguments::has(std::string_view name) const {
    for (const auto &[key, value] : options) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// The loop runs on after a match so that a later occurrence replaces an earlier one. The view
// points into options and is good only while that list is unchanged.
std::optional<std::string_view> Arguments::value(std::string_view name) const {
    std::optional<std::string_view> found;
    for (const auto &[key, text] : options) {
        if (key == name) {
            found = text;
        }
    }
    return found;
}

// Appends to out as it goes, so after a message out still holds the arguments read before the bad
// one.
std::optional<std::string> parseArguments(std::span<const std::string_view> args,
                                          std::span<const OptionDef> definitions, Arguments &out) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // "-" is standard input and "-5" a negative number, not options.
        const bool negativeNumber = arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        // After "--" everything is positional, a second "--" too. An empty argument does not start
        // with '-' and is positional as well.
        if (optionsEnded || arg == "-" || !arg.starts_with('-') || negativeNumber) {
            out.positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") {
            out.options.emplace_back("help", "");
            continue;
        }
        if (!arg.starts_with("--")) {
            return "unknown option " + quotedText(arg);
        }
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> inlineValue;
        // Only the first '=' splits: --name=a=b gives the value "a=b". --name= gives an empty
        // value, which is still a value: an option that takes one accepts it, and a flag refuses
        // it.
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionDef *definition = nullptr;
        for (const auto &candidate : definitions) {
            if (candidate.name == name) {
                definition = &candidate;
            }
        }
        if (definition == nullptr) {
            std::vector<std::string_view> names;
            names.reserve(definitions.size());
            for (const auto &candidate : definitions) {
                names.push_back(candidate.name);
            }
            std::string message = "unknown option " + quotedText("--" + std::string(name));
            if (const auto close = closestName(name, names)) {
                message += "; did you mean --" + std::string(*close) + "?";
            }
            return message;
        }
        if (definition->valueName.empty()) {
            if (inlineValue) {
                return "--" + std::string(name) + " takes no value";
            }
            out.options.emplace_back(std::string(name), "");
            continue;
        }
        if (inlineValue) {
            out.options.emplace_back(std::string(name), std::string(*inlineValue));
            continue;
        }
        if (i + 1 >= args.size()) {
            return "--" + std::string(name) + " needs a value (" + std::string(definition->valueName) + ")";
        }
        // The next argument is taken whatever it looks like, so --name -5 works, and a word that
        // starts with "--" is taken as the value too. The increment keeps the loop from reading it
        // again.
        out.options.emplace_back(std::string(name), std::string(args[++i]));
    }
    return std::nullopt;
}

std::optional<std::string_view> closestName(std::string_view name, std::span<const std::string_view> candidates) {
    // The edits between two names, two neighbouring letters swapped counting as one (the
    // optimal string alignment distance): --tpc is one slip from --tcp, as --tcq is.  Three rows:
    // the one before the previous for the swap.
    const auto distance = [](std::string_view a, std::string_view b) {
        std::vector<std::size_t> before(b.size() + 1);
        std::vector<std::size_t> previous(b.size() + 1);
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) {
            previous[j] = j;
        }
        for (std::size_t i = 1; i <= a.size(); ++i) {
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
                // For "tpc" against "tcp", at i = 3 and j = 3 the letters cross over, and
                // before[1] is 0 because the first letters agree, so the distance is 1 and not 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    row[j] = std::min(row[j], before[j - 2] + 1);
                }
            }
            // The two swaps turn the rows round without copying: previous becomes the row just
            // filled, before the one above it, and row the oldest, to be overwritten. The result
            // is therefore read from previous, which is also right when a is empty.
            std::swap(before, previous);
            std::swap(previous, row);
        }
        return previous[b.size()];
    };
    std::optional<std::string_view> best;
    std::size_t bestDistance = 3;
    for (const auto candidate : candidates) {
        const std::size_t d = distance(name, candidate);
        // Two edits need a longer name of at least 5 letters, one edit at least 3. On a tie the
        // candidate listed first stays, as the comparison is strict.
        if (d < bestDistance && d * 2 < std::max(name.size(), candidate.size())) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    // from_chars takes a minus sign but no plus, so the plus is removed here. Without the check
    // after it, "+-5" would read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12x" is refused, and a number too large for 64 bits fails
    // through error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Both ends of the range are allowed. The fallback is returned without being checked against them,
// and error is written only when the result is empty.
std::optional<std::int64_t> integerOption(const Arguments &arguments, std::string_view name, std::int64_t low,
                                          std::int64_t high, std::int64_t fallback, std::string &error) {
    const auto text = arguments.value(name);
    if (!text) {
        return fallback;
    }
    const auto value = parseInteger(*text);
    if (!value || *value < low || *value > high) {
        error = "--" + std::string(name) + " must be a number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not " + quotedText(*text);
        return std::nullopt;
    }
    return value;
}

std::string wordRefusal(std::string_view name, std::span<const std::string_view> words, std::string_view text) {
    std::string refusal = "--" + std::string(name) + " must be ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Three words give "A, B or C", two give "A or B", and one stands alone.
        refusal.append(i == 0 ? "" : (i + 1 == words.size() ? " or " : ", ")).append(words[i]);
    }
    return refusal + ", not " + quotedText(text);
}

} // namespace rtuaddr::cli
