// The function codes and exception codes of the Modbus application protocol that the tool sends,
// serves or names, with their names for messages.  Every other file writes a function or an
// exception by these names, never as a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtuaddr::protocol {

// Unscoped with a fixed underlying type, so that a code is the byte of the PDU as it is.
namespace function {
enum Code : std::uint8_t {
    readCoils = 0x01,
    readDiscreteInputs = 0x02,
    readHoldingRegisters = 0x03,
    readInputRegisters = 0x04,
    writeSingleCoil = 0x05,
    writeSingleRegister = 0x06,
    diagnostics = 0x08, // sub-function 0000, Return Query Data: the answer repeats the request
    writeMultipleCoils = 0x0F,
    writeMultipleRegisters = 0x10,
    reportServerId = 0x11,
    maskWriteRegister = 0x16, // (register AND andMask) OR orMask
    readWriteRegisters = 0x17,
    readFifoQueue = 0x18,
    encapsulatedInterface = 0x2B, // with the MEI type of Read Device Identification
};
// The MEI type of Read Device Identification within 0x2B.
inline constexpr std::uint8_t readDeviceIdentification = 0x0E;
// Its read device id code for the basic objects (vendor name, product code, revision: 0 to 2).
inline constexpr std::uint8_t basicIdentification = 0x01;
// The basic objects of Read Device Identification, by their object ids.
namespace identificationObject {
inline constexpr std::uint8_t vendorName = 0x00;
inline constexpr std::uint8_t productCode = 0x01;
inline constexpr std::uint8_t revision = 0x02;
} // namespace identificationObject
// An answer's function code with this bit set is an exception answer to that function.
inline constexpr std::uint8_t exceptionBit = 0x80;
} // namespace function

namespace exception {
enum Code : std::uint8_t {
    illegalFunction = 0x01,
    illegalDataAddress = 0x02,
    illegalDataValue = 0x03,
    serverDeviceFailure = 0x04,
    acknowledge = 0x05,
    serverDeviceBusy = 0x06,
    memoryParityError = 0x08,
    gatewayPathUnavailable = 0x0A,
    gatewayTargetFailed = 0x0B,
};
} // namespace exception

// "read holding registers"; empty for a code the tool does not know.
[[nodiscard]] std::string_view functionName(std::uint8_t code) noexcept;

// "illegal data address"; empty for a code the protocol does not define.
[[nodiscard]] std::string_view exceptionName(std::uint8_t code) noexcept;

// Whether an answer's function code is an exception answer (function | 0x80).
[[nodiscard]] constexpr bool isExceptionAnswer(std::uint8_t code) noexcept {
    return (code & function::exceptionBit) != 0;
}

// The function an answer's function code answers, an exception's included.
[[nodiscard]] constexpr std::uint8_t answeredFunction(std::uint8_t code) noexcept {
    return static_cast<std::uint8_t>(code & ~function::exceptionBit);
}

// The function code of an exception answer to the function.
[[nodiscard]] constexpr std::uint8_t exceptionAnswerCode(std::uint8_t function) noexcept {
    return static_cast<std::uint8_t>(function | function::exceptionBit);
}

} // namespace rtuaddr::protocol
