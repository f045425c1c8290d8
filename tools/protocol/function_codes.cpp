/*
 * Turns the function code and exception code bytes of a Modbus PDU into words for messages. The
 * two lookups are plain switches that share no state and return views of string literals, so a
 * result stays valid for the whole run. A code without a case gives an empty view, which a caller
 * has to allow for when it builds a message.
 */
#include "protocol/function_codes.h"

namespace rtuaddr::protocol {

// The exception bit is not stripped here: 0x83 matches no case and comes back empty, while
// answeredFunction turns it into 0x03, which has a name.
std::string_view functionName(std::uint8_t code) noexcept {
    switch (code) {
    case function::readCoils:
        return "read coils";
    case function::readDiscreteInputs:
        return "read discrete inputs";
    case function::readHoldingRegisters:
        return "read holding registers";
    case function::readInputRegisters:
        return "read input registers";
    case function::writeSingleCoil:
        return "write single coil";
    case function::writeSingleRegister:
        return "write single register";
    case function::diagnostics:
        return "diagnostics";
    case function::writeMultipleCoils:
        return "write multiple coils";
    case function::writeMultipleRegisters:
        return "write multiple registers";
    case function::reportServerId:
        return "report server id";
    case function::maskWriteRegister:
        return "mask write register";
    case function::readWriteRegisters:
        return "read/write multiple registers";
    case function::readFifoQueue:
        return "read FIFO queue";
    case function::encapsulatedInterface:
        return "encapsulated interface transport";
    default:
        return {};
    }
}

// Takes the exception code itself, not the answer's function code. The cases have gaps: 0x07 gives
// an empty view.
std::string_view exceptionName(std::uint8_t code) noexcept {
    switch (code) {
    case exception::illegalFunction:
        return "illegal function";
    case exception::illegalDataAddress:
        return "illegal data address";
    case exception::illegalDataValue:
        return "illegal data value";
    case exception::serverDeviceFailure:
        return "device failure";
    case exception::acknowledge:
        return "acknowledge";
    case exception::serverDeviceBusy:
        return "busy";
    case exception::memoryParityError:
        return "memory parity error";
    case exception::gatewayPathUnavailable:
        return "gateway path unavailable";
    case exception::gatewayTargetFailed:
        return "gateway target failed to respond";
    default:
        return {};
    }
}

} // namespace rtuaddr::protocol
