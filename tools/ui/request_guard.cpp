#include "ui/request_guard.h"

namespace rtuaddr::ui {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string Guard::cookieName() const {
    std::string name = "rtuaddr_token_";
    for (const char c : authority) {
        name += (c >= '0' && c <= '9') ? c : '_';
    }
    return name;
}

std::string Guard::origin() const {
    return "http://" + authority;
}

std::string Guard::setCookieHeader() const {
    return cookieName() + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = trimmed(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
            return trimmed(pair.substr(equals + 1));
        }
    }
    return std::nullopt;
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

bool isSafeMethod(std::string_view method) {
    return method == "GET" || method == "HEAD";
}

GuardVerdict Guard::judge(const GuardedRequest &request) const {
    // Host is the defence against DNS rebinding: a foreign name resolved to 127.0.0.1 still
    // says its own name here.
    if (request.host != authority) {
        return GuardVerdict::Forbidden;
    }
    // The body's length is known before it is read, and within the limit: a chunked body, or one
    // that runs until the connection closes, could grow without end.  The page's own requests
    // always state their length.
    if (request.transferEncoding || (request.contentLength && *request.contentLength > maxBodyBytes) ||
        (!isSafeMethod(request.method) && !request.contentLength)) {
        return GuardVerdict::Forbidden;
    }
    // A browser sends Origin with every request that may change something; a page of another
    // site cannot make it say ours.
    if (!isSafeMethod(request.method) && request.origin != origin()) {
        return GuardVerdict::Forbidden;
    }
    const auto cookie = cookieValue(request.cookie, cookieName());
    if (cookie && sameSecret(*cookie, token)) {
        return GuardVerdict::Allowed;
    }
    if (request.token && sameSecret(*request.token, token)) {
        return GuardVerdict::AllowedSetCookie;
    }
    return GuardVerdict::Forbidden;
}

} // namespace rtuaddr::ui
