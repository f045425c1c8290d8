// The libmodbus context of a Modbus TCP connection, the device commands' and the bus probe's: its
// owner, which closes and frees it.  Serial lines are the tool's own (line_io.h).  Only the
// link's .cpp files include it, as only they include modbus.h.
#pragma once

#include <modbus.h>

#include <memory>

namespace rtuaddr::platform {

struct ModbusCloser {
    void operator()(modbus_t *context) const {
        modbus_close(context);
        modbus_free(context);
    }
};
using ModbusContext = std::unique_ptr<modbus_t, ModbusCloser>;

} // namespace rtuaddr::platform
