// Placeholder entry points, replaced by the subsystem's implementation.
#include "rtuaddr.h"

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL GetWordDevice(char *deviceListOut) noexcept { (void)deviceListOut; return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetBitDevice(char *deviceListOut) noexcept { (void)deviceListOut; return {}; }
RTUADDR_API void RTUADDR_CALL GetDefaultParameter(char *firstAddrOut, char *secondAddrOut, uint8_t *valueOut) noexcept { (void)firstAddrOut; (void)secondAddrOut; (void)valueOut;  }
RTUADDR_API uint8_t RTUADDR_CALL GetDefPLCStationNr(void) noexcept { return {}; }
RTUADDR_API void RTUADDR_CALL GetCOMProperties(int32_t *p1, int32_t *p2, int32_t *baudRate, uint8_t *p4, uint8_t *p5, uint8_t *p6, int32_t *p7) noexcept { (void)p1; (void)p2; (void)baudRate; (void)p4; (void)p5; (void)p6; (void)p7;  }
RTUADDR_API int32_t RTUADDR_CALL GetWordDeviceTableLength(void) noexcept { return {}; }
RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetWordDeviceTable(void) noexcept { return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetBitDeviceTableLength(void) noexcept { return {}; }
RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetBitDeviceTable(void) noexcept { return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetOptimizeTable(int32_t tableIndex) noexcept { (void)tableIndex; return {}; }
RTUADDR_API int32_t RTUADDR_CALL IsFlowControl(void) noexcept { return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetPLCAdvPropLength(void) noexcept { return {}; }
RTUADDR_API const AdvPropEntry *RTUADDR_CALL GetPLCAdvProp(void) noexcept { return {}; }
RTUADDR_API int32_t RTUADDR_CALL CheckPLCAdvProp(int32_t propKind, char *propValue) noexcept { (void)propKind; (void)propValue; return {}; }
RTUADDR_API int32_t RTUADDR_CALL SupportQWord(void) noexcept { return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetNextAddr(void) noexcept { return {}; }

} // extern "C"
