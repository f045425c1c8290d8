// Speed of the exported entry points on typical inputs, called as a host calls them: through the
// shared library.  The list fill of the address browser has its own benchmark (browser_bench).
//
//   cmake --preset default -B build/rel && cmake --build build/rel --target exports_bench
//   build/rel/bench/exports_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "probe.h"
#include "rtuaddr.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// ---- Address text ---------------------------------------------------------------------------

// The typical request: " 1#2@w40001" as one 16-bit item.  The call upper-cases the text in place,
// so this variant puts the lower-case text back before every call (the copy is part of the time).
void GetAddrDataLowerCaseText(benchmark::State &state) {
    // Twelve bytes with the closing NUL. The buffer below takes its size from this array, so the
    // copy in the loop restores the terminator too.
    static constexpr char source[] = " 1#2@w40001";
    std::array<char, sizeof source> text{};
    std::array<std::uint8_t, 7> addrData{};
    std::uint8_t length = 0;
    for (auto _ : state) {
        std::memcpy(text.data(), source, sizeof source);
        // Handing the buffer's address to the optimizer barrier makes the restored text
        // observable, so the copy can't be dropped as a dead store.
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(GetAddrData(text.data(), 0, 1, 1, 1, addrData.data(), &length));
        // Treats the bytes and the length written through the pointers as read, so the stores of
        // one iteration can't be discarded in favour of the next.
        benchmark::ClobberMemory();
    }
}
// Registers the function from a static initializer, before main runs. A benchmark function without
// such a line compiles but isn't timed.
BENCHMARK(GetAddrDataLowerCaseText);

// The same text once it is upper case, as it is after the first call.
void GetAddrDataUpperCaseText(benchmark::State &state) {
    // Eleven characters and the NUL fill the array exactly. The call takes a writable text, so
    // this can't be a literal.
    std::array<char, 12> text{" 1#2@W40001"};
    std::array<std::uint8_t, 7> addrData{};
    std::uint8_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetAddrData(text.data(), 0, 1, 1, 1, addrData.data(), &length));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetAddrDataUpperCaseText);

void GetAddrDataRegisterBit(benchmark::State &state) {
    std::array<char, 10> text{"W40001.15"};
    std::array<std::uint8_t, 7> addrData{};
    std::uint8_t length = 0;
    for (auto _ : state) {
        // The fourth argument is the data type: 0 asks for a bit item, which goes with the ".15"
        // in the text, where the two cases above pass 1 for a word.
        benchmark::DoNotOptimize(GetAddrData(text.data(), 0, 1, 0, 1, addrData.data(), &length));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetAddrDataRegisterBit);

void CheckPLCValueRangeHoldingRegister(benchmark::State &state) {
    for (auto _ : state) {
        // Both texts are literals and there is no output buffer, so the returned number is the one
        // result that has to be kept alive.
        benchmark::DoNotOptimize(CheckPLCValueRange("W", "40001", 1));
    }
}
BENCHMARK(CheckPLCValueRangeHoldingRegister);

// 30001 is accepted only by the second row, after the first has refused its bounds.
void CheckPLCValueRangeInputRegister(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckPLCValueRange("W", "30001", 1));
    }
}
BENCHMARK(CheckPLCValueRangeInputRegister);

void CheckPLCValueRangeDiscreteInput(benchmark::State &state) {
    for (auto _ : state) {
        // 10001 is the first number after the coils, which the probe's areas place at 1 to 10000.
        // The last argument is 0 because "B" holds bits.
        benchmark::DoNotOptimize(CheckPLCValueRange("B", "10001", 0));
    }
}
BENCHMARK(CheckPLCValueRangeDiscreteInput);

