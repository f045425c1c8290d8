/* libmodbus's build settings for 32-bit Windows with mingw-w64, in place of the config.h that
 * its configure script writes on a Unix host.  The four library sources include it.
 *
 * Windows has no RS-485 ioctl (TIOCSRS485) and no modem-control ioctl for RTS (TIOCM_RTS): the
 * serial backend then refuses modbus_rtu_set_serial_mode and modbus_rtu_set_rts with ENOTSUP,
 * and keeps RTS as the COM port's DCB sets it.  There is no <byteswap.h>, accept4() or
 * strlcpy(); libmodbus falls back on the compiler's byte swaps and its own strlcpy. */
#ifndef RTUADDR_LIBMODBUS_CONFIG_H
#define RTUADDR_LIBMODBUS_CONFIG_H

#define HAVE_DECL_TIOCSRS485 0
#define HAVE_DECL_TIOCM_RTS 0

#endif
