// Placeholder entry points, replaced by the subsystem's implementation.
#include "rtuaddr.h"

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL GetOffsetAddr(const char *text, int32_t dataType, uint32_t count, int32_t isForward, char *resultOut) noexcept { (void)text; (void)dataType; (void)count; (void)isForward; (void)resultOut; return {}; }
RTUADDR_API int32_t RTUADDR_CALL GetAddrValue(int32_t textIndex, const char *text, int32_t isWord, char *deviceOut, int32_t *addrValue) noexcept { (void)textIndex; (void)text; (void)isWord; (void)deviceOut; (void)addrValue; return {}; }
RTUADDR_API int32_t RTUADDR_CALL ConvertAddress(const char *fromText, const char *toText, const char *baseText, char *resultOut, int32_t dataType) noexcept { (void)fromText; (void)toText; (void)baseText; (void)resultOut; (void)dataType; return {}; }

} // extern "C"
