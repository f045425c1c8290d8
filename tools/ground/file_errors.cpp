#include "ground/file_errors.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rtuaddr::ground {

std::string fileOpenReason(std::string_view shownName, int error) {
#ifdef _WIN32
    // The C run-time says only "Permission denied" for a file that another program has open
    // without sharing; the system's own code tells it.
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        std::string text(shownName);
        text += " is open in another program (close it there)";
        return text;
    }
#else
    static_cast<void>(shownName);
#endif
    std::string text = std::strerror(error); // NOLINT(concurrency-mt-unsafe): the tool opens its files from one thread
    if (text.empty() || text.starts_with("Unknown error")) {
        text = "system error " + std::to_string(error);
    }
    return text;
}

} // namespace rtuaddr::ground
