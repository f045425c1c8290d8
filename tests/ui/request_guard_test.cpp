// The page's guard: which requests pass, which set the cookie, and which get 403.
#include "ui/request_guard.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rtuaddr::ui {
namespace {

const Guard guard{.token = std::string(64, 'a'), .authority = "127.0.0.1:8080"};
const std::string cookie = "rtuaddr_token_127_0_0_1_8080=" + std::string(64, 'a');

struct GuardCase {
    const char *what;
    GuardedRequest request;
    GuardVerdict verdict;
};

std::ostream &operator<<(std::ostream &out, const GuardCase &c) {
    return out << c.what;
}

class GuardTest : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, JudgesTheRequest) {
    EXPECT_EQ(guard.judge(GetParam().request), GetParam().verdict);
}

const std::string cookies = "a=1; " + cookie + "; b=2";
const std::string wrongCookie = "rtuaddr_token_127_0_0_1_8080=" + std::string(64, 'b');
const std::string otherPortCookie = "rtuaddr_token_127_0_0_1_9090=" + std::string(64, 'a');
const std::string token(64, 'a');
const std::string wrongToken(64, 'b');
const std::string shortToken(63, 'a');

GuardedRequest get(std::string_view host, std::string_view cookieHeader, std::optional<std::string_view> urlToken) {
    return {.method = "GET",
            .host = host,
            .origin = {},
            .cookie = cookieHeader,
            .token = urlToken,
            .contentLength = std::nullopt};
}

GuardedRequest post(std::string_view origin, std::optional<std::size_t> length, bool chunked = false) {
    return {.method = "POST",
            .host = "127.0.0.1:8080",
            .origin = origin,
            .cookie = cookie,
            .token = std::nullopt,
            .contentLength = length,
            .transferEncoding = chunked};
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GuardTest,
    testing::Values(
        GuardCase{"the cookie", get("127.0.0.1:8080", cookie, std::nullopt), GuardVerdict::Allowed},
        GuardCase{"the cookie among others", get("127.0.0.1:8080", cookies, std::nullopt), GuardVerdict::Allowed},
        GuardCase{"the token in the URL", get("127.0.0.1:8080", "", token), GuardVerdict::AllowedSetCookie},
        GuardCase{"no token", get("127.0.0.1:8080", "", std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"a wrong token", get("127.0.0.1:8080", "", wrongToken), GuardVerdict::Forbidden},
        GuardCase{"a token one short", get("127.0.0.1:8080", "", shortToken), GuardVerdict::Forbidden},
        GuardCase{"a wrong cookie", get("127.0.0.1:8080", wrongCookie, std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"the cookie of another port's page", get("127.0.0.1:8080", otherPortCookie, std::nullopt),
                  GuardVerdict::Forbidden},
        GuardCase{"a rebinding Host", get("attacker.example:8080", cookie, token), GuardVerdict::Forbidden},
        GuardCase{"localhost for 127.0.0.1", get("localhost:8080", cookie, std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"no Host", get("", cookie, std::nullopt), GuardVerdict::Forbidden},
        GuardCase{"a POST from the page", post("http://127.0.0.1:8080", 10), GuardVerdict::Allowed},
        GuardCase{"a POST from a foreign Origin", post("http://attacker.example", 10), GuardVerdict::Forbidden},
        GuardCase{"a POST from the page's host on https", post("https://127.0.0.1:8080", 10), GuardVerdict::Forbidden},
        GuardCase{"a POST with no Origin", post("", 10), GuardVerdict::Forbidden},
        GuardCase{"a body at the limit", post("http://127.0.0.1:8080", maxBodyBytes), GuardVerdict::Allowed},
        GuardCase{"a body past the limit", post("http://127.0.0.1:8080", maxBodyBytes + 1), GuardVerdict::Forbidden},
        GuardCase{"a chunked body", post("http://127.0.0.1:8080", std::nullopt, true), GuardVerdict::Forbidden},
        GuardCase{"a POST with no length", post("http://127.0.0.1:8080", std::nullopt), GuardVerdict::Forbidden}));

TEST(CookieValue, FindsTheNamedCookieOnly) {
    EXPECT_EQ(cookieValue("a=1; b = 2 ;c=3", "b"), std::optional<std::string_view>("2"));
    EXPECT_EQ(cookieValue("ab=1", "b"), std::nullopt);
    EXPECT_EQ(cookieValue("", "b"), std::nullopt);
}

} // namespace
} // namespace rtuaddr::ui
