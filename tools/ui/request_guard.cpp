#include "ui/request_guard.h"

namespace rtuaddr::ui {

std::string Guard::origin() const {
    return "http://" + authority;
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
    // A browser says where a request comes from: "same-origin" from the page itself, "none" from
    // the address bar or a bookmark.  A page of another port of this host is "same-site" (sites
    // ignore the port), one elsewhere "cross-site": neither gets anything.
    if (!request.fetchSite.empty() && request.fetchSite != "same-origin" && request.fetchSite != "none") {
        return GuardVerdict::Forbidden;
    }
    // Origin, when sent, must be ours; a request that may change something must send it.
    if ((!request.origin.empty() || !isSafeMethod(request.method)) && request.origin != origin()) {
        return GuardVerdict::Forbidden;
    }
    switch (request.target) {
    case Target::File:
        return GuardVerdict::Allowed;
    case Target::Page:
        return request.urlToken && sameSecret(*request.urlToken, token) ? GuardVerdict::Allowed
                                                                        : GuardVerdict::Forbidden;
    case Target::Api:
        return request.token && sameSecret(*request.token, token) ? GuardVerdict::Allowed : GuardVerdict::Forbidden;
    }
    return GuardVerdict::Forbidden;
}

} // namespace rtuaddr::ui
