// Exported entry points of the driver description: device lists and tables, defaults, serial
// settings, the optimisation table and the advanced property.  Every answer comes from the
// constants of the catalogue; the pointers handed out point into its static tables.
#include "rtuaddr.h"

#include "catalogue/driver_description.h"
#include "exports/abi_edge.h"

#include <cstring>
#include <span>

using namespace rtuaddr;

namespace {

// The host sizes the buffer for the list (3 or 5 bytes); a null buffer is skipped.
int32_t hostDeviceList(bool isWord, char *deviceListOut) noexcept {
    if (deviceListOut == nullptr) {
        return static_cast<int32_t>(deviceNames(isWord).size());
    }
    return writeDeviceList(isWord, std::span<char>(deviceListOut, deviceListCapacity(isWord)));
}

template <typename T> void store(T *out, T value) noexcept {
    if (out != nullptr) {
        *out = value;
    }
}

} // namespace

extern "C" {

RTUADDR_API int32_t RTUADDR_CALL GetWordDevice(char *deviceListOut) noexcept {
    return hostDeviceList(true, deviceListOut);
}

RTUADDR_API int32_t RTUADDR_CALL GetBitDevice(char *deviceListOut) noexcept {
    return hostDeviceList(false, deviceListOut);
}

RTUADDR_API void RTUADDR_CALL GetDefaultParameter(char *firstAddrOut, char *secondAddrOut, uint8_t *valueOut) noexcept {
    if (firstAddrOut != nullptr) {
        writeHostText(firstAddrOut, defaultParameters.firstAddress);
    }
    if (secondAddrOut != nullptr) {
        writeHostText(secondAddrOut, defaultParameters.secondAddress);
    }
    store(valueOut, defaultParameters.value);
}

RTUADDR_API uint8_t RTUADDR_CALL GetDefPLCStationNr(void) noexcept {
    return defaultStationNumber;
}

RTUADDR_API void RTUADDR_CALL GetCOMProperties(int32_t *p1, int32_t *p2, int32_t *baudRate, uint8_t *p4, uint8_t *p5,
                                               uint8_t *p6, int32_t *p7) noexcept {
    store(p1, comProperties.p1);
    store(p2, comProperties.p2);
    store(baudRate, comProperties.baudRate);
    store(p4, comProperties.p4);
    store(p5, comProperties.p5);
    store(p6, comProperties.p6);
    store(p7, comProperties.p7);
}

RTUADDR_API int32_t RTUADDR_CALL GetWordDeviceTableLength(void) noexcept {
    return static_cast<int32_t>(wordDeviceTable.size());
}

RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetWordDeviceTable(void) noexcept {
    return wordDeviceTable.data();
}

RTUADDR_API int32_t RTUADDR_CALL GetBitDeviceTableLength(void) noexcept {
    return static_cast<int32_t>(bitDeviceTable.size());
}

RTUADDR_API const DeviceTableEntry *RTUADDR_CALL GetBitDeviceTable(void) noexcept {
    return bitDeviceTable.data();
}

RTUADDR_API int32_t RTUADDR_CALL GetOptimizeTable(int32_t tableIndex) noexcept {
    return optimizeValue(tableIndex);
}

RTUADDR_API int32_t RTUADDR_CALL IsFlowControl(void) noexcept {
    return flowControl;
}

RTUADDR_API int32_t RTUADDR_CALL GetPLCAdvPropLength(void) noexcept {
    return static_cast<int32_t>(advPropTable.size());
}

RTUADDR_API const AdvPropEntry *RTUADDR_CALL GetPLCAdvProp(void) noexcept {
    return advPropTable.data();
}

RTUADDR_API int32_t RTUADDR_CALL CheckPLCAdvProp(int32_t propKind, char *propValue) noexcept {
    if (propValue == nullptr) {
        // No text to examine: a kind taken unexamined accepts, the number-list kind cannot.
        return isExaminedPropKind(propKind) ? 0 : 1;
    }
    const AdvPropCheck check = checkAdvPropValue(propKind, std::span<char>(propValue, std::strlen(propValue)));
    return check.reason == AdvPropReason::None ? 1 : 0;
}

RTUADDR_API int32_t RTUADDR_CALL SupportQWord(void) noexcept {
    return quadWordSupport;
}

RTUADDR_API int32_t RTUADDR_CALL GetNextAddr(void) noexcept {
    return nextAddrAnswer;
}

} // extern "C"
