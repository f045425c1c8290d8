// No export allocates: every export runs, over inputs that reach each of its paths (valid and
// refused addresses, every device, every data type, both directions, the three browser records and
// the full list fill of the bit "W" record), while every heap allocation of the process is counted.
//
// Counting: in a plain build this file replaces malloc, calloc, realloc, aligned_alloc,
// posix_memalign, memalign and every form of operator new with versions that count and forward to
// the C library's own allocator; the exports, which run in librtuaddr.so, bind to these
// replacements like any other code of the process.  Under AddressSanitizer the sanitizer owns the
// allocator, so the same counting is done through its allocation hooks instead.
#include "rtuaddr.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RTUADDR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RTUADDR_TEST_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

void noteAllocation() noexcept {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

#if defined(RTUADDR_TEST_ASAN)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                                         void (*freeHook)(const volatile void *));

namespace {

void countingMallocHook(const volatile void *, std::size_t) {
    noteAllocation();
}
void ignoreFree(const volatile void *) {}

const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countingMallocHook, ignoreFree) != 0;

} // namespace

#else

// The C library's allocator under its own names, so that the replacements can forward to it.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {
const bool hooksInstalled = true;

void *countedAligned(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void *newOrThrow(std::size_t size) {
    noteAllocation();
    void *pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void *alignedNewOrThrow(std::size_t size, std::align_val_t alignment) {
    void *pointer = countedAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}
} // namespace

// NOLINTBEGIN: replacements of the C library's and the language's allocation functions.
extern "C" {
void *malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void free(void *pointer) noexcept {
    __libc_free(pointer);
}
void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return countedAligned(alignment, size);
}
void *memalign(std::size_t alignment, std::size_t size) noexcept {
    return countedAligned(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept {
    void *pointer = countedAligned(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}
}

void *operator new(std::size_t size) {
    return newOrThrow(size);
}
void *operator new[](std::size_t size) {
    return newOrThrow(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    return alignedNewOrThrow(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return alignedNewOrThrow(size, alignment);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return countedAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return countedAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void operator delete(void *pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, const std::nothrow_t &) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, const std::nothrow_t &) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, std::align_val_t, const std::nothrow_t &) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, std::align_val_t, const std::nothrow_t &) noexcept {
    __libc_free(pointer);
}
// NOLINTEND

#endif

namespace {

// Counts the allocations made while body runs.
template <typename Body> std::size_t allocationsDuring(Body body) {
    allocations.store(0);
    counting.store(true);
    body();
    counting.store(false);
    return allocations.load();
}

// Work areas of the calls, all made before counting starts.
struct Areas {
    std::array<char, 64> text{};
    std::array<char, 64> station{};
    std::array<char, 64> prefix{};
    std::array<char, 64> number{};
    std::array<char, 64> result{};
    std::array<std::uint8_t, 8> addrData{};
    std::uint8_t length = 0;
};
Areas areas;

void setText(const char *text) {
    std::strncpy(areas.text.data(), text, areas.text.size() - 1);
    areas.text.back() = '\0';
}

// Address texts that reach every branch of the parser, the range walk, the encoder and the moves:
// link and station parts valid and not, every device and area, malformed numbers, bounds, too long.
constexpr std::array addressTexts = {
    "",
    "W",
    "B",
    "X40001",
    "w40001",
    "W40001",
    "W65535",
    "W65536",
    "W30001",
    "W30000",
    "W40000",
    "W00001",
    "W040001",
    "W4000A",
    "W400.1",
    "W40001.0",
    "W40001.15",
    "W40001.16",
    "W30001.0",
    "W40001.015",
    "W123456.1",
    "W.1",
    "W40001.",
    "W40001.1A",
    "W65535.15",
    "W40002.3",
    "B1",
    "B10000",
    "B10001",
    "B20000",
    "B0",
    "B20001",
    "B000001",
    "B1.0",
    "B00001",
    "1#2@W40001",
    " 1#2@w40001",
    "200#W40001",
    "256#W40001",
    "1x#W40001",
    "#W40001",
    "1#2#W40001",
    "007@W40001",
    "255@W40001",
    "256@W40001",
    "65536@W40001",
    "1a@W40001",
    "@W40001",
    "1#@W40001",
    "#1@W40001",
    "1@2#W40001",
    "W40001@",
    "W40001#W40002",
    "2#5@W40001",
    "1#W40001",
    "\tW40001",
    "W40001 ",
    "   ",
    "123456789012345678901",
    "00000000000000000001@W40001",
    "0000000000000000000001#W40001",
    "W40001.1234567890123456789012345",
};

constexpr std::array<std::uint8_t, 5> dataTypes = {0, 1, 2, 6, 0xFF};
constexpr std::array<std::int32_t, 6> counts = {0, 1, 9, 20, 10000, INT32_MIN};

void runParseAddress() {
    for (const char *text : addressTexts) {
        for (const std::int32_t isWord : {0, 1}) {
            for (const std::int32_t defaultStation : {1, 0, 256, -1, INT32_MIN}) {
                (void)ParseAddress(text, isWord, defaultStation, areas.station.data(), areas.prefix.data(),
                                   areas.number.data());
                (void)ParseAddress(text, isWord, defaultStation, areas.station.data(), nullptr, nullptr);
            }
        }
    }
}

void runCheckPLCValueRange() {
    for (const char *text : addressTexts) {
        for (const std::int32_t isWord : {0, 1}) {
            for (const char *device : {"W", "B", "X", "W40001", ""}) {
                (void)CheckPLCValueRange(device, text, isWord);
                if (text[0] != '\0') {
                    (void)CheckPLCValueRange(device, text + 1, isWord); // the number without its prefix
                }
            }
        }
    }
}

void runGetAddrData() {
    for (const char *text : addressTexts) {
        for (const std::uint8_t dataType : dataTypes) {
            for (const std::int32_t count : counts) {
                setText(text);
                (void)GetAddrData(areas.text.data(), 0, 1, dataType, count, areas.addrData.data(), &areas.length);
            }
        }
    }
}

void runGetOffsetAddr() {
    for (const char *text : addressTexts) {
        for (const std::uint8_t dataType : dataTypes) {
            for (const std::uint32_t count : {0U, 1U, 3U, 4U, 16U, 19U, 20U, 9999U, 10000U, 2147483649U, 4294967295U}) {
                for (const std::int32_t isForward : {0, 1}) {
                    (void)GetOffsetAddr(text, dataType, count, isForward, areas.result.data());
                }
            }
        }
    }
}

void runGetAddrValue() {
    for (const char *text : addressTexts) {
        for (const std::int32_t isWord : {0, 1}) {
            std::int32_t value = 7;
            (void)GetAddrValue(0, text, isWord, areas.prefix.data(), &value);
        }
    }
}

struct Conversion {
    const char *from;
    const char *to;
    const char *base;
    std::int32_t dataType;
};
constexpr std::array conversions = {
    Conversion{"W40001",      "W40011",      "W40101",     1},
    Conversion{"W40011",      "W40001",      "W40101",     1},
    Conversion{"W40001",      "W30001",      "W40101",     1},
    Conversion{"W39990",      "W40000",      "W39995",     1},
    Conversion{"W40001.15",   "W40002.1",    "W40010.0",   0},
    Conversion{"W40002.0",    "W40001.15",   "W40001.0",   0},
    Conversion{"B1",          "B10001",      "B5",         0},
    Conversion{"B1",          "B2",          "B00005",     0},
    Conversion{"W40001",      "W40002",      "W40101",     6},
    Conversion{"1@W40001",    "2@W40003",    "3@W40010",   1},
    Conversion{"W40001",      "W40002",      "2#5@W40101", 1},
    Conversion{"W40001",      "W40001",      "007@W40101", 1},
    Conversion{"W1",          "W11",         "W40001",     1},
    Conversion{"W40001",      "W40002",      "W65535",     1},
    Conversion{"B5",          "B1",          "B3",         0},
    Conversion{"W40001",      "B1",          "W40001",     0},
    Conversion{"W40001",      "W40002",      "B1",         0},
    Conversion{"1#W40001",    "W40002",      "W40010",     1},
    Conversion{"X1",          "X2",          "W40001",     1},
    Conversion{"X1",          "X2",          "X3",         1},
    Conversion{"W0",          "W2147483647", "W40001",     1},
    Conversion{"W4294967295", "W2147483647", "W40001",     1},
};

void runConvertAddress() {
    for (const Conversion &conversion : conversions) {
        (void)ConvertAddress(conversion.from, conversion.to, conversion.base, areas.result.data(), conversion.dataType);
    }
}

void runCatalogue() {
    std::array<char, 16> first{};
    std::array<char, 16> second{};
    std::uint8_t value = 0;
    std::array<std::int32_t, 4> wide{};
    std::array<std::uint8_t, 3> narrow{};
    (void)GetWordDevice(first.data());
    (void)GetBitDevice(first.data());
    GetDefaultParameter(first.data(), second.data(), &value);
    (void)GetDefPLCStationNr();
    GetCOMProperties(&wide[0], &wide[1], &wide[2], &narrow[0], &narrow[1], &narrow[2], &wide[3]);
    (void)GetWordDeviceTableLength();
    (void)GetWordDeviceTable();
    (void)GetBitDeviceTableLength();
    (void)GetBitDeviceTable();
    for (const std::int32_t index : {0, 1, 2, 3, 4, 5, -1, INT32_MIN, INT32_MAX}) {
        (void)GetOptimizeTable(index);
    }
    (void)IsFlowControl();
    (void)GetPLCAdvPropLength();
    (void)GetPLCAdvProp();
    (void)SupportQWord();
    (void)GetNextAddr();
    for (const char *propValue : {"", "0", "256", "0,256", "257", "0001", "1,,2", ",1", "1,", ",", "1 2", "-1", "+1",
                                  "1a", "12,300,5", "4294967296", "abc"}) {
        for (const std::int32_t kind : {0, 1, 2, 3}) {
            setText(propValue);
            (void)CheckPLCAdvProp(kind, areas.text.data());
        }
    }
}

// Browser addresses: every record, components below and above their cycles, no record, too long.
constexpr std::array browserAddresses = {
    "1@W40001",
    "1@W30001",
    "1@W65535",
    "2@W40001.05",
    "1@W30001.00",
    "1@W65535.15",
    "1@B00001",
    "1@B12345",
    "1@B20000",
    "W40001",
    "1#2@W40001",
    "1@W40007",
    "1@W20001",
    "1@W400012",
    "1@w40001",
    "1@ W40001",
    "1@B",
    "",
    "@",
    "-65537@B1",
    "1@W1111111111111111111111111111111111111111.22222222222222222222222222222222",
    "1@W12345678/:12345678/:12345678/:12345678/:12345678/:12345678/:",
};
constexpr std::array<std::uint8_t, 2> browserKinds = {0, 1};

void runBrowserIndex() {
    std::uint16_t station = 0;
    std::int32_t field = 0;
    std::int32_t combo = 0;
    for (const char *address : browserAddresses) {
        for (const std::uint8_t isWord : browserKinds) {
            for (const char *device : {"W", "B", "w", "X", ""}) {
                (void)plcAddrTableIdxGet(address, isWord, device, 0, 0, &station, &field, &combo);
            }
        }
    }
}

void runBrowserLengthsOfUnknownDevices() {
    std::array<std::int32_t, 4> outputs{};
    for (const std::uint8_t isWord : browserKinds) {
        for (const char *device : {"w", "X", "", "W ", "BB"}) {
            (void)plcAddrTableLenGet(isWord, device, &outputs[0], &outputs[1], &outputs[2], &outputs[3]);
        }
    }
    (void)plcAddrTableLenGet(1, "B", &outputs[0], &outputs[1], &outputs[2], &outputs[3]);
}

struct ExportRun {
    const char *name;
    void (*run)();
};

std::ostream &operator<<(std::ostream &out, const ExportRun &run) {
    return out << run.name;
}

constexpr std::array exportRuns = {
    ExportRun{"driver description and CheckPLCAdvProp", runCatalogue                     },
    ExportRun{"ParseAddress",                           runParseAddress                  },
    ExportRun{"CheckPLCValueRange",                     runCheckPLCValueRange            },
    ExportRun{"GetAddrData",                            runGetAddrData                   },
    ExportRun{"GetOffsetAddr",                          runGetOffsetAddr                 },
    ExportRun{"GetAddrValue",                           runGetAddrValue                  },
    ExportRun{"ConvertAddress",                         runConvertAddress                },
    ExportRun{"plcAddrTableIdxGet",                     runBrowserIndex                  },
    ExportRun{"plcAddrTableLenGet of unknown devices",  runBrowserLengthsOfUnknownDevices},
};

class ZeroAllocation : public ::testing::TestWithParam<ExportRun> {};

// The counter sees allocations at all, through malloc and through operator new, so a 0 below means
// something.  The calls go through volatile pointers so that the compiler cannot drop the pair.
TEST(ZeroAllocationCounter, CountsMallocAndNew) {
    ASSERT_TRUE(hooksInstalled);
    void *(*volatile mallocCall)(std::size_t) = std::malloc;
    void (*volatile freeCall)(void *) = std::free;
    EXPECT_EQ(allocationsDuring([&] { freeCall(mallocCall(24)); }), 1U);
    void *(*volatile newCall)(std::size_t) = ::operator new;
    void (*volatile deleteCall)(void *) = ::operator delete;
    EXPECT_EQ(allocationsDuring([&] { deleteCall(newCall(24)); }), 1U);
}

TEST_P(ZeroAllocation, ExportAllocatesNothing) {
    EXPECT_EQ(allocationsDuring(GetParam().run), 0U);
}

INSTANTIATE_TEST_SUITE_P(EveryExport, ZeroAllocation, ::testing::ValuesIn(exportRuns));

// The browser's lists, sized by the length query and filled into buffers the host owns.  The bit
// "W" record has the longest list: 35535 combination texts.
struct BrowserList {
    std::uint8_t isWord;
    const char *device;
    std::int32_t fieldCount;
    std::int32_t comboCount;
    const char *lastCombo;
};

std::ostream &operator<<(std::ostream &out, const BrowserList &list) {
    return out << (list.isWord != 0 ? "word " : "bit ") << list.device;
}

class ZeroAllocationBrowserFill : public ::testing::TestWithParam<BrowserList> {};

TEST_P(ZeroAllocationBrowserFill, LengthQueryAndListFillAllocateNothing) {
    const BrowserList list = GetParam();
    constexpr std::size_t textBytes = 16;
    constexpr std::size_t maxTexts = 35535;
    std::vector<char> fieldStore(maxTexts * textBytes, '\0');
    std::vector<char> comboStore(maxTexts * textBytes, '\0');
    std::vector<char *> fieldTexts(maxTexts);
    std::vector<char *> comboTexts(maxTexts);
    for (std::size_t i = 0; i < maxTexts; ++i) {
        fieldTexts[i] = &fieldStore[i * textBytes];
        comboTexts[i] = &comboStore[i * textBytes];
    }

    std::array<std::int32_t, 4> lengths{};
    std::int32_t lengthResult = 0;
    std::int32_t fillResult = 0;
    const std::size_t counted = allocationsDuring([&] {
        lengthResult = plcAddrTableLenGet(list.isWord, list.device, &lengths[0], &lengths[1], &lengths[2], &lengths[3]);
        fillResult = plcAddrTableStrGet(list.isWord, list.device, fieldTexts.data(), comboTexts.data());
    });
    EXPECT_EQ(counted, 0U);

    // The fill really ran: the lists have their documented lengths and ends.
    EXPECT_EQ(lengthResult, 1);
    EXPECT_EQ(fillResult, 1);
    EXPECT_EQ(lengths[0], list.fieldCount);
    ASSERT_EQ(lengths[1], list.comboCount);
    EXPECT_STREQ(comboTexts[static_cast<std::size_t>(list.comboCount) - 1], list.lastCombo);
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, ZeroAllocationBrowserFill,
                         ::testing::Values(BrowserList{0, "W", 16, 35535, "65535.00"},
                                           BrowserList{1, "W", 6, 3554, "65530"},
                                           BrowserList{0, "B", 10, 2001, "20000"}));

} // namespace
