// The cut of a request's echo off the bytes read after it: what each kind of line does with the
// echo, the answer behind it, an answer that came alone and an echo that broke off.
#include "link/line_echo.h"
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes sent = rtuAdu(1, writeRegisterPdu(4, 77)); // its right answer is the same 8 bytes
const Bytes refusal = rtuAdu(1, Bytes{0x86, 0x02});

Bytes joined(const Bytes &a, const Bytes &b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

struct CutCase {
    std::string name;
    LineEcho known;
    Bytes bytes;  // all that came
    Bytes left;   // what is left for the answer
    bool dropped; // the echo was dropped
    bool noEcho;  // the first bytes told that no echo came
};

std::ostream &operator<<(std::ostream &out, const CutCase &c) {
    return out << c.name;
}

class EchoCuts : public testing::TestWithParam<CutCase> {};

TEST_P(EchoCuts, DropTheEchoOnlyWhereTheLineMayEcho) {
    const CutCase &c = GetParam();
    EchoCut cut(c.known, sent);
    Bytes bytes = c.bytes;
    EXPECT_FALSE(cut.pending(bytes));
    EXPECT_EQ(bytes, c.left);
    EXPECT_EQ(cut.dropped(), c.dropped);
    EXPECT_EQ(cut.noEcho(), c.noEcho);
}

INSTANTIATE_TEST_SUITE_P(
    EachLine, EchoCuts,
    testing::Values(CutCase{"echo and answer", LineEcho::Echoes, joined(sent, sent), sent, true, false},
                    CutCase{"echo alone", LineEcho::Echoes, sent, {}, true, false},
                    CutCase{"echo and refusal", LineEcho::Echoes, joined(sent, refusal), refusal, true, false},
                    CutCase{"refusal with no echo", LineEcho::Echoes, refusal, refusal, false, true},
                    // Not known yet: a whole copy is taken for the echo, never for the answer.
                    CutCase{"unknown, one copy", LineEcho::Unknown, sent, {}, true, false},
                    CutCase{"unknown, refusal", LineEcho::Unknown, refusal, refusal, false, true},
                    // A clean line keeps every byte: the one copy is the device's answer.
                    CutCase{"clean, one copy", LineEcho::Clean, sent, sent, false, true}),
    [](const testing::TestParamInfo<CutCase> &param) {
        std::string name = param.param.name;
        for (char &c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

TEST(EchoCuts, WaitWhileTheBytesMayStillBeTheEcho) {
    EchoCut cut(LineEcho::Unknown, sent);
    Bytes bytes;
    EXPECT_TRUE(cut.pending(bytes)); // nothing yet
    bytes.assign(sent.begin(), sent.begin() + 5);
    EXPECT_TRUE(cut.pending(bytes));
    EXPECT_TRUE(cut.brokeOff(bytes)); // were nothing more to come
    bytes.insert(bytes.end(), sent.begin() + 5, sent.end());
    EXPECT_FALSE(cut.pending(bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(cut.dropped());
    Bytes answer = sent; // once dropped, what comes next is the answer, even the same bytes
    EXPECT_FALSE(cut.pending(answer));
    EXPECT_EQ(answer, sent);
}

TEST(EchoCuts, StartFromWhatTheOptionAndTheTransportTell) {
    LinkTarget target;
    EXPECT_EQ(startingEcho(target), LineEcho::Unknown);
    target.echo = EchoMode::On;
    EXPECT_EQ(startingEcho(target), LineEcho::Echoes);
    target.transport = Transport::RtuOverTcp;
    EXPECT_EQ(startingEcho(target), LineEcho::Echoes);
    target.echo = EchoMode::Off;
    EXPECT_EQ(startingEcho(target), LineEcho::Clean);
    target.echo = EchoMode::Auto;
    target.transport = Transport::Tcp;
    EXPECT_EQ(startingEcho(target), LineEcho::Clean);
}

} // namespace
} // namespace rtuaddr::link
