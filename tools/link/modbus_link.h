// The device link.  It opens a Modbus RTU line (the tool's own serial port, platform/line_io.h)
// or a Modbus TCP connection (connected by libmodbus), sends one request at a time and reads its
// answer whole within one deadline (--timeout plus the time the frames take at the line's rate),
// checks every answer against its request and hands errors back as values in the device's words:
// the exception code, a timeout, a bad CRC, an echo, an answer to another request, a lost line.
// After a timeout or a bad answer the line is settled before the next request: whatever comes
// is discarded until no byte has come for 50 ms, and on an RTU line after a timeout not before
// the timeout has passed again.  A late answer is never taken for another request's: on an RTU
// line a request that timed out stays pending until the line is shown in phase again
// (link_exchange.cpp).
#pragma once

#include "ground/link_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtuaddr::link {

struct LinkContext;
struct LinkContextDeleter {
    void operator()(LinkContext *context) const;
};
using Link = std::unique_ptr<LinkContext, LinkContextDeleter>;

struct OpenedLink {
    Link link;
    ground::LinkError error;
};

[[nodiscard]] OpenedLink openLink(const ground::LinkTarget &target);

// Closes and opens the line again, after it was lost.
[[nodiscard]] ground::LinkError reopenLink(LinkContext &context);

// Reads quantity coils (0x01) or discrete inputs (0x02) into bits, or holding (0x03) or input
// (0x04) registers into registers.
[[nodiscard]] ground::LinkError readBits(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                         std::uint32_t start, std::uint32_t quantity, std::vector<std::uint8_t> &bits);
[[nodiscard]] ground::LinkError readRegisters(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                              std::uint32_t start, std::uint32_t quantity,
                                              std::vector<std::uint16_t> &registers);

// Writes coils (0x05 for one, 0x0F for more), holding registers (0x06 for one, 0x10 for more),
// or the bits of a holding register through a mask (0x16: (register AND andMask) OR orMask).
[[nodiscard]] ground::LinkError writeCoils(LinkContext &context, std::uint8_t station, std::uint32_t start,
                                           const std::vector<std::uint8_t> &bits);
[[nodiscard]] ground::LinkError writeRegisters(LinkContext &context, std::uint8_t station, std::uint32_t start,
                                               const std::vector<std::uint16_t> &registers);
[[nodiscard]] ground::LinkError maskWriteRegister(LinkContext &context, std::uint8_t station, std::uint32_t address,
                                                  std::uint16_t andMask, std::uint16_t orMask);

// The same writes with the function the caller names, whatever the count: coils with 0x05 (one
// coil) or 0x0F, registers with 0x06 (one register) or 0x10, for devices that take only one of them.
[[nodiscard]] ground::LinkError writeCoilsWith(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                               std::uint32_t start, const std::vector<std::uint8_t> &bits);
[[nodiscard]] ground::LinkError writeRegistersWith(LinkContext &context, std::uint8_t station, std::uint8_t function,
                                                   std::uint32_t start, const std::vector<std::uint16_t> &registers);

} // namespace rtuaddr::link
