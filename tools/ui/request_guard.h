// The page's guard: every request must name the address the server listens on in its Host header
// (a site that rebinds its DNS name to 127.0.0.1 does not), come from the page itself or from no
// page at all (Sec-Fetch-Site and Origin), and fit in the body limit.  The page's address carries
// the session's token in its URL; every /api/ request carries it in the X-Rtuaddr-Token header,
// which a page of another origin cannot set, so a cookie (which browsers send to every port of
// a host) never holds it.  Pure functions of the request's headers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::ui {

// Largest request body: a tag list of 10,000 lines is some 400 KB.
inline constexpr std::size_t maxBodyBytes = std::size_t{8} << 20U;

// The header that carries the token on every /api/ request.
inline constexpr std::string_view tokenHeader = "X-Rtuaddr-Token";

// What a request asks for: the page itself (its address holds the token), one of the page's
// fixed files (the same for everyone: scripts, styles), or the API.
enum class Target {
    Page,
    File,
    Api,
};

struct GuardedRequest {
    std::string_view method;
    Target target = Target::Api;
    std::string_view host;                    // the Host header
    std::string_view origin;                  // the Origin header; empty when absent
    std::string_view fetchSite;               // the Sec-Fetch-Site header; empty when absent
    std::optional<std::string_view> token;    // the X-Rtuaddr-Token header
    std::optional<std::string_view> urlToken; // the token parameter of the page's URL
    std::optional<std::size_t> contentLength;
    bool transferEncoding = false; // a Transfer-Encoding header: a body of no stated length
};

enum class GuardVerdict {
    Allowed,
    Forbidden,
};

struct Guard {
    std::string token;                        // hex of the session's random bytes
    std::string authority;                    // "127.0.0.1:PORT": what Host must say
    [[nodiscard]] std::string origin() const; // "http://" + authority
    [[nodiscard]] GuardVerdict judge(const GuardedRequest &request) const;
};

// Equal strings, compared in a time that does not depend on where they differ.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

// A request that changes nothing: GET and HEAD.
[[nodiscard]] bool isSafeMethod(std::string_view method);

} // namespace rtuaddr::ui
