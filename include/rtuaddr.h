/*
 * rtuaddr.h - address handling of a Modbus RTU device driver.
 *
 * The library describes the driver's devices, parses and validates address
 * texts such as "1#2@W40001", "W40001.05" or "B10001", encodes an address
 * into a 7-byte record, moves addresses by items or bits, converts an address
 * by the distance between two others, and fills the lists of an address
 * browser.  It does no I/O, allocates nothing and keeps no connection.
 *
 * Devices (five-digit Modbus reference numbering):
 *   word devices  W30001..W40000   input registers        code 0x01
 *                 W40001..W65535   holding registers      code 0x00
 *   bit devices   W30001.0..W40000.15  input register bits    code 0x81
 *                 W40001.0..W65535.15  holding register bits  code 0x80
 *                 B1..B10000       coils                  code 0x82
 *                 B10001..B20000   discrete inputs        code 0x83
 *
 * Address text: [link "#"] [station "@"] prefix number, e.g. 1#2@W40001.
 *
 * Conventions common to every export:
 *   - cdecl (the caller removes the arguments), undecorated names.
 *   - Texts are NUL-terminated 8-bit texts.  Output buffers belong to the
 *     caller, who sizes them as stated below; the library never checks a
 *     buffer's size and never frees anything.
 *   - An output buffer may share bytes with an input text: every text is
 *     copied as memmove copies.  ParseAddress writes stationOut, prefixOut
 *     and numberOut in that order, each from the text as it stands then;
 *     GetOffsetAddr and ConvertAddress leave in resultOut the bytes that a
 *     buffer of its own would receive.
 *   - Results are 1 for success and 0 for failure unless stated otherwise.
 *     An output written before a failing check is not cleared.
 *   - Calls are not synchronised: the host makes one call at a time.
 *   - Null pointers never crash a call.  A null input text reads as the empty text and a null
 *     output is not written, except where a call cannot do its job without it:
 *     ParseAddress with a null text or stationOut, GetAddrData with a null text, addrData or
 *     length, and GetOffsetAddr with a null text or resultOut return 0 and write nothing
 *     (GetAddrData still upper-cases a text it was given); ConvertAddress with a null resultOut
 *     returns its result and writes nothing; CheckPLCAdvProp with a null value of kind 2
 *     returns 0.
 *
 * This header is C89-clean and may be included from C++.
 */
#ifndef RTUADDR_H
#define RTUADDR_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define RTUADDR_CALL __cdecl
#else
#define RTUADDR_CALL
#endif

#if defined(_WIN32)
/* On Windows the module-definition file alone decides what is exported. */
#define RTUADDR_API
#elif defined(__GNUC__)
#define RTUADDR_API __attribute__((visibility("default")))
#else
#define RTUADDR_API
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define RTUADDR_NOEXCEPT noexcept
#else
#define RTUADDR_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One row of a device table: three signed 32-bit values, no padding. */
typedef struct DeviceTableEntry {
    int32_t code;   /* device code of the data area */
    int32_t second; /* 1 for word devices, 16 for bit devices (host-interpreted) */
    int32_t third;  /* 1 word devices, 16 register bits, 0 coils/inputs (host-interpreted) */
} DeviceTableEntry;

/* One advanced property: a constant text and its length including the NUL. */
typedef struct AdvPropEntry {
    const char *text;
    int32_t length;
} AdvPropEntry;

/* ---- Driver description ------------------------------------------------ */

/* Writes "W|" into deviceListOut (at least 3 bytes).  Returns 1, the number of names. */
RTUADDR_API int32_t RTUADDR_CALL GetWordDevice(char *deviceListOut) RTUADDR_NOEXCEPT;

/* Writes "W|B|" into deviceListOut (at least 5 bytes).  Returns 2. */
RTUADDR_API int32_t RTUADDR_CALL GetBitDevice(char *deviceListOut) RTUADDR_NOEXCEPT;

/* Copies "W40100" and "W40200" (7 bytes each) and stores 2 in *valueOut. */
RTUADDR_API void RTUADDR_CALL GetDefaultParameter(char *firstAddrOut, char *secondAddrOut, uint8_t *valueOut) RTUADDR_NOEXCEPT;

