/*
 * Gets a tag list ready for reading and says why when it cannot. openListFile fills a ListFile
 * with the stream and the name shown in messages, checkListText then judges the input's content,
 * and readFailure words a failed read. These report on io.err and hand back an exit status, while
 * delimiterOption leaves its error text to the caller.
 */
#include "taglist/list_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace rtuaddr::cli {

// status is written only on failure, so it means something only when the result is false.
bool openListFile(const std::string &path, const Io &io, ListFile &file, int &status) {
    file.path = path;
    if (path == "-") {
        // stdin stays out of file.owned, whose deleter would fclose it.
        file.stream = stdin;
        file.shownName = "<stdin>";
        return true;
    }
    file.shownName = terminalText(path);
    // A directory is no tag list; say so the same way everywhere (Windows refuses to open one).
    struct stat info {};
    // A stat that fails is not reported here: fopen below meets the same path and its errno gives
    // the reason.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        writeLine(io.err, "rtuaddr: " + file.shownName + ": cannot read: " + std::strerror(EISDIR));
        status = exitFile;
        return false;
    }
    // Cleared so that a value left by a failed stat is not reported for an fopen that fails
    // without setting errno.
    errno = 0;
    file.owned.reset(std::fopen(path.c_str(), "rb"));
    if (!file.owned) {
        writeLine(io.err, "rtuaddr: " + file.shownName + ": cannot open: " + std::strerror(errno));
        status = exitFile;
        return false;
    }
    file.stream = file.owned.get();
    return true;
}

bool checkListText(TextInput &input, const ListFile &file, const Io &io, int &status) {
    const InputVerdict verdict = input.open();
    // Asked before the verdict is used: after a read error the status must come from readFailure,
    // not from a judgement of the content.
    if (input.failed()) {
        status = readFailure(file, io, input.errorNumber());
        return false;
    }
    switch (verdict) {
    case InputVerdict::Text:
        return true;
    case InputVerdict::Binary:
        writeLine(io.err, "rtuaddr: " + file.shownName +
                              ": not a text file (it holds NUL bytes): a tag list is text, one address a line or a "
                              "CSV with a header");
        break;
    case InputVerdict::Utf16WithoutBom:
        writeLine(io.err, "rtuaddr: " + file.shownName +
                              ": looks like UTF-16 without a byte-order mark: save it as UTF-8, or as UTF-16 with its "
                              "byte-order mark");
        break;
    }
    status = exitUsage;
    return false;
}

int readFailure(const ListFile &file, const Io &io, int errorNumber) {
    writeLine(io.err, "rtuaddr: " + file.shownName + ": cannot read: " + std::strerror(errorNumber));
    return exitFile;
}

std::optional<char> delimiterOption(const Arguments &arguments, std::string &error, bool &given) {
    const auto text = arguments.value("delimiter");
    // An explicit "," and a missing option both return ','; only given tells them apart.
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
