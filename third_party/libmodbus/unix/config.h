/* libmodbus's build settings for Linux with glibc, in place of the config.h that its configure
 * script writes: what that script finds on Debian, where the library's own package is built.
 * The four library sources include it after the system headers, so _GNU_SOURCE (accept4) is
 * set on the command line instead (third_party/libmodbus/CMakeLists.txt).
 *
 * The serial backend drives RS-485 through the TIOCSRS485 ioctl and RTS through TIOCM_RTS; the
 * TCP backend accepts with accept4 and SOCK_CLOEXEC.  glibc before 2.38 has no strlcpy:
 * libmodbus uses its own. */
#ifndef RTUADDR_LIBMODBUS_CONFIG_H
#define RTUADDR_LIBMODBUS_CONFIG_H

#define HAVE_ACCEPT4 1
#define HAVE_BYTESWAP_H 1
#define HAVE_DECL_TIOCSRS485 1
#define HAVE_DECL_TIOCM_RTS 1

#endif
