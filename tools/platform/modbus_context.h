// The libmodbus context that both sides of the link use, the device commands' and the
// simulator's: its owner, which closes and frees it, and a new RTU context for a serial port.
// Only the link's .cpp files include it, as only they include modbus.h.
#pragma once

#include "ground/serial_settings.h"

#include <modbus.h>

#include <memory>
#include <string_view>

namespace rtuaddr::cli {

struct ModbusCloser {
    void operator()(modbus_t *context) const {
        modbus_close(context);
        modbus_free(context);
    }
};
using ModbusContext = std::unique_ptr<modbus_t, ModbusCloser>;

// An RTU context, not yet connected, for the serial port the user named (libmodbus gets
// serialDeviceName of it) at the given settings; null when libmodbus refuses them (errno tells).
[[nodiscard]] ModbusContext newRtuContext(std::string_view port, const SerialSettings &serial);

} // namespace rtuaddr::cli
