// rtuaddr: the address handling of the Modbus RTU driver from the command line.
#include "cli/command_runner.h"
#include "cli/console.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace rtuaddr::cli;

namespace {

// The output could not be written (a full disk, a closed pipe): the system's reason, exitFile.
int finishOutput(const Io &io, int status) {
    if (std::fflush(io.out) != 0 || std::ferror(io.out) != 0) {
        const int error = errno != 0 ? errno : EIO;
        writeLine(io.err, std::string("rtuaddr: cannot write the output: ") + std::strerror(error));
        return exitFile;
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    prepareStandardStreams();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    bool json = false;
    for (const auto arg : args) {
        json = json || arg == "--json";
    }
    const Io io{.out = stdout, .err = stderr, .json = json};
    errno = 0;
    return finishOutput(io, runTool(args, io));
}
