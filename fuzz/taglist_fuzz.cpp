// The tag-list reader, lint and translate on any bytes.  The first byte chooses text or JSON
// output, the notation, the delimiter and whether the file is named .csv or .txt; the rest is the
// file.  lint reads the file, translate rewrites it, and translate takes its first line as a text.
// Promises: every JSON line is valid JSON; no raw control byte (C0, DEL, C1) and no invalid UTF-8
// reaches a report (lint's output, translate's messages and its answer for a text); no line that
// the library refuses is shown valid: a line lint reports with "valid":true encodes, as written
// or as translated, with its data type, and a line of the file that the translator calls
// translated is an address the driver accepts.
#include "fuzz_support.h"

#include "cli/commands.h"
#include "notation/notation.h"

#include "address/address_encoding.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using rtuaddrfuzz::require;

std::string readAll(std::FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// A small JSON checker: one value and nothing after it.
struct JsonChecker {
    std::string_view s;
    std::size_t i = 0;
    int depth = 0;
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
    }
    bool literal(std::string_view word) {
        if (s.substr(i, word.size()) != word) {
            return false;
        }
        i += word.size();
        return true;
    }
    bool string() {
        if (i >= s.size() || s[i] != '"') {
            return false;
        }
        for (++i; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                ++i;
                if (i >= s.size()) {
                    return false;
                }
                if (s[i] == 'u') {
                    for (int k = 0; k < 4; ++k) {
                        ++i;
                        if (i >= s.size() ||
                            std::string_view("0123456789abcdefABCDEF").find(s[i]) == std::string_view::npos) {
                            return false;
                        }
                    }
                } else if (std::string_view("\"\\/bfnrt").find(s[i]) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool number() {
        const std::size_t start = i;
        if (i < s.size() && s[i] == '-') {
            ++i;
        }
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i > start && s[i - 1] != '-';
    }
    bool value() {
        if (++depth > 32) {
            return false;
        }
        blanks();
        bool ok = false;
        if (i >= s.size()) {
            ok = false;
        } else if (s[i] == '{' || s[i] == '[') {
            const char close = s[i] == '{' ? '}' : ']';
            const bool object = s[i] == '{';
            ++i;
            blanks();
            ok = true;
            if (i < s.size() && s[i] == close) {
                ++i;
            } else {
                for (;;) {
                    blanks();
                    if (object && (!string() || (blanks(), i >= s.size() || s[i++] != ':'))) {
                        ok = false;
                        break;
                    }
                    if (!value()) {
                        ok = false;
                        break;
                    }
                    blanks();
                    if (i < s.size() && s[i] == ',') {
                        ++i;
                        continue;
                    }
                    ok = i < s.size() && s[i++] == close;
                    break;
                }
            }
        } else if (s[i] == '"') {
            ok = string();
        } else if (s[i] == 't') {
            ok = literal("true");
        } else if (s[i] == 'f') {
            ok = literal("false");
        } else if (s[i] == 'n') {
            ok = literal("null");
        } else {
            ok = number();
        }
        --depth;
        return ok;
    }
};

void checkOutput(const std::string &out, bool json) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        require(c >= 0x20 || c == '\n', "a raw control byte in the output", out);
        require(c != 0x7F, "a raw DEL in the output", out);
        if (c == 0xC2 && i + 1 < out.size()) {
            require(static_cast<unsigned char>(out[i + 1]) >= 0xA0, "a raw C1 control in the output", out);
        }
    }
    require(rtuaddr::messages::isValidUtf8(out), "invalid UTF-8 in the output", out);
    if (!json) {
        return;
    }
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string_view line(out.data() + start, (end == std::string::npos ? out.size() : end) - start);
        JsonChecker checker{.s = line};
        require(checker.value() && checker.i == line.size(), "a JSON line that is not valid JSON", line);
        start = end == std::string::npos ? out.size() : end + 1;
    }
}

// The bytes of the JSON string that begins at s[i], its quote, as the tool escaped them: \u00XX is
// one byte below U+0080 and its UTF-8 above (a C1 control).  The JSON was checked before.
std::string decodedString(std::string_view s, std::size_t i) {
    std::string text;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            text += s[i];
            continue;
        }
        const char escape = s[++i];
        if (escape == 'u') {
            const auto code = static_cast<unsigned>(std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16));
            i += 4;
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else {
                text += static_cast<char>(0xC0U | (code >> 6));
                text += static_cast<char>(0x80U | (code & 0x3FU));
            }
            continue;
        }
        constexpr std::string_view from = "bfnrt";
        constexpr std::string_view to = "\b\f\n\r\t";
        const std::size_t k = from.find(escape);
        text += k == std::string_view::npos ? escape : to[k];
    }
    return text;
}

