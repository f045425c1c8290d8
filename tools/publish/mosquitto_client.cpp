/*
 * Applies the login and then TLS to a client, stopping at the first setting that fails, and turns
 * the result code into text for the caller.
 */
#include "publish/mosquitto_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace rtuaddr::publish {

std::string mosquittoResultText(int result) {
    // The cause is in errno only until another call changes it, so convert the result straight
    // after the failing call.
    if (result == MOSQ_ERR_ERRNO) {
        return std::strerror(errno); // NOLINT(concurrency-mt-unsafe): this thread's errno, read at once
    }
    return mosquitto_strerror(result);
}

std::optional<std::string> setBrokerLogin(mosquitto *client, bool tls, const std::string &caFile,
                                          const std::string &user, const std::string &password) {
    int result = MOSQ_ERR_SUCCESS;
    if (!user.empty()) {
        result = mosquitto_username_pw_set(client, user.c_str(), password.c_str());
    }
    if (result == MOSQ_ERR_SUCCESS && tls) {
        result =
            mosquitto_tls_set(client, caFile.empty() ? nullptr : caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        // Without a CA file both the file and the directory passed are null, which libmosquitto
        // answers with MOSQ_ERR_INVAL.
        if (result == MOSQ_ERR_INVAL && caFile.empty()) {
            return "mqtts:// needs the broker's certificate authority: give --ca FILE";
        }
    }
    if (result != MOSQ_ERR_SUCCESS) {
        return "libmosquitto refuses the settings: " + mosquittoResultText(result);
    }
    return std::nullopt;
}

} // namespace rtuaddr::publish
