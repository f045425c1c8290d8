#include "link/modbus_link.h"
#include "link/modbus_context.h"
#include "link/platform.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

namespace rtuaddr::cli {

struct LinkContext {
    ModbusContext modbus;
    LinkTarget target;
};

void LinkContextDeleter::operator()(LinkContext *context) const {
    delete context; // NOLINT(cppcoreguidelines-owning-memory): the owner of a LinkContext
}

namespace {

// The longest silence between two characters of an answer: far above 1.5 characters at 1200
// baud (14 ms) and the latency of USB serial adapters (16 ms).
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

// The error behind the last libmodbus call that returned -1, from errno.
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
    // not after libmodbus's default half second for every further byte.
    const std::uint32_t byteMicros = std::min(target.timeoutMs, maxByteGapMs) * 1000;
    if (modbus_set_response_timeout(modbus, seconds, micros) == -1 ||
        modbus_set_byte_timeout(modbus, 0, byteMicros) == -1 ||
        modbus_set_error_recovery(modbus, MODBUS_ERROR_RECOVERY_PROTOCOL) == -1 || modbus_connect(modbus) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Open;
        error.detail = openErrorText(target.tcp ? "no connection (refused, or no answer before the timeout)"
                                                : "the port cannot be opened");
        context.modbus.reset();
        return error;
    }
    return {};
}

// Runs one request for a station, again after a timeout or a bad answer as often as the
// retries allow.  A call returns -1 on failure, as libmodbus's calls do.
LinkError run(LinkContext &context, std::uint8_t station, const std::function<int(modbus_t *)> &call) {
    if (!context.modbus) {
        return {.fault = LinkFault::LineLost, .exception = 0, .detail = "the line is not open"};
    }
    modbus_t *modbus = context.modbus.get();
    if (!context.target.tcp && station == MODBUS_BROADCAST_ADDRESS) {
        // A broadcast gets no reply on a serial line; waiting for one would only time out.
        return {.fault = LinkFault::Refused, .exception = 0, .detail = "broadcast"};
    }
    if (modbus_set_slave(modbus, station) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Refused;
        return error;
    }
    LinkError error;
    for (std::uint32_t attempt = 0; attempt <= context.target.retries; ++attempt) {
        if (call(modbus) != -1) {
            return {};
        }
        error = lastError();
        const bool worthRetry = error.fault == LinkFault::Timeout || error.fault == LinkFault::BadCrc ||
                                error.fault == LinkFault::BadResponse;
        if (!worthRetry) {
            break;
        }
        modbus_flush(modbus);
    }
    return error;
}

} // namespace

ModbusContext newRtuContext(std::string_view port, const SerialSettings &serial) {
    return ModbusContext(modbus_new_rtu(serialDeviceName(port).c_str(), static_cast<int>(serial.baud),
                                        parityLetter(serial.parity), serial.dataBits, serial.stopBits));
}

OpenedLink openLink(const LinkTarget &target) {
    OpenedLink opened;
    opened.link.reset(new LinkContext{.modbus = nullptr, .target = target});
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
    return run(context, station, [&](modbus_t *modbus) {
        const int address = static_cast<int>(start);
        const int count = static_cast<int>(quantity);
        return function == MODBUS_FC_READ_COILS ? modbus_read_bits(modbus, address, count, bits.data())
                                                : modbus_read_input_bits(modbus, address, count, bits.data());
    });
}

LinkError readRegisters(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                        std::uint32_t quantity, std::vector<std::uint16_t> &registers) {
    registers.assign(quantity, 0);
    return run(context, station, [&](modbus_t *modbus) {
        const int address = static_cast<int>(start);
        const int count = static_cast<int>(quantity);
        return function == MODBUS_FC_READ_HOLDING_REGISTERS
                   ? modbus_read_registers(modbus, address, count, registers.data())
                   : modbus_read_input_registers(modbus, address, count, registers.data());
    });
}

LinkError writeCoils(LinkContext &context, std::uint8_t station, std::uint32_t start,
                     const std::vector<std::uint8_t> &bits) {
    return run(context, station, [&](modbus_t *modbus) {
        if (bits.size() == 1) {
            return modbus_write_bit(modbus, static_cast<int>(start), bits[0] != 0 ? 1 : 0);
        }
        return modbus_write_bits(modbus, static_cast<int>(start), static_cast<int>(bits.size()), bits.data());
    });
}

LinkError writeRegisters(LinkContext &context, std::uint8_t station, std::uint32_t start,
                         const std::vector<std::uint16_t> &registers) {
    return run(context, station, [&](modbus_t *modbus) {
        if (registers.size() == 1) {
            return modbus_write_register(modbus, static_cast<int>(start), registers[0]);
        }
        return modbus_write_registers(modbus, static_cast<int>(start), static_cast<int>(registers.size()),
                                      registers.data());
    });
}

LinkError maskWriteRegister(LinkContext &context, std::uint8_t station, std::uint32_t address, std::uint16_t andMask,
                            std::uint16_t orMask) {
    return run(context, station, [&](modbus_t *modbus) {
        return modbus_mask_write_register(modbus, static_cast<int>(address), andMask, orMask);
    });
}

} // namespace rtuaddr::cli
