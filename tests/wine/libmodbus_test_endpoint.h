/* Force-included into libmodbus's own unit-test programs when they are built for Windows.  The
 * programs name a fixed TCP port (1502) and fixed serial devices (/dev/ttyUSB0, /dev/ttyUSB1);
 * the test gives them a free port and a COM port through the environment instead:
 *   LIBMODBUS_TEST_PORT    the TCP port both programs use
 *   LIBMODBUS_TEST_DEVICE  the serial device, e.g. COM5
 * Unset, the programs keep their own.  A NULL device stays NULL: the client checks that
 * modbus_new_rtu refuses it. */
#ifndef RTUADDR_LIBMODBUS_TEST_ENDPOINT_H
#define RTUADDR_LIBMODBUS_TEST_ENDPOINT_H

#include <stdlib.h>

#include <modbus.h>

static int libmodbusTestPort(int port) {
    const char *text = getenv("LIBMODBUS_TEST_PORT");
    return text != NULL && *text != '\0' ? atoi(text) : port;
}

static const char *libmodbusTestDevice(const char *device) {
    const char *text = getenv("LIBMODBUS_TEST_DEVICE");
    return device != NULL && text != NULL && *text != '\0' ? text : device;
}

/* A function-like macro is not expanded again inside its own replacement, so these call the
 * real functions; modbus.h is included above, so its declarations stay untouched. */
#define modbus_new_tcp(ip, port) modbus_new_tcp((ip), libmodbusTestPort(port))
#define modbus_new_rtu(device, baud, parity, bits, stop) \
    modbus_new_rtu(libmodbusTestDevice(device), (baud), (parity), (bits), (stop))

#endif
