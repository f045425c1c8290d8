#include "ground/serial_settings.h"

#include "catalogue/driver_description.h"

namespace rtuaddr::ground {

static_assert(isLineBaudRate(static_cast<std::uint32_t>(comProperties.baudRate)),
              "the driver's baud rate is one the line can run at");

SerialSettings driverSerialSettings() {
    SerialSettings serial;
    serial.baud = static_cast<std::uint32_t>(comProperties.baudRate);
    return serial;
}

std::string_view parityName(Parity parity) {
    switch (parity) {
    case Parity::None:
        return "none";
    case Parity::Even:
        return "even";
    case Parity::Odd:
        return "odd";
    }
    return "none";
}

std::string describeSerial(const SerialSettings &serial) {
    return std::to_string(serial.baud) + " baud, " + std::to_string(serial.dataBits) + " data bits, " +
           std::string(parityName(serial.parity)) + " parity, " + std::to_string(serial.stopBits) +
           (serial.stopBits == 1 ? " stop bit" : " stop bits");
}

std::uint32_t bitsPerCharacter(const SerialSettings &serial) {
    return 1U + serial.dataBits + (serial.parity == Parity::None ? 0U : 1U) + serial.stopBits;
}

} // namespace rtuaddr::ground
