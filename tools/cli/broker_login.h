// The login to an MQTT broker that poll --publish and ui --subscribe share: --ca, the certificate
// authority of an mqtts:// broker, --mqtt-user, and the password from RTUADDR_MQTT_PASSWORD, never
// from the command line, where every user of the machine sees it.
#pragma once

#include "cli/options.h"

#include <optional>
#include <string>

namespace rtuaddr::cli {

inline constexpr OptionDef caOptionDef{
    .name = "ca", .valueName = "FILE", .help = "the certificate authority of an mqtts:// broker"};
inline constexpr OptionDef mqttUserOptionDef{.name = "mqtt-user",
                                             .valueName = "NAME",
                                             .help = "the broker's user name; its password from RTUADDR_MQTT_PASSWORD"};

// Reads --ca (only for a broker over TLS), --mqtt-user and the password; the usage error's message
// when --ca is given for a plain mqtt:// broker.
[[nodiscard]] std::optional<std::string> readBrokerLogin(const Arguments &arguments, bool tls, std::string &caFile,
                                                         std::string &user, std::string &password);

} // namespace rtuaddr::cli
