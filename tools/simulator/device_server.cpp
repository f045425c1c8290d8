#include "simulator/device_server.h"

#include "messages/messages.h"
#include "platform/platform.h"
#include "simulator/simulator.h"

namespace rtuaddr::simulator {

using namespace rtuaddr::ground;
using namespace rtuaddr::platform;

int runServer(const ServerTarget &target, const ServeSetup &setup, std::FILE *out, std::FILE *err) {
    Simulator simulator(setup, out);
    // Ctrl-C and a termination request end the serving loop, so that the port is closed and its
    // settings put back.
    catchInterrupt();
    if (target.transport != Transport::Rtu) {
        return serveTcp(target, setup, simulator, out, err);
    }
    const std::string where = target.port + " (" + describeSerial(target.serial) + ")";
    return serveRtu(target, simulator, servingBanner(setup, setup.stations, where), out, err);
}

} // namespace rtuaddr::simulator
