#include "cli/ui_frames.h"

#include "protocol/frames.h"
#include "protocol/function_codes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::plan;

namespace {

std::string hexText(const std::vector<std::uint8_t> &bytes) {
    std::string text;
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (const std::uint8_t byte : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

// A PDU as it goes on the line to or from the station (see sentFrameText).
std::vector<std::uint8_t> framed(std::uint8_t station, const std::vector<std::uint8_t> &pdu, bool tcp) {
    return tcp ? tcpAdu(0, station, pdu) : rtuAdu(station, pdu);
}

// The answer's frame, from what libmodbus checked and handed back: its data, or the exception.
std::vector<std::uint8_t> answerPdu(const Request &request, const RequestResult &result) {
    std::vector<std::uint8_t> pdu{request.function};
    if (result.error.fault == LinkFault::Exception) {
        return {exceptionAnswerCode(request.function), result.error.exception};
    }
    if (readsRegisters(request)) {
        pdu.push_back(static_cast<std::uint8_t>(2 * result.registers.size()));
        for (const std::uint16_t word : result.registers) {
            putWord(pdu, word);
        }
        return pdu;
    }
    const std::size_t byteCount = (result.bits.size() + 7) / 8;
    pdu.push_back(static_cast<std::uint8_t>(byteCount));
    for (std::size_t i = 0; i < byteCount; ++i) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8 && i * 8 + bit < result.bits.size(); ++bit) {
            byte = static_cast<std::uint8_t>(byte | ((result.bits[i * 8 + bit] != 0 ? 1U : 0U) << bit));
        }
        pdu.push_back(byte);
    }
    return pdu;
}

} // namespace

std::string sentFrameText(const Request &request, bool mbap) {
    std::vector<std::uint8_t> asked{request.function};
    putWord(asked, request.start);
    putWord(asked, request.quantity);
    return hexText(framed(request.station, asked, mbap));
}

std::string answerFrameText(const Request &request, const RequestResult &result, bool mbap) {
    return hexText(framed(request.station, answerPdu(request, result), mbap));
}

} // namespace rtuaddr::cli
