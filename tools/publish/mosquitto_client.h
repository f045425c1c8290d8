// What the publisher and the subscriber set alike on a libmosquitto client: the login and TLS of
// the broker, and a libmosquitto result in words.
#pragma once

#include <optional>
#include <string>

struct mosquitto;

namespace rtuaddr::publish {

// "Connection refused", or the system's words for MOSQ_ERR_ERRNO.
[[nodiscard]] std::string mosquittoResultText(int result);

// The user and password where a user is given, and TLS with the certificate authority for an
// mqtts:// broker; the reason when libmosquitto refuses them.
[[nodiscard]] std::optional<std::string> setBrokerLogin(mosquitto *client, bool tls, const std::string &caFile,
                                                        const std::string &user, const std::string &password);

} // namespace rtuaddr::publish
