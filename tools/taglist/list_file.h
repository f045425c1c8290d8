// Opening a tag list for lint and translate: a file or standard input, the reason of the system
// when it cannot be opened or read, and one refusal of a file that is not text.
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
    std::string shownName; // "<stdin>" or the path, escaped for a terminal
    std::string path;      // as given
};

// Opens path ("-" is standard input); on failure writes "rtuaddr: PATH: cannot open: REASON" and
// gives the exit status in status.
[[nodiscard]] bool openListFile(const std::string &path, const Io &io, ListFile &file, int &status);

// Judges the first block of the input; on a file that is not text, writes one message and gives
// exitUsage in status.
[[nodiscard]] bool checkListText(TextInput &input, const ListFile &file, const Io &io, int &status);

// "rtuaddr: PATH: cannot read: REASON" for a read that failed; exitFile.
int readFailure(const ListFile &file, const Io &io, int errorNumber);

// The --delimiter value: "," ";" "tab" (or a tab); empty with error set otherwise.
[[nodiscard]] std::optional<char> delimiterOption(const Arguments &arguments, std::string &error, bool &given);

} // namespace rtuaddr::cli
