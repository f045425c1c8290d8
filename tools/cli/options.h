// Command-line arguments of a subcommand: positional arguments and long options, given as
// "--name=value" or "--name value"; "--" ends the options, and "-" alone is a positional
// argument (standard input).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtuaddr::cli {

inline constexpr int exitAccepted = 0; // success
inline constexpr int exitRejected = 1; // an address (or value) was rejected
inline constexpr int exitUsage = 2;    // the command line could not be used, or a file is no tag list
inline constexpr int exitFile = 3;     // a file could not be opened or read, or the output not written

struct OptionDef {
    std::string_view name;      // without the leading "--"
    std::string_view valueName; // "N", "T"; empty for a flag that takes no value
    std::string_view help;
    bool file = false; // the value names a file of this machine, which a page's request never gives
};

struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // in the order given

    [[nodiscard]] bool has(std::string_view name) const;
    // The value of the last occurrence of the option.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const;
};

// Splits args by definitions; "-h" stands for "--help".  Returns a message for an unknown option, a
// value given to a flag, or a missing value.
[[nodiscard]] std::optional<std::string> parseArguments(std::span<const std::string_view> args,
                                                        std::span<const OptionDef> definitions, Arguments &out);

// The candidate closest to a mistyped name (at most 2 edits away, and fewer than half its
// letters), for "did you mean"; empty when none is close.
[[nodiscard]] std::optional<std::string_view> closestName(std::string_view name,
                                                          std::span<const std::string_view> candidates);

// A whole decimal number with an optional sign, or empty.
[[nodiscard]] std::optional<std::int64_t> parseInteger(std::string_view text);

// The option's value as a number within [low, high]; fallback when the option is absent.  On a
// bad value, error receives "--NAME must be a number from LOW to HIGH, not "X"".
[[nodiscard]] std::optional<std::int64_t> integerOption(const Arguments &arguments, std::string_view name,
                                                        std::int64_t low, std::int64_t high, std::int64_t fallback,
                                                        std::string &error);

// "--NAME must be W1, W2 or W3, not "X"": the refusal of a word that is none of an option's words.
[[nodiscard]] std::string wordRefusal(std::string_view name, std::span<const std::string_view> words,
                                      std::string_view text);

// An option that takes one of a few words, each standing for a value: value receives the word's
// value (and is left as it is when the option is not given); the refusal, naming the words in the
// table's order, when the word given is none of them.
template <typename Value, std::size_t N>
[[nodiscard]] std::optional<std::string> wordOption(const Arguments &arguments, std::string_view name,
                                                    const std::array<std::pair<std::string_view, Value>, N> &words,
                                                    Value &value) {
    const auto text = arguments.value(name);
    if (!text) {
        return std::nullopt;
    }
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i].first == *text) {
            value = words[i].second;
            return std::nullopt;
        }
        names[i] = words[i].first;
    }
    return wordRefusal(name, names, *text);
}

} // namespace rtuaddr::cli