/* Returns 1, the default station number. */
RTUADDR_API uint8_t RTUADDR_CALL GetDefPLCStationNr(void) RTUADDR_NOEXCEPT;

/* Stores 2, 0, 9600 (baud rate), 8, 1, 2, 1 through the seven pointers, in that order. */
RTUADDR_API void RTUADDR_CALL GetCOMProperties(int32_t *p1, int32_t *p2, int32_t *baudRate, uint8_t *p4, uint8_t *p5,
                                               uint8_t *p6, int32_t *p7) RTUADDR_NOEXCEPT;

/* Word device table: 2 rows (holding, input registers).  The pointer stays valid for the life
 * of the library; the host must not write through it. */
RTUADDR_API int32_t RTUADDR_CALL GetWordDeviceTableLength(void) RTUADDR_NOEXCEPT;
RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetWordDeviceTable(void) RTUADDR_NOEXCEPT;

/* Bit device table: 4 rows (holding register bits, input register bits, coils, discrete inputs). */
RTUADDR_API int32_t RTUADDR_CALL GetBitDeviceTableLength(void) RTUADDR_NOEXCEPT;
RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetBitDeviceTable(void) RTUADDR_NOEXCEPT;

/* Returns optimisation value tableIndex (0..4: 60, 60, 1, 1, 2); 0 for any other index. */
RTUADDR_API int32_t RTUADDR_CALL GetOptimizeTable(int32_t tableIndex) RTUADDR_NOEXCEPT;

/* Returns 0: the driver uses no flow control. */
RTUADDR_API int32_t RTUADDR_CALL IsFlowControl(void) RTUADDR_NOEXCEPT;

/* Advanced properties: 1 entry, "1auto|auto|0x06|0x10" with length 21. */
RTUADDR_API int32_t RTUADDR_CALL GetPLCAdvPropLength(void) RTUADDR_NOEXCEPT;
RTUADDR_API const AdvPropEntry *RTUADDR_CALL GetPLCAdvProp(void) RTUADDR_NOEXCEPT;

/* Checks a value for advanced property kind propKind.  Kind 2 takes comma-separated decimal
 * numbers 0..256 and is split in place: the first comma behind each piece examined becomes a
 * NUL.  Every other kind is accepted without looking at the text.  Returns 1 or 0. */
RTUADDR_API int32_t RTUADDR_CALL CheckPLCAdvProp(int32_t propKind, char *propValue) RTUADDR_NOEXCEPT;

/* Returns 1: quad-word items (data type 6, four registers) are supported. */
RTUADDR_API int32_t RTUADDR_CALL SupportQWord(void) RTUADDR_NOEXCEPT;

/* Returns 1. */
RTUADDR_API int32_t RTUADDR_CALL GetNextAddr(void) RTUADDR_NOEXCEPT;

/* ---- Address text ------------------------------------------------------ */

/* Splits text into station text, device prefix and number text.
 *   isWord          nonzero: word devices ("W"); zero: bit devices ("W", "B").
 *   defaultStation  used, written with "%d", when the text has no station part.
 *   stationOut      required; written even when the station then fails its check.
 *   prefixOut       may be null; written once a device prefix has matched.
 *   numberOut       may be null; when null the 5-character limit on word numbers is not checked.
 * Returns 1 when the text parses: station 0..255 and a known prefix. */
RTUADDR_API int32_t RTUADDR_CALL ParseAddress(const char *text, int32_t isWord, int32_t defaultStation,
                                              char *stationOut, char *prefixOut, char *numberOut) RTUADDR_NOEXCEPT;

/* Returns 1 when some device range row accepts numberText for the device deviceText begins with. */
RTUADDR_API int32_t RTUADDR_CALL CheckPLCValueRange(const char *deviceText, const char *numberText, int32_t isWord) RTUADDR_NOEXCEPT;

