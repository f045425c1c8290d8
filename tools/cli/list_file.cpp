/*
 * Answers an error that concerns a whole tag list and hands back the exit status, so that a
 * command can return the call's result directly; listFault takes reason and message from the
 * reader and leaves the writing to listError.
 */
#include "cli/list_file.h"

namespace rtuaddr::cli {

using namespace rtuaddr::messages;
using namespace rtuaddr::taglist;

int listError(std::string_view command, const TagListReader &list, const Io &io, std::string_view reason,
              std::string_view message, int status) {
    if (io.json) {
        JsonObject object;
        object.text("command", command)
            .text("file", list.name())
            .boolean("valid", false)
            .text("reason", reason)
            .text("message", message);
        writeLine(io.out, object.finish());
    } else {
        writeLine(io.err, "rtuaddr: " + list.shownName() + ": " + std::string(message));
    }
    return status;
}

// The fault is dereferenced without a test, so call this only when list.fault() holds one.
int listFault(std::string_view command, const TagListReader &list, const Io &io) {
    const ListFault &fault = *list.fault();
    return listError(command, list, io, fault.reason, fault.message, fault.system ? exitFile : exitUsage);
}

} // namespace rtuaddr::cli
