// The settings of a Modbus RTU line: baud rate, parity, data and stop bits, the rates a line may
// run at, and the driver's own line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtuaddr::ground {

enum class Parity : std::uint8_t { None, Even, Odd };

struct SerialSettings {
    std::uint32_t baud = 9600;
    Parity parity = Parity::Even;
    std::uint8_t dataBits = 8; // Modbus RTU sends 8 data bits
    std::uint8_t stopBits = 1;
};

// The baud rates a line may run at: the standard rates that a serial port is set to on Linux
// (termios) and on Windows and that mbpoll takes (1200 to 921600).  Any other rate is refused
// rather than run at a rate other than the one named.
inline constexpr std::array<std::uint32_t, 12> lineBaudRates{1200,  2400,   4800,   9600,   19200,  38400,
                                                             57600, 115200, 230400, 460800, 500000, 921600};

[[nodiscard]] constexpr bool isLineBaudRate(std::uint32_t baud) noexcept {
    for (const std::uint32_t rate : lineBaudRates) {
        if (rate == baud) {
            return true;
        }
    }
    return false;
}

// The driver's line: the baud rate of its description, and for what the description leaves to
// the host the Modbus serial-line default of 8 data bits, even parity and 1 stop bit.
[[nodiscard]] SerialSettings driverSerialSettings();

[[nodiscard]] std::string_view parityName(Parity parity); // "none", "even", "odd"
// "9600 baud, 8 data bits, even parity, 1 stop bit"
[[nodiscard]] std::string describeSerial(const SerialSettings &serial);

// Start bit, data bits, parity bit and stop bits of one character.
[[nodiscard]] std::uint32_t bitsPerCharacter(const SerialSettings &serial);

} // namespace rtuaddr::ground
