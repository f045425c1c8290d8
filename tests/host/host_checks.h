/*
 * Checks that only a 32-bit Windows host can make, on top of the shared ABI case tables:
 * the layouts it reads through the returned pointers, the cdecl calling convention of every
 * export, and the 8-bit device-kind flag of the browser queries passed in a full 32-bit slot.
 */
#ifndef RTUADDR_HOST_CHECKS_H
#define RTUADDR_HOST_CHECKS_H

#include "abi_api.h"

/* Row size and field offsets of DeviceTableEntry and AdvPropEntry as the host reads them. */
void runHostLayoutChecks(const RtuaddrApi *api, AbiTally *tally);

/* The 8-bit parameters count only their low byte, whatever the caller's prototype passes above it:
 * isWord of the browser queries, defaultLink, defaultStation and dataType of GetAddrData. */
void runHostFlagWidthChecks(const RtuaddrApi *api, AbiTally *tally);

/* Calls every export, found by name through resolve, many times: the caller removes the arguments,
 * the callee keeps the stack pointer and the callee-saved registers, and equal calls give equal
 * results and outputs. */
void runHostCallingChecks(const RtuaddrApi *api, AbiResolveFn resolve, void *context, AbiTally *tally);

#endif
