// Calls one export a given number of times, as a host does: through a function pointer into the
// shared library.  Run under valgrind --tool=callgrind with --toggle-collect=rtuaddr_measure, the
// instructions collected divided by the number of calls are the instructions per call of the case
// (the loop and the argument set-up included, a few instructions).  scripts/bench does this for
// every case and prints the table.
//
//   export_calls             lists the cases
//   export_calls CASE CALLS  one call outside the measurement (the dynamic linker binds the
//                            export on it), then CALLS measured calls
#include "probe.h"
#include "rtuaddr.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Each case keeps its buffers in one static area, so that a call does the same work every time.
char lowerCaseText[] = " 1#2@w40001";
constexpr char lowerCaseSource[] = " 1#2@w40001";
char registerBitText[] = "W40001.15";
std::array<std::uint8_t, 7> addrData{};
std::uint8_t addrDataLength = 0;
std::array<char, 32> resultText{};
std::uint16_t stationNumber = 0;
std::int32_t fieldIndex = 0;
std::int32_t comboIndex = 0;

// The host's lists for the full bit "W" fill: one 16-byte buffer per text.
constexpr std::size_t listBufferSize = 16;
std::vector<char> fieldStorage;
std::vector<char> comboStorage;
std::vector<char *> fieldPointers;
std::vector<char *> comboPointers;
std::vector<char> finishedCombos;
std::vector<char> finishedFields;

// The exports as the host holds them.  volatile: every call goes through the pointer.
auto *volatile getAddrData = &GetAddrData;
auto *volatile checkPLCValueRange = &CheckPLCValueRange;
auto *volatile getOffsetAddr = &GetOffsetAddr;
auto *volatile convertAddress = &ConvertAddress;
auto *volatile idxGet = &plcAddrTableIdxGet;
auto *volatile strGet = &plcAddrTableStrGet;

// The probe's plain one-pass code for the same calls, held the same way.
auto *volatile probeAddrData = &probe::addrData;
auto *volatile probeValueRange = &probe::valueRange;
auto *volatile probeConvert = &probe::convert;
auto *volatile probeIndex = &probe::index;

// The host's loop and call alone, subtracted from every case.
extern "C" [[gnu::noinline]] void rtuaddr_nothing() {}
auto *volatile nothingAtAll = &rtuaddr_nothing;
void callOnly() {
    nothingAtAll();
}

void addrDataLowerCase() {
    // The call upper-cases the text in place: the lower-case text is put back each time.
    std::memcpy(lowerCaseText, lowerCaseSource, sizeof lowerCaseSource);
    getAddrData(lowerCaseText, 0, 1, 1, 1, addrData.data(), &addrDataLength);
}
void addrDataRegisterBit() {
    getAddrData(registerBitText, 0, 1, 0, 1, addrData.data(), &addrDataLength);
}
void valueRange() {
    checkPLCValueRange("W", "40001", 1);
}
void offsetRegister() {
    getOffsetAddr("W40001", 1, 1, 1, resultText.data());
}
void offsetRegisterBits() {
    getOffsetAddr("W40001.5", 0, 20, 1, resultText.data());
}
void convertRegisters() {
    convertAddress("W40001", "W40011", "W40101", resultText.data(), 1);
}
void convertRegisterBits() {
    convertAddress("W40001.15", "W40002.1", "W40010.0", resultText.data(), 0);
}
void indexRegisterBit() {
    idxGet("2@W40001.05", 0, "W", 0, 0, &stationNumber, &fieldIndex, &comboIndex);
}

void probeAddrDataLowerCase() {
    std::memcpy(lowerCaseText, lowerCaseSource, sizeof lowerCaseSource);
    probeAddrData(lowerCaseText, 0, 1, 1, 1, addrData.data(), &addrDataLength);
}
void probeAddrDataRegisterBit() {
    probeAddrData(registerBitText, 0, 1, 0, 1, addrData.data(), &addrDataLength);
}
void probeRange() {
    probeValueRange("W", "40001", 1);
}
void probeConvertRegisters() {
    probeConvert("W40001", "W40011", "W40101", resultText.data(), 1);
}
void probeConvertRegisterBits() {
    probeConvert("W40001.15", "W40002.1", "W40010.0", resultText.data(), 0);
}
void probeIndexRegisterBit() {
    probeIndex("2@W40001.05", 0, "W", 0, 0, &stationNumber, &fieldIndex, &comboIndex);
}

// The combination texts are appended to what each buffer holds, so both fills start from empty
// buffers; the clearing is the same in both and counted in both.
void clearCombos() {
    for (char *text : comboPointers) {
        text[0] = '\0';
    }
}
void fillBitRegisters() {
    clearCombos();
    strGet(0, "W", fieldPointers.data(), comboPointers.data());
}
// The floor of any fill: the finished texts copied into the same buffers.
void copyFinishedTexts() {
    clearCombos();
    for (std::size_t k = 0; k < fieldPointers.size(); ++k) {
        std::memcpy(fieldPointers[k], finishedFields.data() + k * listBufferSize, 3);
    }
    for (std::size_t k = 0; k < comboPointers.size(); ++k) {
        std::memcpy(comboPointers[k], finishedCombos.data() + k * listBufferSize, 9);
    }
}

