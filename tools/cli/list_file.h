// Opening a tag list for lint and translate: a file or standard input, the reason of the system
// when it cannot be opened or read, one refusal of a file that is not text, and how such an error
// of the whole file is answered, in text or under --json.
#pragma once

#include "cli/commands.h"
#include "taglist/record_reader.h"
#include "taglist/text_input.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace rtuaddr::cli {

struct ListFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> owned{nullptr, std::fclose};
    std::FILE *stream = nullptr;
    std::string_view command; // the command that reads it, for --json answers
    std::string shownName;    // "<stdin>" or the path, escaped for a terminal
    std::string name;         // "<stdin>" or the path as given: the file member of --json answers
};

// An error of the whole file or list: "rtuaddr: FILE: message" on stderr, or under --json one
// object on standard output, {"command", "file", "valid": false, "reason", "message"}, as a usage
// error is answered.  reason is a stable identifier ("cannot-open"); the result is status.
int listError(const ListFile &file, const Io &io, std::string_view reason, std::string_view message, int status);

// Opens path ("-" is standard input) for command; on failure answers "cannot open: REASON" (or
// "cannot read: Is a directory") and gives exitFile in status.
[[nodiscard]] bool openListFile(const std::string &path, std::string_view command, const Io &io, ListFile &file,
                                int &status);

// Judges the first block of the input; on a file that is not text, answers one error and gives
// exitUsage in status.
[[nodiscard]] bool checkListText(TextInput &input, const ListFile &file, const Io &io, int &status);

// "cannot read: REASON" for a read that failed; exitFile.
int readFailure(const ListFile &file, const Io &io, int errorNumber);

// The --delimiter value: "," ";" "tab" (or a tab); empty with error set otherwise.
[[nodiscard]] std::optional<char> delimiterOption(const Arguments &arguments, std::string &error, bool &given);

} // namespace rtuaddr::cli
