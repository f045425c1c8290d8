/*
 * The exports as a host sees them: one function-pointer type per export and a record that holds
 * one pointer per export, filled by name by a platform loader (dlsym or GetProcAddress).
 * Shared by the Linux ABI test and the Windows host program; plain C.
 */
#ifndef RTUADDR_ABI_API_H
#define RTUADDR_ABI_API_H

#include "rtuaddr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(RTUADDR_CALL *GetWordDeviceFn)(char *deviceListOut);
typedef int32_t(RTUADDR_CALL *GetBitDeviceFn)(char *deviceListOut);
typedef void(RTUADDR_CALL *GetDefaultParameterFn)(char *firstAddrOut, char *secondAddrOut, uint8_t *valueOut);
typedef uint8_t(RTUADDR_CALL *GetDefPLCStationNrFn)(void);
typedef void(RTUADDR_CALL *GetCOMPropertiesFn)(int32_t *p1, int32_t *p2, int32_t *baudRate, uint8_t *p4, uint8_t *p5,
                                               uint8_t *p6, int32_t *p7);
typedef int32_t(RTUADDR_CALL *GetWordDeviceTableLengthFn)(void);
typedef const DeviceTableEntry *(RTUADDR_CALL *GetWordDeviceTableFn)(void);
typedef int32_t(RTUADDR_CALL *GetBitDeviceTableLengthFn)(void);
typedef const DeviceTableEntry *(RTUADDR_CALL *GetBitDeviceTableFn)(void);
typedef int32_t(RTUADDR_CALL *GetOptimizeTableFn)(int32_t tableIndex);
typedef int32_t(RTUADDR_CALL *IsFlowControlFn)(void);
typedef int32_t(RTUADDR_CALL *GetPLCAdvPropLengthFn)(void);
typedef const AdvPropEntry *(RTUADDR_CALL *GetPLCAdvPropFn)(void);
typedef int32_t(RTUADDR_CALL *CheckPLCAdvPropFn)(int32_t propKind, char *propValue);
typedef int32_t(RTUADDR_CALL *SupportQWordFn)(void);
typedef int32_t(RTUADDR_CALL *GetNextAddrFn)(void);
typedef int32_t(RTUADDR_CALL *ParseAddressFn)(const char *text, int32_t isWord, int32_t defaultStation,
                                              char *stationOut, char *prefixOut, char *numberOut);
typedef int32_t(RTUADDR_CALL *CheckPLCValueRangeFn)(const char *deviceText, const char *numberText, int32_t isWord);
typedef int32_t(RTUADDR_CALL *GetAddrDataFn)(char *text, uint8_t defaultLink, uint8_t defaultStation, uint8_t dataType,
                                             int32_t count, uint8_t *addrData, uint8_t *length);
typedef int32_t(RTUADDR_CALL *GetOffsetAddrFn)(const char *text, int32_t dataType, uint32_t count, int32_t isForward,
                                               char *resultOut);
typedef int32_t(RTUADDR_CALL *GetAddrValueFn)(int32_t textIndex, const char *text, int32_t isWord, char *deviceOut,
                                              int32_t *addrValue);
typedef int32_t(RTUADDR_CALL *ConvertAddressFn)(const char *fromText, const char *toText, const char *baseText,
                                                char *resultOut, int32_t dataType);
typedef int32_t(RTUADDR_CALL *plcAddrTableLenGetFn)(uint8_t isWord, const char *deviceName, int32_t *fieldCount,
                                                    int32_t *comboCount, int32_t *firstFieldIndex,
                                                    int32_t *lastFieldIndex);
typedef int32_t(RTUADDR_CALL *plcAddrTableStrGetFn)(uint8_t isWord, const char *deviceName, char **fieldTexts,
                                                    char **comboTexts);
typedef int32_t(RTUADDR_CALL *plcAddrTableIdxGetFn)(const char *addressText, uint8_t isWord, const char *deviceName,
                                                    int32_t unused4, int32_t unused5, uint16_t *stationNumber,
                                                    int32_t *fieldIndex, int32_t *comboIndex);

typedef struct RtuaddrApi {
    GetWordDeviceFn GetWordDevice;
    GetBitDeviceFn GetBitDevice;
    GetDefaultParameterFn GetDefaultParameter;
    GetDefPLCStationNrFn GetDefPLCStationNr;
    GetCOMPropertiesFn GetCOMProperties;
    GetWordDeviceTableLengthFn GetWordDeviceTableLength;
    GetWordDeviceTableFn GetWordDeviceTable;
    GetBitDeviceTableLengthFn GetBitDeviceTableLength;
    GetBitDeviceTableFn GetBitDeviceTable;
    GetOptimizeTableFn GetOptimizeTable;
    IsFlowControlFn IsFlowControl;
    GetPLCAdvPropLengthFn GetPLCAdvPropLength;
    GetPLCAdvPropFn GetPLCAdvProp;
    CheckPLCAdvPropFn CheckPLCAdvProp;
    SupportQWordFn SupportQWord;
    GetNextAddrFn GetNextAddr;
    ParseAddressFn ParseAddress;
    CheckPLCValueRangeFn CheckPLCValueRange;
    GetAddrDataFn GetAddrData;
    GetOffsetAddrFn GetOffsetAddr;
    GetAddrValueFn GetAddrValue;
    ConvertAddressFn ConvertAddress;
    plcAddrTableLenGetFn plcAddrTableLenGet;
    plcAddrTableStrGetFn plcAddrTableStrGet;
    plcAddrTableIdxGetFn plcAddrTableIdxGet;
} RtuaddrApi;

/* Looks a name up in the loaded library; returns null when the library lacks it. */
typedef void *(*AbiResolveFn)(void *context, const char *name);

/* Fills every pointer of api through resolve; returns the number of names not found, printing each. */
int abiLoadApi(RtuaddrApi *api, AbiResolveFn resolve, void *context);

typedef struct AbiTally {
    int passed;
    int failed;
} AbiTally;

/* The rows both device tables must hold, in table order: shared by the ABI cases, which read them
 * through DeviceTableEntry, and the Windows host, which reads them as raw 12-byte rows. */
typedef struct AbiDeviceRow {
    int isWord;
    int row;
    int32_t code;
    int32_t second;
    int32_t third;
} AbiDeviceRow;

extern const AbiDeviceRow abiDeviceRows[];
extern const int abiDeviceRowCount;

/* Counts one check; prints what failed. */
void abiCheck(AbiTally *tally, int ok, const char *what, const char *input);

/* The case tables, one runner per subsystem. */
void runAddressCases(const RtuaddrApi *api, AbiTally *tally);
void runCatalogueCases(const RtuaddrApi *api, AbiTally *tally);
void runArithCases(const RtuaddrApi *api, AbiTally *tally);
void runBrowserCases(const RtuaddrApi *api, AbiTally *tally);

/* Runs every table into tally, for a host that adds checks of its own to the same count. */
void abiRunTables(const RtuaddrApi *api, AbiTally *tally);

/* Runs every table and prints the closing line "N passed, M failed"; returns 0 when all passed. */
int abiRunAll(const RtuaddrApi *api);

#ifdef __cplusplus
}
#endif

#endif
