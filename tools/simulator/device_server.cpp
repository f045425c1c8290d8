#include "simulator/device_server.h"

#include "messages/messages.h"
#include "platform/platform.h"
#include "simulator/simulator.h"

namespace rtuaddr::cli {

int runServer(const ServerTarget &target, const ServeSetup &setup, std::FILE *out, std::FILE *err) {
    Simulator simulator(setup, out);
    // Ctrl-C and a termination request end the serving loop, so that the port is closed and its
    // settings put back.
    catchInterrupt();
    if (target.tcp) {
        return serveTcp(target, setup, simulator, out, err);
    }
    // Where libmodbus reads the serial frames, it passes on only those of one station: the
    // banner names the station that answers, not the ones asked for.
    std::vector<std::uint8_t> answering = setup.stations;
    if (!canReadRawFrames() && answering.size() > 1) {
        answering.resize(1);
        std::fprintf(err, "rtuaddr: %s: on Windows a serial simulator answers as one station only: station %u\n",
                     terminalText(target.port).c_str(), static_cast<unsigned>(answering.front()));
    }
    const std::string where = target.port + " (" + describeSerial(target.serial) + ")";
    return serveRtu(target, simulator, servingBanner(setup, answering, where), out, err);
}

} // namespace rtuaddr::cli
