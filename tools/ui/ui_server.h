// The page's web server: `rtuaddr ui` listens on 127.0.0.1 (or the address given), prints the
// page's address with a fresh token, opens the browser and serves until Ctrl-C.
#pragma once

#include "ui/ui_calls.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rtuaddr::ui {

struct UiSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0; // 0: a free port
    bool writable = false;  // the page may write to the device
    bool openBrowser = true;
    std::string listPath;   // the tag list to show first; empty for none
    bool reachable = false; // the address is not loopback: the page is reachable from the network
    Fields listOptions;     // lint's options for it (delimiter, column, from, ...)
    Fields deviceOptions;   // port or tcp, the line's and the list's options, to connect at once
    // --subscribe: one page of the broker's topics (from offset, at most limit) as JSON; empty
    // when the page watches no broker.
    std::function<std::string(std::size_t offset, std::size_t limit)> subscribed;
    std::string broker; // the broker as the messages name it, with subscribed
};

// Serves until Ctrl-C.  The exit status: 0 after Ctrl-C, 3 when the address cannot be listened on
// or the token cannot be made (the reason on err).
int serveUi(const UiSettings &settings, const UiCalls &calls, std::FILE *out, std::FILE *err);

} // namespace rtuaddr::ui
