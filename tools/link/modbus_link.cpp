#include "link/modbus_link.h"
#include "link/link_context.h"
#include "platform/platform.h"
#include "protocol/frames.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace rtuaddr::cli {

void LinkContextDeleter::operator()(LinkContext *context) const {
    delete context; // NOLINT(cppcoreguidelines-owning-memory): the owner of a LinkContext
}

namespace {

// Where libmodbus reads the answer (a serial port on Windows), the longest silence between two of
// its characters: far above 1.5 characters at 1200 baud (14 ms) and the latency of USB serial
// adapters (16 ms).
constexpr std::uint32_t maxByteGapMs = 50;

char parityLetter(Parity parity) {
    switch (parity) {
    case Parity::None:
        return 'N';
    case Parity::Even:
        return 'E';
    case Parity::Odd:
        return 'O';
    }
    return 'N';
}

LinkError connectContext(LinkContext &context) {
    const LinkTarget &target = context.target;
    clearOpenError();
    context.modbus =
        // The protocol-independent form resolves host names and IPv6 addresses; modbus_new_tcp
        // takes dotted IPv4 addresses only.
        target.tcp ? ModbusContext(modbus_new_tcp_pi(target.host.c_str(), std::to_string(target.tcpPort).c_str()))
                   : newRtuContext(target.port, target.serial);
    if (!context.modbus) {
        LinkError error = lastError();
        error.fault = LinkFault::Open;
        return error;
    }
    modbus_t *modbus = context.modbus.get();
    const std::uint32_t seconds = target.timeoutMs / 1000;
    const std::uint32_t micros = (target.timeoutMs % 1000) * 1000;
    // The characters of one answer follow each other closely (RTU ends a frame after 1.5
    // characters of silence).  An answer that breaks off then fails soon after the timeout,
    // not after libmodbus's default half second for every further byte.  No recovery of
    // libmodbus's own: the link settles the line after a failure itself.
    const std::uint32_t byteMicros = std::min(target.timeoutMs, maxByteGapMs) * 1000;
    if (modbus_set_response_timeout(modbus, seconds, micros) == -1 ||
        modbus_set_byte_timeout(modbus, 0, byteMicros) == -1 ||
        modbus_set_error_recovery(modbus, MODBUS_ERROR_RECOVERY_NONE) == -1 || modbus_connect(modbus) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Open;
        error.detail = openErrorText(target.tcp ? "no connection (refused, or no answer before the timeout)"
                                                : "the port cannot be opened");
        context.modbus.reset();
        return error;
    }
    return {};
}

} // namespace

LinkError lastError() {
    const int code = errno;
    LinkError error;
    error.detail = modbus_strerror(code);
    if (code >= EMBXILFUN && code <= EMBXGTAR) {
        error.fault = LinkFault::Exception;
        error.exception = static_cast<std::uint8_t>(code - MODBUS_ENOBASE);
    } else if (code == ETIMEDOUT) {
        error.fault = LinkFault::Timeout;
    } else if (code == EMBBADCRC) {
        error.fault = LinkFault::BadCrc;
    } else if (code == EMBBADDATA || code == EMBBADEXC || code == EMBUNKEXC || code == EMBMDATA ||
               code == EMBBADSLAVE) {
        error.fault = LinkFault::BadResponse;
    } else {
        error.fault = LinkFault::LineLost;
    }
    return error;
}

ModbusContext newRtuContext(std::string_view port, const SerialSettings &serial) {
    return ModbusContext(modbus_new_rtu(serialDeviceName(port).c_str(), static_cast<int>(serial.baud),
                                        parityLetter(serial.parity), serial.dataBits, serial.stopBits));
}

OpenedLink openLink(const LinkTarget &target) {
    OpenedLink opened;
    opened.link.reset(
        new LinkContext{.modbus = nullptr, .target = target, .transaction = 0, .unsettled = false, .quietUntil = {}});
    opened.error = connectContext(*opened.link);
    return opened;
}

LinkError reopenLink(LinkContext &context) {
    context.modbus.reset();
    return connectContext(context);
}

LinkError readBits(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                   std::uint32_t quantity, std::vector<std::uint8_t> &bits) {
    bits.assign(quantity, 0);
    std::vector<std::uint8_t> answer;
    LinkError error = runRequest(context, station, readPdu(function, start, quantity), answer);
    if (!error.failed()) {
        for (std::uint32_t i = 0; i < quantity; ++i) {
            bits[i] = static_cast<std::uint8_t>((std::uint32_t{answer[2 + i / 8]} >> (i % 8)) & 1U);
        }
    }
    return error;
}

LinkError readRegisters(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                        std::uint32_t quantity, std::vector<std::uint16_t> &registers) {
    registers.assign(quantity, 0);
    std::vector<std::uint8_t> answer;
    LinkError error = runRequest(context, station, readPdu(function, start, quantity), answer);
    if (!error.failed()) {
        for (std::uint32_t i = 0; i < quantity; ++i) {
            registers[i] = static_cast<std::uint16_t>((std::uint32_t{answer[2 + 2 * i]} << 8U) | answer[3 + 2 * i]);
        }
    }
    return error;
}

LinkError writeCoilsWith(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                         const std::vector<std::uint8_t> &bits) {
    std::vector<std::uint8_t> answer;
    if (function == MODBUS_FC_WRITE_SINGLE_COIL && bits.size() == 1) {
        return runRequest(context, station, writeCoilPdu(start, bits[0] != 0), answer);
    }
    return runRequest(context, station, writeCoilsPdu(start, bits), answer);
}

LinkError writeRegistersWith(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                             const std::vector<std::uint16_t> &registers) {
    std::vector<std::uint8_t> answer;
    if (function == MODBUS_FC_WRITE_SINGLE_REGISTER && registers.size() == 1) {
        return runRequest(context, station, writeRegisterPdu(start, registers[0]), answer);
    }
    return runRequest(context, station, writeRegistersPdu(start, registers), answer);
}

LinkError writeCoils(LinkContext &context, std::uint8_t station, std::uint32_t start,
                     const std::vector<std::uint8_t> &bits) {
    return writeCoilsWith(context, station, MODBUS_FC_WRITE_SINGLE_COIL, start, bits);
}

LinkError writeRegisters(LinkContext &context, std::uint8_t station, std::uint32_t start,
                         const std::vector<std::uint16_t> &registers) {
    return writeRegistersWith(context, station, MODBUS_FC_WRITE_SINGLE_REGISTER, start, registers);
}

LinkError maskWriteRegister(LinkContext &context, std::uint8_t station, std::uint32_t address, std::uint16_t andMask,
                            std::uint16_t orMask) {
    std::vector<std::uint8_t> answer;
    return runRequest(context, station, maskWritePdu(address, andMask, orMask), answer);
}

} // namespace rtuaddr::cli
