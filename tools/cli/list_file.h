// How lint and translate answer an error of a whole tag list, in text or under --json.
#pragma once

#include "cli/commands.h"
#include "taglist/tag_rows.h"

#include <string_view>

namespace rtuaddr::cli {

// An error of the whole list: "rtuaddr: FILE: message" on stderr, or under --json one object on
// standard output, {"command", "file", "valid": false, "reason", "message"}, as a usage error is
// answered.  reason is a stable identifier ("cannot-open"); the result is status.
int listError(std::string_view command, const taglist::TagListReader &list, const Io &io, std::string_view reason,
              std::string_view message, int status);

// The reader's fault answered so: exitFile for the system's reasons, else exitUsage.
int listFault(std::string_view command, const taglist::TagListReader &list, const Io &io);

} // namespace rtuaddr::cli
