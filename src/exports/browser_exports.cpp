// Placeholder entry points, replaced by the subsystem's implementation.
#include "rtuaddr.h"

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL plcAddrTableLenGet(uint8_t isWord, const char *deviceName, int32_t *fieldCount, int32_t *comboCount, int32_t *firstFieldIndex, int32_t *lastFieldIndex) noexcept { (void)isWord; (void)deviceName; (void)fieldCount; (void)comboCount; (void)firstFieldIndex; (void)lastFieldIndex; return {}; }
RTUADDR_API int32_t RTUADDR_CALL plcAddrTableStrGet(uint8_t isWord, const char *deviceName, char **fieldTexts, char **comboTexts) noexcept { (void)isWord; (void)deviceName; (void)fieldTexts; (void)comboTexts; return {}; }
RTUADDR_API int32_t RTUADDR_CALL plcAddrTableIdxGet(const char *addressText, uint8_t isWord, const char *deviceName, int32_t unused4, int32_t unused5, uint16_t *stationNumber, int32_t *fieldIndex, int32_t *comboIndex) noexcept { (void)addressText; (void)isWord; (void)deviceName; (void)unused4; (void)unused5; (void)stationNumber; (void)fieldIndex; (void)comboIndex; return {}; }

} // extern "C"
