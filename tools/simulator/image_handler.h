// The simulator's answers: one station's image of the driver's four data areas, and the answer
// to one request PDU over it.  The request's length is checked against its function's layout
// before any field of it is read; every function without a handler here is answered with
// exception 01.
#pragma once

#include "protocol/function_codes.h"
#include "protocol/request_framing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rtuaddr::simulator {

// Every address of the driver's data areas on one station, 0-based, as the read functions
// name them: coils (0x01), discrete inputs (0x02), holding registers (0x03), input registers (0x04).
struct StationImage {
    std::vector<std::uint8_t> coils;
    std::vector<std::uint8_t> discreteInputs;
    std::vector<std::uint16_t> holdingRegisters;
    std::vector<std::uint16_t> inputRegisters;
};

[[nodiscard]] StationImage newStationImage();

// The addresses a device has, per data area (by its read function, 0x01 to 0x04, at index
// function - 1): when limited, only those marked true; otherwise every address of the driver.
struct PresentAddresses {
    bool limited = false;
    std::array<std::vector<bool>, 4> areas;
    // Marks count addresses from first present in the area of the read function.
    void add(std::uint8_t readFunction, std::uint32_t first, std::uint32_t count);
    [[nodiscard]] bool has(std::uint8_t readFunction, std::uint32_t first, std::uint32_t count) const;
};

// An exception answered on purpose for every request that touches one address.
struct AddressException {
    std::uint8_t readFunction; // the data area, by its read function
    std::uint32_t address;     // 0-based
    std::uint8_t code;
};

// What Read Device Identification (0x2B/0x0E) and Report Server ID (0x11) answer.
struct DeviceIdentity {
    std::string vendor;
    std::string product;
    std::string revision;
};

struct HandlerSetup {
    const PresentAddresses *present = nullptr; // null: every address of the driver
    const DeviceIdentity *identity = nullptr;  // null: 0x2B/0x0E and 0x11 get exception 01
    std::span<const AddressException> exceptions;
    std::uint8_t serverId = 1; // the first byte of the 0x11 answer
};

inline constexpr std::uint8_t exceptionIllegalFunction = protocol::exception::illegalFunction;
inline constexpr std::uint8_t exceptionIllegalAddress = protocol::exception::illegalDataAddress;
inline constexpr std::uint8_t exceptionIllegalValue = protocol::exception::illegalDataValue;
inline constexpr std::uint8_t exceptionServerBusy = protocol::exception::serverDeviceBusy;

// Writes into reply the answer PDU to the request pdu (its function code first, as long as the
// frame said) and returns its length, at most maxPduBytes.  Writes change image.
std::size_t answerRequest(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                          std::span<std::uint8_t, protocol::maxPduBytes> reply);

// An exception answer to the function: fc | 0x80 and the code.  Returns its length, 2.
std::size_t exceptionAnswer(std::uint8_t function, std::uint8_t code,
                            std::span<std::uint8_t, protocol::maxPduBytes> reply);

// True for an answer PDU that is an exception.
[[nodiscard]] inline bool isException(std::span<const std::uint8_t> answer) {
    return !answer.empty() && protocol::isExceptionAnswer(answer[0]);
}

} // namespace rtuaddr::simulator
