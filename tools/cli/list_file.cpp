#include "cli/list_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace rtuaddr::cli {

int listError(const ListFile &file, const Io &io, std::string_view reason, std::string_view message, int status) {
    if (io.json) {
        JsonObject object;
        object.text("command", file.command)
            .text("file", file.name)
            .boolean("valid", false)
            .text("reason", reason)
            .text("message", message);
        writeLine(io.out, object.finish());
    } else {
        writeLine(io.err, "rtuaddr: " + file.shownName + ": " + std::string(message));
    }
    return status;
}

bool openListFile(const std::string &path, std::string_view command, const Io &io, ListFile &file, int &status) {
    file.command = command;
    if (path == "-") {
        file.stream = stdin;
        file.shownName = "<stdin>";
        file.name = "<stdin>";
        return true;
    }
    file.shownName = terminalText(path);
    file.name = path;
    // A directory is no tag list; say so the same way everywhere (Windows refuses to open one).
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        status = listError(file, io, "cannot-read", std::string("cannot read: ") + std::strerror(EISDIR), exitFile);
        return false;
    }
    errno = 0;
    file.owned.reset(std::fopen(path.c_str(), "rb"));
    if (!file.owned) {
        status = listError(file, io, "cannot-open", std::string("cannot open: ") + std::strerror(errno), exitFile);
        return false;
    }
    file.stream = file.owned.get();
    return true;
}

bool checkListText(TextInput &input, const ListFile &file, const Io &io, int &status) {
    const InputVerdict verdict = input.open();
    if (input.failed()) {
        status = readFailure(file, io, input.errorNumber());
        return false;
    }
    switch (verdict) {
    case InputVerdict::Text:
        return true;
    case InputVerdict::Binary:
        status = listError(file, io, "binary-file",
                           "not a text file (it holds NUL bytes): a tag list is text, one address a line or a CSV "
                           "with a header",
                           exitUsage);
        break;
    case InputVerdict::Utf16WithoutBom:
        status = listError(file, io, "utf16-without-bom",
                           "looks like UTF-16 without a byte-order mark: save it as UTF-8, or as UTF-16 with its "
                           "byte-order mark",
                           exitUsage);
        break;
    }
    return false;
}

int readFailure(const ListFile &file, const Io &io, int errorNumber) {
    return listError(file, io, "cannot-read", std::string("cannot read: ") + std::strerror(errorNumber), exitFile);
}

std::optional<char> delimiterOption(const Arguments &arguments, std::string &error, bool &given) {
    const auto text = arguments.value("delimiter");
    given = text.has_value();
    if (!text) {
        return ',';
    }
    if (*text == "," || *text == ";") {
        return (*text)[0];
    }
    if (*text == "tab" || *text == "\t") {
        return '\t';
    }
    error = "--delimiter must be \",\", \";\" or \"tab\", not " + quotedText(*text);
    return std::nullopt;
}

} // namespace rtuaddr::cli
