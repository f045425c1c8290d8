// The public header compiles as C++ and declares the exports with C linkage and noexcept.
#include "rtuaddr.h"

#include <type_traits>

static_assert(sizeof(DeviceTableEntry) == 12);
static_assert(std::is_standard_layout_v<DeviceTableEntry> && std::is_standard_layout_v<AdvPropEntry>);
static_assert(noexcept(ParseAddress(nullptr, 0, 0, nullptr, nullptr, nullptr)));
static_assert(std::is_same_v<decltype(&GetAddrData),
                             int32_t (*)(char *, uint8_t, uint8_t, uint8_t, int32_t, uint8_t *, uint8_t *) noexcept>);
