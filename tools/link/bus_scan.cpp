#include "link/bus_scan.h"

#include "plan/bus_search.h"
#include "platform/platform.h"
#include "protocol/transport.h"

#include <algorithm>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::plan;
using namespace rtuaddr::platform;

namespace {

// An identification is asked with the wait of a long answer: 0x2B/0x0E brings up to 250 bytes.
constexpr double identifyMarginMicros = 300'000.0;

// After the last try of a setting the scan waits this long, at least, for a late answer.
constexpr double lateGraceMicros = 250'000.0;

double graceMicros(const BusScanPlan &plan, const SerialSettings &serial) {
    return transportOf(plan.target.transport).mbap ? 0.0 : std::max(lateGraceMicros, tryMicros(plan, serial));
}

std::size_t tryCount(const BusScanPlan &plan) {
    // Over a TCP connection the serial settings are the device server's own: one try a station.
    return transportOf(plan.target.transport).connection ? plan.stations.size()
                                                         : plan.stations.size() * plan.settings.size();
}

} // namespace

double tryMicros(const BusScanPlan &plan, const SerialSettings &serial) {
    switch (plan.target.transport) {
    case Transport::Tcp:
        return tcpTryMicros(plan.turnaroundMs);
    case Transport::RtuOverTcp:
        // The frames on the server's line, and the network to it.
        return serialTryMicros(serial, plan.turnaroundMs) + tcpTryMicros(0);
    case Transport::Rtu:
        break;
    }
    return serialTryMicros(serial, plan.turnaroundMs);
}

TryWait tryWait(const BusScanPlan &plan, const SerialSettings &serial) {
    TryWait wait{.firstByteMicros = serialFirstByteMicros(serial, plan.turnaroundMs),
                 .wholeMicros = tryMicros(plan, serial)};
    if (plan.target.transport == Transport::Tcp) {
        wait.firstByteMicros = tcpFirstByteMicros(plan.turnaroundMs);
    } else if (plan.target.transport == Transport::RtuOverTcp) {
        // A device server may forward an answer only once its frame is whole on its line.
        wait.firstByteMicros = serialTryMicros(serial, plan.turnaroundMs);
    }
    return wait;
}

std::size_t planTries(const BusScanPlan &plan) {
    return tryCount(plan);
}

double planMaxMicros(const BusScanPlan &plan) {
    if (transportOf(plan.target.transport).mbap) {
        return static_cast<double>(plan.stations.size()) * tryMicros(plan, {});
    }
    if (transportOf(plan.target.transport).connection) {
        return static_cast<double>(plan.stations.size()) * tryMicros(plan, plan.target.serial) +
               graceMicros(plan, plan.target.serial);
    }
    double total = 0;
    for (const SerialSettings &serial : plan.settings) {
        total += static_cast<double>(plan.stations.size()) * tryMicros(plan, serial) + graceMicros(plan, serial);
    }
    return total;
}

namespace {

// One setting's search: its line, its tally, and the devices it adds to the result.
struct SettingRun {
    const BusScanPlan &plan;
    const BusScanEvents &events;
    BusScanResult &result;
    ProbeLine &line;
    LinkTarget target;
    SettingTally tally;
    double wait;

    void found(std::uint8_t station, ProbeResult how, std::uint8_t exception, bool late) {
        FoundDevice device{.station = station,
                           .serial = target.serial,
                           .result = how,
                           .exception = exception,
                           .identity = {},
                           .late = late};
        if (plan.identify) {
            device.identity = identifyStation(line, station, wait + identifyMarginMicros);
        }
        ++tally.found;
        result.devices.push_back(device);
        if (events.found) {
            events.found(device);
        }
    }

    // A valid answer that came after its try's wait proves a device too, one that needs a longer
    // --turnaround; a station counts once.
    void foundLate(std::uint8_t station) {
        const bool probed = std::find(plan.stations.begin(), plan.stations.end(), station) != plan.stations.end();
        const bool known = std::any_of(result.devices.begin(), result.devices.end(), [&](const FoundDevice &d) {
            return d.station == station && d.serial.baud == target.serial.baud &&
                   d.serial.parity == target.serial.parity && d.serial.stopBits == target.serial.stopBits;
        });
        if (!probed || known) {
            return;
        }
        ++tally.late;
        if (tally.silent > 0) {
            --tally.silent; // its own try, which timed out
        }
        found(station, ProbeResult::Answer, 0, true);
    }

    // Counts one try's reply; false when the line is lost.
    bool take(std::uint8_t station, const ProbeReply &reply) {
        tally.strayBytes += reply.strayBytes;
        if (reply.lateStation) {
            foundLate(*reply.lateStation);
        }
        switch (reply.result) {
        case ProbeResult::Answer:
        case ProbeResult::Exception:
            // Any valid answer proves a device, an exception as well as the value.
            found(station, reply.result, reply.exception, false);
            break;
        case ProbeResult::Gateway:
            ++tally.gateway;
            break;
        case ProbeResult::Silent:
            ++tally.silent;
            break;
        case ProbeResult::BadCrc:
            ++tally.badCrc;
            break;
        case ProbeResult::Garbage:
            ++tally.garbage;
            tally.echoes += reply.echoed ? 1 : 0;
            break;
        case ProbeResult::LineLost:
            result.lineError = {.fault = LinkFault::LineLost, .exception = 0, .detail = reply.detail};
            return false;
        }
        return true;
    }
};

} // namespace

BusScanResult runBusScan(const BusScanPlan &plan, const BusScanEvents &events) {
    BusScanResult result;
    const std::size_t maxTries = tryCount(plan);
    double left = planMaxMicros(plan);
    const std::size_t settingCount = transportOf(plan.target.transport).connection ? 1 : plan.settings.size();
    for (std::size_t index = 0; index < settingCount; ++index) {
        LinkTarget target = plan.target;
        if (!transportOf(plan.target.transport).connection) {
            target.serial = plan.settings[index];
        }
        OpenedProbe opened = openProbeLine(target);
        if (opened.error.failed()) {
            result.lineError = opened.error;
            return result;
        }
        SettingRun run{.plan = plan,
                       .events = events,
                       .result = result,
                       .line = *opened.line,
                       .target = target,
                       .tally = {.serial = target.serial},
                       .wait = tryMicros(plan, target.serial)};
        for (const std::uint8_t station : plan.stations) {
            if (interrupted()) {
                result.interrupted = true;
                result.tallies.push_back(run.tally);
                return result;
            }
            if (events.progress) {
                events.progress({.tries = result.tries,
                                 .maxTries = maxTries,
                                 .microsLeft = left,
                                 .setting = index,
                                 .station = station,
                                 .foundSoFar = result.devices.size()});
            }
            const ProbeReply reply =
                probeStation(*opened.line, station, plan.function, plan.address, tryWait(plan, target.serial));
            ++result.tries;
            ++run.tally.tries;
            left -= run.wait;
            if (!run.take(station, reply)) {
                result.tallies.push_back(run.tally);
                return result;
            }
        }
        // The last station's answer may come after its wait too.
        const double grace = graceMicros(plan, target.serial);
        left -= grace;
        if (const auto late = transportOf(plan.target.transport).mbap
                                  ? std::nullopt
                                  : awaitLateAnswer(*opened.line, plan.function, grace)) {
            run.foundLate(*late);
        }
        result.tallies.push_back(run.tally);
        if (events.settingDone) {
            events.settingDone(run.tally);
        }
        if (run.tally.found > 0 && !plan.allSettings && index + 1 < settingCount) {
            result.stoppedEarly = true;
            break;
        }
    }
    return result;
}

} // namespace rtuaddr::link
