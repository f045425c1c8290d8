// The page's guard: which requests pass and which get 403.
#include "ui/request_guard.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rtuaddr::ui {
namespace {

// Runs a table of requests through one shared const guard and compares the verdict with the
// expected one. The api() helper builds an API GET that passes by default once it carries the
// token; page(), file() and post() start from it and change the fields that make their kind of
// request. A case therefore passes just the values that set it apart, and a refusal can be traced
// to them.
const std::string token(64, 'a');
// As long as the real token, so its refusal comes from the characters and not from the length.
const std::string wrongToken(64, 'b');
// Equals the first 63 characters of the token, so a comparison that stopped at the shorter length
// would let it through.
const std::string shortToken(63, 'a');
// Must stay below token: variables at namespace scope in one file are initialized in the order of
// their definitions, and this one reads token.
const Guard guard{.token = token, .authority = "127.0.0.1:8080"};
// The authority with its scheme in front. The scheme counts, as the https case with the same host
// and port is refused.
constexpr std::string_view ours = "http://127.0.0.1:8080";

struct GuardCase {
    const char *what;
    GuardedRequest request;
    GuardVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description when it
// fails.
std::ostream &operator<<(std::ostream &out, const GuardCase &c) {
    return out << c.what;
}

class GuardTest : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, JudgesTheRequest) {
    EXPECT_EQ(guard.judge(GetParam().request), GetParam().verdict);
}

// A GET of the API as the page's script makes it: the token in its header, same-origin.
GuardedRequest api(std::optional<std::string_view> header, std::string_view fetchSite = "same-origin",
                   std::string_view origin = {}, std::string_view host = "127.0.0.1:8080") {
    // transferEncoding is not named here and keeps its default; post() sets it.
    return {.method = "GET",
            .target = Target::Api,
            .host = host,
            .origin = origin,
            .fetchSite = fetchSite,
            .token = header,
            .urlToken = std::nullopt,
            .contentLength = std::nullopt};
}

// Leaves the header token empty, so a page can pass only through urlToken. Browsers send "none"
// when the user opens an address directly.
GuardedRequest page(std::optional<std::string_view> urlToken, std::string_view fetchSite = "none") {
    GuardedRequest request = api(std::nullopt, fetchSite);
    request.target = Target::Page;
    request.urlToken = urlToken;
    return request;
}

// Carries no token in either place; the fetch site alone separates the allowed case from the
// forbidden one.
GuardedRequest file(std::string_view fetchSite) {
    GuardedRequest request = api(std::nullopt, fetchSite);
    request.target = Target::File;
    return request;
}

// Token and fetch site are already valid, which leaves the Origin and the body's length or
// encoding to decide the verdict.
GuardedRequest post(std::string_view origin, std::optional<std::size_t> length, bool chunked = false) {
    GuardedRequest request = api(token, "same-origin", origin);
    request.method = "POST";
    request.contentLength = length;
    request.transferEncoding = chunked;
    return request;
}

// The limit is inclusive: maxBodyBytes passes and one byte more does not. A body whose size is not
// declared is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Requests, GuardTest,
    testing::Values(
        GuardCase{"the API with the token's header", api(token), GuardVerdict::Allowed},
        GuardCase{"the API from a client that is no browser", api(token, ""), GuardVerdict::Allowed},
        GuardCase{"the API with the page's Origin", api(token, "same-origin", ours), GuardVerdict::Allowed},
        GuardCase{"the API without the header", api(std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"the API with a wrong token", api(wrongToken), GuardVerdict::Forbidden},
        GuardCase{"the API with a token one short", api(shortToken), GuardVerdict::Forbidden},
        GuardCase{"the API from another port of this host", api(token, "same-site"), GuardVerdict::Forbidden},
        GuardCase{"the API from another site", api(token, "cross-site"), GuardVerdict::Forbidden},
        GuardCase{"a GET with a foreign Origin", api(token, "", "http://127.0.0.1:9090"), GuardVerdict::Forbidden},
        GuardCase{"a rebinding Host", api(token, "", {}, "attacker.example:8080"), GuardVerdict::Forbidden},
        GuardCase{"localhost for 127.0.0.1", api(token, "", {}, "localhost:8080"), GuardVerdict::Forbidden},
        GuardCase{"no Host", api(token, "", {}, ""), GuardVerdict::Forbidden},
        GuardCase{"the page with the token in its address", page(token), GuardVerdict::Allowed},
        GuardCase{"the page reloaded by itself", page(token, "same-origin"), GuardVerdict::Allowed},
        GuardCase{"the page without the token", page(std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"the page with a wrong token", page(wrongToken), GuardVerdict::Forbidden},
        GuardCase{"the page framed by another port's page", page(token, "same-site"), GuardVerdict::Forbidden},
        GuardCase{"a script of the page", file("same-origin"), GuardVerdict::Allowed},
        GuardCase{"a script of the page for another site", file("cross-site"), GuardVerdict::Forbidden},
        GuardCase{"a POST from the page", post(ours, 10), GuardVerdict::Allowed},
        GuardCase{"a POST from a foreign Origin", post("http://attacker.example", 10), GuardVerdict::Forbidden},
        GuardCase{"a POST from the page's host on https", post("https://127.0.0.1:8080", 10), GuardVerdict::Forbidden},
        GuardCase{"a POST with no Origin", post("", 10), GuardVerdict::Forbidden},
        GuardCase{"a body at the limit", post(ours, maxBodyBytes), GuardVerdict::Allowed},
        GuardCase{"a body past the limit", post(ours, maxBodyBytes + 1), GuardVerdict::Forbidden},
        GuardCase{"a chunked body", post(ours, std::nullopt, true), GuardVerdict::Forbidden},
        GuardCase{"a POST with no length", post(ours, std::nullopt), GuardVerdict::Forbidden}));

} // namespace
} // namespace rtuaddr::ui