void ParseAddressLinkStation(benchmark::State &state) {
    std::array<char, 12> station{};
    std::array<char, 2> prefix{};
    std::array<char, 12> number{};
    for (auto _ : state) {
        // The text carries both a link and a station, and the parts go to separate buffers that
        // are reused without clearing.
        benchmark::DoNotOptimize(ParseAddress("1#12@W40001", 1, 1, station.data(), prefix.data(), number.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ParseAddressLinkStation);

// ---- Address arithmetic ---------------------------------------------------------------------

void GetOffsetAddrRegister(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetOffsetAddr("W40001", 1, 1, 1, result.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetOffsetAddrRegister);

void GetOffsetAddrRegisterBitCarry(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // Twenty bits on from bit 5 leaves the register: 5 + 20 = 25, which is one register
        // further and bit 9. The plain register case above has no such carry.
        benchmark::DoNotOptimize(GetOffsetAddr("W40001.5", 0, 20, 1, result.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetOffsetAddrRegisterBitCarry);

void GetOffsetAddrStationBackward(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // The last argument is 0 here and 1 in the two cases above, which selects the backward
        // direction. The station has leading zeros, so the text is longer than its value needs.
        benchmark::DoNotOptimize(GetOffsetAddr("007@W40010", 2, 4, 0, result.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetOffsetAddrStationBackward);

void GetAddrValueRegisterBit(benchmark::State &state) {
    std::array<char, 2> device{};
    for (auto _ : state) {
        // Declared inside the loop so that each call starts from the same zero; the barrier after
        // the call keeps the stored number alive.
        std::int32_t value = 0;
        benchmark::DoNotOptimize(GetAddrValue(0, "W40001.05", 0, device.data(), &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(GetAddrValueRegisterBit);

void ConvertAddressRegisters(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // The base moves by the distance between the first two addresses: 40011 - 40001 = 10, so
        // W40101 becomes W40111.
        benchmark::DoNotOptimize(ConvertAddress("W40001", "W40011", "W40101", result.data(), 1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ConvertAddressRegisters);

// Crosses from the coils into the discrete inputs.
void ConvertAddressCoilsToInputs(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // The distance is 10001 - 1 = 10000, so B5 becomes B10005. Start and result lie on
        // different sides of the 10000 border, which makes this case depend on the two ranges
        // being joined.
        benchmark::DoNotOptimize(ConvertAddress("B1", "B10001", "B5", result.data(), 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ConvertAddressCoilsToInputs);

void ConvertAddressRegisterBits(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // With 16 bits to a register, 40001.15 to 40002.1 is a distance of 2 although the register
        // numbers differ, so W40010.0 moves to bit 2 of the same register.
        benchmark::DoNotOptimize(ConvertAddress("W40001.15", "W40002.1", "W40010.0", result.data(), 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ConvertAddressRegisterBits);

// ---- Address browser ------------------------------------------------------------------------

void plcAddrTableIdxGetRegister(benchmark::State &state) {
    std::uint16_t station = 0;
    std::int32_t field = 0;
    std::int32_t combo = 0;
    for (auto _ : state) {
        // A word query, where the probe's rule splits the register number: 40001 gives field 1,
        // its last digit, and combination 4000 - 3000 = 1000.
        benchmark::DoNotOptimize(plcAddrTableIdxGet("1@W40001", 1, "W", 0, 0, &station, &field, &combo));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plcAddrTableIdxGetRegister);

void plcAddrTableIdxGetRegisterBit(benchmark::State &state) {
    std::uint16_t station = 0;
    std::int32_t field = 0;
    std::int32_t combo = 0;
    for (auto _ : state) {
        // A bit query, where the bit selects the field and the register the combination: field 5
        // and combination 40001 - 30001 = 10000.
        benchmark::DoNotOptimize(plcAddrTableIdxGet("2@W40001.05", 0, "W", 0, 0, &station, &field, &combo));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plcAddrTableIdxGetRegisterBit);

void plcAddrTableLenGetBitRegisters(benchmark::State &state) {
    // Holds the four outputs in call order: field count, combination count, then the first and
    // last values.
    std::array<std::int32_t, 4> lengths{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(plcAddrTableLenGet(0, "W", &lengths[0], &lengths[1], &lengths[2], &lengths[3]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plcAddrTableLenGetBitRegisters);

// ---- The probe: plain one-pass code for the same calls ----------------------------------------
//
// Called through function pointers as the exports are called through the shared library's, so
// that each pair is timed the same way in the same run; scripts/bench prints each export's time
// as a ratio to its probe's.

auto *volatile probeAddrData = &probe::addrData;
// The probe functions are inline and visible here. Without volatile the compiler could inline them
// and fold the constant arguments, and the pair would no longer compare two real calls.
auto *volatile probeValueRange = &probe::valueRange;
auto *volatile probeConvert = &probe::convert;
auto *volatile probeIndex = &probe::index;

// The loop must stay the same as in GetAddrDataLowerCaseText, text restore included, or the ratio
// of the two times would also measure the difference between the loops.
void ProbeGetAddrDataLowerCaseText(benchmark::State &state) {
    static constexpr char source[] = " 1#2@w40001";
    std::array<char, sizeof source> text{};
    std::array<std::uint8_t, 7> addrData{};
    std::uint8_t length = 0;
    for (auto _ : state) {
        std::memcpy(text.data(), source, sizeof source);
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(probeAddrData(text.data(), 0, 1, 1, 1, addrData.data(), &length));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProbeGetAddrDataLowerCaseText);

void ProbeGetAddrDataRegisterBit(benchmark::State &state) {
    std::array<char, 10> text{"W40001.15"};
    std::array<std::uint8_t, 7> addrData{};
    std::uint8_t length = 0;
    for (auto _ : state) {
        // The probe writes to the text only when the prefix is lower case, so this buffer stays
        // unchanged and needs no restore.
        benchmark::DoNotOptimize(probeAddrData(text.data(), 0, 1, 0, 1, addrData.data(), &length));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProbeGetAddrDataRegisterBit);

void ProbeCheckPLCValueRangeHoldingRegister(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(probeValueRange("W", "40001", 1));
    }
}
BENCHMARK(ProbeCheckPLCValueRangeHoldingRegister);

void ProbeConvertAddressRegisters(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(probeConvert("W40001", "W40011", "W40101", result.data(), 1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProbeConvertAddressRegisters);

void ProbeConvertAddressRegisterBits(benchmark::State &state) {
    std::array<char, 25> result{};
    for (auto _ : state) {
        // Runs the register-bit branch of the probe, with a division and a remainder by 16, where
        // the case above needs one bound test and one addition.
        benchmark::DoNotOptimize(probeConvert("W40001.15", "W40002.1", "W40010.0", result.data(), 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProbeConvertAddressRegisterBits);

// The name is "Probe" followed by the counterpart's name unchanged, hence the lower-case p. Keep
// the two in step so that the pair can be matched by name.
void ProbeplcAddrTableIdxGetRegisterBit(benchmark::State &state) {
    std::uint16_t station = 0;
    std::int32_t field = 0;
    std::int32_t combo = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(probeIndex("2@W40001.05", 0, "W", 0, 0, &station, &field, &combo));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProbeplcAddrTableIdxGetRegisterBit);

// ---- Driver description ---------------------------------------------------------------------

void CheckPLCAdvPropList(benchmark::State &state) {
    static constexpr char source[] = "12,0,256,1";
    std::array<char, sizeof source> value{};
    for (auto _ : state) {
        // The call receives a writable buffer, so the list is put back before each one and every
        // iteration starts from the same text.
        std::memcpy(value.data(), source, sizeof source);
        benchmark::DoNotOptimize(value.data());
        benchmark::DoNotOptimize(CheckPLCAdvProp(2, value.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CheckPLCAdvPropList);

void GetBitDeviceList(benchmark::State &state) {
    std::array<char, 5> list{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetBitDevice(list.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetBitDeviceList);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace. It runs what the BENCHMARK lines
// have registered.
BENCHMARK_MAIN();