// A top-level text member of one of lint's objects, from its KEYBytes when it has them.  No key
// followed by a quote and a colon can stand inside a string: the quote would be escaped there.
std::optional<std::string> textMember(std::string_view line, const std::string &key) {
    if (const std::size_t at = line.find("\"" + key + "Bytes\":\""); at != std::string_view::npos) {
        const std::string hex = decodedString(line, at + key.size() + 8);
        std::string bytes;
        for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
            bytes += static_cast<char>(std::stoul(hex.substr(k, 2), nullptr, 16));
        }
        return bytes;
    }
    const std::size_t at = line.find("\"" + key + "\":\"");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return decodedString(line, at + key.size() + 3);
}

// Every address lint calls valid is one the library encodes with the line's data type (lint runs
// with link 0, station 1 and count 1): the translation under --from, else the text.
void checkLintVerdicts(const std::string &out) {
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        const std::string_view line(out.data() + start, end - start);
        start = end + 1;
        if (line.find(",\"valid\":true,") == std::string_view::npos || line.starts_with("{\"summary\"")) {
            continue;
        }
        auto address = textMember(line, "translated");
        if (!address) {
            address = textMember(line, "text");
        }
        const std::size_t typeAt = line.find("\"type\":");
        require(address.has_value() && typeAt != std::string_view::npos, "a valid line without text or type", line);
        const auto dataType = static_cast<std::uint8_t>(std::stoul(std::string(line.substr(typeAt + 7, 3))));
        std::string copy = *address;
        const auto encoded = rtuaddr::encodeAddress(copy, 0, 1, dataType, 1);
        require(encoded.reason == rtuaddr::Reason::None, "lint shows valid a line the library refuses", line);
    }
}

// A translation is an address the driver takes as a whole, its link and station parts included.
void checkTranslation(std::string_view text) {
    const auto t =
        rtuaddr::notation::translateAddress(text, {.notation = rtuaddr::notation::Notation::Auto, .functionCode = 0});
    if (t.status != rtuaddr::notation::TranslationStatus::Translated &&
        t.status != rtuaddr::notation::TranslationStatus::Native) {
        return;
    }
    std::string copy = t.result;
    const auto encoded = rtuaddr::encodeAddress(copy, 0, 1, rtuaddr::cli::inferredDataType(copy), 1);
    require(encoded.reason == rtuaddr::Reason::None, "a translation the driver refuses", t.result);
}

// Runs command on args; its output is a report (checked) unless it is a rewritten file.
std::string run(const rtuaddr::cli::Command &command, const std::vector<std::string> &args, bool json,
                bool outputIsReport = true) {
    rtuaddr::cli::Arguments arguments;
    std::vector<std::string_view> views(args.begin(), args.end());
    std::vector<rtuaddr::cli::OptionDef> definitions(command.options.begin(), command.options.end());
    definitions.insert(definitions.end(), rtuaddr::cli::commonOptions.begin(), rtuaddr::cli::commonOptions.end());
    require(!rtuaddr::cli::parseArguments(views, definitions, arguments), "the harness's arguments are refused");
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    require(out != nullptr && err != nullptr, "no temporary file");
    (void)command.run(arguments, rtuaddr::cli::Io{.out = out, .err = err, .json = json});
    std::fflush(out);
    std::fflush(err);
    std::string output = readAll(out);
    if (outputIsReport) {
        checkOutput(output, json);
    }
    checkOutput(readAll(err), false);
    std::fclose(out);
    std::fclose(err);
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const unsigned mode = size > 0 ? data[0] : 0;
    const std::string_view body(reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const bool json = (mode & 1U) != 0;
    static const std::string stem = "/tmp/rtuaddr_taglist_fuzz_" + std::to_string(::getpid());
    const std::string path = stem + ((mode & 8U) != 0 ? ".txt" : ".csv");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot write the input file");
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);

    std::vector<std::string> lintArgs{path};
    if ((mode & 2U) != 0) {
        lintArgs.emplace_back("--from=ref");
    }
    if ((mode & 4U) != 0) {
        lintArgs.emplace_back("--delimiter=;");
    }
    if (json) {
        lintArgs.emplace_back("--json");
    }
    const std::string lintOutput = run(rtuaddr::cli::lintCommand, lintArgs, json);
    if (json) {
        checkLintVerdicts(lintOutput);
    }

    // translate on the file: its output is the file again, so only its messages must be clean.
    std::vector<std::string> translateArgs{path};
    if ((mode & 4U) != 0) {
        translateArgs.emplace_back("--delimiter=;");
    }
    if (json) {
        translateArgs.emplace_back("--json");
    }
    (void)run(rtuaddr::cli::translateCommand, translateArgs, json, false);
    // Each line's text through the translator (the first 256 lines, 64 bytes of each).
    std::size_t lines = 0;
    for (std::size_t start = 0; start < body.size() && lines < 256; ++lines) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        checkTranslation(body.substr(start, std::min<std::size_t>(end - start, 64)));
        start = end + 1;
    }
    // translate on one text, the first line, as the command answers it.
    const std::string text(body.substr(0, std::min<std::size_t>(body.find('\n'), 64)));
    if (!text.empty() && text.find('-') != 0) {
        run(rtuaddr::cli::translateCommand, {text, json ? "--json" : "--from=auto"}, json);
    }
    return 0;
}
