// The page's guard: every request must carry the session's token (in the URL on the first visit,
// then in a cookie), name the address the server listens on in its Host header (a site that
// rebinds its DNS name to 127.0.0.1 does not), come from the page's own Origin when it changes
// anything, and fit in the body limit.  Pure functions of the request's headers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::ui {

// Largest request body: a tag list of 10,000 lines is some 400 KB.
inline constexpr std::size_t maxBodyBytes = std::size_t{8} << 20U;

struct GuardedRequest {
    std::string_view method;
    std::string_view host;                 // the Host header
    std::string_view origin;               // the Origin header; empty when absent
    std::string_view cookie;               // the Cookie header
    std::optional<std::string_view> token; // the token parameter of the URL
    std::optional<std::size_t> contentLength;
    bool transferEncoding = false; // a Transfer-Encoding header: a body of no stated length
};

enum class GuardVerdict {
    Allowed,
    AllowedSetCookie, // the token came in the URL: the answer sets the cookie
    Forbidden,
};

struct Guard {
    std::string token;                            // hex of the session's random bytes
    std::string authority;                        // "127.0.0.1:PORT": what Host must say
    [[nodiscard]] std::string cookieName() const; // one per port: cookies do not tell ports apart
    [[nodiscard]] std::string origin() const;     // "http://" + authority
    [[nodiscard]] std::string setCookieHeader() const;
    [[nodiscard]] GuardVerdict judge(const GuardedRequest &request) const;
};

// The cookie's value in a Cookie header ("a=1; b=2"); empty when it is not there.
[[nodiscard]] std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name);

// Equal strings, compared in a time that does not depend on where they differ.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

// A request that changes nothing: GET and HEAD.
[[nodiscard]] bool isSafeMethod(std::string_view method);

} // namespace rtuaddr::ui
