// libmosquitto, loaded when poll --publish first needs it rather than when the tool starts.
//
// Linked as a shared library, libmosquitto brings libssl and libcrypto, whose loading and
// binding cost every start of the tool some four million instructions, whatever the command.  So
// the tool is not linked with it: the functions the publisher calls are defined here, with the
// declarations of <mosquitto.h>, and each calls the library's own, found with dlopen and dlsym
// the first time one of them runs.  Where the library cannot be loaded, mosquitto_new gives no
// client with errno ELIBACC, and the publisher reports that it cannot make one.
#include <mosquitto.h>

#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// libmosquitto's shared object by its SONAME, the name the linker would have recorded.
constexpr const char *libraryName = "libmosquitto.so.1";

// The functions the tool calls, in one table: an index for each.
enum Entry : std::size_t {
    LibInit,
    New,
    Destroy,
    Strerror,
    ConnackString,
    UserDataSet,
    IntOption,
    MaxInflightMessagesSet,
    WillSet,
    UsernamePwSet,
    TlsSet,
    ConnectCallbackSet,
    PublishCallbackSet,
    DisconnectCallbackSet,
    ConnectAsync,
    Loop,
    Disconnect,
    Publish,
    Subscribe,
    MessageCallbackSet,
    Reconnect,
    EntryCount,
};

constexpr std::array<const char *, EntryCount> entryNames{
    "mosquitto_lib_init",
    "mosquitto_new",
    "mosquitto_destroy",
    "mosquitto_strerror",
    "mosquitto_connack_string",
    "mosquitto_user_data_set",
    "mosquitto_int_option",
    "mosquitto_max_inflight_messages_set",
    "mosquitto_will_set",
    "mosquitto_username_pw_set",
    "mosquitto_tls_set",
    "mosquitto_connect_callback_set",
    "mosquitto_publish_callback_set",
    "mosquitto_disconnect_callback_set",
    "mosquitto_connect_async",
    "mosquitto_loop",
    "mosquitto_disconnect",
    "mosquitto_publish",
    "mosquitto_subscribe",
    "mosquitto_message_callback_set",
    "mosquitto_reconnect",
};

struct Library {
    std::array<void *, EntryCount> entries{};
    bool loaded = false;
};

// Loaded once, by the first call from any thread; never unloaded (the tool ends with it).
const Library &library() {
    static const Library loaded = [] {
        Library result;
        void *handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return result;
        }
        for (std::size_t i = 0; i < EntryCount; ++i) {
            result.entries[i] = dlsym(handle, entryNames[i]);
            if (result.entries[i] == nullptr) {
                return Library{}; // a library without one of them is not the one the tool was built for
            }
        }
        result.loaded = true;
        return result;
    }();
    return loaded;
}

// The library's function of an entry, as the type of the tool's own definition; null when the
// library is not there.
template <typename Function> Function *entry(Entry index) {
    Function *function = nullptr;
    const void *address = library().entries[index];
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function); // POSIX: dlsym's result is the function's address
    return function;
}

constexpr int notLoaded = MOSQ_ERR_NOT_SUPPORTED;

} // namespace

// The definitions name their parameters in the tool's words; <mosquitto.h> names them in the
// library's.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int mosquitto_lib_init() {
    auto *function = entry<decltype(mosquitto_lib_init)>(LibInit);
    return function != nullptr ? function() : notLoaded;
}

struct mosquitto *mosquitto_new(const char *id, bool cleanSession, void *object) {
    auto *function = entry<decltype(mosquitto_new)>(New);
    if (function == nullptr) {
        errno = ELIBACC;
        return nullptr;
    }
    return function(id, cleanSession, object);
}

void mosquitto_destroy(struct mosquitto *client) {
    if (auto *function = entry<decltype(mosquitto_destroy)>(Destroy)) {
        function(client);
    }
}

const char *mosquitto_strerror(int code) {
    auto *function = entry<decltype(mosquitto_strerror)>(Strerror);
    return function != nullptr ? function(code) : "libmosquitto (libmosquitto.so.1) cannot be loaded";
}

const char *mosquitto_connack_string(int code) {
    auto *function = entry<decltype(mosquitto_connack_string)>(ConnackString);
    return function != nullptr ? function(code) : "";
}

