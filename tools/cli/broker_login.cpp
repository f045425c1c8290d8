#include "cli/broker_login.h"

#include <cstdlib>

namespace rtuaddr::cli {

std::optional<std::string> readBrokerLogin(const Arguments &arguments, bool tls, std::string &caFile, std::string &user,
                                           std::string &password) {
    if (arguments.has("ca") && !tls) {
        return "--ca is for an mqtts:// broker";
    }
    caFile = std::string(arguments.value("ca").value_or(""));
    user = std::string(arguments.value("mqtt-user").value_or(""));
    if (const char *fromEnvironment = std::getenv("RTUADDR_MQTT_PASSWORD");
        fromEnvironment != nullptr) { // NOLINT(concurrency-mt-unsafe)
        password = fromEnvironment;
    }
    return std::nullopt;
}

} // namespace rtuaddr::cli