void prepareLists() {
    std::int32_t fields = 0;
    std::int32_t combos = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (plcAddrTableLenGet(0, "W", &fields, &combos, &first, &last) != 1 || fields <= 0 || combos <= 0) {
        std::abort();
    }
    fieldStorage.assign(static_cast<std::size_t>(fields) * listBufferSize, '\0');
    comboStorage.assign(static_cast<std::size_t>(combos) * listBufferSize, '\0');
    for (std::size_t k = 0; k < static_cast<std::size_t>(fields); ++k) {
        fieldPointers.push_back(fieldStorage.data() + k * listBufferSize);
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(combos); ++k) {
        comboPointers.push_back(comboStorage.data() + k * listBufferSize);
    }
    plcAddrTableStrGet(0, "W", fieldPointers.data(), comboPointers.data());
    finishedFields = fieldStorage;
    finishedCombos = comboStorage;
}

// The probe is a reference only while it gives what the exports give for the measured calls.
bool probeAgrees() {
    std::array<std::uint8_t, 7> exported{};
    std::array<std::uint8_t, 7> probed{};
    std::uint8_t exportedLength = 0;
    std::uint8_t probedLength = 0;
    for (const auto &[source, dataType] : {
             std::pair<const char *, std::uint8_t>{" 1#2@w40001", 1},
                {"W40001.15",   0}
    }) {
        std::array<char, 16> a{};
        std::array<char, 16> b{};
        std::strcpy(a.data(), source);
        std::strcpy(b.data(), source);
        if (GetAddrData(a.data(), 0, 1, dataType, 1, exported.data(), &exportedLength) !=
                probe::addrData(b.data(), 0, 1, dataType, 1, probed.data(), &probedLength) ||
            exported != probed || a != b) {
            return false;
        }
    }
    for (const auto &[from, to, base, dataType] : {
             std::tuple<const char *, const char *, const char *, int>{"W40001",    "W40011",   "W40101",   1},
             {"W40001.15", "W40002.1", "W40010.0", 0}
    }) {
        std::array<char, 32> a{};
        std::array<char, 32> b{};
        if (ConvertAddress(from, to, base, a.data(), dataType) != probe::convert(from, to, base, b.data(), dataType) ||
            a != b) {
            return false;
        }
    }
    std::uint16_t stations[2] = {};
    std::int32_t fields[2] = {};
    std::int32_t combos[2] = {};
    plcAddrTableIdxGet("2@W40001.05", 0, "W", 0, 0, &stations[0], &fields[0], &combos[0]);
    probe::index("2@W40001.05", 0, "W", 0, 0, &stations[1], &fields[1], &combos[1]);
    return stations[0] == stations[1] && fields[0] == fields[1] && combos[0] == combos[1] &&
           CheckPLCValueRange("W", "40001", 1) == probe::valueRange("W", "40001", 1);
}

struct Case {
    std::string_view name;
    void (*call)();
};

constexpr std::array<Case, 17> cases{
    {
     {"call-only", callOnly},
     {"probe-GetAddrData-lower-case", probeAddrDataLowerCase},
     {"probe-GetAddrData-register-bit", probeAddrDataRegisterBit},
     {"probe-CheckPLCValueRange", probeRange},
     {"probe-ConvertAddress-registers", probeConvertRegisters},
     {"probe-ConvertAddress-register-bits", probeConvertRegisterBits},
     {"probe-plcAddrTableIdxGet-register-bit", probeIndexRegisterBit},
     {"GetAddrData-lower-case", addrDataLowerCase},
     {"GetAddrData-register-bit", addrDataRegisterBit},
     {"CheckPLCValueRange", valueRange},
     {"GetOffsetAddr-register", offsetRegister},
     {"GetOffsetAddr-register-bits", offsetRegisterBits},
     {"ConvertAddress-registers", convertRegisters},
     {"ConvertAddress-register-bits", convertRegisterBits},
     {"plcAddrTableIdxGet-register-bit", indexRegisterBit},
     {"fill-bit-W", fillBitRegisters},
     {"fill-bit-W-memcpy-floor", copyFinishedTexts},
     }
};

} // namespace

// The measured loop; callgrind collects only inside it.
extern "C" [[gnu::noinline]] void rtuaddr_measure(void (*call)(), long calls) {
    for (long i = 0; i < calls; ++i) {
        call();
    }
}

int main(int argc, char **argv) {
    if (argc != 3) {
        for (const Case &c : cases) {
            std::printf("%.*s\n", static_cast<int>(c.name.size()), c.name.data());
        }
        return argc == 1 ? 0 : 2;
    }
    const std::string_view name = argv[1];
    const long calls = std::strtol(argv[2], nullptr, 10);
    for (const Case &c : cases) {
        if (c.name == name) {
            if (name.starts_with("probe") && !probeAgrees()) {
                std::fprintf(stderr, "export_calls: the probe does not give what the exports give\n");
                return 1;
            }
            if (name.starts_with("fill")) {
                prepareLists();
            }
            c.call();
            rtuaddr_measure(c.call, calls);
            return 0;
        }
    }
    std::fprintf(stderr, "export_calls: no case %s\n", argv[1]);
    return 2;
}