void mosquitto_user_data_set(struct mosquitto *client, void *object) {
    if (auto *function = entry<decltype(mosquitto_user_data_set)>(UserDataSet)) {
        function(client, object);
    }
}

int mosquitto_int_option(struct mosquitto *client, enum mosq_opt_t option, int value) {
    auto *function = entry<decltype(mosquitto_int_option)>(IntOption);
    return function != nullptr ? function(client, option, value) : notLoaded;
}

int mosquitto_max_inflight_messages_set(struct mosquitto *client, unsigned int count) {
    auto *function = entry<decltype(mosquitto_max_inflight_messages_set)>(MaxInflightMessagesSet);
    return function != nullptr ? function(client, count) : notLoaded;
}

int mosquitto_will_set(struct mosquitto *client, const char *topic, int length, const void *payload, int qos,
                       bool retain) {
    auto *function = entry<decltype(mosquitto_will_set)>(WillSet);
    return function != nullptr ? function(client, topic, length, payload, qos, retain) : notLoaded;
}

int mosquitto_username_pw_set(struct mosquitto *client, const char *user, const char *password) {
    auto *function = entry<decltype(mosquitto_username_pw_set)>(UsernamePwSet);
    return function != nullptr ? function(client, user, password) : notLoaded;
}

int mosquitto_tls_set(struct mosquitto *client, const char *caFile, const char *caPath, const char *certFile,
                      const char *keyFile, int (*passwordCallback)(char *buf, int size, int rwflag, void *userdata)) {
    auto *function = entry<decltype(mosquitto_tls_set)>(TlsSet);
    return function != nullptr ? function(client, caFile, caPath, certFile, keyFile, passwordCallback) : notLoaded;
}

void mosquitto_connect_callback_set(struct mosquitto *client, void (*callback)(struct mosquitto *, void *, int)) {
    if (auto *function = entry<decltype(mosquitto_connect_callback_set)>(ConnectCallbackSet)) {
        function(client, callback);
    }
}

void mosquitto_publish_callback_set(struct mosquitto *client, void (*callback)(struct mosquitto *, void *, int)) {
    if (auto *function = entry<decltype(mosquitto_publish_callback_set)>(PublishCallbackSet)) {
        function(client, callback);
    }
}

void mosquitto_disconnect_callback_set(struct mosquitto *client, void (*callback)(struct mosquitto *, void *, int)) {
    if (auto *function = entry<decltype(mosquitto_disconnect_callback_set)>(DisconnectCallbackSet)) {
        function(client, callback);
    }
}

int mosquitto_connect_async(struct mosquitto *client, const char *host, int port, int keepalive) {
    auto *function = entry<decltype(mosquitto_connect_async)>(ConnectAsync);
    return function != nullptr ? function(client, host, port, keepalive) : notLoaded;
}

int mosquitto_loop(struct mosquitto *client, int timeout, int maxPackets) {
    auto *function = entry<decltype(mosquitto_loop)>(Loop);
    return function != nullptr ? function(client, timeout, maxPackets) : notLoaded;
}

int mosquitto_disconnect(struct mosquitto *client) {
    auto *function = entry<decltype(mosquitto_disconnect)>(Disconnect);
    return function != nullptr ? function(client) : notLoaded;
}

int mosquitto_publish(struct mosquitto *client, int *messageId, const char *topic, int length, const void *payload,
                      int qos, bool retain) {
    auto *function = entry<decltype(mosquitto_publish)>(Publish);
    return function != nullptr ? function(client, messageId, topic, length, payload, qos, retain) : notLoaded;
}

int mosquitto_subscribe(struct mosquitto *client, int *messageId, const char *pattern, int qos) {
    auto *function = entry<decltype(mosquitto_subscribe)>(Subscribe);
    return function != nullptr ? function(client, messageId, pattern, qos) : notLoaded;
}

void mosquitto_message_callback_set(struct mosquitto *client,
                                    void (*callback)(struct mosquitto *, void *, const struct mosquitto_message *)) {
    if (auto *function = entry<decltype(mosquitto_message_callback_set)>(MessageCallbackSet)) {
        function(client, callback);
    }
}

int mosquitto_reconnect(struct mosquitto *client) {
    auto *function = entry<decltype(mosquitto_reconnect)>(Reconnect);
    return function != nullptr ? function(client) : notLoaded;
}

} // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
