#include "link/modbus_link.h"
#include "link/link_context.h"
#include "platform/line_io.h"
#include "platform/platform.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace rtuaddr::link {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::platform;

void LinkContextDeleter::operator()(LinkContext *context) const {
    delete context; // NOLINT(cppcoreguidelines-owning-memory): the owner of a LinkContext
}

namespace {

LinkError connectContext(LinkContext &context) {
    const LinkTarget &target = context.target;
    context.pending.clear();
    if (!transportOf(target.transport).connection) {
        std::string why;
        context.line = ByteLine::openSerial(target.port, target.serial, why);
        if (!context.line.isOpen()) {
            return {.fault = LinkFault::Open, .exception = 0, .detail = why};
        }
        return {};
    }
    clearOpenError();
    // The protocol-independent form resolves host names and IPv6 addresses; modbus_new_tcp
    // takes dotted IPv4 addresses only.  Over RTU over TCP libmodbus only connects: the link
    // frames every request itself.
    context.modbus = ModbusContext(modbus_new_tcp_pi(target.host.c_str(), std::to_string(target.tcpPort).c_str()));
    if (!context.modbus) {
        LinkError error = lastError();
        error.fault = LinkFault::Open;
        return error;
    }
    modbus_t *modbus = context.modbus.get();
    // libmodbus only connects: the link writes each request and reads its answer itself.
    const std::uint32_t seconds = target.timeoutMs / 1000;
    const std::uint32_t micros = (target.timeoutMs % 1000) * 1000;
    if (modbus_set_response_timeout(modbus, seconds, micros) == -1 ||
        modbus_set_error_recovery(modbus, MODBUS_ERROR_RECOVERY_NONE) == -1 || modbus_connect(modbus) == -1) {
        LinkError error = lastError();
        error.fault = LinkFault::Open;
        error.detail = openErrorText("no connection (refused, or no answer before the timeout)");
        context.modbus.reset();
        return error;
    }
    context.line = ByteLine::ofSocket(modbus_get_socket(modbus));
    return {};
}

} // namespace

LinkError lastError() {
    const int code = errno;
    LinkError error;
    error.detail = modbus_strerror(code);
    if (error.detail.starts_with("Unknown error")) {
        // The C run-time of Windows has no words for the socket codes: none is shown.
        error.detail = "system error " + std::to_string(code);
    }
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

OpenedLink openLink(const LinkTarget &target) {
    OpenedLink opened;
    opened.link.reset(new LinkContext{.modbus = nullptr,
                                      .line = {},
                                      .target = target,
                                      .transaction = 0,
                                      .unsettled = false,
                                      .quietUntil = {},
                                      .pending = {},
                                      .lateMs = 0,
                                      .phaseMark = 0,
                                      .echo = startingEcho(target)});
    opened.error = connectContext(*opened.link);
    return opened;
}

LinkError reopenLink(LinkContext &context) {
    context.line.close();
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
    if (function == function::writeSingleCoil && bits.size() == 1) {
        return runRequest(context, station, writeCoilPdu(start, bits[0] != 0), answer);
    }
    return runRequest(context, station, writeCoilsPdu(start, bits), answer);
}

LinkError writeRegistersWith(LinkContext &context, std::uint8_t station, std::uint8_t function, std::uint32_t start,
                             const std::vector<std::uint16_t> &registers) {
    std::vector<std::uint8_t> answer;
    if (function == function::writeSingleRegister && registers.size() == 1) {
        return runRequest(context, station, writeRegisterPdu(start, registers[0]), answer);
    }
    return runRequest(context, station, writeRegistersPdu(start, registers), answer);
}

LinkError writeCoils(LinkContext &context, std::uint8_t station, std::uint32_t start,
                     const std::vector<std::uint8_t> &bits) {
    return writeCoilsWith(context, station, function::writeSingleCoil, start, bits);
}

LinkError writeRegisters(LinkContext &context, std::uint8_t station, std::uint32_t start,
                         const std::vector<std::uint16_t> &registers) {
    return writeRegistersWith(context, station, function::writeSingleRegister, start, registers);
}

LinkError maskWriteRegister(LinkContext &context, std::uint8_t station, std::uint32_t address, std::uint16_t andMask,
                            std::uint16_t orMask) {
    std::vector<std::uint8_t> answer;
    return runRequest(context, station, maskWritePdu(address, andMask, orMask), answer);
}

} // namespace rtuaddr::link
