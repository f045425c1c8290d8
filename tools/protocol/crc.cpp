/*
 * Computes, checks and appends the frame CRC by running crcStep over the bytes from 0xFFFF.
 */
#include "protocol/crc.h"

namespace rtuaddr::protocol {

std::uint16_t rtuCrc(const std::uint8_t *data, std::size_t length) noexcept {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc = crcStep(crc, data[i]);
    }
    return crc;
}

bool crcHolds(std::span<const std::uint8_t> frame) noexcept {
    if (frame.size() < crcBytes) {
        return false;
    }
    const std::size_t body = frame.size() - crcBytes;
    // The low byte comes first: a frame ending in 12 34 carries the CRC 0x3412, body being the
    // index of the 12.
    return rtuCrc(frame.data(), body) == (frame[body] | (frame[body + 1] << 8U));
}

void appendCrc(std::vector<std::uint8_t> &frame) {
    const std::uint16_t crc = rtuCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
}

} // namespace rtuaddr::protocol