/* Encodes text into the 7-byte record
 *   link & 0x7F, station, device code, word part (LE16), bit part (LE16; coils/inputs: number - 1)
 * and stores 7 in *length.  dataType 0 selects bit devices, any other value word devices;
 * for word devices an item is 2 registers (dataType 2), 4 (dataType 6) or 1, and count items
 * must fit below the area's last register.  The text is upper-cased in place after its leading
 * blanks, also when the call fails.  addrData and length are written only on success. */
RTUADDR_API int32_t RTUADDR_CALL GetAddrData(char *text, uint8_t defaultLink, uint8_t defaultStation, uint8_t dataType,
                                             int32_t count, uint8_t *addrData, uint8_t *length) RTUADDR_NOEXCEPT;

/* ---- Address arithmetic ------------------------------------------------ */

/* Moves text forward (isForward nonzero) or back by count items of dataType (registers for
 * word devices, bits for bit devices), carrying between bit and register for register bits.
 * resultOut receives first a copy of text (so it must hold text), then on success the moved
 * address (at most 24 characters): station part only when text has "@" at index 1 or more,
 * never the link part, numbers without leading zeros.  Returns 1 or 0. */
RTUADDR_API int32_t RTUADDR_CALL GetOffsetAddr(const char *text, int32_t dataType, uint32_t count, int32_t isForward,
                                               char *resultOut) RTUADDR_NOEXCEPT;

/* Measures text as one number: the register number, register * 16 + bit, or the coil/input
 * number.  For word and "B" rows the value is built on *addrValue's previous content, so set
 * it to 0 first.  Writes the device prefix (2 bytes) into deviceOut.  A text that no row
 * matches writes nothing.  textIndex is not used.  Returns 0. */
RTUADDR_API int32_t RTUADDR_CALL GetAddrValue(int32_t textIndex, const char *text, int32_t isWord, char *deviceOut,
                                              int32_t *addrValue) RTUADDR_NOEXCEPT;

/* Writes into resultOut the address that lies as far from baseText as toText lies from fromText,
 * crossing between input and holding registers and between coils and discrete inputs.
 * Returns 1 (resultOut holds the moved address, or a copy of baseText when the distance is 0 or
 * the move does not fit), -2 when fromText and toText name different devices, -3 when toText and
 * baseText do (resultOut untouched).  resultOut must hold baseText and 24 characters. */
RTUADDR_API int32_t RTUADDR_CALL ConvertAddress(const char *fromText, const char *toText, const char *baseText,
                                                char *resultOut, int32_t dataType) RTUADDR_NOEXCEPT;

/* ---- Address browser --------------------------------------------------- */

/* Sizes the browser lists of device deviceName ("W" with isWord nonzero; "W" or "B" with isWord
 * zero; only the low 8 bits of isWord count).  Returns 1; -1 for a device the browser does not
 * support.  For an unknown device both counts are 0 and the index outputs are not written. */
RTUADDR_API int32_t RTUADDR_CALL plcAddrTableLenGet(uint8_t isWord, const char *deviceName, int32_t *fieldCount,
                                                    int32_t *comboCount, int32_t *firstFieldIndex,
                                                    int32_t *lastFieldIndex) RTUADDR_NOEXCEPT;

/* Fills the lists sized by the latest successful plcAddrTableLenGet: field texts replace what
 * their buffers held, combination texts are appended to them.  Returns 1. */
RTUADDR_API int32_t RTUADDR_CALL plcAddrTableStrGet(uint8_t isWord, const char *deviceName, char **fieldTexts,
                                                    char **comboTexts) RTUADDR_NOEXCEPT;

/* Finds addressText ("station@" device number) in the browser lists.  stationNumber is always
 * written; fieldIndex and comboIndex only when the device matches.  The fourth and fifth
 * arguments are ignored.  Returns 1. */
RTUADDR_API int32_t RTUADDR_CALL plcAddrTableIdxGet(const char *addressText, uint8_t isWord, const char *deviceName,
                                                    int32_t unused4, int32_t unused5, uint16_t *stationNumber,
                                                    int32_t *fieldIndex, int32_t *comboIndex) RTUADDR_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* RTUADDR_H */
