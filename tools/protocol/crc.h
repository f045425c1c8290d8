// The CRC-16 that closes every Modbus RTU frame (polynomial 0xA001, initial 0xFFFF), sent low
// byte first.  The client, the simulator, the bus probe and the page's frame view all check and
// write it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtuaddr::protocol {

inline constexpr std::size_t crcBytes = 2;

// One byte more into a running CRC, for the searches that carry the CRC along a frame.
[[nodiscard]] constexpr std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte) noexcept {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc =
            (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1U) ^ 0xA001U) : static_cast<std::uint16_t>(crc >> 1U);
    }
    return crc;
}

[[nodiscard]] std::uint16_t rtuCrc(const std::uint8_t *data, std::size_t length) noexcept;

// Whether a whole frame ends with the CRC of the bytes before it; false for a frame too short
// to hold one.
[[nodiscard]] bool crcHolds(std::span<const std::uint8_t> frame) noexcept;

// The CRC of the frame so far appended to it, low byte first.
void appendCrc(std::vector<std::uint8_t> &frame);

} // namespace rtuaddr::protocol
