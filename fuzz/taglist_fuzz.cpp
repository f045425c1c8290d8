// The tag-list reader, lint and translate on any bytes.  The first byte chooses text or JSON
// output and the notation; the rest is the file.  Promises: every JSON line is valid JSON, no
// raw control byte (C0, DEL, C1) and no invalid UTF-8 reaches the output, and a text that
// translate calls translated is an address the driver accepts.
#include "fuzz_support.h"

#include "cli/commands.h"
#include "notation/notation.h"

#include "address/address_encoding.h"

#include <unistd.h>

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
    require(rtuaddr::cli::isValidUtf8(out), "invalid UTF-8 in the output", out);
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

void run(const rtuaddr::cli::Command &command, const std::vector<std::string> &args, bool json) {
    rtuaddr::cli::Arguments arguments;
    std::vector<std::string_view> views(args.begin(), args.end());
    std::vector<rtuaddr::cli::OptionDef> definitions(command.options.begin(), command.options.end());
    definitions.insert(definitions.end(), rtuaddr::cli::commonOptions.begin(), rtuaddr::cli::commonOptions.end());
    require(!rtuaddr::cli::parseArguments(views, definitions, arguments), "the harness's arguments are refused");
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    require(out != nullptr && err != nullptr, "no temporary file");
    (void)command.run(arguments, rtuaddr::cli::Io{.out = out, .err = err});
    std::fflush(out);
    std::fflush(err);
    checkOutput(readAll(out), json);
    checkOutput(readAll(err), false);
    std::fclose(out);
    std::fclose(err);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const unsigned mode = size > 0 ? data[0] : 0;
    const std::string_view body(reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const bool json = (mode & 1U) != 0;
    static const std::string path = "/tmp/rtuaddr_taglist_fuzz_" + std::to_string(::getpid()) + ".csv";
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
    run(rtuaddr::cli::lintCommand, lintArgs, json);

    // translate on the file: its output is the file again, so only stderr must be clean.
    // translate on one text: a translation is an address the driver accepts.
    const std::string text(body.substr(0, std::min<std::size_t>(body.find('\n'), 64)));
    const auto t = rtuaddr::cli::translateAddress(text, {.notation = rtuaddr::cli::Notation::Auto, .functionCode = 0});
    if (t.status == rtuaddr::cli::TranslationStatus::Translated ||
        t.status == rtuaddr::cli::TranslationStatus::Native) {
        // The whole result, its link and station parts included, is an address the driver takes.
        std::string copy = t.result;
        const std::size_t device = copy.find_first_of("WB");
        const bool bit = copy.find('.') != std::string::npos || (device != std::string::npos && copy[device] == 'B');
        const auto encoded = rtuaddr::encodeAddress(copy, 0, 1, bit ? 0 : 1, 1);
        require(encoded.reason == rtuaddr::Reason::None, "a translation the driver refuses", t.result);
    }
    if (!text.empty() && text.find('-') != 0) {
        run(rtuaddr::cli::translateCommand, {text, json ? "--json" : "--from=auto"}, json);
    }
    return 0;
}
