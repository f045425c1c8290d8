// The standard streams on Windows: see console.h.  The one platform-specific file of the tool's
// command line.
#include "cli/console.h"

#ifdef _WIN32
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace rtuaddr::cli {

#ifdef _WIN32

namespace {

// Kept at file level because a function registered with atexit takes no arguments.
UINT savedOutputCodePage = 0;

void restoreOutputCodePage() {
    SetConsoleOutputCP(savedOutputCodePage);
}

bool isConsole(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how a redirected stream is told from a
    // console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

} // namespace

void prepareStandardStreams() {
    if (!isConsole(STD_INPUT_HANDLE)) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
    if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) {
        savedOutputCodePage = GetConsoleOutputCP();
        // The handler is registered only after a successful change, so at exit nothing is put back
        // that was not replaced.
        if (savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
            std::atexit(restoreOutputCodePage);
        }
    }
}

void useBinaryOutput() {
    // Text still in the buffer was written under text mode and has to leave before the switch, or
    // its line ends would go out untranslated.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

void prepareStandardStreams() {}

void useBinaryOutput() {}

#endif

} // namespace rtuaddr::cli
